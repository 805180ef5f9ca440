/*
 * Holds the two helpers every target uses: broken() prints the rule to stderr and aborts, and
 * textsOf() turns the input into exactly parts texts.
 */
#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

namespace osmira::fuzz {

void broken(const char* rule)
{
    std::fprintf(stderr, "broken rule: %s\n", rule);
    std::abort();
}

QStringList textsOf(const std::uint8_t* data, std::size_t size, int parts)
{
    // Empty input gives parts empty texts.
    if (size == 0)
        return QStringList(parts);
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<qsizetype>(size - 1);
    QString text;
    if (data[0] & 1) {
        // Byte pairs become little-endian UTF-16 units, and an odd trailing byte is dropped: 0x41
        // 0x00 gives 'A'.
        text.resize(length / 2);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                  (static_cast<unsigned char>(bytes[2 * i + 1]) << 8)));
    } else {
        text = QString::fromUtf8(bytes, length);
    }
    QStringList out = text.split(QChar(1));
    // Extra pieces are joined back onto the last text with U+0001: with parts 2, "a\1b\1c" gives
    // "a" and "b\1c".
    while (out.size() > parts)
        out[parts - 1] += QChar(1) + out.takeAt(parts);
    while (out.size() < parts)
        out << QString();
    return out;
}

} // namespace osmira::fuzz
