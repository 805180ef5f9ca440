/*
 * Tests the shop's CSV import and export jobs end to end against temporary shop files. Each test
 * builds an empty or demo shop, writes CSV bytes, and runs importCsv or exportCsv through the
 * import and exportBytes helpers, which open the shop once per call. Refused rows arrive at a
 * Collector listener as a line and a reason, while faults that stop the whole job arrive as a
 * thrown JobError. Most tests also snapshot a table with tableRows before the job and compare it
 * afterwards, which shows an import is all or nothing. Stopper exercises cancellation, and the
 * spreadsheet helpers are checked both on their own and through an export followed by an import.
 */
#include "access/Passwords.h"
#include "data/Shop.h"
#include "formats/CsvFile.h"
#include "formats/SpreadsheetCells.h"
#include "jobs/JobError.h"
#include "jobs/ShopFile.h"
#include "jobs/Transfer.h"
#include "shop/ShopText.h"
#include "support/Files.h"
#include "support/LetterCaseCases.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

using namespace osmira;
using namespace osmira::jobs;
using namespace osmira::formats;
using namespace osmira::test;

// Registering ShopTable and Encoding as metatypes lets them be QTest data columns and be read back
// with QFETCH.
Q_DECLARE_METATYPE(osmira::jobs::ShopTable)
Q_DECLARE_METATYPE(osmira::formats::Encoding)

namespace {

// Table names are built once from the schema's UTF-8 constants, so the snapshots and column
// lookups use the same spelling as the tool.
const QString kFilms = QString::fromUtf8(schema::kFilms);
const QString kCustomers = QString::fromUtf8(schema::kCustomers);
const QString kOptions = QString::fromUtf8(schema::kOptions);
const QString kDaily = QString::fromUtf8(schema::kDaily);
// A fixed day for the demo builder, so the demo shop's contents, the daily sheet included, are the
// same on every run.
const QDate kToday(2024, 3, 15);

// One refusal as the job reported it: the physical line where the record starts, and the reason
// text.
struct Bad {
    qint64 line;
    QString reason;
};

// Keeps every refusal in the order it arrives. Tests compare lines as ordered lists and read
// reasons by index, so the job's reporting order is part of what they check.
class Collector final : public JobListener {
public:
    void refused(qint64 line, const QString& reason) override { bad.push_back({line, reason}); }
    std::vector<Bad> bad;
};

// Stops the job the first time it is asked, and counts the asking.
class Stopper final : public JobListener {
public:
    // cancelled is const in the listener interface, so the counter is mutable. Tests expect
    // exactly one call, which means the job stops at the first true it sees.
    bool cancelled() const override
    {
        ++asked;
        return true;
    }
    mutable int asked = 0;
};

// Joins the build-time examples directory macro and a slash by literal concatenation, then appends
// the file name.
QString example(const char* name)
{
    return QStringLiteral(OSMIRA_EXAMPLES_DIR "/") + QString::fromUtf8(name);
}

QString tableName(ShopTable table)
{
    return schemaTable(table).name;
}

} // namespace

class TestAdminTransfer : public QObject {
    Q_OBJECT

private slots:
    void init();

    void exportThenImportGivesTheSameRows_data();
    void exportThenImportGivesTheSameRows();
    void big5AndUtf8WithBomImportTheSame_data();
    void big5AndUtf8WithBomImportTheSame();
    void everyBadRowIsReportedAndNothingImported();
    void refusedRow_data();
    void refusedRow();
    void repeatedKeyIsFoundWhereverItIs_data();
    void repeatedKeyIsFoundWhereverItIs();
    void memberNumbersAreOneAsTheFindsTakeThem_data();
    void memberNumbersAreOneAsTheFindsTakeThem();
    void aNameIsTheShopsOnlyOnce_data();
    void aNameIsTheShopsOnlyOnce();
    void unusableHeaderStopsTheImport_data();
    void unusableHeaderStopsTheImport();
    void valuesAreStoredAsTheDeskWritesThem();
    void numbersAndDatesAreStoredInOneForm_data();
    void numbersAndDatesAreStoredInOneForm();
    void spreadsheetFormulasAreDisarmed_data();
    void spreadsheetFormulasAreDisarmed();
    void exportedFormulasImportAsTheyWere();
    void badBytesAreNamedByLine_data();
    void badBytesAreNamedByLine();
    void messagesShowOnlyAnExcerptAndNoPassword_data();
    void messagesShowOnlyAnExcerptAndNoPassword();
    void passwordsAreHashedOnImportAndNeverExported();
    void aCancelledJobLeavesEverythingAsItWas();
    void dailyExportKeepsTheDateRange_data();
    void dailyExportKeepsTheDateRange();

private:
    // Every file a test makes lives in the temporary directory belonging to the current test row.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString freshFile(const QString& name);
    QString demoFile();
    ImportResult import(const QString& file, ShopTable table, const QString& csv, Collector& collector,
                        Encoding encoding = Encoding::Detect);
    QByteArray exportBytes(const QString& file, ShopTable table, const DateRange& range = {});

    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTest runs init before every test function and every data row. Each row therefore gets a new
// directory, and replacing the unique_ptr removes the previous one.
void TestAdminTransfer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Creates an empty shop with the schema's tables and returns its path.
QString TestAdminTransfer::freshFile(const QString& name)
{
    Shop::createNew(path(name));
    return path(name);
}

// Each call rebuilds the demo shop under the same name with the fixed day, so tests start from
// known rows.
QString TestAdminTransfer::demoFile()
{
    createDemoFile(path(QStringLiteral("demo.mdb")), kToday);
    return path(QStringLiteral("demo.mdb"));
}

ImportResult TestAdminTransfer::import(const QString& file, ShopTable table, const QString& csv, Collector& collector,
                                       Encoding encoding)
{
    // The shop is opened for this call and released on return. A tableRows call made afterwards
    // then reads only what the import committed, and the next import opens the shop again.
    auto db = Shop::openExisting(file);
    return importCsv(*db, {table, csv, encoding}, collector);
}

QByteArray TestAdminTransfer::exportBytes(const QString& file, ShopTable table, const DateRange& range)
{
    auto db = Shop::openExisting(file);
    // The buffer collects the whole export in memory. A plain base JobListener is passed, so
    // nothing is recorded.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    JobListener quiet;
    exportCsv(*db, {table, range}, out, quiet);
    return out.data();
}

void TestAdminTransfer::exportThenImportGivesTheSameRows_data()
{
    QTest::addColumn<ShopTable>("table");
    QTest::newRow("films") << ShopTable::Films;
    QTest::newRow("customers") << ShopTable::Customers;
}

// Exports from the demo shop with extra awkward rows, imports the CSV into an empty shop, and
// requires every row to come back identical.
void TestAdminTransfer::exportThenImportGivesTheSameRows()
{
    QFETCH(ShopTable, table);
    const QString source = demoFile();
    {
        // Logs full of separators and line breaks, and fractional or negative numbers, must survive the
        // trip. A CSV cell cannot say "no value" for a text, so texts are filled as the tool stores them.
        SQLite::Database db(source.toStdString(), SQLite::OPEN_READWRITE);
        // The title holds embedded quotes and a comma, the points value is fractional, and the
        // format text is empty rather than null.
        SQLite::Statement film(db, "INSERT INTO \"VCD-影片記錄\" (\"條碼\", \"片名\", \"計片點數\", \"DVD or VCD\") "
                                   "VALUES (?, ?, ?, ?)");
        film.bind(1, "X1");
        film.bind(2, "他說\"再見\",然後");
        film.bind(3, 1.5);
        film.bind(4, "");
        film.exec();
        SQLite::Statement customer(db, "INSERT INTO \"客戶資料\" (\"客戶\", \"電話\", \"姓名\", \"地址\", \"片數\", "
                                       "\"租片\", \"還片\", \"附註\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        // The rentals log joins entries with tildes, and the note holds a CRLF pair and embedded
        // quotes, which exercises CSV quoting.
        const char* const values[] = {
            "Z9", "", "", "", nullptr, "~夏日2024/3/1~雨夜花2024/3/2", "", "2024/3/1 入會,1000\r\n2024/3/2 \"續卡\""};
        // The null entry is skipped in the loop, and the fifth parameter, the count, is bound
        // afterwards as a negative integer.
        for (int i = 0; i < 8; ++i)
            if (values[i])
                customer.bind(i + 1, values[i]);
        customer.bind(5, -2);
        customer.exec();
    }
    const QString csv = path(QStringLiteral("out.csv"));
    writeBytes(csv, exportBytes(source, table));

    const QString target = freshFile(QStringLiteral("fresh.mdb"));
    Collector collector;
    const ImportResult result = import(target, table, csv, collector);
    QVERIFY(result.ok());
    const auto expected = tableRows(source, tableName(table));
    // Requiring more than 20 rows guards against a comparison that passes only because both tables
    // are nearly empty.
    QVERIFY(expected.size() > 20);
    // The imported count must match the source row count, and the target table must then equal the
    // source row for row.
    QCOMPARE(result.imported, expected.size());
    QCOMPARE(tableRows(target, tableName(table)), expected);
}

void TestAdminTransfer::big5AndUtf8WithBomImportTheSame_data()
{
    QTest::addColumn<ShopTable>("table");
    QTest::addColumn<QString>("csv");
    QTest::newRow("films") << ShopTable::Films << example("films.csv");
    QTest::newRow("customers") << ShopTable::Customers << example("customers.csv");
}

void TestAdminTransfer::big5AndUtf8WithBomImportTheSame()
{
    QFETCH(ShopTable, table);
    QFETCH(QString, csv);
    const QByteArray utf8 = readBytes(csv);
    // The example must start with the UTF-8 byte-order mark. The Big5 copy is made from the
    // decoded text, so the two files differ only in encoding.
    QVERIFY(utf8.startsWith("\xEF\xBB\xBF"));
    QStringEncoder toBig5("Big5");
    const QByteArray big5 = toBig5.encode(QStringDecoder(QStringDecoder::Utf8).decode(utf8));
    // No encoder error means every character of the example has a Big5 form, so all three imports
    // see the same text.
    QVERIFY(!toBig5.hasError());
    const QString big5Csv = path(QStringLiteral("big5.csv"));
    writeBytes(big5Csv, big5);

    // One collector serves all three imports, so the empty check below covers each of them.
    Collector collector;
    const QString fromUtf8 = freshFile(QStringLiteral("utf8.mdb"));
    // The first run detects UTF-8, the second detects Big5 from the same content, and the third is
    // told Big5 outright.
    const ImportResult a = import(fromUtf8, table, csv, collector);
    const QString detected = freshFile(QStringLiteral("detected.mdb"));
    const ImportResult b = import(detected, table, big5Csv, collector);
    const QString chosen = freshFile(QStringLiteral("chosen.mdb"));
    const ImportResult c = import(chosen, table, big5Csv, collector, Encoding::Big5);
    QVERIFY(collector.bad.empty());
    QCOMPARE(a.encoding, Encoding::Utf8);
    QCOMPARE(b.encoding, Encoding::Big5);
    QCOMPARE(c.imported, a.imported);

    const auto rows = tableRows(fromUtf8, tableName(table));
    QVERIFY(rows.size() >= 4);
    QCOMPARE(tableRows(detected, tableName(table)), rows);
    QCOMPARE(tableRows(chosen, tableName(table)), rows);
    // Not merely equal to each other: the Chinese came through.
    QVERIFY(rows.first().join(QString()).contains(QRegularExpression(QStringLiteral("[\\x{4E00}-\\x{9FFF}]"))));
}

void TestAdminTransfer::everyBadRowIsReportedAndNothingImported()
{
    const QString file = demoFile();
    // The snapshot lets the test prove that a failed import leaves the films table untouched.
    const auto before = tableRows(file, kFilms);
    // The title on lines 4-5 spans two lines, so the bad rows after it are on lines 7 and 9.
    const QString csv = path(QStringLiteral("bad.csv"));
    writeBytes(csv, "條碼,片名,計片點數,出片日期\r\n"
                    "N1,好片,1,2024/1/5\r\n"
                    "N2,壞點數,一,2024/1/5\r\n"
                    "N3,\"兩行\r\n的片名\",2,\r\n"
                    "N4,好片二,1,\r\n"
                    "N5,壞\"引號,1,\r\n"
                    "N6,好片三,2,2024/2/1\r\n"
                    "N7,壞日期,1,2024/2/30\r\n");
    Collector collector;
    const ImportResult result = import(file, ShopTable::Films, csv, collector);
    // One bad row means nothing is written, not even N1, N4 or N6. Every bad row is still
    // reported, rather than the job stopping at the first.
    QVERIFY(!result.ok());
    QCOMPARE(result.imported, 0);
    QCOMPARE(result.badRows, 3);
    QCOMPARE(collector.bad.size(), std::size_t(3));
    QCOMPARE(collector.bad[0].line, 3);
    QCOMPARE(collector.bad[1].line, 7);
    QCOMPARE(collector.bad[2].line, 9);
    // A reason for a bad value names the column it came from.
    QVERIFY(collector.bad[0].reason.contains(QStringLiteral("計片點數")));
    QVERIFY(collector.bad[2].reason.contains(QStringLiteral("出片日期")));
    QCOMPARE(tableRows(file, kFilms), before);
}

void TestAdminTransfer::refusedRow_data()
{
    QTest::addColumn<ShopTable>("table");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<QString>("reason");

    QTest::newRow("barcode twice in the file, other letter case")
        << ShopTable::Films << QByteArray("條碼,片名\nN1,a\nN2,b\nn1,c\n") << qint64(4)
        << QStringLiteral("在檔案中重複");
    // v0003 is expected to match a barcode the demo table already holds in another letter case.
    QTest::newRow("barcode the table has, other letter case")
        << ShopTable::Films << QByteArray("條碼,片名\nN1,a\nv0003,b\n") << qint64(3) << QStringLiteral("已在資料表中");
    // A key made only of spaces counts as empty once trimmed.
    QTest::newRow("barcode of spaces") << ShopTable::Films << QByteArray("條碼,片名\n  ,a\n") << qint64(2)
                                       << QStringLiteral("是空的");
    QTest::newRow("member number the table has")
        << ShopTable::Customers << QByteArray("客戶,姓名\nA020,某人\n") << qint64(2) << QStringLiteral("已在資料表中");
    QTest::newRow("member number twice in the file")
        << ShopTable::Customers << QByteArray("客戶,姓名\nC1,甲\n\"C1\",乙\n") << qint64(3)
        << QStringLiteral("在檔案中重複");
    QTest::newRow("fewer fields than the header")
        << ShopTable::Films << QByteArray("條碼,片名,計片點數\nN1,a\n") << qint64(2) << QStringLiteral("欄位");
    // The quoted "1,000" stays a single field, but its group comma means it does not parse as a
    // count.
    QTest::newRow("number with a group separator")
        << ShopTable::Customers << QByteArray("客戶,片數\nC1,\"1,000\"\n") << qint64(2) << QStringLiteral("片數");
    // 2023 is not a leap year, so its February has no 29th.
    QTest::newRow("day that does not exist")
        << ShopTable::Films << QByteArray("條碼,出片日期\nN1,2023/2/29\n") << qint64(2) << QStringLiteral("出片日期");
    QTest::newRow("clerk without a password")
        << ShopTable::Options << QByteArray("員工姓名,員工密碼,選項\n,,入會\n小華,,\n") << qint64(3)
        << QStringLiteral("員工密碼");
    // The NUL is named in the reason by its code point form rather than written raw.
    QTest::newRow("NUL inside a barcode")
        << ShopTable::Films << (QByteArray("條碼,片名\nN1,a\nN") + QByteArray(1, '\0') + QByteArray("2,b\n"))
        << qint64(3) << QStringLiteral("<U+0000>");
    // Byte-order mark bytes inside a field are not stripped as a mark; they are refused and named
    // as U+FEFF.
    QTest::newRow("byte-order mark inside a barcode") << ShopTable::Films
                                                      << QByteArray("條碼,片名\nN\xEF\xBB\xBF"
                                                                    "1,a\n")
                                                      << qint64(2) << QStringLiteral("<U+FEFF>");
    QTest::newRow("tab inside a barcode")
        << ShopTable::Films << QByteArray("條碼,片名\nN1,a\nN\t2,b\n") << qint64(3) << QStringLiteral("控制字元");
    QTest::newRow("bell inside a member number") << ShopTable::Customers
                                                 << QByteArray("客戶,姓名\nC\x07"
                                                               "1,甲\n")
                                                 << qint64(2) << QStringLiteral("<U+0007>");
    QTest::newRow("line break inside a member number")
        << ShopTable::Customers << QByteArray("客戶,姓名\n\"C\n1\",甲\n") << qint64(2) << QStringLiteral("控制字元");
    // The rental logs above put a tilde before each title, and a title holding one is refused.
    QTest::newRow("tilde in a title") << ShopTable::Films << QByteArray("條碼,片名\nN1,夏日~續集\n") << qint64(2)
                                      << QStringLiteral("「~」");
    // A one-byte array holding NUL. Joining it with QByteArray concatenation keeps the byte
    // instead of ending the string there.
    const QByteArray nul(1, '\0');
    QTest::newRow("NUL inside a title") << ShopTable::Films << "條碼,片名\nN1,夏" + nul + "日\n"
                                        << qint64(2) << QStringLiteral("「片名」含有 NUL");
    QTest::newRow("NUL inside a member's name") << ShopTable::Customers << "客戶,姓名\nC1,甲\nC2,乙" + nul + "\n"
                                                << qint64(3) << QStringLiteral("「姓名」含有 NUL");
    QTest::newRow("NUL inside a rentals log") << ShopTable::Customers << "客戶,租片\nC1,~夏日" + nul + "\n"
                                              << qint64(2) << QStringLiteral("「租片」含有 NUL");
    QTest::newRow("NUL inside a list value") << ShopTable::Options << "選項\n入" + nul + "會\n"
                                             << qint64(2) << QStringLiteral("「選項」含有 NUL");
    QTest::newRow("NUL inside a clerk's name") << ShopTable::Options << "員工姓名,員工密碼\n小" + nul + "華,pw\n"
                                               << qint64(2) << QStringLiteral("「員工姓名」含有 NUL");
    // A settings password is refused when the settings person's name is empty.
    QTest::newRow("settings password without a name")
        << ShopTable::Options << QByteArray("設定人員,設定人員密碼\n,secret\n") << qint64(2)
        << QStringLiteral("設定人員");
}

void TestAdminTransfer::refusedRow()
{
    QFETCH(ShopTable, table);
    QFETCH(QByteArray, csv);
    QFETCH(qint64, line);
    QFETCH(QString, reason);

    const QString file = demoFile();
    const auto before = tableRows(file, tableName(table));
    writeBytes(path(QStringLiteral("in.csv")), csv);
    Collector collector;
    const ImportResult result = import(file, table, path(QStringLiteral("in.csv")), collector);
    // Even one refusal means no row is imported, and the table snapshot must match afterwards.
    QCOMPARE(result.imported, 0);
    QCOMPARE(collector.bad.size(), std::size_t(1));
    QCOMPARE(collector.bad[0].line, line);
    // On failure the actual reason is printed, so a changed wording shows up directly.
    QVERIFY2(collector.bad[0].reason.contains(reason), qPrintable(collector.bad[0].reason));
    QCOMPARE(tableRows(file, tableName(table)), before);
}

void TestAdminTransfer::repeatedKeyIsFoundWhereverItIs_data()
{
    QTest::addColumn<bool>("emptyTable");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QList<qint64>>("lines");
    QTest::addColumn<QStringList>("reasons");

    const QString inFile = QStringLiteral("在檔案中重複");
    const QString inTable = QStringLiteral("已在資料表中");
    // Enough rows before the repeat that the rows it repeats have long been written in batches.
    QByteArray many("條碼,片名\n");
    for (int i = 0; i < 300; ++i)
        many += "N" + QByteArray::number(i) + ",a\n";
    QTest::newRow("empty table, far down the file, other letter case") << true << many + "n7,b\n"
                                                                       << QList<qint64>{302} << QStringList{inFile};
    QTest::newRow("empty table, the same key three times") << true << QByteArray("條碼,片名\nM1,a\nM1,b\nm1,c\nM2,d\n")
                                                           << QList<qint64>{3, 4} << QStringList{inFile, inFile};
    QTest::newRow("empty table, a letter beyond ASCII in other case")
        << true << QByteArray("條碼,片名\nÉ1,a\nE1,b\né1,c\n") << QList<qint64>{4} << QStringList{inFile};
    QTest::newRow("the table's key after many new ones") << false << many + "V0003,b\n"
                                                         << QList<qint64>{302} << QStringList{inTable};
    QTest::newRow("the table's key and a new key, each twice")
        << false << QByteArray("條碼,片名\nv0001,a\nN1,b\nV0001,c\nn1,d\n") << QList<qint64>{2, 4, 5}
        << QStringList{inTable, inTable, inFile};
}

// The keys of the file are held as hashes and the table is asked only about one seen before: every repeat must
// still be refused with its own line, whether its first comes from the table or from the file.
void TestAdminTransfer::repeatedKeyIsFoundWhereverItIs()
{
    QFETCH(bool, emptyTable);
    QFETCH(QByteArray, csv);
    QFETCH(QList<qint64>, lines);
    QFETCH(QStringList, reasons);

    // An empty shop isolates repeats within the file, and the demo shop supplies keys the table
    // already has.
    const QString file = emptyTable ? freshFile(QStringLiteral("empty.mdb")) : demoFile();
    const auto before = tableRows(file, kFilms);
    writeBytes(path(QStringLiteral("in.csv")), csv);
    Collector collector;
    const ImportResult result = import(file, ShopTable::Films, path(QStringLiteral("in.csv")), collector);
    QCOMPARE(result.imported, 0);
    QList<qint64> refused;
    for (const Bad& bad : collector.bad)
        refused << bad.line;
    QCOMPARE(refused, lines);
    // Reasons are checked against refusals index by index, so the order of the list matters.
    for (qsizetype i = 0; i < reasons.size(); ++i)
        QVERIFY2(collector.bad[static_cast<std::size_t>(i)].reason.contains(reasons.at(i)),
                 qPrintable(collector.bad[static_cast<std::size_t>(i)].reason));
    QCOMPARE(tableRows(file, kFilms), before);
}

void TestAdminTransfer::memberNumbersAreOneAsTheFindsTakeThem_data()
{
    // A shared helper supplies the columns first, second and oneMember for pairs of spellings.
    osmira::test::addLetterCasePairs();
}

// A member number is refused as one the shop has exactly when the desk's find would take it for that member:
// whether the first spelling is in the table already or earlier in the same file.
void TestAdminTransfer::memberNumbersAreOneAsTheFindsTakeThem()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, oneMember);

    const QString file = freshFile(QStringLiteral("shop.mdb"));
    writeBytes(path(QStringLiteral("both.csv")),
               QStringLiteral("客戶,姓名\n%1,甲\n%2,乙\n").arg(first, second).toUtf8());
    Collector inFile;
    const ImportResult both = import(file, ShopTable::Customers, path(QStringLiteral("both.csv")), inFile);
    // The import succeeds exactly when the two spellings are different members.
    QCOMPARE(both.ok(), !oneMember);
    if (oneMember) {
        QCOMPARE(inFile.bad.size(), std::size_t(1));
        QCOMPARE(inFile.bad[0].line, 3);
        QVERIFY2(inFile.bad[0].reason.contains(QStringLiteral("在檔案中重複")), qPrintable(inFile.bad[0].reason));
    }

    // Second phase: the first spelling goes into a new shop, then the second is imported against
    // the table.
    const QString shop = freshFile(QStringLiteral("first.mdb"));
    writeBytes(path(QStringLiteral("first.csv")), QStringLiteral("客戶,姓名\n%1,甲\n").arg(first).toUtf8());
    Collector none;
    QVERIFY(import(shop, ShopTable::Customers, path(QStringLiteral("first.csv")), none).ok());
    writeBytes(path(QStringLiteral("second.csv")), QStringLiteral("客戶,姓名\n%1,乙\n").arg(second).toUtf8());
    Collector inTable;
    QCOMPARE(import(shop, ShopTable::Customers, path(QStringLiteral("second.csv")), inTable).ok(), !oneMember);
    if (oneMember)
        QVERIFY2(inTable.bad.at(0).reason.contains(QStringLiteral("已在資料表中")),
                 qPrintable(inTable.bad.at(0).reason));
}

void TestAdminTransfer::aNameIsTheShopsOnlyOnce_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QList<qint64>>("lines");
    QTest::addColumn<QString>("reason");

    // The demo shop has the settings person 店長 and the clerks 小美 and 阿明; Amy and Élodie are added by the test.
    QTest::newRow("a clerk the shop has") << QByteArray("員工姓名,員工密碼\n小華,pw1\n小美,pw2\n") << QList<qint64>{3}
                                          << QStringLiteral("資料表中已經有");
    // AMY matches the clerk Amy that the test adds before importing.
    QTest::newRow("a clerk the shop has, in other letter case")
        << QByteArray("員工姓名,員工密碼\nAMY,pw\n") << QList<qint64>{2} << QStringLiteral("資料表中已經有");
    QTest::newRow("a clerk the shop has, in other case beyond ASCII")
        << QByteArray("員工姓名,員工密碼\nÉLODIE,pw\n") << QList<qint64>{2} << QStringLiteral("資料表中已經有");
    QTest::newRow("a clerk twice in the file") << QByteArray("員工姓名,員工密碼\n小華,pw1\n小芳,pw2\n 小華 ,pw3\n")
                                               << QList<qint64>{4} << QStringLiteral("和第 2 行重複");
    QTest::newRow("a clerk twice in the file after a refused row")
        << QByteArray("員工姓名,員工密碼\n小華,\nÖzil,pw2\nözil,pw3\n") << QList<qint64>{2, 4}
        << QStringLiteral("和第 3 行重複");
    QTest::newRow("the settings person the shop has")
        << QByteArray("設定人員,設定人員密碼\n店長,pw\n") << QList<qint64>{2} << QStringLiteral("資料表中已經有");
    QTest::newRow("a settings person twice in the file") << QByteArray("設定人員,設定人員密碼\n老闆,pw\n老闆,pw\n")
                                                         << QList<qint64>{3} << QStringLiteral("和第 2 行重複");
    // All three rows are accepted. A clerk may share the settings person's name, and Élo is not
    // Élodie.
    QTest::newRow("new names, and a clerk named as the settings person")
        << QByteArray("員工姓名,員工密碼\n小華,pw\n店長,pw\nÉlo,pw\n") << QList<qint64>{} << QString();
}

// `staff add` refuses a clerk the shop has; the import keeps the same rule, within its file and against the shop,
// for clerks and for the settings person: one name, one row, one password.
void TestAdminTransfer::aNameIsTheShopsOnlyOnce()
{
    QFETCH(QByteArray, csv);
    QFETCH(QList<qint64>, lines);
    QFETCH(QString, reason);

    const QString file = demoFile();
    {
        auto db = Shop::openExisting(file);
        // Two clerks whose names have other-case spellings are added, one of them beyond ASCII.
        addStaff(*db, {QStringLiteral("Amy"), QStringLiteral("pw")});
        addStaff(*db, {QStringLiteral("Élodie"), QStringLiteral("pw")});
        // The rule `staff add` keeps, on the names the rows below refuse or accept.
        QVERIFY(staffExists(*db, QStringLiteral("AMY")));
        QVERIFY(staffExists(*db, QStringLiteral("ÉLODIE")));
        QVERIFY(!staffExists(*db, QStringLiteral("Élo")));
    }
    const auto before = tableRows(file, kOptions);
    writeBytes(path(QStringLiteral("options.csv")), csv);
    Collector collector;
    const ImportResult result = import(file, ShopTable::Options, path(QStringLiteral("options.csv")), collector);
    QList<qint64> refused;
    for (const Bad& bad : collector.bad)
        refused << bad.line;
    QCOMPARE(refused, lines);
    // With no refusals expected, all three rows must have been added to the table.
    if (lines.isEmpty()) {
        QVERIFY(result.ok());
        QCOMPARE(tableRows(file, kOptions).size(), before.size() + 3);
        return;
    }
    QCOMPARE(result.imported, 0);
    // Only the last refusal's reason is checked, because that is the row the data row's reason
    // text describes.
    QVERIFY2(collector.bad.back().reason.contains(reason), qPrintable(collector.bad.back().reason));
    QCOMPARE(tableRows(file, kOptions), before);
}

void TestAdminTransfer::unusableHeaderStopsTheImport_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("named");
    QTest::newRow("a column the table lacks") << QByteArray("條碼,片名,價格\nN1,a,100\n") << QStringLiteral("價格");
    // The row id is not among the columns the import accepts.
    QTest::newRow("the row id is not a column") << QByteArray("id,條碼\n1,N1\n") << QStringLiteral("id");
    QTest::newRow("no barcode column") << QByteArray("片名\n夏日\n") << QStringLiteral("條碼");
    QTest::newRow("a column twice") << QByteArray("條碼,片名,片名\nN1,a,b\n") << QStringLiteral("片名");
    // The expected text is empty, and contains matches any message, so this row checks only that
    // the import throws and leaves the table as it was.
    QTest::newRow("nothing but blank lines") << QByteArray("\r\n,,\r\n") << QString();
}

void TestAdminTransfer::unusableHeaderStopsTheImport()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, named);
    const QString file = demoFile();
    const auto before = tableRows(file, kFilms);
    writeBytes(path(QStringLiteral("in.csv")), csv);
    Collector collector;
    try {
        import(file, ShopTable::Films, path(QStringLiteral("in.csv")), collector);
        QFAIL("the import went ahead");
    } catch (const JobError& e) {
        // A header fault is thrown rather than reported per row, and its message names the
        // offending column.
        QVERIFY2(e.message().contains(named), qPrintable(e.message()));
    }
    QCOMPARE(tableRows(file, kFilms), before);
}

void TestAdminTransfer::spreadsheetFormulasAreDisarmed_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cell");
    // Each row pairs a stored value with the text written to a spreadsheet cell for it.
    QTest::newRow("formula") << "=cmd|' /C calc'!A0"
                             << "'=cmd|' /C calc'!A0";
    QTest::newRow("plus") << "+1+1"
                          << "'+1+1";
    QTest::newRow("minus") << "-A1"
                           << "'-A1";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("tab") << "\t=1"
                         << "'\t=1";
    QTest::newRow("carriage return") << "\r=1"
                                     << "'\r=1";
    // A plain negative number is left as it is, while "-A1" above gets an apostrophe because it is
    // not a number.
    QTest::newRow("negative number") << "-5"
                                     << "-5";
    QTest::newRow("negative fraction") << "-1.5"
                                       << "-1.5";
    // A value that already starts with an apostrophe gets one more, so reading the cell back
    // strips exactly one.
    QTest::newRow("apostrophe of its own") << "'80s"
                                           << "''80s";
    QTest::newRow("apostrophe before a formula") << "'=1"
                                                 << "''=1";
    QTest::newRow("apostrophe alone") << "'"
                                      << "''";
    // An equals sign that is not the first character is harmless and left alone.
    QTest::newRow("plain") << "夏日 = 雨"
                           << "夏日 = 雨";
    // An empty value stays empty in both directions.
    QTest::newRow("empty") << ""
                           << "";
}

void TestAdminTransfer::spreadsheetFormulasAreDisarmed()
{
    QFETCH(QString, value);
    QFETCH(QString, cell);
    // Both directions are checked, so fromSpreadsheet must exactly undo forSpreadsheet.
    QCOMPARE(forSpreadsheet(value), cell);
    QCOMPARE(fromSpreadsheet(cell), value);
}

void TestAdminTransfer::exportedFormulasImportAsTheyWere()
{
    // The titles cover each prefix character, apostrophe-led values, a lone apostrophe, and a
    // plain "-5".
    const QStringList titles{"=cmd|' /C calc'!A0", "+1", "-x", "@x", "\tx", "\rx", "'x", "''", "'", "'=x", "-5"};
    const QString source = freshFile(QStringLiteral("source.mdb"));
    {
        SQLite::Database db(source.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement film(db, "INSERT INTO \"VCD-影片記錄\" (\"條碼\", \"片名\", \"計片點數\", \"DVD or VCD\") "
                                   "VALUES (?, ?, ?, '')");
        for (qsizetype i = 0; i < titles.size(); ++i) {
            film.reset();
            film.bind(1, "F" + std::to_string(i));
            film.bind(2, titles.at(i).toStdString());
            // The first film gets points of -5, so "-5" also appears in the points column, not
            // only as a title.
            film.bind(3, i == 0 ? -5 : 1);
            film.exec();
        }
    }
    const QByteArray bytes = exportBytes(source, ShopTable::Films);
    // No cell a spreadsheet reads starts a formula, but for the plain negative number.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The bytes are read back with the tool's own CSV reader, splitting them into the cells a
    // spreadsheet would see.
    CsvReader reader(buffer, QStringDecoder(QStringDecoder::Utf8));
    CsvRecord record;
    int cells = 0;
    while (reader.next(record))
        for (const QString& f : record.fields) {
            ++cells;
            // The only cells allowed to start with a prefix character are exactly "-5" and empty
            // ones.
            QVERIFY2(f == QLatin1String("-5") || f.isEmpty() || !QStringLiteral("=+-@\t\r").contains(f.front()),
                     qPrintable(f));
        }
    // More cells than titles shows the reader got past the header into the data rows.
    QVERIFY(cells > titles.size());

    const QString csv = path(QStringLiteral("out.csv"));
    writeBytes(csv, bytes);
    const QString target = freshFile(QStringLiteral("target.mdb"));
    Collector collector;
    QVERIFY(import(target, ShopTable::Films, csv, collector).ok());
    // Importing the export must restore every title exactly, with its apostrophes removed.
    QCOMPARE(tableRows(target, kFilms), tableRows(source, kFilms));
}

void TestAdminTransfer::badBytesAreNamedByLine_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QStringList>("said");
    const QByteArray utf8 = "條碼,片名\nN1,夏日\nN2,雨夜花\n";
    QByteArray strayByte = utf8;
    strayByte.insert(strayByte.indexOf("雨"), '\xFF');
    QTest::newRow("one stray byte in UTF-8") << strayByte << Encoding::Detect << QStringList{"第 3 行", "UTF-8"};
    QTest::newRow("one stray byte, UTF-8 asked for") << strayByte << Encoding::Utf8 << QStringList{"第 3 行", "UTF-8"};
    QByteArray cut = utf8;
    cut.chop(2); // the line break and the last byte of the last character
    // The sequence is cut at the end of the file, so the message need only name the encoding.
    QTest::newRow("UTF-8 cut off") << cut << Encoding::Detect << QStringList{"UTF-8"};
    // Big5 header, then a lead byte with no second byte on line 3: neither encoding.
    const QByteArray big5 = QByteArray("\xB1\xF8\xBD\x58,\xA4\xF9\xA6\x57\nN1,\xAE\x4C\xA4\xE9\nN2,\xA4 x\n");
    // With detection on, the message must name both encodings it tried and two lines.
    QTest::newRow("neither") << big5 << Encoding::Detect << QStringList{"第 1 行", "第 3 行", "UTF-8", "Big5"};
    QTest::newRow("bad Big5, Big5 asked for") << big5 << Encoding::Big5 << QStringList{"第 3 行", "Big5"};
}

void TestAdminTransfer::badBytesAreNamedByLine()
{
    QFETCH(QByteArray, csv);
    QFETCH(Encoding, encoding);
    QFETCH(QStringList, said);
    const QString file = demoFile();
    const auto before = tableRows(file, kFilms);
    writeBytes(path(QStringLiteral("in.csv")), csv);
    Collector collector;
    try {
        import(file, ShopTable::Films, path(QStringLiteral("in.csv")), collector, encoding);
        QFAIL("the import went ahead");
    } catch (const JobError& e) {
        // Byte faults end the job with an exception whose message holds every expected part.
        for (const QString& part : said)
            QVERIFY2(e.message().contains(part), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("標題列")), qPrintable(e.message()));
    }
    // No row is refused here; the job stops as a whole.
    QVERIFY(collector.bad.empty());
    QCOMPARE(tableRows(file, kFilms), before);
}

void TestAdminTransfer::messagesShowOnlyAnExcerptAndNoPassword_data()
{
    QTest::addColumn<ShopTable>("table");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("secret");
    // Each bad value below is far longer than the 300-character limit on messages.
    const QByteArray longText(5000, 'x');
    QTest::newRow("long bad number") << ShopTable::Customers << "客戶,片數\nC1,一" + longText + "\n" << longText;
    QTest::newRow("long bad date") << ShopTable::Films << "條碼,出片日期\nN1,2024/" + longText + "\n" << longText;
    QTest::newRow("long repeated barcode") << ShopTable::Films << "條碼\nL" + longText + "\nL" + longText + "\n"
                                           << longText;
    QTest::newRow("long header name") << ShopTable::Films << "條碼,片" + longText + "\nN1,a\n" << longText;
    // With no header, the first row is read as one, so its password would appear in a header
    // message.
    QTest::newRow("options file without its header")
        << ShopTable::Options << QByteArray("小華,hunter2,入會\n小美,pw,\n") << QByteArray("hunter2");
    QTest::newRow("options header names only a password")
        << ShopTable::Options << QByteArray("員工密碼\nhunter2\n") << QByteArray("hunter2");
}

void TestAdminTransfer::messagesShowOnlyAnExcerptAndNoPassword()
{
    QFETCH(ShopTable, table);
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, secret);
    const QString file = demoFile();
    writeBytes(path(QStringLiteral("in.csv")), csv);
    Collector collector;
    QStringList messages;
    // Messages from a thrown error and from refusals are gathered together, and both kinds must
    // obey the limits.
    try {
        import(file, table, path(QStringLiteral("in.csv")), collector);
    } catch (const JobError& e) {
        messages << e.message();
    }
    for (const Bad& b : collector.bad)
        messages << b.reason;
    QVERIFY(!messages.isEmpty());
    for (const QString& m : messages) {
        // Each message must stay under 300 characters and must not hold the first 40 characters of
        // the secret. For hunter2, that is the whole password.
        QVERIFY2(m.size() < 300, qPrintable(m.left(300)));
        QVERIFY2(!m.contains(QString::fromUtf8(secret.left(40))), qPrintable(m.left(300)));
    }
}

void TestAdminTransfer::valuesAreStoredAsTheDeskWritesThem()
{
    // The desk reads numbers and dates back as texts: a spreadsheet's "007" or "2024/03/05" must
    // arrive as 7 and 2024/3/5, empty cells as no value, an empty title as an empty text.
    const QString file = freshFile(QStringLiteral("shop.mdb"));
    // The key and title are padded with spaces, the points have leading zeros, and the date has
    // zero-padded parts. The second row leaves every field after the key empty.
    writeBytes(path(QStringLiteral("in.csv")), "條碼,片名,計片點數,出片日期\n V1 , 夏日 , 007 ,2024/03/05\nV2,,,\n");
    Collector collector;
    QVERIFY(import(file, ShopTable::Films, path(QStringLiteral("in.csv")), collector).ok());
    const auto rows = tableRows(file, kFilms);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(column(rows, 0, kFilms, QStringLiteral("條碼")), QStringLiteral("V1"));
    // The title keeps its padding even though the key above it is trimmed.
    QCOMPARE(column(rows, 0, kFilms, QStringLiteral("片名")), QStringLiteral(" 夏日 "));
    QCOMPARE(column(rows, 0, kFilms, QStringLiteral("計片點數")), QStringLiteral("7"));
    QCOMPARE(column(rows, 0, kFilms, QStringLiteral("出片日期")), QStringLiteral("2024/3/5"));
    QCOMPARE(column(rows, 1, kFilms, QStringLiteral("片名")), QString(QLatin1String("")));
    QCOMPARE(column(rows, 1, kFilms, QStringLiteral("計片點數")), kNull);
    QCOMPARE(column(rows, 1, kFilms, QStringLiteral("出片日期")), kNull);
    // A column absent from the header is filled with empty text for DVD or VCD but left null for
    // 租約天數.
    QCOMPARE(column(rows, 1, kFilms, QStringLiteral("DVD or VCD")), QString(QLatin1String("")));
    QCOMPARE(column(rows, 1, kFilms, QStringLiteral("租約天數")), kNull);
}

void TestAdminTransfer::numbersAndDatesAreStoredInOneForm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("stored");
    const QString points = QStringLiteral("計片點數");
    const QString date = QStringLiteral("出片日期");
    QTest::newRow("plain number") << points << QStringLiteral("12") << QStringLiteral("12");
    QTest::newRow("negative number") << points << QStringLiteral("-5") << QStringLiteral("-5");
    QTest::newRow("zero") << points << QStringLiteral("0") << QStringLiteral("0");
    // Minus zero is stored as plain 0.
    QTest::newRow("minus zero") << points << QStringLiteral("-0") << QStringLiteral("0");
    QTest::newRow("leading zeros") << points << QStringLiteral("007") << QStringLiteral("7");
    QTest::newRow("plus sign") << points << QStringLiteral("+3") << QStringLiteral("3");
    // Worked rounding for the sixteen-digit row: 1234567890123456 keeps fifteen significant
    // digits, so 123456789012345.6 rounds to 123456789012346, and times ten that gives
    // 1234567890123460.
    QTest::newRow("fifteen digits") << points << QStringLiteral("123456789012345") << QStringLiteral("123456789012345");
    // Past fifteen significant digits a number is rounded, as the desk writes numbers.
    QTest::newRow("sixteen digits") << points << QStringLiteral("1234567890123456")
                                    << QStringLiteral("1234567890123460");
    QTest::newRow("fraction") << points << QStringLiteral("2.50") << QStringLiteral("2.5");
    QTest::newRow("short date") << date << QStringLiteral("2024/3/5") << QStringLiteral("2024/3/5");
    QTest::newRow("date with zeros") << date << QStringLiteral("2024/03/05") << QStringLiteral("2024/3/5");
    QTest::newRow("date with spaces") << date << QStringLiteral(" 2024/3/5 ") << QStringLiteral("2024/3/5");
    // A year written with a leading zero is stored without it.
    QTest::newRow("year with a zero in front") << date << QStringLiteral("0999/12/10") << QStringLiteral("999/12/10");
}

// Most cells already read as the desk writes them and are kept as they are; every other one is written anew.
void TestAdminTransfer::numbersAndDatesAreStoredInOneForm()
{
    QFETCH(QString, name);
    QFETCH(QString, cell);
    QFETCH(QString, stored);
    const QString file = freshFile(QStringLiteral("shop.mdb"));
    // Each row builds a one-film file holding just the key and the column under test.
    writeBytes(path(QStringLiteral("in.csv")), QStringLiteral("條碼,%1\nV1,%2\n").arg(name, cell).toUtf8());
    Collector collector;
    QVERIFY(import(file, ShopTable::Films, path(QStringLiteral("in.csv")), collector).ok());
    QCOMPARE(column(tableRows(file, kFilms), 0, kFilms, name), stored);
}

void TestAdminTransfer::passwordsAreHashedOnImportAndNeverExported()
{
    const QString file = freshFile(QStringLiteral("shop.mdb"));
    {
        auto db = Shop::openExisting(file);
        // A settings person is set first, to check that the export shows the name but never its
        // password.
        setSettingsPerson(*db, {QStringLiteral("店長"), QStringLiteral("boss-secret")});
    }
    Collector collector;
    QVERIFY(import(file, ShopTable::Options, example("options.csv"), collector).ok());

    const auto rows = tableRows(file, kOptions);
    // One row for the settings person plus five imported from the example file.
    QCOMPARE(rows.size(), 1 + 5);
    const QString stored = column(rows, 1, kOptions, QStringLiteral("員工密碼"));
    QCOMPARE(column(rows, 1, kOptions, QStringLiteral("員工姓名")), QStringLiteral("小華"));
    // The stored value must be a hash that verifies against the example's plain password.
    QVERIFY(passwords::isHash(stored));
    QVERIFY(passwords::verify(stored, QStringLiteral("hua2024")));
    // No stored row may hold the plain password in any column.
    for (const QStringList& row : rows)
        QVERIFY(!row.contains(QStringLiteral("hua2024")));

    const QByteArray exported = exportBytes(file, ShopTable::Options);
    QVERIFY(exported.contains("小華"));
    QVERIFY(exported.contains("店長"));
    // The export holds names only. No plain password, no argon2id hash prefix and no 密碼 text may
    // appear, whether as a column name or a value.
    for (const QByteArray& secret : {QByteArray("hua2024"), QByteArray("$argon2id$"), QByteArray("密碼")})
        QVERIFY2(!exported.contains(secret), secret.constData());
}

void TestAdminTransfer::dailyExportKeepsTheDateRange_data()
{
    // The demo's daily sheet has entries on 2024/2/24, 3/3, 3/9, 3/13 and 3/15 (members A001, A002,
    // A005, A003, A009). As texts "2024/3/13" sorts before "2024/3/3": the range must compare days.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("members");
    QTest::newRow("whole sheet") << QString() << QString() << QStringList{"A001", "A002", "A005", "A003", "A009"};
    QTest::newRow("both ends included") << "2024/3/3"
                                        << "2024/3/13" << QStringList{"A002", "A005", "A003"};
    QTest::newRow("from only") << "2024/3/10" << QString() << QStringList{"A003", "A009"};
    QTest::newRow("to only") << QString() << "2024/3/2" << QStringList{"A001"};
    QTest::newRow("nothing in range") << "2024/3/16"
                                      << "2024/4/1" << QStringList{};
}

void TestAdminTransfer::dailyExportKeepsTheDateRange()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, members);
    const QString file = demoFile();
    // An empty text leaves that end of the range open.
    DateRange range;
    if (!from.isEmpty())
        range.from = text::parseDate(from);
    if (!to.isEmpty())
        range.to = text::parseDate(to);

    QBuffer in;
    in.setData(exportBytes(file, ShopTable::Daily, range));
    in.open(QIODevice::ReadOnly);
    CsvReader reader(in, QStringDecoder(QStringDecoder::Utf8));
    CsvRecord record;
    QVERIFY(reader.next(record));
    // The first record is the header, which must equal the daily sheet's exported columns in
    // order.
    QCOMPARE(record.fields, exportedColumns(ShopTable::Daily));
    QStringList got;
    while (reader.next(record))
        got << record.fields.first();
    QCOMPARE(got, members);
}

// Generates main for the test class without creating an application object.
QTEST_APPLESS_MAIN(TestAdminTransfer)
// A job stopped by its listener half-way: the import adds nothing, the export throws before it says it is done.
void TestAdminTransfer::aCancelledJobLeavesEverythingAsItWas()
{
    const QString file = demoFile();
    const auto before = tableRows(file, kFilms);
    // Ten thousand rows give the job room to check for cancellation part-way through.
    QByteArray csv = "條碼,片名\r\n";
    for (int i = 0; i < 10000; ++i)
        csv += QStringLiteral("C%1,第 %1 片\r\n").arg(i).toUtf8();
    writeBytes(path(QStringLiteral("many.csv")), csv);
    {
        auto db = Shop::openExisting(file);
        Stopper stopper;
        try {
            // importCsv is called directly with the Stopper as its listener and no encoding given.
            importCsv(*db, {ShopTable::Films, path(QStringLiteral("many.csv"))}, stopper);
            QFAIL("the import went on");
        } catch (const JobError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("已取消")), qPrintable(e.message()));
        }
        // A single question means the job stopped at the first true answer.
        QCOMPARE(stopper.asked, 1);
    }
    // A cancelled import must leave the films table exactly as it was.
    QCOMPARE(tableRows(file, kFilms), before);

    // Enough rows for the export to ask: the same file imported for real.
    Collector collector;
    // Collector does not override cancelled, and this import is expected to complete.
    QVERIFY(import(file, ShopTable::Films, path(QStringLiteral("many.csv")), collector).ok());
    auto db = Shop::openExisting(file);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Stopper stopper;
    // The export must throw rather than return normally. The partial buffer contents are not
    // checked.
    QVERIFY_THROWS_EXCEPTION(JobError, exportCsv(*db, {ShopTable::Films, {}}, out, stopper));
    QCOMPARE(stopper.asked, 1);
}

#include "tst_admin_transfer.moc"
