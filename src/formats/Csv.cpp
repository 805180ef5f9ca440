#include "formats/Csv.h"

#include "formats/EngineWords.h"
#include "formats/FormatError.h"

#include <QIODevice>

#include <algorithm>

namespace osmira::formats {

void Utf8Validator::feed(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size && m_valid; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (m_pending > 0) {
            if (b < m_low || b > m_high) {
                m_valid = false;
                m_badLine = m_line;
                return;
            }
            if (--m_pending == 0)
                m_multibyte = true;
            m_low = 0x80;
            m_high = 0xBF;
            continue;
        }
        if (b < 0x80) {
            if (b == '\n')
                ++m_line;
            continue;
        }
        // Lead bytes and the range their first continuation byte may take: no overlong forms, no
        // surrogates, nothing past U+10FFFF.
        if (b >= 0xC2 && b <= 0xDF) {
            m_pending = 1;
        } else if (b == 0xE0) {
            m_pending = 2;
            m_low = 0xA0;
        } else if (b == 0xED) {
            m_pending = 2;
            m_high = 0x9F;
        } else if (b >= 0xE1 && b <= 0xEF) {
            m_pending = 2;
        } else if (b == 0xF0) {
            m_pending = 3;
            m_low = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            m_pending = 3;
        } else if (b == 0xF4) {
            m_pending = 3;
            m_high = 0x8F;
        } else {
            m_valid = false;
            m_badLine = m_line;
        }
    }
}

QStringDecoder big5Decoder()
{
    // ICU's Big5 is Microsoft's code page 950, which is what spreadsheets in Taiwan write.
    return QStringDecoder("Big5");
}

QString excerpt(const QString& value)
{
    constexpr qsizetype kShown = 16;
    QString out;
    qsizetype shown = 0;
    for (const QChar ch : value) {
        if (shown >= kShown && !ch.isLowSurrogate()) { // never cut a character in two
            out += QStringLiteral("…");
            break;
        }
        const char16_t u = ch.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0xFEFF)
            out += QStringLiteral("<U+%1>").arg(QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            out += ch;
        ++shown;
    }
    return out;
}

bool CsvRecord::isBlank() const
{
    if (!error.isEmpty())
        return false;
    for (const QString& f : fields)
        if (!f.isEmpty())
            return false;
    return true;
}

CsvReader::CsvReader(QIODevice& device, QStringDecoder decoder, qsizetype chunkSize)
    : m_device(device), m_decoder(std::move(decoder)), m_chunkSize(chunkSize > 0 ? chunkSize : 1)
{
}

bool CsvReader::readMore()
{
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    // A record longer than what is held reads twice as much the next time, so even a quote never closed
    // over a whole file costs only a few passes.
    const qsizetype want = std::max(m_chunkSize, m_buffer.size());
    const qsizetype had = m_buffer.size();
    // A chunk may end inside a character; the decoder keeps the partial bytes until the next chunk,
    // so a read can give no text yet while the file goes on.
    while (m_buffer.size() == had) {
        const QByteArray raw = m_device.read(want);
        if (raw.isEmpty()) {
            m_atEnd = true;
            return false;
        }
        m_bytesRead += raw.size();
        m_buffer += m_decoder.decode(raw);
    }
    return true;
}

bool CsvReader::next(CsvRecord& record)
{
    record.fields.clear();
    record.error.clear();
    while (m_pos >= m_buffer.size())
        if (!readMore())
            return false;
    for (;;) {
        const qsizetype start = m_pos;
        const qint64 line = m_line;
        record.line = m_line;
        if (parseRecord(record))
            return true;
        // The record goes on past what is held: read on and take it again from its start.
        record.fields.clear();
        record.error.clear();
        m_pos = start;
        m_line = line;
        readMore();
    }
}

// One record from m_pos on. False when the text held ends before the record does and the input goes on;
// the caller then reads more and starts the record again.
bool CsvReader::parseRecord(CsvRecord& record)
{
    const auto* const d = reinterpret_cast<const char16_t*>(m_buffer.constData());
    const qsizetype n = m_buffer.size();
    qsizetype i = m_pos;
    auto push = [&](qsizetype from, qsizetype to) {
        record.fields.emplace_back(reinterpret_cast<const QChar*>(d + from), to - from);
    };
    // After CR or LF: a CR LF pair counts as one break.
    auto lineBreak = [&]() -> bool {
        if (d[i] == u'\r') {
            if (i + 1 >= n && !m_atEnd)
                return false;
            i += i + 1 < n && d[i + 1] == u'\n' ? 2 : 1;
        } else {
            ++i;
        }
        ++m_line;
        m_pos = i;
        return true;
    };
    // After a malformed field: the rest of the line is left, so one bad line does not hide the ones after it.
    auto skipRestOfLine = [&](const QString& error) -> bool {
        record.error = error;
        for (++i; i < n; ++i)
            if (d[i] == u'\n' || d[i] == u'\r')
                return lineBreak();
        if (!m_atEnd)
            return false;
        m_pos = i;
        return true;
    };

    for (;;) {
        if (i < n && d[i] == u'"') {
            QString field;
            qsizetype from = ++i;
            for (;;) {
                while (i < n && d[i] != u'"') {
                    if (d[i] == u'\n')
                        ++m_line;
                    ++i;
                }
                if (i >= n) {
                    if (!m_atEnd)
                        return false;
                    record.error = QStringLiteral("引號沒有結束");
                    m_pos = i;
                    return true;
                }
                if (i + 1 >= n && !m_atEnd)
                    return false; // a doubled quote may be cut in two
                if (i + 1 < n && d[i + 1] == u'"') {
                    field.append(reinterpret_cast<const QChar*>(d + from), i + 1 - from);
                    i += 2;
                    from = i;
                    continue;
                }
                field.append(reinterpret_cast<const QChar*>(d + from), i - from);
                ++i;
                break;
            }
            if (i >= n) {
                record.fields << field;
                m_pos = i;
                return true;
            }
            const char16_t c = d[i];
            if (c == u',') {
                record.fields << field;
                ++i;
                continue;
            }
            if (c == u'\n' || c == u'\r') {
                if (!lineBreak())
                    return false;
                record.fields << field;
                return true;
            }
            return skipRestOfLine(QStringLiteral("結束引號後面緊接著其他字元"));
        }

        const qsizetype from = i;
        while (i < n) {
            const char16_t c = d[i];
            if (c == u',' || c == u'\n' || c == u'\r' || c == u'"')
                break;
            ++i;
        }
        if (i >= n) {
            if (!m_atEnd)
                return false;
            push(from, i);
            m_pos = i;
            return true;
        }
        const char16_t c = d[i];
        if (c == u',') {
            push(from, i);
            ++i;
            continue;
        }
        if (c == u'"')
            return skipRestOfLine(QStringLiteral("沒有用引號括住的欄位中出現引號"));
        push(from, i);
        return lineBreak();
    }
}

CsvWriter::CsvWriter(QIODevice& device) : m_device(device)
{
    // Room for a full buffer and a record more, so that records are encoded in place without growing it.
    m_pending.reserve((1 << 16) + (1 << 12));
    m_pending.append("\xEF\xBB\xBF");
}

CsvWriter::~CsvWriter()
{
    try {
        flush();
    } catch (...) {
        // The caller that cares about a full disk calls flush() itself before it commits the file.
    }
}

void CsvWriter::write(const QStringList& fields)
{
    for (const QString& f : fields)
        cell(f);
    endRecord();
}

void CsvWriter::cell(QStringView value, bool apostrophe)
{
    if (m_recordStarted)
        m_pending += ',';
    m_recordStarted = true;

    // One pass to learn whether the field needs quotes; a field with surrogates (characters beyond the
    // first plane, or broken halves of one) is left to Qt's encoder, which knows what to make of them.
    bool quote = false;
    bool surrogates = false;
    for (const QChar ch : value) {
        const char16_t u = ch.unicode();
        if (u == u',' || u == u'"' || u == u'\n' || u == u'\r')
            quote = true;
        else if (u >= 0xD800 && u <= 0xDFFF)
            surrogates = true;
    }
    if (surrogates) {
        QString inner = value.toString();
        if (apostrophe)
            inner.prepend(QLatin1Char('\''));
        if (quote)
            inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        if (quote)
            m_pending += '"';
        m_pending += inner.toUtf8();
        if (quote)
            m_pending += '"';
        return;
    }

    // At most three bytes a character, six for a doubled quote, plus the quotes and the apostrophe.
    const qsizetype from = m_pending.size();
    m_pending.resize(from + 3 * value.size() + 3);
    char* out = m_pending.data() + from;
    if (quote)
        *out++ = '"';
    if (apostrophe)
        *out++ = '\'';
    for (const QChar ch : value) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            *out++ = static_cast<char>(u);
            if (u == u'"')
                *out++ = '"';
        } else if (u < 0x800) {
            *out++ = static_cast<char>(0xC0 | (u >> 6));
            *out++ = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            *out++ = static_cast<char>(0xE0 | (u >> 12));
            *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    if (quote)
        *out++ = '"';
    m_pending.resize(out - m_pending.constData());
}

void CsvWriter::endRecord()
{
    m_pending += "\r\n";
    m_recordStarted = false;
    if (m_pending.size() >= (1 << 16))
        flush();
}

void CsvWriter::flush()
{
    if (m_pending.isEmpty())
        return;
    if (m_device.write(m_pending) != m_pending.size())
        throw FormatError(QStringLiteral("無法寫出資料：%1").arg(systemErrorText(m_device.errorString())));
    m_pending.resize(0); // keeps the room for the next records
}

} // namespace osmira::formats
