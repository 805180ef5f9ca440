/*
 * Checks the CSV reader, writer and UTF-8 validator from the formats library without any
 * application object. readAll() feeds a buffer through CsvReader in chunks of a chosen size and
 * flattens each record to text, so a data row can state whole results; the same input read at
 * several chunk sizes must give the same records. Writer output is checked both by reading it back
 * and byte for byte, and the validator must reach the same verdict whole or one byte at a time.
 */
#include "formats/Csv.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QTest>

using namespace osmira::formats;

namespace {

// A record as "line:field|field|..." or "line!" for a malformed one, so a table row can list them.
QStringList readAll(const QByteArray& bytes, qsizetype chunkSize,
                    QStringDecoder decoder = QStringDecoder(QStringDecoder::Utf8))
{
    // The bytes sit in a memory buffer, so the reader sees the same device behaviour a file would
    // give.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // chunkSize sets how many bytes the reader takes at a time; small sizes cut characters, line
    // ends and quotes across reads.
    CsvReader reader(buffer, std::move(decoder), chunkSize);
    QStringList out;
    CsvRecord record;
    // next() returns false only at the end; a malformed record still comes back, with error set,
    // and reading goes on.
    while (reader.next(record)) {
        if (!record.error.isEmpty())
            out << QStringLiteral("%1!").arg(record.line);
        else
            out << QStringLiteral("%1:%2").arg(record.line).arg(record.fields.join(QLatin1Char('|')));
    }
    return out;
}

} // namespace

class TestAdminCsv : public QObject {
    Q_OBJECT

private slots:
    void readsRecords_data();
    void readsRecords();
    void recordsMayStraddleChunks();
    void writtenFieldsReadBackUnchanged_data();
    void writtenFieldsReadBackUnchanged();
    void writtenBytes_data();
    void writtenBytes();
    void utf8Validation_data();
    void utf8Validation();
    void readsBig5();
};

void TestAdminCsv::readsRecords_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("records");

    QTest::newRow("CRLF lines") << QByteArray("a,b,c\r\nd,e,f\r\n") << QStringList{"1:a|b|c", "2:d|e|f"};
    QTest::newRow("LF lines, no final break") << QByteArray("a,b\nc,d") << QStringList{"1:a|b", "2:c|d"};
    QTest::newRow("lone CR ends a line") << QByteArray("a\rb\r") << QStringList{"1:a", "2:b"};
    QTest::newRow("quoted comma and doubled quotes")
        << QByteArray("\"x,y\",\"say \"\"hi\"\"\"\n") << QStringList{"1:x,y|say \"hi\""};
    QTest::newRow("empty quoted field and trailing comma") << QByteArray("\"\",x,\n") << QStringList{"1:|x|"};
    QTest::newRow("line break inside quotes counts for later lines")
        << QByteArray("\"two\r\nlines\",b\nc,d\n") << QStringList{"1:two\r\nlines|b", "3:c|d"};
    // The three leading bytes are the UTF-8 byte-order mark; the reader drops them instead of
    // putting them into "a".
    QTest::newRow("byte-order mark is not part of the first field") << QByteArray("\xEF\xBB\xBF"
                                                                                  "a,b\n")
                                                                    << QStringList{"1:a|b"};
    // A malformed line gives one error record and the reader picks up again at the next line.
    QTest::newRow("quote inside a plain field, next line still read")
        << QByteArray("ab\"c,d\nx,y\n") << QStringList{"1!", "2:x|y"};
    QTest::newRow("text after the closing quote, next line still read")
        << QByteArray("\"ab\"c,d\nx,y\n") << QStringList{"1!", "2:x|y"};
    // An unclosed quote takes in everything up to the end, so record 2 is the last one and it is
    // an error.
    QTest::newRow("quote never closed") << QByteArray("a,b\nc,\"d\ne,f\n") << QStringList{"1:a|b", "2!"};
}

void TestAdminCsv::readsRecords()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, records);
    // 1 << 16 bytes is bigger than any input here, so each row is read in a single chunk.
    QCOMPARE(readAll(input, 1 << 16), records);
}

void TestAdminCsv::recordsMayStraddleChunks()
{
    // Multi-byte characters, CR LF pairs, doubled quotes and a quoted line break: every one of them
    // gets cut by some chunk size, and the records must not change.
    const QByteArray input(
        "\xEF\xBB\xBF條碼,片名\r\nV0001,\"夏日,\"\"續集\"\"\"\r\nV0002,\"兩\r\n行\"\r\nV0003,雨夜花\r\n");
    const QStringList whole = readAll(input, 1 << 16);
    QCOMPARE(whole, (QStringList{"1:條碼|片名", "2:V0001|夏日,\"續集\"", "3:V0002|兩\r\n行", "5:V0003|雨夜花"}));
    // Sizes 1 to 9 cut the three-byte UTF-8 characters, the CR LF pairs and the doubled quotes at
    // every offset.
    for (qsizetype size = 1; size <= 9; ++size)
        QCOMPARE(readAll(input, size), whole);
}

void TestAdminCsv::writtenFieldsReadBackUnchanged_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("plain") << QStringList{"V0001", "夏日", "2"};
    QTest::newRow("separators and quotes") << QStringList{"a,b", "say \"hi\"", "\"", ","};
    QTest::newRow("line breaks of a log") << QStringList{"~夏日2024/3/1\r\n~雨夜花2024/3/2", "x\ny", "\r"};
    QTest::newRow("empty and spaces") << QStringList{"", " padded ", ""};
}

void TestAdminCsv::writtenFieldsReadBackUnchanged()
{
    QFETCH(QStringList, fields);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in its own block, so it is flushed and destroyed before the buffer is
        // read.
        CsvWriter writer(buffer);
        // The record is written twice, so a field that spilled over its record would spoil the
        // second copy as well.
        writer.write(fields);
        writer.write(fields);
        writer.flush();
    }
    // The writer starts the output with the UTF-8 byte-order mark.
    QVERIFY(buffer.data().startsWith("\xEF\xBB\xBF"));

    QBuffer in;
    in.setData(buffer.data());
    in.open(QIODevice::ReadOnly);
    CsvReader reader(in, QStringDecoder(QStringDecoder::Utf8));
    CsvRecord record;
    for (int copy = 0; copy < 2; ++copy) {
        QVERIFY(reader.next(record));
        QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
        QCOMPARE(record.fields, fields);
    }
    // Exactly two records: nothing is left after the second.
    QVERIFY(!reader.next(record));
}

// The exact bytes of a record: what a spreadsheet gets must not change with how the writer encodes.
void TestAdminCsv::writtenBytes_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("apostrophe");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("two-byte letters, quoted for a comma")
        << QStringList{"é,ü", "ß"} << false << QByteArray("\"\xC3\xA9,\xC3\xBC\",\xC3\x9F\r\n");
    QTest::newRow("Chinese and a doubled quote")
        << QStringList{"夏\"日"} << false << QByteArray("\"\xE5\xA4\x8F\"\"\xE6\x97\xA5\"\r\n");
    QTest::newRow("character beyond the first plane")
        << QStringList{"🎬 \"x\"", "a"} << false << QByteArray("\"\xF0\x9F\x8E\xAC \"\"x\"\"\",a\r\n");
    // With apostrophe set each cell gets a leading ', inside the quotes when the cell needs
    // quoting for its comma, and without quotes otherwise.
    QTest::newRow("apostrophe inside the quotes")
        << QStringList{"=1,2", "@x"} << true << QByteArray("\"'=1,2\",'@x\r\n");
    // Two empty cells are a single comma followed by CR LF.
    QTest::newRow("empty cells") << QStringList{"", ""} << false << QByteArray(",\r\n");
}

void TestAdminCsv::writtenBytes()
{
    QFETCH(QStringList, fields);
    QFETCH(bool, apostrophe);
    QFETCH(QByteArray, bytes);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        CsvWriter writer(buffer);
        for (const QString& f : fields)
            writer.cell(f, apostrophe);
        writer.endRecord();
        writer.flush();
    }
    QCOMPARE(buffer.data(), QByteArray("\xEF\xBB\xBF") + bytes);
}

void TestAdminCsv::utf8Validation_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("badLine");

    // Big5 bytes for Chinese are not valid UTF-8, which gives a realistic bad line.
    QStringEncoder big5("Big5");
    const QByteArray big5Title = big5.encode(QStringLiteral("夏日續集"));

    QTest::newRow("ASCII") << QByteArray("V0001,abc\n") << true << qint64(0);
    QTest::newRow("Chinese with a byte-order mark") << QByteArray("\xEF\xBB\xBF夏日\n雨夜花\n") << true << qint64(0);
    QTest::newRow("four-byte character") << QByteArray("\xF0\x9F\x8E\xAC\n") << true << qint64(0);
    // The Big5 title is on the third line, so firstBadLine must be 3.
    QTest::newRow("Big5 on the third line") << (QByteArray("a\nb\n") + big5Title + '\n') << false << qint64(3);
    // A sequence cut off at the end can only be caught by finish(); here valid is false while
    // firstBadLine stays 0.
    QTest::newRow("sequence cut off at the end") << QByteArray("ok\n\xE5\xA4") << false << qint64(0);
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false << qint64(1);
    QTest::newRow("surrogate half") << QByteArray("\xED\xA0\x80") << false << qint64(1);
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false << qint64(1);
}

void TestAdminCsv::utf8Validation()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(qint64, badLine);

    Utf8Validator whole;
    whole.feed(bytes.constData(), bytes.size());
    QCOMPARE(whole.finish(), valid);
    QCOMPARE(whole.firstBadLine(), badLine);

    // Fed one byte at a time, as chunk ends fall: the verdict must not change.
    Utf8Validator pieces;
    for (char b : bytes)
        pieces.feed(&b, 1);
    QCOMPARE(pieces.finish(), valid);
    QCOMPARE(pieces.firstBadLine(), badLine);
}

void TestAdminCsv::readsBig5()
{
    // big5Decoder() must be usable, otherwise the Big5 checks below mean nothing.
    QVERIFY2(big5Decoder().isValid(), "Qt must offer Big5 through ICU");
    QStringEncoder big5("Big5");
    const QByteArray bytes = big5.encode(QStringLiteral("條碼,片名\r\nV1,夏日續集\r\nV2,\"碁,裏\"\r\n"));
    QVERIFY(!big5.hasError());
    // Chunks of 1 and 3 bytes cut the two-byte Big5 characters; every size must give the same
    // three records.
    for (qsizetype size : {qsizetype(1), qsizetype(3), qsizetype(1 << 16)})
        QCOMPARE(readAll(bytes, size, big5Decoder()), (QStringList{"1:條碼|片名", "2:V1|夏日續集", "3:V2|碁,裏"}));
}

// Nothing here makes widgets, so the test runs without an application object.
QTEST_APPLESS_MAIN(TestAdminCsv)
#include "tst_admin_csv.moc"
