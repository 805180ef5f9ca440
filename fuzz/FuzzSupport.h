#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// Turning fuzzer bytes into texts for the entry points.
namespace osmira::fuzz {

// The bytes after the first as text: UTF-16 code units when the first byte is odd, so that lone
// surrogates and every other unit can be reached, else UTF-8. Split at U+0001 into at most parts texts.
QStringList textsOf(const std::uint8_t* data, std::size_t size, int parts);

} // namespace osmira::fuzz
