/*
 * Checks that the shop's date and number texts are written and read the same whatever the host
 * locale is. Each data function crosses its cases with the four locales from hostLocales and names
 * each row after the locale and the case. Each test sets the default locale to the row's host
 * before calling dateText, parseDate, numberText or parseNumber, and cleanup puts the system
 * locale back afterwards. Dates are written as year/month/day without padding, and numbers are
 * rounded to 15 significant digits, with a point as the decimal separator and no grouping. The
 * round-trip test ties the writer to the reader, so that stored numbers do not drift.
 */
#include "shop/ShopText.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

using namespace osmira::text;

namespace {

// The shop's texts must read and write the same whatever the host is set to: German swaps the decimal and group
// separators, French groups with a space, Taiwan is the shop's own setting.
QList<QLocale> hostLocales()
{
    return {QLocale::c(), QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France),
            QLocale(QLocale::Chinese, QLocale::Taiwan)};
}

} // namespace

class TestShopText : public QObject {
    Q_OBJECT

private slots:
    // QTest runs cleanup after each test function, once for every data row, so one row's host
    // locale never carries into the next.
    void cleanup();

    void writesDates_data();
    void writesDates();
    void readsDates_data();
    void readsDates();
    void writesNumbers_data();
    void writesNumbers();
    void readsNumbers_data();
    void readsNumbers();
    void numberTextReadsBackAsTheSameNumber_data();
    void numberTextReadsBackAsTheSameNumber();
};

void TestShopText::cleanup()
{
    QLocale::setDefault(QLocale::system());
}

void TestShopText::writesDates_data()
{
    QTest::addColumn<QLocale>("host");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    struct Case {
        const char* name;
        QDate date;
        const char* text;
    };
    // Month and day are written without leading zeros, and the leap day shows that the calendar is
    // respected.
    const Case cases[] = {
        {"one-digit month and day", {2000, 8, 2}, "2000/8/2"},
        {"two-digit month and day", {1999, 12, 31}, "1999/12/31"},
        {"leap day", {2024, 2, 29}, "2024/2/29"},
    };
    // Four locales times three cases gives twelve rows; qPrintable is used because addRow takes C
    // strings for its %s arguments.
    for (const QLocale& host : hostLocales())
        for (const Case& c : cases)
            QTest::addRow("%s %s", qPrintable(host.name()), c.name) << host << c.date << QString::fromUtf8(c.text);
}

void TestShopText::writesDates()
{
    QFETCH(QLocale, host);
    QFETCH(QDate, date);
    QFETCH(QString, expected);

    QLocale::setDefault(host);
    QCOMPARE(dateText(date), expected);
    // Whatever dateText writes, parseDate must read back as the very same date.
    QCOMPARE(parseDate(dateText(date)), std::optional<QDate>(date));
}

void TestShopText::readsDates_data()
{
    QTest::addColumn<QLocale>("host");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // an invalid date: the text is refused

    struct Case {
        const char* name;
        const char* text;
        QDate date;
    };
    // Leading zeros and surrounding spaces are accepted, but the calendar is checked, so 30
    // February and 29 February 2001 are refused; partial dates, extra text and blank input are
    // refused too.
    const Case cases[] = {
        {"shop form", "2000/8/2", {2000, 8, 2}},
        {"leading zeros", "2000/08/02", {2000, 8, 2}},
        {"spaces around", "  2000/8/2 ", {2000, 8, 2}},
        {"leap day", "2000/2/29", {2000, 2, 29}},
        {"no 30 February", "2000/2/30", {}},
        {"no 29 February outside a leap year", "2001/2/29", {}},
        {"no thirteenth month", "2000/13/1", {}},
        {"no day zero", "2000/8/0", {}},
        {"year and month only", "2000/8", {}},
        {"trailing text", "2000/8/2x", {}},
        {"empty", "", {}},
        {"blank", "   ", {}},
        {"letters", "abc", {}},
    };
    for (const QLocale& host : hostLocales())
        for (const Case& c : cases)
            QTest::addRow("%s %s", qPrintable(host.name()), c.name) << host << QString::fromUtf8(c.text) << c.date;
}

void TestShopText::readsDates()
{
    QFETCH(QLocale, host);
    QFETCH(QString, text);
    QFETCH(QDate, expected);

    QLocale::setDefault(host);
    const std::optional<QDate> read = parseDate(text);
    // An invalid QDate in the expected column stands for a refusal, so only the presence of a
    // value is compared, and the date itself only when one is read.
    QCOMPARE(read.has_value(), expected.isValid());
    if (read)
        QCOMPARE(*read, expected);
}

void TestShopText::writesNumbers_data()
{
    QTest::addColumn<QLocale>("host");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    struct Case {
        const char* name;
        double value;
        const char* text;
    };
    // Rounding to 15 significant digits gives 0.333333333333333 for a third and rounds two thirds
    // up to ...667; it also removes the binary tail of 0.1 + 0.2, so that sum is written as 0.3;
    // negative zero is written as plain 0.
    const Case cases[] = {
        {"whole", 9, "9"},
        {"half", 6.5, "6.5"},
        {"negative whole", -1, "-1"},
        {"negative half", -0.5, "-0.5"},
        {"a third: 15 significant digits", 1.0 / 3.0, "0.333333333333333"},
        {"two thirds: rounded, not cut", 2.0 / 3.0, "0.666666666666667"},
        {"binary noise dropped", 0.1 + 0.2, "0.3"},
        {"no trailing zeros", 100, "100"},
        {"no grouping", 1234567, "1234567"},
        {"fifteen digits whole", 123456789012345.0, "123456789012345"},
        {"zero", 0.0, "0"},
        {"negative zero", -0.0, "0"},
        {"subtraction landing on zero", 6.5 - 6.5, "0"},
    };
    for (const QLocale& host : hostLocales())
        for (const Case& c : cases)
            QTest::addRow("%s %s", qPrintable(host.name()), c.name) << host << c.value << QString::fromUtf8(c.text);
}

void TestShopText::writesNumbers()
{
    QFETCH(QLocale, host);
    QFETCH(double, value);
    QFETCH(QString, expected);

    QLocale::setDefault(host);
    // The expected texts are the same for every locale, so the host's separators must not appear.
    QCOMPARE(numberText(value), expected);
}

void TestShopText::readsNumbers_data()
{
    QTest::addColumn<QLocale>("host");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("expected");

    struct Case {
        const char* name;
        const char* text;
        bool accepted;
        double value;
    };
    // Only a point is a decimal separator, so 1.000 reads as one, while a comma or an inner space
    // is refused; nan, inf and 1e999, which overflows a double, are refused as well.
    const Case cases[] = {
        {"whole", "9", true, 9},
        {"half", "6.5", true, 6.5},
        {"negative half", "-0.5", true, -0.5},
        {"a third as written", "0.333333333333333", true, 0.333333333333333},
        {"zero with decimals", "0.00", true, 0},
        {"point is the decimal separator", "1.000", true, 1},
        {"exponent", "1e-07", true, 1e-7},
        {"exponent in capitals", "1E-07", true, 1e-7},
        {"spaces around", "  6.5  ", true, 6.5},
        {"tab around", "\t9\t", true, 9},
        {"empty", "", false, 0},
        {"blank", "   ", false, 0},
        {"letters", "abc", false, 0},
        {"number then letters", "12abc", false, 0},
        {"group separator", "1,000", false, 0},
        {"comma as decimal separator", "6,5", false, 0},
        {"space inside", "1 000", false, 0},
        {"not a number", "nan", false, 0},
        {"infinity", "inf", false, 0},
        {"too large for a double", "1e999", false, 0},
    };
    // Twenty cases times four locales gives eighty rows.
    for (const QLocale& host : hostLocales())
        for (const Case& c : cases)
            QTest::addRow("%s %s", qPrintable(host.name()), c.name)
                << host << QString::fromUtf8(c.text) << c.accepted << c.value;
}

void TestShopText::readsNumbers()
{
    QFETCH(QLocale, host);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(double, expected);

    QLocale::setDefault(host);
    const std::optional<double> read = parseNumber(text);
    // A refused text gives no value at all; the expected 0 in such a row is never compared.
    QCOMPARE(read.has_value(), accepted);
    if (read)
        QCOMPARE(*read, expected);
}

// Texts the desk writes are read back later (points, deductions): the round trip must not drift, also for values
// too small or too large for plain decimal notation.
void TestShopText::numberTextReadsBackAsTheSameNumber_data()
{
    QTest::addColumn<QLocale>("host");
    QTest::addColumn<double>("value");

    // Values of 1e-7 and 1e20 push the writer past plain decimal notation, and the reader must
    // still accept what it writes.
    const std::pair<const char*, double> cases[] = {
        {"tiny", 1e-7},
        {"tiny with digits", -1.25e-7},
        {"huge", 1e20},
        {"fifteen digits", 0.333333333333333},
        {"negative fraction", -2.75},
    };
    for (const QLocale& host : hostLocales())
        for (const auto& [name, value] : cases)
            QTest::addRow("%s %s", qPrintable(host.name()), name) << host << value;
}

void TestShopText::numberTextReadsBackAsTheSameNumber()
{
    QFETCH(QLocale, host);
    QFETCH(double, value);

    QLocale::setDefault(host);
    const QString text = numberText(value);
    // No comma may appear, even for the German and French hosts, whose own separators include one.
    QVERIFY2(!text.contains(u','), qPrintable(text));
    QCOMPARE(parseNumber(text), std::optional<double>(value));
    // Writing the read value again gives the same text, so repeated read-write cycles stay stable.
    QCOMPARE(numberText(*parseNumber(text)), text);
}

// APPLESS is enough because these functions need no application object, only the default locale.
QTEST_APPLESS_MAIN(TestShopText)
#include "tst_shoptext.moc"
