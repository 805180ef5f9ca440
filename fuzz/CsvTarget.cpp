/*
 * Checks the CSV reader, the UTF-8 validator and the spreadsheet cell helpers against fixed rules
 * on arbitrary bytes. The validator's verdict is compared with Qt's own UTF-8 decoder. Each record
 * read is checked for count and line order. Each record read without error has its fields run
 * through the cell helpers, then is written with CsvWriter and read back to compare. Any broken
 * rule aborts through broken().
 */
#include "FuzzTargets.h"

#include "formats/Csv.h"
#include "formats/SpreadsheetCells.h"

#include <QBuffer>

namespace osmira::fuzz {

// The first byte picks the encoding and the chunk size, so records straddle chunks in every way.
int csvReader(const std::uint8_t* data, std::size_t size)
{
    // Empty input has no mode byte, so nothing is tested.
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    formats::Utf8Validator validator;
    validator.feed(bytes.constData(), bytes.size());
    // When finish() reports success, Qt must decode the same bytes without error.
    if (validator.finish()) {
        QStringDecoder qt(QStringDecoder::Utf8);
        (void)qt.decode(bytes);
        if (qt.hasError())
            broken("bytes the UTF-8 check passes are UTF-8 to Qt as well");
    } else if (!validator.valid() && validator.firstBadLine() < 1) {
        broken("a bad byte has a line");
    }

    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    // An odd mode byte reads the bytes as Big5 and an even one as UTF-8; if the decoder is
    // invalid, the run ends with no checks.
    QStringDecoder decoder = (mode & 1) ? formats::big5Decoder() : QStringDecoder(QStringDecoder::Utf8);
    if (!decoder.isValid())
        return 0;
    // The chunk size is 1 to 9: mode 0x13 gives 0x13 >> 1 = 9, 9 % 9 = 0, so chunk 1, read as
    // Big5.
    formats::CsvReader reader(input, std::move(decoder), 1 + (mode >> 1) % 9);
    formats::CsvRecord record;
    qint64 lastLine = 0;
    qint64 records = 0;
    while (reader.next(record)) {
        // The bound allows one record more than the byte count.
        if (++records > bytes.size() + 1)
            broken("no more records than bytes");
        if (record.line <= lastLine)
            broken("records start on later and later lines");
        lastLine = record.line;
        // Records with an error skip the field and round-trip rules.
        if (!record.error.isEmpty())
            continue;
        for (const QString& field : record.fields) {
            if (formats::fromSpreadsheet(formats::forSpreadsheet(field)) != field)
                broken("a cell disarmed for spreadsheets reads back as it was");
            // An excerpt may be at most 129 characters.
            if (formats::excerpt(field).size() > 16 * 8 + 1)
                broken("an excerpt stays short");
        }
        // What the writer makes of a record reads back as the same record.
        QByteArray written;
        {
            QBuffer out(&written);
            out.open(QIODevice::WriteOnly);
            formats::CsvWriter writer(out);
            writer.write(record.fields);
            writer.flush();
        }
        QBuffer again(&written);
        again.open(QIODevice::ReadOnly);
        // The writer's output is read back as UTF-8 whatever the first decoding was, in chunks of
        // 3.
        formats::CsvReader reread(again, QStringDecoder(QStringDecoder::Utf8), 3);
        formats::CsvRecord back;
        if (!reread.next(back) || !back.error.isEmpty() || back.fields != record.fields)
            broken("a written record reads back the same");
        // A second next() must find nothing.
        if (reread.next(back))
            broken("a written record reads back as one record");
    }
    return 0;
}

} // namespace osmira::fuzz
