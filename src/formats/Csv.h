#pragma once

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringList>

class QIODevice;

// Comma-separated files as spreadsheets save them (RFC 4180), read and written a chunk at a time so a
// catalogue of any length passes through in constant memory.
namespace osmira::formats {

enum class Encoding { Detect, Utf8, Big5 };

// Checks a byte stream for well-formed UTF-8 as it arrives, noting the line of the first bad byte.
class Utf8Validator {
public:
    void feed(const char* data, qsizetype size);
    // True when every byte fed so far, taken as a whole, is UTF-8 (a sequence cut off at the end is not).
    bool finish() const { return m_valid && m_pending == 0; }
    bool valid() const { return m_valid; }
    qint64 firstBadLine() const { return m_badLine; }
    // True when a character of more than one byte came before the first bad byte: the file is UTF-8
    // with a flaw, not a file in another encoding.
    bool sawMultibyte() const { return m_multibyte; }

private:
    bool m_valid = true;
    bool m_multibyte = false;
    int m_pending = 0; // continuation bytes still owed by the current sequence
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    qint64 m_line = 1;
    qint64 m_badLine = 0;
};

// A decoder for Big5 as Taiwanese spreadsheets save it (code page 950, with the ETEN additions).
// Invalid when this Qt lacks the ICU converters.
QStringDecoder big5Decoder();

// Where a text will be shown in a message: at most a few characters of it, with characters that do
// not show (controls, byte-order marks) written as their code, so a long or odd value cannot swamp
// or garble the message.
QString excerpt(const QString& value);

struct CsvRecord {
    QStringList fields;
    qint64 line = 0; // line of the file on which the record starts, the header being line 1
    QString error;   // why the record is not well-formed CSV; empty when it is

    // A line with nothing on it, or only separators: spreadsheets leave such rows at the end of a sheet.
    bool isBlank() const;
};

class CsvReader {
public:
    // Reads from an open device, decoding with the given decoder; chunkSize only matters to tests
    // that make records straddle chunks.
    CsvReader(QIODevice& device, QStringDecoder decoder, qsizetype chunkSize = 1 << 16);

    // The next record, well-formed or not; false once the input is used up. After a malformed
    // record the reader goes on at the next line, so one bad line does not hide the ones after it.
    bool next(CsvRecord& record);

    qint64 bytesRead() const { return m_bytesRead; }

private:
    bool readMore();
    bool parseRecord(CsvRecord& record);

    QIODevice& m_device;
    QStringDecoder m_decoder;
    qsizetype m_chunkSize;
    QString m_buffer; // decoded text; what is before m_pos has been read
    qsizetype m_pos = 0;
    bool m_atEnd = false; // the device has given everything
    qint64 m_line = 1;
    qint64 m_bytesRead = 0;
};

class CsvWriter {
public:
    // Writes UTF-8 with a byte-order mark, which spreadsheets need to read the Chinese right.
    explicit CsvWriter(QIODevice& device);
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    void write(const QStringList& fields);
    // One record cell by cell, for a caller that would otherwise build a list for every record: cell() for
    // each field, then endRecord(). An apostrophe asked for goes in front of the value, inside any quotes.
    void cell(QStringView value, bool apostrophe = false);
    void endRecord();
    // Hands what is buffered to the device; throws AdminError when the device refuses it.
    void flush();

private:
    QIODevice& m_device;
    QByteArray m_pending;
    bool m_recordStarted = false;
};

} // namespace osmira::formats
