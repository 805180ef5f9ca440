#pragma once

#include "formats/Csv.h"

#include <QFile>
#include <QString>
#include <QStringDecoder>

// A CSV file as the owner hands it over: opened, its encoding settled before a row is read.
namespace osmira::formats {

// Opens the file for reading; throws FormatError naming it when the system refuses.
QFile& openForReading(QFile& file);

// UTF-8 when every byte of the file reads as UTF-8 (with or without a byte-order mark), else Big5.
Encoding detectEncoding(const QString& path);

// Reads the file through to settle its encoding, and leaves it at its start again. A file that is
// neither, or UTF-8 but for a stray byte, is refused (FormatError) with the line of the first bad byte: read as
// the other encoding it would only give garbled text and blame the wrong line.
Encoding settleEncoding(QFile& file, Encoding requested, const QString& fileName);

// The decoder of an encoding; throws FormatError when this Qt has no Big5.
QStringDecoder decoderFor(Encoding encoding);

} // namespace osmira::formats
