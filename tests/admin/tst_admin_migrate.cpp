// Bringing a shop over from the old program's Access file, on Jet 3 and Jet 4 files written on the spot.

#include "access/Passwords.h"
#include "data/RecordCursor.h"
#include "data/Shop.h"
#include "formats/AccessReader.h"
#include "jobs/JobError.h"
#include "jobs/Migrate.h"
#include "jobs/Transfer.h"
#include "support/Files.h"
#include "support/JetWriter.h"
#include "support/OldShop.h"
#include "support/Programs.h"
#include "support/ScratchDatabase.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace osmira;
using namespace osmira::jobs;
using namespace osmira::formats;
using namespace osmira::test;
using osmira::test::JetColumn;
using osmira::test::JetType;
using osmira::test::JetVersion;
using osmira::test::JetWriter;
using osmira::test::OldShop;
using osmira::test::ScratchDatabase;

Q_DECLARE_METATYPE(osmira::test::JetVersion)

namespace {

// Listener handed to migrateAccessFile that keeps every refusal reason in order and ignores the
// row number. Tests expect `reasons` to be empty after a good run, or to hold exactly one reason
// when a row is refused.
class CollectingListener final : public JobListener {
public:
    QStringList reasons;
    void refused(qint64, const QString& reason) override { reasons << reason; }
};

// A log of the desk's grammar with the given number of entries, CR LF between them.
QString longLog(int entries)
{
    QString log;
    // Each entry is "year/month/day 第N部片" followed by CR LF. Years cycle from 1990 to 2019, months
    // from 1 to 12 and days from 1 to 28, so every date is a real one. For example, i = 13 gives
    // "2003/2/14 第13部片".
    for (int i = 0; i < entries; ++i)
        log += QStringLiteral("%1/%2/%3 第%4部片\r\n").arg(1990 + i % 30).arg(1 + i % 12).arg(1 + i % 28).arg(i);
    return log;
}

} // namespace

// Each slot migrates old Access files built on the spot by JetWriter, either in process through
// migrateAccessFile or through the admin program. It then checks the summary, the refusals and the
// new file's rows.
class TestAdminMigrate : public QObject {
    Q_OBJECT

private:
    // One temporary folder holds every file of the run and is removed with the test object.
    // initTestCase checks that it was created. namesWhatIsMissing scans this whole folder, so all
    // tests must write into it through fresh().
    QTemporaryDir m_dir;
    int m_serial = 0;

    // A running serial is put in front of the name, so repeated names never collide. The first
    // call with "old.mdb" gives "<dir>/1-old.mdb" and the next gives "<dir>/2-old.mdb".
    QString fresh(const QString& name) { return m_dir.filePath(QStringLiteral("%1-%2").arg(++m_serial).arg(name)); }

    // Builds the sample-style old shop for the given Jet version at a fresh path. A failed save
    // ends the whole run through qFatal instead of failing one test.
    QString oldFile(JetVersion version, const OldShop& shop)
    {
        JetWriter writer(version);
        test::writeOldShop(writer, shop);
        const QString path = fresh(QStringLiteral("old.mdb"));
        if (!writer.save(path))
            qFatal("cannot write old file");
        return path;
    }

    // Same as above, except that the writer is told whether to reach table pages through map pages
    // before the shop's tables are written.
    QString oldFile(JetVersion version, const OldShop& shop, bool indirectMaps)
    {
        JetWriter writer(version);
        writer.setIndirectMaps(indirectMaps);
        test::writeOldShop(writer, shop);
        const QString path = fresh(QStringLiteral("old.mdb"));
        if (!writer.save(path))
            qFatal("cannot write old file");
        return path;
    }

    // Shared _data body for tests that run once per Jet version. It has a Jet 4 row and a Jet 3
    // row, and the migrations below read the Jet 3 file with the "big5" code page.
    static void addVersions()
    {
        QTest::addColumn<JetVersion>("version");
        QTest::newRow("Jet 4 (Access 2000)") << JetVersion::Jet4;
        QTest::newRow("Jet 3 (Access 97, Big5)") << JetVersion::Jet3;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // glibc looks at /etc/localtime again on every conversion to local time when TZ is unset: a migrate that turned
    // each old date through local time asked the file system once per date, 300,000 times for a large shop. The
    // tool is run under strace on old files of few and of many dates; the look-ups must not grow with the dates.
    void datesAreReadWithoutAskingTheSystemEachTime()
    {
        // Without strace nothing can be counted, so the test is skipped instead of failed.
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("strace is not installed");
        // Runs the admin tool's migrate under strace on a sample shop with `dates` extra daily
        // rows, and returns how often /etc/localtime appears in the trace. Any failure returns -1,
        // so a broken run is never mistaken for a count of zero.
        const auto lookups = [&](int dates) -> int {
            OldShop shop = test::sampleOldShop();
            const QVariantList model = shop.daily.first();
            for (int i = 0; i < dates; ++i) {
                QVariantList row = model;
                // Each copy of the first daily row gets its third value replaced by a date one day
                // later than the last, starting at 1998/1/1 14:30, so every added row carries a
                // different date.
                row[2] = QDateTime(QDate(1998, 1, 1).addDays(i), QTime(14, 30));
                shop.daily << row;
            }
            QTemporaryDir work;
            const QString source = oldFile(JetVersion::Jet4, shop);
            const QString trace = work.filePath(QStringLiteral("trace.txt"));
            QProcess tool;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Only TZ is taken out. The rest of the environment is passed on unchanged.
            environment.remove(QStringLiteral("TZ"));
            tool.setProcessEnvironment(environment);
            // The tool writes its new file into its working folder, so running it in this per-call
            // folder throws that file away with the folder. The trace is written there as well.
            tool.setWorkingDirectory(work.path());
            // -f follows the tool's child processes too. -e limits the trace to the calls that
            // look up or open files, which is where a reread of /etc/localtime shows up.
            tool.start(strace, {QStringLiteral("-f"), QStringLiteral("-o"), trace, QStringLiteral("-e"),
                                QStringLiteral("trace=stat,lstat,newfstatat,statx,access,faccessat,openat"),
                                adminProgram(), QStringLiteral("migrate"), source});
            // The tool gets two minutes. On a timeout or a nonzero exit, the last 2000 characters
            // of its stderr are logged before the run is reported as failed.
            if (!tool.waitForFinished(120000) || tool.exitCode() != 0) {
                qWarning().noquote() << tool.readAllStandardError().right(2000);
                return -1;
            }
            QFile log(trace);
            if (!log.open(QIODevice::ReadOnly))
                return -1;
            const QByteArray traced = log.readAll();
            // The trace saw the tool's own look-ups: the old file it opened is in it.
            if (!traced.contains(QFile::encodeName(QFileInfo(source).fileName())))
                return -1;
            // Every traced call that names the file adds one to this count.
            return static_cast<int>(traced.count("/etc/localtime"));
        };
        const int few = lookups(10);
        const int many = lookups(3000);
        QVERIFY2(few >= 0 && many >= 0, "the tool did not run under strace");
        const QString figures =
            QStringLiteral("%1 look-ups of /etc/localtime for 10 dates, %2 for 3,000").arg(few).arg(many);
        qInfo().noquote() << figures;
        // A slack of two look-ups is allowed. If each date caused its own look-up, 3,000 dates
        // would add thousands, far past that slack.
        QVERIFY2(many <= few + 2, qPrintable(figures));
    }

    // The fixtures are only worth something if another reader agrees: mdb-tools reads them the same.
    void writerAgreesWithMdbTools_data()
    {
        // Both Jet versions are written with and without page maps reached through map pages,
        // giving four files for mdb-tools to read.
        QTest::addColumn<JetVersion>("version");
        QTest::addColumn<bool>("indirectMaps");
        QTest::newRow("Jet 4 (Access 2000)") << JetVersion::Jet4 << false;
        QTest::newRow("Jet 3 (Access 97, Big5)") << JetVersion::Jet3 << false;
        QTest::newRow("Jet 4, pages mapped through map pages") << JetVersion::Jet4 << true;
        QTest::newRow("Jet 3, pages mapped through map pages") << JetVersion::Jet3 << true;
    }
    void writerAgreesWithMdbTools()
    {
        QFETCH(JetVersion, version);
        QFETCH(bool, indirectMaps);
        // Both mdb-tables and mdb-export must be on the path, or the test is skipped.
        const QString tables = QStandardPaths::findExecutable(QStringLiteral("mdb-tables"));
        const QString exporter = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
        if (tables.isEmpty() || exporter.isEmpty())
            QSKIP("mdb-tools command-line programs are not installed");
        const QString path = oldFile(version, test::sampleOldShop(), indirectMaps);
        // With "-1", mdb-tables prints one table name per line. The list must hold exactly the
        // four old tables, in this order.
        const ProgramRun listed = runProgram(tables, {QStringLiteral("-1"), path}, {m_dir.path()});
        QCOMPARE(listed.code, 0);
        QCOMPARE(listed.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("說明選項"), QStringLiteral("VCD-影片記錄"), QStringLiteral("客戶資料"),
                              QStringLiteral("日計表")}));
        // "-T" sets the date format so dates can be compared as text. The expected rows show a
        // blank field for a missing value and dates both before 1930 and after 2030, to test far
        // dates in both directions.
        const ProgramRun films = runProgram(
            exporter, {QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M"), path, QStringLiteral("VCD-影片記錄")},
            {m_dir.path()});
        QCOMPARE(films.code, 0);
        QCOMPARE(films.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("條碼,片名,計片點數,DVD or VCD,租約天數,出片日期,類別,備註"),
                              QStringLiteral("\"F001\",\"臥虎藏龍\",1,\"DVD\",3,\"2000-07-07 00:00\",1,\"得獎\""),
                              QStringLiteral("\"F002\",\"悲情城市\",0.5,\"VCD\",,\"1929-12-31 00:00\",2,"),
                              QStringLiteral("\"F003\",\"未來的片\",1.5,\"DVD\",7,\"2031-01-02 18:30\",,")}));
        // Exported without a date format. The memo stays whole inside quotes with its CR LF line
        // ends, and the second member's row shows its blank and zero fields.
        const ProgramRun exported = runProgram(exporter, {path, QStringLiteral("客戶資料")}, {m_dir.path()});
        QCOMPARE(exported.code, 0);
        const QString customers = exported.output();
        QVERIFY2(customers.contains(QStringLiteral("\"2000/8/2 臥虎藏龍\r\n2000/8/3 悲情城市\r\n\"")),
                 qPrintable(customers));
        QVERIFY(customers.contains(QStringLiteral("\"A002\",\"0922333444\",\"陳美麗\",,0,,,,,,,0")));
    }

    // Every kind of value and no value, read back typed; long texts whole; old and far dates exact.
    void readerGivesTypedValues_data() { addVersions(); }
    void readerGivesTypedValues()
    {
        QFETCH(JetVersion, version);
        // One column of each Jet type. The checks below use these positions: index 5 is the
        // Single, 8 the DateTime and 9 the yes/no column.
        const std::vector<JetColumn> columns = {
            {QStringLiteral("文字"), JetType::Text, 50}, {QStringLiteral("備忘"), JetType::Memo},
            {QStringLiteral("位元組"), JetType::Byte},   {QStringLiteral("整數"), JetType::Integer},
            {QStringLiteral("長整數"), JetType::Long},   {QStringLiteral("單精度"), JetType::Single},
            {QStringLiteral("倍精度"), JetType::Double}, {QStringLiteral("貨幣"), JetType::Currency},
            {QStringLiteral("日期"), JetType::DateTime}, {QStringLiteral("是否"), JetType::Bool}};
        // 40,001 characters. At two bytes per character in both Jet 4's UCS-2 and Big5, that is
        // 80,002 bytes.
        const QString memo = QString(40000, QChar(u'片')) + QStringLiteral("尾"); // over 64 KiB in either encoding
        // A value for every column. The Single uses 2.5 because a float holds it exactly, which
        // lets the read-back be compared as a double.
        const QVariantList full = {QStringLiteral("周杰倫 范特西"),
                                   memo,
                                   qint64(200),
                                   qint64(-300),
                                   qint64(70000),
                                   2.5,
                                   0.1,
                                   12.3456,
                                   QDateTime(QDate(1925, 3, 1), QTime(0, 0), Qt::UTC),
                                   true};
        // All columns empty except yes/no, which can only be false.
        const QVariantList empty = {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                    QVariant(), QVariant(), QVariant(), QVariant(), false};
        // Zero and empty values that must read back as values, not as missing. The date is set far
        // in the future, at 2035/12/31 23:59 UTC.
        const QVariantList blanks = {QString(), QString(), qint64(0),
                                     qint64(0), qint64(0), 0.0,
                                     0.0,       0.0,       QDateTime(QDate(2035, 12, 31), QTime(23, 59), Qt::UTC),
                                     false};
        JetWriter writer(version);
        writer.beginTable(QStringLiteral("各種"), columns);
        writer.addRow(full);
        writer.addRow(empty);
        writer.addRow(blanks);
        const QString path = fresh(QStringLiteral("kinds.mdb"));
        QVERIFY(writer.save(path));

        const AccessReader reader(path);
        // The reader reports the Jet version as a plain number: 4 or 3.
        QCOMPARE(reader.jetVersion(), version == JetVersion::Jet4 ? 4 : 3);
        const AccessTable* table = reader.table(QStringLiteral("各種"));
        QVERIFY(table);
        QCOMPARE(table->columns.size(), columns.size());
        QCOMPARE(table->columns[8].type, AccessType::DateTime);
        QList<AccessRow> rows;
        // The callback gets the rows in the order they were added, so rows[0], rows[1] and rows[2]
        // are full, empty and blanks.
        reader.readRows(QStringLiteral("各種"), [&](const AccessRow& row) { rows << row; });
        QCOMPARE(rows.size(), 3);
        for (int c = 0; c < 10; ++c) {
            QCOMPARE(rows[1][c].isNull(), c != 9); // no value stays no value; yes/no has no "none"
            if (c == 5)                            // a Single keeps what a float keeps
                QCOMPARE(rows[0][c].toDouble(), 2.5);
            else
                QCOMPARE(rows[0][c], full[c]);
            QCOMPARE(rows[2][c].isNull(), false);
        }
        // The memo's full length arrives, which shows the text past 64 KiB was not cut off.
        QCOMPARE(rows[0][1].toString().size(), memo.size());
        // Empty text reads back as an empty string, not as a missing value.
        QCOMPARE(rows[2][0], QVariant(QString()));
        // A date past 2030 comes back to the minute in UTC.
        QCOMPARE(rows[2][8], blanks[8]);
    }

    void migratesWholeShop_data()
    {
        QTest::addColumn<JetVersion>("version");
        QTest::addColumn<bool>("indirectMaps");
        // Three cases. Jet 3 with map pages is covered only by writerAgreesWithMdbTools, not by
        // the migration.
        QTest::newRow("Jet 4 (Access 2000)") << JetVersion::Jet4 << false;
        QTest::newRow("Jet 3 (Access 97, Big5)") << JetVersion::Jet3 << false;
        QTest::newRow("Jet 4, pages mapped through map pages") << JetVersion::Jet4 << true;
    }
    void migratesWholeShop()
    {
        QFETCH(JetVersion, version);
        QFETCH(bool, indirectMaps);
        const QString source = oldFile(version, test::sampleOldShop(), indirectMaps);
        const QString target = fresh(QStringLiteral("Osmira影片資料庫.mdb"));
        CollectingListener listener;
        // The options are the source file, the target and the code page. Here the target is a file
        // path. migratesOntoAServer passes a server connection string in the same place.
        const MigrationSummary summary = migrateAccessFile({source, target, QStringLiteral("big5")}, listener);
        QVERIFY2(listener.reasons.isEmpty(), qPrintable(listener.reasons.join('\n')));

        QCOMPARE(summary.jetVersion, version == JetVersion::Jet4 ? 4 : 3);
        // One summary entry for each of the four old tables. The row counts are 3, 3, 2 and 3, in
        // the order the summary lists the tables.
        QCOMPARE(summary.tables.size(), std::size_t(4));
        QCOMPARE(summary.tables[0].rows, 3);
        QCOMPARE(summary.tables[1].rows, 3);
        QCOMPARE(summary.tables[2].rows, 2);
        QCOMPARE(summary.tables[3].rows, 3);
        // Three plain-text passwords are stored hashed. They are checked below against boss123,
        // 1234 and 5678.
        QCOMPARE(summary.passwordsHashed, 3);
        // Old columns that are not brought over are named as table and column in corner brackets.
        // The new film rows below lack 類別 and 備註 for this reason.
        QCOMPARE(summary.skippedColumns,
                 (QStringList{QStringLiteral("「VCD-影片記錄」的「類別」"),
                              QStringLiteral("「VCD-影片記錄」的「備註」"), QStringLiteral("「客戶資料」的「會員」")}));
        // These are the earliest and latest of the daily dates 2000/7/1, 1999/12/31 and 2000/8/2.
        QCOMPARE(summary.firstDay, QDate(1999, 12, 31));
        QCOMPARE(summary.lastDay, QDate(2000, 8, 2));

        const QString films = QStringLiteral("VCD-影片記錄");
        // Rows come back as text. Dates are written y/m/d without zero padding, and kNull marks a
        // missing value.
        QCOMPARE(tableRows(target, films), (QList<QStringList>{
                                               {"F001", "臥虎藏龍", "1", "DVD", "3", "2000/7/7"},
                                               {"F002", "悲情城市", "0.5", "VCD", kNull, "1929/12/31"},
                                               {"F003", "未來的片", "1.5", "DVD", "7", "2031/1/2"},
                                           }));
        const QString customers = QStringLiteral("客戶資料");
        // The second member's empty text and memo fields become empty strings, while its missing
        // numbers and date stay null.
        QCOMPARE(tableRows(target, customers),
                 (QList<QStringList>{
                     {"A001", "0912345678", "王小明", "台北市", "12", "1.5", "3", "2000/8/2",
                      "2000/8/2 臥虎藏龍\r\n2000/8/3 悲情城市\r\n", "2000/8/1 未來的片\r\n", "2000/7/1 會員卡 500\r\n"},
                     {"A002", "0922333444", "陳美麗", "", "0", kNull, kNull, kNull, "", "", ""},
                 }));
        const QString daily = QStringLiteral("日計表");
        QCOMPARE(tableRows(target, daily), (QList<QStringList>{
                                               {"A001", "0912345678", "2000/7/1", "500", kNull, "會員卡", "小美"},
                                               {"A002", "0922333444", "1999/12/31", kNull, "100.5", "押金", "阿明"},
                                               {"A001", "0912345678", "2000/8/2", "300", kNull, "押金", "小美"},
                                           }));
        const QString options = QStringLiteral("說明選項");
        // column() picks a cell by its column name, so these checks do not depend on the order of
        // the options table's columns.
        const auto optionRows = tableRows(target, options);
        QCOMPARE(optionRows.size(), 3);
        QCOMPARE(column(optionRows, 0, options, QStringLiteral("設定人員")), QStringLiteral("店長"));
        // The stored values are hashes. passwords::verify has to match them against the plain
        // text.
        QVERIFY(passwords::verify(column(optionRows, 0, options, QStringLiteral("設定人員密碼")), "boss123"));
        QVERIFY(passwords::verify(column(optionRows, 1, options, QStringLiteral("員工密碼")), "1234"));
        QVERIFY(passwords::verify(column(optionRows, 2, options, QStringLiteral("員工密碼")), "5678"));
        // Amounts and limits come over as plain number text; for example, 25.5 keeps its fraction.
        QCOMPARE(column(optionRows, 0, options, QStringLiteral("收到")), QStringLiteral("500"));
        QCOMPARE(column(optionRows, 0, options, QStringLiteral("每支")), QStringLiteral("25.5"));
        QCOMPARE(column(optionRows, 1, options, QStringLiteral("限期")), QStringLiteral("180"));
        QCOMPARE(column(optionRows, 2, options, QStringLiteral("支出")), QStringLiteral("50"));
    }

    // With a shop server configured the old shop goes onto the server, through the same store as the desk's.
    void migratesOntoAServer()
    {
        // Skips the test when no test server is set up.
        OSMIRA_REQUIRE_TEST_SERVER();
        ScratchDatabase server;
        CollectingListener listener;
        const MigrationSummary summary = migrateAccessFile(
            {oldFile(JetVersion::Jet4, test::sampleOldShop()), server.conninfo(), QStringLiteral("big5")}, listener);
        QVERIFY2(listener.reasons.isEmpty(), qPrintable(listener.reasons.join('\n')));
        QCOMPARE(summary.tables[2].rows, 2);
        QCOMPARE(summary.passwordsHashed, 3);

        auto db = Shop::openExisting(server.conninfo());
        RecordCursor customers(*db, QStringLiteral("客戶資料"));
        customers.open();
        // The lower-case "a001" finds the member that was migrated as A001.
        customers.findFirst(Criterion::equal(QStringLiteral("客戶"), QStringLiteral("a001")));
        QVERIFY(!customers.noMatch());
        // The rental log arrives on the server exactly as written, including its CR LF line ends.
        QCOMPARE(customers.text(QStringLiteral("租片")), QStringLiteral("2000/8/2 臥虎藏龍\r\n2000/8/3 悲情城市\r\n"));
        QCOMPARE(customers.text(QStringLiteral("片數")), QStringLiteral("12"));
        customers.close();
    }

    // A member of many years: logs far past 64 KiB and thousands of entries come over byte for byte.
    void keepsLongLogsWhole_data() { addVersions(); }
    void keepsLongLogsWhole()
    {
        QFETCH(JetVersion, version);
        OldShop shop = test::sampleOldShop();
        // 5,000 entries of more than 15 bytes each in UTF-8 put the rental log well past 64 KiB.
        // The next line checks that.
        const QString rentals = longLog(5000);
        const QString returns = longLog(300);
        QVERIFY(rentals.toUtf8().size() > 65536);
        // Values 8 and 9 of the second member are the rental and return logs, matching the order
        // of the expected customer rows in migratesWholeShop.
        shop.customers[1][8] = rentals;
        shop.customers[1][9] = returns;
        const QString target = fresh(QStringLiteral("new.mdb"));
        CollectingListener listener;
        // The summary and the listener are not checked here. Only the logs read back from the new
        // file matter.
        migrateAccessFile({oldFile(version, shop), target, QStringLiteral("big5")}, listener);
        const auto rows = tableRows(target, QStringLiteral("客戶資料"));
        QCOMPARE(column(rows, 1, QStringLiteral("客戶資料"), QStringLiteral("租片")), rentals);
        QCOMPARE(column(rows, 1, QStringLiteral("客戶資料"), QStringLiteral("還片")), returns);
    }

    void emptyTablesComeOverEmpty()
    {
        const QString target = fresh(QStringLiteral("new.mdb"));
        CollectingListener listener;
        const MigrationSummary summary =
            migrateAccessFile({oldFile(JetVersion::Jet4, OldShop{}), target, QStringLiteral("big5")}, listener);
        for (const auto& table : summary.tables)
            QCOMPARE(table.rows, 0);
        // Without daily rows there is no first day, so the optional stays empty.
        QVERIFY(!summary.firstDay);
        QCOMPARE(summary.passwordsHashed, 0);
        // Even an empty shop leaves a new file behind.
        QVERIFY(QFileInfo::exists(target));
        QVERIFY(tableRows(target, QStringLiteral("客戶資料")).isEmpty());
    }

    // What the old file lacks is named, and nothing is written.
    void namesWhatIsMissing_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no daily sheet") << true << QStringLiteral("舊檔案沒有資料表「日計表」");
        QTest::newRow("no telephone column") << false << QStringLiteral("資料表「日計表」缺少欄位：「電話」");
    }
    void namesWhatIsMissing()
    {
        QFETCH(bool, dropTable);
        QFETCH(QString, expected);
        JetWriter writer(JetVersion::Jet4);
        OldShop shop = test::sampleOldShop();
        // The other three old tables are written with their columns but no rows.
        writer.beginTable(QStringLiteral("說明選項"), test::oldOptionsColumns());
        writer.beginTable(QStringLiteral("VCD-影片記錄"), test::oldFilmsColumns());
        writer.beginTable(QStringLiteral("客戶資料"), test::oldCustomersColumns());
        // dropTable leaves out the daily table altogether. Otherwise the daily table is written
        // without its second column, which the expected message names as 電話.
        if (!dropTable) {
            std::vector<JetColumn> daily = test::oldDailyColumns();
            daily.erase(daily.begin() + 1);
            writer.beginTable(QStringLiteral("日計表"), daily);
        }
        const QString source = fresh(QStringLiteral("old.mdb"));
        QVERIFY(writer.save(source));
        const QString target = fresh(QStringLiteral("new.mdb"));
        CollectingListener listener;
        // The migration must stop with a JobError. If it returns normally, the test fails.
        try {
            migrateAccessFile({source, target, QStringLiteral("big5")}, listener);
            QFAIL("migration went ahead");
        } catch (const JobError& e) {
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
        // No new file, and no file matching this pattern left behind in the shared folder.
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*建立中*")}, QDir::Files), QStringList());
    }

    // Files that are not a plain old Access file: a clear reason, nothing written, no crash.
    void refusesBadFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // Builds a good Jet 4 shop in memory. Each damaged case below starts from a fresh copy of
        // it.
        auto plain = [] {
            JetWriter writer(JetVersion::Jet4);
            test::writeOldShop(writer, test::sampleOldShop());
            return writer.build();
        };
        // 400 copies of a short text with commas, so the file has plenty of size but is not an
        // Access file.
        QTest::newRow("a text file") << QByteArray("客戶,電話\nA001,0912\n").repeated(400)
                                     << QStringLiteral("不是 Access 資料庫檔案");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("不是 Access 資料庫檔案");
        // The signature text at offset 4 is replaced and byte 0x14 is changed, giving a file that
        // must be refused with a message that mentions .accdb.
        QByteArray ace = plain();
        ace.replace(4, 15, "Standard ACE DB");
        ace[0x14] = 2;
        QTest::newRow(".accdb") << ace << QStringLiteral(".accdb");
        {
            JetWriter writer(JetVersion::Jet4);
            test::writeOldShop(writer, test::sampleOldShop());
            writer.setEncryptionKey(0x1234abcd);
            QTest::newRow("encrypted") << writer.build() << QStringLiteral("已加密");
        }
        {
            JetWriter writer(JetVersion::Jet3);
            test::writeOldShop(writer, test::sampleOldShop());
            writer.setPassword("secret");
            QTest::newRow("database password") << writer.build() << QStringLiteral("資料庫密碼");
        }
        // Five whole 4096-byte pages plus 100 bytes, 20,580 bytes in all.
        QTest::newRow("cut short") << plain().left(4096 * 5 + 100) << QStringLiteral("已損壞");
        // The customers' data page: its first page after the definition. Its rows vanish from the
        // library's view; the table's own count of rows says so.
        QByteArray page = plain();
        // Page 6 starts at byte 24,576. Its first byte is checked first, so the test fails loudly
        // if the writer's layout ever moves the page.
        const qsizetype customersPage = 4096 * 6;
        QCOMPARE(page.at(customersPage), char(0x01));
        page[customersPage] = char(0x07);
        QTest::newRow("damaged data page") << page << QStringLiteral("已損壞");
        QByteArray definition = plain();
        // 400 bytes of 0xff overwrite page 2 from its ninth byte on, that is, from byte 8,200.
        definition.replace(4096 * 2 + 8, 400, QByteArray(400, char(0xff)));
        QTest::newRow("damaged catalog") << definition << QStringLiteral("損壞");
        // Found by the fuzzer: a table whose page map cannot be found, on which mdbtools walks a null pointer.
        QTest::newRow("table without its page map")
            << readBytes(QStringLiteral(OSMIRA_TEST_DATA "/fuzz-table-without-page-map.mdb")) << QStringLiteral("損壞");
        // The same fault in the catalog, inside the library where no check of ours reaches: the reading
        // child dies, the tool reports the damage.
        QTest::newRow("catalog without its page map")
            << readBytes(QStringLiteral(OSMIRA_TEST_DATA "/fuzz-catalog-without-page-map.mdb"))
            << QStringLiteral("損壞");
    }
    void refusesBadFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // Every case is written to a fresh file, so a refused file never affects another case.
        const QString source = fresh(QStringLiteral("old.mdb"));
        writeBytes(source, bytes);
        const QString target = fresh(QStringLiteral("new.mdb"));
        CollectingListener listener;
        try {
            migrateAccessFile({source, target, QStringLiteral("big5")}, listener);
            QFAIL("migration went ahead");
        } catch (const JobError& e) {
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
        // Whatever the reason for the refusal, no target file may be left behind.
        QVERIFY(!QFileInfo::exists(target));
    }

    // Access 97 names and text are read in the code page asked for; a name no converter knows is said so.
    void readsTextInTheChosenCodePage()
    {
        const QString source = oldFile(JetVersion::Jet3, test::sampleOldShop());
        // Returns the second value of the first row whose second value is not empty. Later rows
        // leave it unchanged.
        const auto firstTitle = [&](const AccessReader& reader, const QString& table) {
            QString title;
            reader.readRows(table, [&](const AccessRow& row) {
                if (title.isEmpty())
                    title = row.at(1).toString();
            });
            return title;
        };
        const AccessReader big5(source, QStringLiteral("big5"));
        QCOMPARE(big5.tables().at(1).name, QStringLiteral("VCD-影片記錄"));
        QCOMPARE(firstTitle(big5, big5.tables().at(1).name), QStringLiteral("臥虎藏龍"));
        // Each Big5 byte as a character of its own: the same bytes, another reading.
        const AccessReader latin(source, QStringLiteral("ISO-8859-1"));
        // The name is "VCD-" plus four characters of two bytes each. Read one byte per character,
        // that gives 4 + 8 = 12.
        QCOMPARE(latin.tables().at(1).name.size(), 12);
        QVERIFY(latin.tables().at(1).name.startsWith(QStringLiteral("VCD-")));
        const QString title = firstTitle(latin, latin.tables().at(1).name);
        // Four characters at two Big5 bytes each make eight Latin-1 characters.
        QCOMPARE(title.size(), 8);
        // toLatin1 turns the Latin-1 reading back into the file's bytes, and those must equal the
        // Big5 encoding of the title.
        QCOMPARE(title.toLatin1(), QStringEncoder("Big5").encode(QStringLiteral("臥虎藏龍")));
        // An unknown code page is refused when the reader is built, before any table is read.
        QVERIFY_THROWS_EXCEPTION(FormatError, AccessReader(source, QStringLiteral("no-such-code-page")));
    }

    // The same row checks as import: a barcode twice in the old file stops the whole migration.
    void refusedRowsWriteNothing()
    {
        OldShop shop = test::sampleOldShop();
        // The third film is given the first film's barcode, so the old file holds the same barcode
        // twice.
        shop.films[2][0] = QStringLiteral("F001");
        const QString target = fresh(QStringLiteral("new.mdb"));
        CollectingListener listener;
        QVERIFY_THROWS_EXCEPTION(JobError,
                                 migrateAccessFile({oldFile(JetVersion::Jet4, shop), target, "big5"}, listener));
        // Exactly one refusal. It names the table and row 3, counting from 1, which is the third
        // film.
        QCOMPARE(listener.reasons.size(), 1);
        QVERIFY2(listener.reasons.first().contains(QStringLiteral("資料表「VCD-影片記錄」第 3 筆")),
                 qPrintable(listener.reasons.first()));
        QVERIFY(!QFileInfo::exists(target));
    }

    // The owner's command: the old file named, the new one under the shop's name in the folder.
    void commandBringsShopOver()
    {
        QTemporaryDir work;
        const QString source = oldFile(JetVersion::Jet3, test::sampleOldShop());
        // runAdmin runs the program in `work`, and the new file is written there.
        const ProgramRun run = runAdmin({QStringLiteral("migrate"), source}, {work.path()});
        QCOMPARE(run.code, 0);
        const QString out = run.output();
        QVERIFY2(out.contains(QStringLiteral("・客戶資料：2 筆")), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("日計表的日期從 1999/12/31 到 2000/8/2")));
        QVERIFY(out.contains(QStringLiteral("3 個明碼密碼已加密儲存")));
        // The new file is named schema::kFileName.
        QVERIFY(QFileInfo::exists(work.filePath(QString::fromUtf8(schema::kFileName))));

        // Again: the new file is there now, so nothing is touched.
        const ProgramRun again = runAdmin({QStringLiteral("migrate"), source}, {work.path()});
        // Exit code 1 with a message when the new file already exists.
        QCOMPARE(again.code, 1);
        QVERIFY(again.output().contains(QStringLiteral("已經存在")));
        // With no old file named, the command exits with 2.
        QCOMPARE(runAdmin({QStringLiteral("migrate")}, {work.path()}).code, 2);
    }
};

QTEST_GUILESS_MAIN(TestAdminMigrate)
#include "tst_admin_migrate.moc"
