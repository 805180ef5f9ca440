#include "formats/CsvFile.h"

#include "formats/EngineWords.h"
#include "formats/FormatError.h"

#include <QFileInfo>

namespace osmira::formats {

namespace {

constexpr qsizetype kChunk = 1 << 16;

Utf8Validator validate(QFile& file)
{
    Utf8Validator validator;
    QByteArray chunk;
    while (validator.valid()) {
        chunk = file.read(kChunk);
        if (chunk.isEmpty())
            break;
        validator.feed(chunk.constData(), chunk.size());
    }
    return validator;
}

// The line of the first byte that is not Big5 as code page 950 reads it; 0 when every byte is.
qint64 firstBadBig5Line(QFile& file)
{
    QStringDecoder decoder = big5Decoder();
    if (!decoder.isValid())
        return 0; // said when the decoder is needed
    qint64 line = 1;
    for (QByteArray chunk = file.read(kChunk); !chunk.isEmpty(); chunk = file.read(kChunk)) {
        const QString text = decoder.decode(chunk);
        const qsizetype bad = text.indexOf(QChar::ReplacementCharacter);
        if (bad >= 0)
            return line + text.left(bad).count(QLatin1Char('\n'));
        line += text.count(QLatin1Char('\n'));
    }
    (void)decoder.decode(QByteArray()); // a lead byte cut off by the end of the file
    return decoder.hasError() ? line : 0;
}

QString lineText(qint64 line)
{
    return line > 0 ? QStringLiteral("第 %1 行").arg(line) : QStringLiteral("檔案結尾");
}

} // namespace

QFile& openForReading(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw FormatError(QStringLiteral("無法開啟檔案「%1」：%2")
                              .arg(QFileInfo(file.fileName()).fileName(), systemErrorText(file.errorString())));
    return file;
}

Encoding detectEncoding(const QString& path)
{
    QFile file(path);
    return validate(openForReading(file)).finish() ? Encoding::Utf8 : Encoding::Big5;
}

// Reads the file through to settle its encoding, and leaves it at its start again. A file that is
// neither, or UTF-8 but for a stray byte, is refused with the line of the first bad byte: read as the
// other encoding it would only give garbled text and blame the wrong line.
Encoding settleEncoding(QFile& file, Encoding requested, const QString& fileName)
{
    auto rewind = [&] {
        if (!file.seek(0))
            throw FormatError(QStringLiteral("無法重新讀取檔案「%1」。").arg(fileName));
    };
    Encoding chosen = requested;
    if (requested != Encoding::Big5) {
        const Utf8Validator utf8 = validate(file);
        rewind();
        if (utf8.finish()) {
            chosen = Encoding::Utf8;
        } else if (requested == Encoding::Utf8 || utf8.sawMultibyte()) {
            throw FormatError(QStringLiteral("檔案「%1」%2有不是 UTF-8 的位元組，所以這個檔案不是正確的 UTF-8 文字"
                                             "（前面的內容是 UTF-8）；請修正那一行，或重新另存成 UTF-8。")
                                  .arg(fileName, lineText(utf8.firstBadLine())));
        } else {
            chosen = Encoding::Big5;
            if (const qint64 bad = firstBadBig5Line(file); bad > 0)
                throw FormatError(QStringLiteral("檔案「%1」不是正確的 UTF-8 文字（%2），也不是正確的 Big5 文字（%3）；"
                                                 "請用試算表重新另存成 UTF-8 CSV。")
                                      .arg(fileName, lineText(utf8.firstBadLine()), lineText(bad)));
        }
    } else if (const qint64 bad = firstBadBig5Line(file); bad > 0) {
        throw FormatError(QStringLiteral("檔案「%1」%2不是正確的 Big5 文字；若是 UTF-8 檔案，請改用 --encoding utf-8。")
                              .arg(fileName, lineText(bad)));
    }
    rewind();
    return chosen;
}

QStringDecoder decoderFor(Encoding encoding)
{
    QStringDecoder decoder = encoding == Encoding::Utf8 ? QStringDecoder(QStringDecoder::Utf8) : big5Decoder();
    if (!decoder.isValid())
        throw FormatError(QStringLiteral("這台電腦的 Qt 不支援 Big5 編碼，請先把檔案另存成 UTF-8。"));
    return decoder;
}

} // namespace osmira::formats
