/*
 * Feeds one text to date parsing, number parsing and space trimming. Any date read must be a real
 * day that survives dateText and parseDate. Any number read must be finite, and its written text
 * must be stable. Trimming must leave no edge spaces and change nothing when repeated.
 */
#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "shop/ShopText.h"

#include <cmath>

namespace osmira::fuzz {

// A text typed where a date or a number belongs, or read from a file.
int shopText(const std::uint8_t* data, std::size_t size)
{
    const QString text = textsOf(data, size, 1).at(0);
    if (const auto day = text::parseDate(text)) {
        if (!day->isValid())
            broken("a date read is a real day");
        if (text::parseDate(text::dateText(*day)) != day)
            broken("a date written reads back as the same day");
    }
    if (const auto number = text::parseNumber(text)) {
        if (!std::isfinite(*number))
            broken("a number read is finite");
        const QString written = text::numberText(*number);
        const auto back = text::parseNumber(written);
        // Numbers are compared by written text, not by value: writing, reading and writing again
        // must give the same text.
        if (!back || text::numberText(*back) != written)
            broken("a number written reads back as the same text");
    }
    const QString trimmed = text::trimSpaces(text);
    if (trimmed.startsWith(u' ') || trimmed.endsWith(u' ') || text::trimSpaces(trimmed) != trimmed)
        broken("trimming leaves no space at either end and trims once for all");
    return 0;
}

} // namespace osmira::fuzz
