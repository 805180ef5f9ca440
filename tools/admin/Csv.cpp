/*
 * Reads and writes CSV for the admin tool. Utf8Validator checks bytes chunk by chunk and keeps the
 * line of the first bad byte. CsvReader pulls chunks from a QIODevice through a QStringDecoder and
 * splits them into records with a small state machine. A malformed record gets an error text, and
 * reading picks up again at the next line break. CsvWriter collects UTF-8 rows, starting with a
 * BOM, and writes them to its device at 64 KiB or when it is destroyed; a short write throws
 * AdminError. excerpt shortens a value and makes it printable for messages.
 */
#include "admin/Csv.h"

#include "admin/AdminError.h"

#include <QIODevice>

namespace osmira::admin {

// Can be fed successive chunks: m_pending, m_low and m_high persist between calls, so a sequence
// split across chunks still checks out. After the first bad byte, the loop condition ignores
// everything else. Example: E0 followed by 9F is refused because 9F is below m_low (A0), which
// would be an overlong form.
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
            // m_multibyte becomes true only once a whole multibyte sequence has completed.
            if (--m_pending == 0)
                m_multibyte = true;
            // The tightened bounds apply only to the first continuation byte; later ones may take
            // any value from 80 to BF.
            m_low = 0x80;
            m_high = 0xBF;
            continue;
        }
        if (b < 0x80) {
            // Only LF advances the line, which is the line m_badLine reports.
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
            // Covers bytes 80–C1 and F5–FF: a continuation byte with no lead, the overlong
            // two-byte leads C0/C1, and leads that would go past U+10FFFF.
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

// Keeps at most 16 UTF-16 units and adds "…" when there is more. Controls are shown as code
// points, so a tab followed by "ab" comes out as "<U+0009>ab".
QString excerpt(const QString& value)
{
    constexpr qsizetype kShown = 16;
    QString out;
    qsizetype shown = 0;
    for (const QChar ch : value) {
        // At the limit, a low surrogate is still appended to finish its pair, so the result can
        // hold 17 units before the ellipsis.
        if (shown >= kShown && !ch.isLowSurrogate()) { // never cut a character in two
            out += QStringLiteral("…");
            break;
        }
        const char16_t u = ch.unicode();
        // C0 controls, DEL, C1 controls and U+FEFF are invisible or disruptive in a message, so
        // their code is shown instead.
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0xFEFF)
            out += QStringLiteral("<U+%1>").arg(QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            out += ch;
        ++shown;
    }
    return out;
}

// A record that carries an error never counts as blank. A line such as ",," gives three empty
// fields and is blank, and so is a record with no fields.
bool CsvRecord::isBlank() const
{
    if (!error.isEmpty())
        return false;
    for (const QString& f : fields)
        if (!f.isEmpty())
            return false;
    return true;
}

// A chunk size of zero or less becomes 1, so read() always asks for at least one byte.
CsvReader::CsvReader(QIODevice& device, QStringDecoder decoder, qsizetype chunkSize)
    : m_device(device), m_decoder(std::move(decoder)), m_chunkSize(chunkSize > 0 ? chunkSize : 1)
{
}

// Returns false only when the device gives no more bytes.
bool CsvReader::refill()
{
    m_buffer.clear();
    m_pos = 0;
    // A chunk may end inside a character; the decoder keeps the partial bytes until the next chunk,
    // so a read can give no text yet while the file goes on.
    while (m_buffer.isEmpty()) {
        QByteArray raw = m_device.read(m_chunkSize);
        if (raw.isEmpty())
            return false;
        m_bytesRead += raw.size();
        m_buffer = m_decoder.decode(raw);
    }
    return true;
}

// Returns a UTF-16 unit, so a character outside the BMP arrives as two units and next() appends
// them one after the other.
int CsvReader::peek()
{
    if (m_pos >= m_buffer.size() && !refill())
        return kEnd;
    return m_buffer.at(m_pos).unicode();
}

int CsvReader::get()
{
    const int c = peek();
    if (c != kEnd)
        ++m_pos;
    return c;
}

// CR LF counts as one break, and a lone CR also ends a line.
void CsvReader::takeLineBreak(int c)
{
    if (c == '\r' && peek() == '\n')
        get();
    ++m_line;
}

void CsvReader::skipRestOfLine()
{
    for (int c = get(); c != kEnd; c = get())
        if (c == '\n' || c == '\r') {
            takeLineBreak(c);
            return;
        }
}

// Returns false only when no input is left. Otherwise it returns true even when record.error is
// set, so callers must check the error. record.line is the line where the record starts. Example:
// `a,"b""c"` followed by CR LF gives the fields "a" and `b"c` and advances the line by one.
bool CsvReader::next(CsvRecord& record)
{
    record.fields.clear();
    record.error.clear();
    // A file that ends in a line break yields no extra empty record, because the end is seen here
    // first.
    if (peek() == kEnd)
        return false;
    record.line = m_line;

    enum class State { FieldStart, Plain, Quoted, AfterQuote };
    State state = State::FieldStart;
    QString field;
    for (;;) {
        const int c = get();
        switch (state) {
        case State::FieldStart:
        case State::Plain:
            if (c == kEnd) {
                record.fields << field;
                return true;
            }
            if (c == ',') {
                record.fields << field;
                field.clear();
                state = State::FieldStart;
            } else if (c == '\n' || c == '\r') {
                takeLineBreak(c);
                record.fields << field;
                return true;
            } else if (c == '"' && state == State::FieldStart) {
                state = State::Quoted;
            } else if (c == '"') {
                record.error = QStringLiteral("沒有用引號括住的欄位中出現引號");
                skipRestOfLine();
                return true;
            } else {
                field += QChar(static_cast<char16_t>(c));
                state = State::Plain;
            }
            break;
        case State::Quoted:
            // The fields already collected are kept, and the rest of the input has been consumed.
            if (c == kEnd) {
                record.error = QStringLiteral("引號沒有結束");
                return true;
            }
            if (c == '"') {
                state = State::AfterQuote;
            } else {
                // LF inside a quoted field counts toward m_line, so the records after it report
                // their true line. A lone CR inside quotes is kept but not counted.
                if (c == '\n')
                    ++m_line;
                field += QChar(static_cast<char16_t>(c));
            }
            break;
        case State::AfterQuote:
            // A doubled quote inside a quoted field stands for one literal quote.
            if (c == '"') {
                field += QLatin1Char('"');
                state = State::Quoted;
            } else if (c == ',') {
                record.fields << field;
                field.clear();
                state = State::FieldStart;
            } else if (c == '\n' || c == '\r' || c == kEnd) {
                if (c != kEnd)
                    takeLineBreak(c);
                record.fields << field;
                return true;
            } else {
                // For example `"ab"c`. The rest of the physical line is skipped so that the next
                // record starts cleanly.
                record.error = QStringLiteral("結束引號後面緊接著其他字元");
                skipRestOfLine();
                return true;
            }
            break;
        }
    }
}

CsvWriter::CsvWriter(QIODevice& device) : m_device(device)
{
    // The BOM sits in the buffer from the start, so it reaches the device at the first flush, even
    // when no row was written.
    m_pending = QByteArray("\xEF\xBB\xBF");
}

CsvWriter::~CsvWriter()
{
    try {
        flush();
    } catch (...) {
        // The caller that cares about a full disk calls flush() itself before it commits the file.
    }
}

// Quotes a field only if it holds a comma, quote, CR or LF, and doubles any inner quotes: `say
// "hi"` becomes `"say ""hi"""`. Each row ends in CR LF, so an empty list writes just CR LF.
void CsvWriter::write(const QStringList& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            m_pending += ',';
        const QString& f = fields.at(i);
        const bool quote = f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) ||
                           f.contains(QLatin1Char('\n')) || f.contains(QLatin1Char('\r'));
        if (quote) {
            QString inner = f;
            inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            m_pending += '"';
            m_pending += inner.toUtf8();
            m_pending += '"';
        } else {
            m_pending += f.toUtf8();
        }
    }
    m_pending += "\r\n";
    // Writing once 65536 bytes are buffered keeps memory bounded on large exports.
    if (m_pending.size() >= (1 << 16))
        flush();
}

void CsvWriter::flush()
{
    if (m_pending.isEmpty())
        return;
    // On a short write the buffer is left as it is and the exception carries the device's error
    // text.
    if (m_device.write(m_pending) != m_pending.size())
        throw AdminError(QStringLiteral("無法寫出資料：%1").arg(m_device.errorString()));
    m_pending.clear();
}

} // namespace osmira::admin
