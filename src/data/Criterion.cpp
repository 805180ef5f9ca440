/*
 * Implements the "like" comparison and the letter-case fold that every comparison shares.
 * likeMatch walks the pattern and the value together. It asks parseAt to read one pattern element
 * at a time and Element::matches to test one value character against it, with both sides folded.
 * hasWildcards and literalPattern treat the same four characters (* ? # [) as special, so a
 * pattern built by literalPattern keeps no wildcard meaning.
 */
#include "data/Criterion.h"

namespace osmira {

namespace {

QChar fold(QChar c)
{
    return foldLetterCase(c);
}

// One pattern element: a literal, any character, a digit, or a bracket list.
struct Element {
    enum Kind { Literal, Any, Digit, List } kind = Literal;
    QChar literal;
    bool negated = false;
    QString singles;                             // folded characters of a list
    std::vector<std::pair<QChar, QChar>> ranges; // folded ranges of a list
    int length = 1;                              // characters of the pattern it takes

    bool matches(QChar c) const
    {
        const QChar f = fold(c);
        switch (kind) {
        case Literal:
            return f == literal;
        case Any:
            return true;
        case Digit:
            // Tests the raw character rather than the folded one, so only ASCII 0 to 9 count as
            // digits.
            return c.unicode() >= u'0' && c.unicode() <= u'9';
        case List: {
            bool in = singles.contains(f);
            for (const auto& [lo, hi] : ranges)
                in = in || (f >= lo && f <= hi);
            // A negated list flips the result: for "[!a-c]" the character "b" sets in to true and
            // the method returns false.
            return in != negated;
        }
        }
        return false;
    }
};

Element parseAt(const QString& p, int i)
{
    Element e;
    const QChar c = p[i];
    if (c == u'?') {
        e.kind = Element::Any;
        return e;
    }
    if (c == u'#') {
        e.kind = Element::Digit;
        return e;
    }
    if (c == u'[') {
        const int close = p.indexOf(u']', i + 1);
        // An unclosed "[" falls through to the literal case below, so the pattern "[ab" matches
        // the text "[ab".
        if (close > i) {
            e.kind = Element::List;
            int j = i + 1;
            if (j < close && p[j] == u'!') {
                e.negated = true;
                ++j;
            }
            while (j < close) {
                // A range needs three characters before the closing bracket. In "[a-]" the "-"
                // becomes a single character, while "[a-c]" gives lo "a" and hi "c".
                if (j + 2 < close && p[j + 1] == u'-') {
                    QChar lo = fold(p[j]), hi = fold(p[j + 2]);
                    // A reversed range such as "[z-a]" is swapped, so it matches the same
                    // characters as "[a-z]".
                    if (hi < lo)
                        std::swap(lo, hi);
                    e.ranges.emplace_back(lo, hi);
                    j += 3;
                } else {
                    e.singles += fold(p[j]);
                    ++j;
                }
            }
            // The length counts both brackets. For "[!ab]" starting at i, close is i+4 and length
            // is 5, so likeMatch steps over the whole list at once.
            e.length = close - i + 1;
            return e;
        }
    }
    e.literal = fold(c);
    return e;
}

} // namespace

QChar foldLetterCase(QChar c)
{
    const char16_t u = c.unicode();
    // ASCII letters are folded by arithmetic ("A" + 32 gives "a"); other units go through Qt's
    // case folding.
    if (u < 0x80)
        return (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + 32)) : c;
    return c.toCaseFolded();
}

QString foldedText(QStringView value)
{
    // Each UTF-16 unit folds to exactly one unit, so the result always has the input's length.
    QString out(value.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (const QChar c : value)
        *to++ = foldLetterCase(c);
    return out;
}

bool hasCasedLetterBeyondAscii(const QString& value)
{
    // A character counts when folding or upper-casing changes it; "σ" folds to itself but
    // upper-cases to "Σ".
    for (const QChar c : value)
        if (c.unicode() >= 0x80 && (c.toCaseFolded() != c || c.toUpper() != c))
            return true;
    return false;
}

QString literalPattern(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        // A special character becomes a one-item list that matches only itself. A lone "]" needs
        // no brackets, because only "[" starts a list.
        if (c == u'*' || c == u'?' || c == u'#' || c == u'[') {
            out += u'[';
            out += c;
            out += u']';
        } else {
            out += c;
        }
    }
    return out;
}

bool hasWildcards(const QString& pattern)
{
    for (const QChar c : pattern)
        if (c == u'*' || c == u'?' || c == u'#' || c == u'[')
            return true;
    return false;
}

bool likeMatch(const QString& pattern, const QString& value)
{
    // Greedy walk with one back-track point for the latest "*": linear in practice, never recursive.
    int p = 0, v = 0;
    // starP is the pattern index just after the latest "*", or -1 before any; starV is the value
    // index where that star's share of the value ends.
    int starP = -1, starV = 0;
    while (v < value.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = ++p;
            starV = v;
            continue;
        }
        if (p < pattern.size()) {
            const Element e = parseAt(pattern, p);
            if (e.matches(value[v])) {
                p += e.length;
                ++v;
                continue;
            }
        }
        if (starP < 0)
            return false;
        p = starP;
        // Back-tracking lets the star take one more character. For "*b" against "ab", "b" fails on
        // "a", so v moves to 1 and "b" then matches.
        v = ++starV;
    }
    // Trailing stars match an empty rest, so "a*" matches "a", and an empty value matches only a
    // pattern made of stars.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace osmira
