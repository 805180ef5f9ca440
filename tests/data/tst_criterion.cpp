/*
 * Data-driven Qt tests for three text helpers: likeMatch, which matches a value against a pattern
 * using *, ?, # and bracket lists with case folded beyond ASCII; literalPattern, which turns a
 * value into a pattern that matches it with no wildcards; and hasCasedLetterBeyondAscii. Each
 * *_data slot declares named columns and adds one row per case. QtTest then runs the test slot of
 * the same name once per row, and QFETCH reads each column by its name and type. The rows are the
 * whole specification here: each test slot makes one call and compares its result with the
 * expected bool.
 */
#include "data/Criterion.h"

#include <QTest>

using osmira::likeMatch;

// Each test slot is paired with a *_data slot, and QtTest finds the pair by the name alone, so
// renaming one side without the other loses the rows.
class TestCriterion : public QObject {
    Q_OBJECT

private slots:
    void likeMatch_data();
    void likeMatch();
    void literalPattern_data();
    void literalPattern();
    void hasCasedLetterBeyondAscii_data();
    void hasCasedLetterBeyondAscii();
};

void TestCriterion::likeMatch_data()
{
    // Each newRow must stream its values in the order these columns are declared (pattern, value,
    // matches), or QtTest rejects the row as a type mismatch.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("matches");

    // Rows are kept as plain UTF-8 literals in a local table so that each case stays on one line;
    // they are turned into QString only when each row is added.
    struct Case {
        const char* name;
        const char* pattern;
        const char* value;
        bool matches;
    };
    // The groups below cover folding beyond ASCII, the empty pattern, the three wildcards, bracket
    // lists, unclosed brackets, Chinese text and apostrophes. For example, "*ana" against "banana"
    // needs backtracking: if the star stops after "b", the "ana" that follows does not reach the
    // end, so the star must take "ban" for the expected true to hold.
    const Case cases[] = {
        // Plain characters compare whole, ASCII letter case ignored.
        {"same text", "A100", "A100", true},
        {"small letters find capitals", "a100", "A100", true},
        {"capitals find small letters", "ABC", "abc", true},
        {"value longer than pattern", "A100", "A1000", false},
        {"value shorter than pattern", "A1000", "A100", false},
        {"accented capitals find small letters", "ÉCOLE", "école", true},
        {"greek capitals find small letters", "ΣΟΦΙΑ", "σοφια", true},
        {"greek final sigma is a sigma", "Σ", "ς", true},
        {"full-width letters fold", "Ｍ００１", "ｍ００１", true},
        {"full-width letter is not its ASCII letter", "M001", "Ｍ００１", false},
        {"accented letter is not its base letter", "e", "é", false},
        {"accented range folds", "[À-Ö]", "é", true},
        {"kelvin sign folds to k", "k", "\u212A", true},
        {"chinese has no case", "影片", "影片", true},

        // Empty pattern and empty value.
        {"empty pattern, empty value", "", "", true},
        {"empty pattern, some value", "", "a", false},
        {"star, empty value", "*", "", true},
        {"question mark, empty value", "?", "", false},

        // * ? #
        {"trailing star: begins with", "A1*", "A100", true},
        {"trailing star: the rest alone", "A1*", "A1", true},
        {"trailing star: begins otherwise", "A1*", "BA100", false},
        {"leading star: ends with", "*00", "A100", true},
        {"star in the middle", "a*c", "abbbc", true},
        {"star in the middle, nothing between", "a*c", "ac", true},
        {"star needs the later part", "a*c", "abcd", false},
        {"star backtracks", "*ana", "banana", true},
        {"several stars", "a*b*c", "axxbyyc", true},
        {"several stars, last part missing", "a*b*c", "axxbyy", false},
        {"doubled star", "a**b", "ab", true},
        {"question mark: one character", "?200", "B200", true},
        {"question mark: not none", "?200", "200", false},
        {"question mark: not two", "?200", "AB200", false},
        {"hash: a digit", "A#00", "A500", true},
        {"hash: not a letter", "A#00", "AB00", false},
        {"hash: only ASCII digits", "#", "５", false},
        {"hash: one digit only", "#", "12", false},

        // Bracket lists.
        {"list: a member", "[abc]1", "b1", true},
        {"list: not a member", "[abc]1", "d1", false},
        {"list: case ignored", "[abc]1", "B1", true},
        {"negated list: not a member", "[!abc]1", "d1", true},
        {"negated list: a member", "[!abc]1", "a1", false},
        {"negated list: case ignored", "[!abc]1", "C1", false},
        {"range: inside", "[a-z]", "m", true},
        {"range: capitals inside", "[a-z]", "M", true},
        {"range given in capitals", "[A-C]x", "bX", true},
        {"range: outside", "[a-z]", "5", false},
        {"negated range", "[!0-9]", "x", true},
        {"negated range: inside", "[!0-9]", "7", false},
        {"range and singles", "[a-cx]", "x", true},
        {"list takes one character", "[abc]", "ab", false},
        {"dash at the end is a member", "[a-]", "-", true},
        {"star in a list is a star", "A[*]", "A*", true},
        {"star in a list is no wildcard", "A[*]", "AB", false},
        {"question mark in a list", "A[?]", "A?", true},
        {"question mark in a list is no wildcard", "A[?]", "AB", false},
        {"hash in a list", "[#]1", "#1", true},
        {"hash in a list is no wildcard", "[#]1", "11", false},
        {"star then list", "*[0-9]", "abc5", true},
        {"star then list, no digit at the end", "*[0-9]", "5abc", false},

        // An unclosed bracket is an ordinary character.
        {"unclosed bracket alone", "[", "[", true},
        {"unclosed bracket at the start", "[abc", "[abc", true},
        {"unclosed bracket is no list", "[abc", "a", false},
        {"unclosed bracket at the end", "A1[", "a1[", true},
        {"unclosed bracket after star", "*[", "ab[", true},

        // Chinese texts: one character each.
        {"chinese text", "王小明", "王小明", true},
        {"chinese: trailing star", "王*", "王小明", true},
        {"chinese: begins otherwise", "王*", "李王", false},
        {"chinese: question mark", "王?明", "王小明", true},
        {"chinese: question mark is one character", "王?明", "王小小明", false},
        {"chinese list", "[王李]大", "李大", true},
        {"chinese negated list", "[!王]*", "王大", false},
        {"chinese digits are no digits", "#", "五", false},

        // Apostrophes are characters like any other.
        {"apostrophe", "O'Brien", "o'brien", true},
        {"apostrophe alone", "'", "'", true},
        {"apostrophe under a star", "*'*", "it's", true},
        {"doubled apostrophe is two", "''", "'", false},
        {"quoted text is no escape", "'A100'", "A100", false},
    };
    // fromUtf8 decodes each literal explicitly, so the Greek, Chinese, full-width and Kelvin-sign
    // cases arrive as those characters rather than as separate bytes.
    for (const Case& c : cases)
        QTest::newRow(c.name) << QString::fromUtf8(c.pattern) << QString::fromUtf8(c.value) << c.matches;
}

// Each row gives a value and another text; the value is first made into a literal pattern and then
// matched against the other text.
void TestCriterion::literalPattern_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("matches");

    // The value matched against itself must succeed even though it contains every wildcard
    // character and a bracket list, so each of them has to be taken literally.
    QTest::newRow("itself") << "A*1?[#]"
                            << "A*1?[#]" << true;
    QTest::newRow("stars are no wildcards") << "A*1"
                                            << "AB1" << false;
    QTest::newRow("question marks are no wildcards") << "A?"
                                                     << "AB" << false;
    QTest::newRow("hashes are no wildcards") << "A#"
                                             << "A5" << false;
    QTest::newRow("brackets are no lists") << "[ab]"
                                           << "a" << false;
    QTest::newRow("case ignored") << "ÉΣ1"
                                  << "éσ1" << true;
    QTest::newRow("chinese") << "王小明"
                             << "王小明" << true;
}

// This is a round trip through both functions, so a change to the wildcard set in likeMatch also
// needs a matching change in literalPattern.
void TestCriterion::literalPattern()
{
    QFETCH(QString, value);
    QFETCH(QString, other);
    QFETCH(bool, matches);

    QCOMPARE(osmira::likeMatch(osmira::literalPattern(value), other), matches);
}

// Only letters that have case count: full-width digits and Chinese characters give false. A
// full-width Latin letter, a Greek capital or the Kelvin sign gives true.
void TestCriterion::hasCasedLetterBeyondAscii_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("beyond");

    QTest::newRow("ASCII") << QString("M001") << false;
    QTest::newRow("chinese") << "王小明" << false;
    QTest::newRow("full-width digits") << "０１" << false;
    QTest::newRow("small accented letter") << "école" << true;
    QTest::newRow("greek capital") << "Σ1" << true;
    QTest::newRow("full-width letter") << "Ｍ００１" << true;
    QTest::newRow("kelvin sign") << "\u212A" << true;
}

void TestCriterion::hasCasedLetterBeyondAscii()
{
    QFETCH(QString, value);
    QFETCH(bool, beyond);

    QCOMPARE(osmira::hasCasedLetterBeyondAscii(value), beyond);
}

// QtTest runs slots in the order they are declared, not the order they are defined, so this slot
// still runs first.
void TestCriterion::likeMatch()
{
    QFETCH(QString, pattern);
    QFETCH(QString, value);
    QFETCH(bool, matches);

    QCOMPARE(osmira::likeMatch(pattern, value), matches);
}

// QTEST_APPLESS_MAIN builds main without creating any application object, so the helpers under
// test are called with none present.
QTEST_APPLESS_MAIN(TestCriterion)
#include "tst_criterion.moc"
