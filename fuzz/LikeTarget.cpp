/*
 * Tests likeMatch on a pattern and a value from the input against four rules. For a pattern
 * without wildcards, the expected answer comes from an equality that ignores ASCII case.
 */
#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "data/Criterion.h"

namespace osmira::fuzz {

namespace {

bool equalIgnoringAsciiCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        // Only A to Z are folded, by adding 32, so every other character must match exactly.
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// A pattern typed into a find box and a value from the file.
int likePattern(const std::uint8_t* data, std::size_t size)
{
    const QStringList texts = textsOf(data, size, 2);
    const QString& pattern = texts.at(0);
    const QString& value = texts.at(1);
    const bool matches = likeMatch(pattern, value);
    // The rule applies only when hasWildcards finds none in the pattern.
    if (!hasWildcards(pattern) && matches != equalIgnoringAsciiCase(pattern, value))
        broken("a pattern without wildcards compares as equality does");
    if (!hasWildcards(value) && !likeMatch(value, value))
        broken("a plain text fits itself");
    if (!likeMatch(QStringLiteral("*"), value))
        broken("* fits every value");
    // Appending '*' to a pattern that matches must still match.
    if (matches && !likeMatch(pattern + QLatin1Char('*'), value))
        broken("a trailing * takes nothing away");
    return 0;
}

} // namespace osmira::fuzz
