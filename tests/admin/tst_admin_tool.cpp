// The built osmira-admin, run as the owner runs it: in a folder, answers on standard input.

#include "access/Passwords.h"
#include "admin/CommandLine.h"
#include "data/Shop.h"
#include "data/ShopLocation.h"
#include "data/postgres/Pq.h"
#include "formats/Csv.h"
#include "shop/CounterRules.h"
#include "shop/ShopText.h"
#include "support/Files.h"
#include "support/Programs.h"
#include "support/ScratchDatabase.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace osmira;
using namespace osmira::admin;
using namespace osmira::formats;
using namespace osmira::test;

namespace {

// The schema's names as QStrings, for tableRows, column and the folder listings.
const QString kShopFile = QString::fromUtf8(schema::kFileName);
const QString kFilms = QString::fromUtf8(schema::kFilms);
const QString kCustomers = QString::fromUtf8(schema::kCustomers);
const QString kOptions = QString::fromUtf8(schema::kOptions);
const QString kDaily = QString::fromUtf8(schema::kDaily);

// Gathers the named column's values from every row in row order, dropping both kNull and empty
// text. For example, 小美, kNull, an empty value and 阿明 give {小美, 阿明}.
QStringList nonEmpty(const QList<QStringList>& rows, const QString& table, const QString& name)
{
    QStringList values;
    for (int i = 0; i < rows.size(); ++i) {
        const QString v = column(rows, i, table, name);
        if (v != kNull && !v.isEmpty())
            values << v;
    }
    return values;
}

} // namespace

// Each slot runs the built osmira-admin as a separate process in a fresh temporary folder, then
// reads the resulting file back with tableRows and column.
class TestAdminTool : public QObject {
    Q_OBJECT

private slots:
    // Qt runs init before every test function and every data row, so each starts in an empty
    // folder and folder() shows only what that run made.
    void init();

    void demoFilePassesCheckAndHoldsWhatTheDeskNeeds();
    void demoHasFilmsOutAndOverdue();
    void initTakesAnswersFromStandardInput();
    void initRefusesBadAnswersAndLeavesNoFile_data();
    void initRefusesBadAnswersAndLeavesNoFile();
    void existingFileIsLeftAlone_data();
    void existingFileIsLeftAlone();
    void staffAndSettingsCommands();
    void settingsOnAnEmptyOptionsTableMakesTheFirstRow();
    void memberAddAndEditKeepTheRowRules();
    void misuseIsRefused_data();
    void misuseIsRefused();
    void misuseShowsTheFormTheHelpGives_data();
    void misuseShowsTheFormTheHelpGives();
    void importOfABadFileFailsAndChangesNothing();
    void importShowsTheFirstTwentyRefusedRows();
    void ownerReadsNoEnglish_data();
    void ownerReadsNoEnglish();
    void exportToStandardOutputIsPureCsv();
    void exportNeverWritesOverTheShopOrAnySqliteFile_data();
    void exportNeverWritesOverTheShopOrAnySqliteFile();
    void backupWhileAnotherConnectionWrites();
    void checkFindsAMissingColumn();
    void checkNamesTheShopAsTheDeskDoes_data();
    void checkNamesTheShopAsTheDeskDoes();
    void backupOfADamagedFileIsRefused();
    void staleTemporariesOfAKilledBackupGo();
    void killedImportLeavesNothingForTheNextRun();
    void checkNamesForeignSqlAndTellsBusyFromDamaged();

private:
    // Runs the admin program in the test folder with the given standard input. Bare names such as
    // copy.bak resolve there, and with no --file the shop is the folder's kShopFile.
    ProgramRun run(const QStringList& args, const QByteArray& input = QByteArray()) const;
    QString shopFile() const { return m_dir->filePath(kShopFile); }
    // Hidden files are listed too, so a leftover temporary whose name starts with a dot cannot
    // slip past the folder comparisons.
    QStringList folder() const { return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden); }

    // Replaced on each init; the previous QTemporaryDir is destroyed, and its folder with it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAdminTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

ProgramRun TestAdminTool::run(const QStringList& args, const QByteArray& input) const
{
    return runAdmin(args, {m_dir->path(), input});
}

void TestAdminTool::demoFilePassesCheckAndHoldsWhatTheDeskNeeds()
{
    // demo makes the file and prints each sign-in's name and password, which the loop below finds
    // in standard output.
    const ProgramRun demo = run({QStringLiteral("demo")});
    QCOMPARE(demo.code, 0);
    QVERIFY(QFile::exists(shopFile()));
    for (const char* shown : {"店長", "boss123", "小美", "1234", "阿明", "5678"})
        QVERIFY2(demo.out.contains(shown), shown);
    // A fresh demo file must pass check before anything is read from it.
    QCOMPARE(run({QStringLiteral("check")}).code, 0);

    // The settings sign-in reads only the first row.
    const auto options = tableRows(shopFile(), kOptions);
    // Only row 0 of the options table carries the settings person.
    QCOMPARE(column(options, 0, kOptions, QStringLiteral("設定人員")), QStringLiteral("店長"));
    const QString bossHash = column(options, 0, kOptions, QStringLiteral("設定人員密碼"));
    // The password is stored as a hash, and verify is case-sensitive: Boss123 fails.
    QVERIFY(passwords::isHash(bossHash));
    QVERIFY(passwords::verify(bossHash, QStringLiteral("boss123")));
    QVERIFY(!passwords::verify(bossHash, QStringLiteral("Boss123")));
    // Clerks may sit on several rows; nonEmpty collects them in row order.
    const QStringList clerks = nonEmpty(options, kOptions, QStringLiteral("員工姓名"));
    QCOMPARE(clerks, (QStringList{"小美", "阿明"}));
    // The sign-in opens on the first row: a clerk stands there, beside the settings person.
    QCOMPARE(column(options, 0, kOptions, QStringLiteral("員工姓名")), QStringLiteral("小美"));
    QVERIFY(passwords::verify(column(options, 0, kOptions, QStringLiteral("員工密碼")), QStringLiteral("1234")));
    QVERIFY(passwords::verify(column(options, 1, kOptions, QStringLiteral("員工密碼")), QStringLiteral("5678")));
    // Each of these lists needs a value on at least one row for the desk to offer anything.
    for (const char* list : {"選項", "收到", "支出", "(卡別)繳費", "每支", "加片", "限期", "每天最多", "每次最多"})
        QVERIFY2(!nonEmpty(options, kOptions, QString::fromUtf8(list)).isEmpty(), list);

    const auto films = tableRows(shopFile(), kFilms);
    // Films and titles are checked loosely, with lower bounds and the presence of named titles.
    QVERIFY(films.size() >= 25);
    const QStringList titles = nonEmpty(films, kFilms, QStringLiteral("片名"));
    QVERIFY(titles.contains(QStringLiteral("夏日")) && titles.contains(QStringLiteral("夏日續集")));
    QVERIFY2(titles.count(QStringLiteral("夏日")) == 2, "two copies of one title");
    const QStringList barcodes = nonEmpty(films, kFilms, QStringLiteral("條碼"));
    // The set of non-empty barcodes is as large as the film table, so every film has a barcode and
    // no two share one.
    QCOMPARE(QSet<QString>(barcodes.begin(), barcodes.end()).size(), films.size());
    // A film counts as recent when released from today back to 28 days before; a future date gives
    // a negative daysTo and is not counted. kNull counts as undated.
    int recent = 0, undated = 0;
    const QDate today = QDate::currentDate();
    for (int i = 0; i < films.size(); ++i) {
        const QString released = column(films, i, kFilms, QStringLiteral("出片日期"));
        if (released == kNull) {
            ++undated;
            continue;
        }
        const auto day = text::parseDate(released);
        // Any date that is present must parse in the desk's date format.
        QVERIFY2(day, qPrintable(released));
        if (day->daysTo(today) >= 0 && day->daysTo(today) < 29)
            ++recent;
    }
    QVERIFY(recent >= 2);
    QVERIFY(undated >= 1);
    const QStringList media = nonEmpty(films, kFilms, QStringLiteral("DVD or VCD"));
    QVERIFY(media.contains(QStringLiteral("DVD")) && media.contains(QStringLiteral("VCD")));

    const auto customers = tableRows(shopFile(), kCustomers);
    QVERIFY(customers.size() >= 15);
    // Every customer has a 片數 value, since the column is counted against the row count.
    QCOMPARE(nonEmpty(customers, kCustomers, QStringLiteral("片數")).size(), customers.size());
    QVERIFY(!tableRows(shopFile(), kDaily).isEmpty());
}

// The demo's films out, through the report the owner reads: one long overdue, one a day over, one not yet due.
// Each is the member's rentals log entry as the desk writes it, so the counter's return takes it back.
void TestAdminTool::demoHasFilmsOutAndOverdue()
{
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    const QDate today = QDate::currentDate();
    // The report's own list: member, name, telephone, title, rented, contract days, due, days over, deduction, note.
    const auto listed = [&](bool overdueOnly) {
        QStringList args{QStringLiteral("report"), QStringLiteral("out")};
        if (overdueOnly)
            args << QStringLiteral("--overdue");
        args << QStringLiteral("--csv") << QStringLiteral("out.csv");
        // The report refuses to write over an existing file unless forced, so the earlier out.csv
        // is removed before the second call.
        QFile::remove(m_dir->filePath(QStringLiteral("out.csv")));
        const ProgramRun report = run(args);
        QList<QStringList> rows;
        // A failed run yields no rows, so the size comparisons fail rather than read an old file.
        if (report.code != 0)
            return rows;
        const QString csv = QString::fromUtf8(readBytes(m_dir->filePath(QStringLiteral("out.csv"))));
        const QStringList lines = csv.split(QStringLiteral("\r\n"));
        for (qsizetype i = 1; i < lines.size() && !lines.at(i).isEmpty(); ++i)
            rows << lines.at(i).split(u',');
        return rows;
    };
    // For example, day(-10) is the date ten days before today, in the text the report writes.
    const auto day = [&](int offset) { return text::dateText(today.addDays(offset)); };
    const QList<QStringList> out = listed(false);
    // The first row is A003, rented 10 days ago on a 3-day contract: the due day is -10 + 3 = -7,
    // so 7 days over. Its deduction is compared with itself and is only required to be positive
    // below.
    QCOMPARE(out.size(), 3);
    // Most overdue first, then by due day.
    QCOMPARE(out.at(0).mid(0, 9), (QStringList{QStringLiteral("A003"), QStringLiteral("陳大同"),
                                               QStringLiteral("0223456003"), QStringLiteral("雨夜花"), day(-10),
                                               QStringLiteral("3"), day(-7), QStringLiteral("7"), out.at(0).at(8)}));
    QVERIFY(out.at(0).at(8).toDouble() > 0);
    // A006 was rented 4 days ago with 3 days of contract, so it was due yesterday and is 1 day
    // over.
    QCOMPARE(out.at(1).mid(0, 8),
             (QStringList{QStringLiteral("A006"), QStringLiteral("黃建國"), QStringLiteral("0912345006"),
                          QStringLiteral("山城故事"), day(-4), QStringLiteral("3"), day(-1), QStringLiteral("1")}));
    // A010 was rented yesterday and is due in two days: 0 days over. It comes last because it has
    // the latest due day.
    QCOMPARE(out.at(2).mid(0, 8),
             (QStringList{QStringLiteral("A010"), QStringLiteral("楊宗翰"), QStringLiteral("0912345010"),
                          QStringLiteral("練習曲"), day(-1), QStringLiteral("3"), day(2), QStringLiteral("0")}));
    // --overdue keeps only rows with days over, dropping A010.
    const QList<QStringList> overdue = listed(true);
    QCOMPARE(overdue.size(), 2);
    QCOMPARE(overdue.at(0).first(), QStringLiteral("A003"));
    QCOMPARE(overdue.at(1).first(), QStringLiteral("A006"));

    // The return scan at the counter finds each in the member's log, and charges only the late ones.
    const auto customers = tableRows(shopFile(), kCustomers);
    const auto films = tableRows(shopFile(), kFilms);
    // Each return names the member, the barcode of the film out, and whether returnFilm must
    // charge.
    const struct {
        const char* member;
        const char* barcode;
        bool charged;
    } returns[] = {{"A003", "V0009", true}, {"A006", "V0004", true}, {"A010", "V0016", false}};
    for (const auto& back : returns) {
        // Linear searches for the member's row and the film's row; both must be found.
        int m = 0, f = 0;
        while (m < customers.size() && column(customers, m, kCustomers, QStringLiteral("客戶")) != back.member)
            ++m;
        while (f < films.size() && column(films, f, kFilms, QStringLiteral("條碼")) != back.barcode)
            ++f;
        QVERIFY(m < customers.size() && f < films.size());
        // A column without a value is an empty box at the desk.
        const auto member = [&](const char* name) {
            // tableRows renders a missing value as kNull, while returnFilm takes the empty text
            // the desk shows.
            const QString value = column(customers, m, kCustomers, QString::fromUtf8(name));
            return value == kNull ? QString() : value;
        };
        // returnFilm gets the date, the film's title and contract days, and the member's 片數, 租片
        // and 還片 columns, as the counter would.
        const auto result = counter::returnFilm({today, column(films, f, kFilms, QStringLiteral("片名")),
                                                 column(films, f, kFilms, QStringLiteral("租約天數")), member("片數"),
                                                 member("租片"), member("還片")});
        // Any other alternative of the result variant fails the test with the member named.
        const auto* done = std::get_if<counter::ReturnDone>(&result);
        QVERIFY2(done, back.member);
        // The film was the member's only entry in the log, so nothing is left once it is taken
        // back.
        QVERIFY2(done->rentalsLog.trimmed().isEmpty(), back.member);
        // A deduction other than "0" appears exactly for the two films past their due day.
        QCOMPARE(done->deduction != QStringLiteral("0"), back.charged);
    }
}

void TestAdminTool::initTakesAnswersFromStandardInput()
{
    // The answers are the settings name, that password twice, the clerk's name and that password
    // twice, each on its own line. Both passwords hold a space.
    const ProgramRun init = run({QStringLiteral("init")}, "老闆\nSecret 1\nSecret 1\n小美\nab c\nab c\n");
    QVERIFY2(init.code == 0, qPrintable(init.err));
    QCOMPARE(run({QStringLiteral("check")}).code, 0);
    // The settings person and the first clerk share the first row, where both sign-ins open; the starter set's
    // lists fill it and the rows after it, which hold no staff.
    const auto options = tableRows(shopFile(), kOptions);
    QVERIFY(options.size() > 1);
    // Rows after row 0 hold starter list values only; all four staff columns there are empty.
    for (int row = 1; row < options.size(); ++row)
        for (const char* staff : {"設定人員", "設定人員密碼", "員工姓名", "員工密碼"})
            QVERIFY2(column(options, row, kOptions, QString::fromUtf8(staff)).isEmpty(), staff);
    // The points calculator opens on the first row: a plan is there to sell at once.
    QCOMPARE(column(options, 0, kOptions, QStringLiteral("(卡別)繳費")), QStringLiteral("500"));
    QCOMPARE(column(options, 0, kOptions, QStringLiteral("每支")), QStringLiteral("25"));
    // 文具 may sit on any row, so every 選項 value is gathered before the search.
    QStringList descriptions;
    for (int row = 0; row < options.size(); ++row)
        descriptions << column(options, row, kOptions, QStringLiteral("選項"));
    QVERIFY2(descriptions.contains(QStringLiteral("文具")), qPrintable(descriptions.join(u',')));
    QVERIFY2(init.output().contains(QStringLiteral("本店設定")), qPrintable(init.output()));
    QCOMPARE(column(options, 0, kOptions, QStringLiteral("設定人員")), QStringLiteral("老闆"));
    QVERIFY(
        passwords::verify(column(options, 0, kOptions, QStringLiteral("設定人員密碼")), QStringLiteral("Secret 1")));
    QCOMPARE(column(options, 0, kOptions, QStringLiteral("員工姓名")), QStringLiteral("小美"));
    // Spaces inside a password count, as at the desk.
    const QString clerkHash = column(options, 0, kOptions, QStringLiteral("員工密碼"));
    // The stored hash matches only the password with its inner space kept.
    QVERIFY(passwords::verify(clerkHash, QStringLiteral("ab c")));
    QVERIFY(!passwords::verify(clerkHash, QStringLiteral("abc")));
    // Only the shop file is left in the folder: no temporaries and no journal.
    QCOMPARE(folder(), QStringList{kShopFile});
}

void TestAdminTool::initRefusesBadAnswersAndLeavesNoFile_data()
{
    QTest::addColumn<QByteArray>("answers");
    // Each row spoils one answer of an otherwise valid sequence, so init must refuse it.
    QTest::newRow("passwords differ") << QByteArray("老闆\npw1\npw2\n小美\npw\npw\n");
    QTest::newRow("empty password") << QByteArray("老闆\n\n\n小美\npw\npw\n");
    QTest::newRow("empty name") << QByteArray("\npw\npw\n小美\npw\npw\n");
    // Standard input runs out after the settings person, before any clerk is given.
    QTest::newRow("input ends before the clerk") << QByteArray("老闆\npw\npw\n");
    // Nobody types a tab or an escape into the sign-in's box, nor reads one in a list of names.
    QTest::newRow("a tab in a password") << QByteArray("老闆\np\tw\np\tw\n小美\npw\npw\n");
    QTest::newRow("an escape in a name") << QByteArray("老闆\npw\npw\n小\x1b美\npw\npw\n");
}

void TestAdminTool::initRefusesBadAnswersAndLeavesNoFile()
{
    QFETCH(QByteArray, answers);
    const ProgramRun init = run({QStringLiteral("init")}, answers);
    // A refusal returns a non-zero code and says why on standard error.
    QVERIFY(init.code != 0);
    QVERIFY(!init.err.isEmpty());
    // The folder is empty: a refused init leaves no partial file behind.
    QCOMPARE(folder(), QStringList{});
}

void TestAdminTool::existingFileIsLeftAlone_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QByteArray>("answers");
    // Valid answers, so the only cause to refuse is the file already there.
    QTest::newRow("init") << QStringList{"init"} << QByteArray("老闆\npw\npw\n小美\npw\npw\n");
    QTest::newRow("demo") << QStringList{"demo"} << QByteArray();
}

void TestAdminTool::existingFileIsLeftAlone()
{
    QFETCH(QStringList, command);
    QFETCH(QByteArray, answers);
    // An old Access file under the shop's name: it must survive byte for byte.
    const QByteArray old = QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, '\x5a');
    // The bytes are written under the shop's own file name.
    writeBytes(shopFile(), old);
    const ProgramRun outcome = run(command, answers);
    QVERIFY(outcome.code != 0);
    // The refusal names the file it would not touch.
    QVERIFY(outcome.err.contains(kShopFile));
    QCOMPARE(readBytes(shopFile()), old);
    // No other file appears beside it.
    QCOMPARE(folder(), QStringList{kShopFile});
}

void TestAdminTool::staffAndSettingsCommands()
{
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    // The options rows counted before staff changes are made.
    const int rowsBefore = static_cast<int>(tableRows(shopFile(), kOptions).size());

    // staff add reads the password twice from standard input and appends a new row at the end, at
    // index rowsBefore.
    QCOMPARE(run({QStringLiteral("staff"), QStringLiteral("add"), QStringLiteral("小華")}, "hua\nhua\n").code, 0);
    auto options = tableRows(shopFile(), kOptions);
    QCOMPARE(options.size(), rowsBefore + 1);
    QCOMPARE(column(options, rowsBefore, kOptions, QStringLiteral("員工姓名")), QStringLiteral("小華"));
    QVERIFY(
        passwords::verify(column(options, rowsBefore, kOptions, QStringLiteral("員工密碼")), QStringLiteral("hua")));

    // A second clerk of the same name would make the sign-in ambiguous.
    QCOMPARE(run({QStringLiteral("staff"), QStringLiteral("add"), QStringLiteral("小華")}, "x\nx\n").code, 1);
    // An unknown clerk is refused with exit 1, and so is a pair of passwords that differ.
    QCOMPARE(run({QStringLiteral("staff"), QStringLiteral("passwd"), QStringLiteral("無此人")}, "x\nx\n").code, 1);
    QCOMPARE(run({QStringLiteral("staff"), QStringLiteral("passwd"), QStringLiteral("小美")}, "new\nold\n").code, 1);
    // Neither refusal added a row.
    QCOMPARE(tableRows(shopFile(), kOptions).size(), rowsBefore + 1);

    QCOMPARE(run({QStringLiteral("staff"), QStringLiteral("passwd"), QStringLiteral("小美")}, "9999\n9999\n").code, 0);
    // `settings <name>` replaces the settings person on row 0 in place, so the row count stays
    // rowsBefore + 1.
    QCOMPARE(run({QStringLiteral("settings"), QStringLiteral("老闆娘")}, "lady\nlady\n").code, 0);
    options = tableRows(shopFile(), kOptions);
    QCOMPARE(options.size(), rowsBefore + 1);
    QCOMPARE(column(options, 0, kOptions, QStringLiteral("設定人員")), QStringLiteral("老闆娘"));
    QVERIFY(passwords::verify(column(options, 0, kOptions, QStringLiteral("設定人員密碼")), QStringLiteral("lady")));
    // The settings person changed on the first row; the clerk beside them there kept their own name.
    QCOMPARE(column(options, 0, kOptions, QStringLiteral("員工姓名")), QStringLiteral("小美"));
    QVERIFY(passwords::verify(column(options, 0, kOptions, QStringLiteral("員工密碼")), QStringLiteral("9999")));
    // Row 1's clerk, untouched by these commands, keeps 5678.
    QVERIFY(passwords::verify(column(options, 1, kOptions, QStringLiteral("員工密碼")), QStringLiteral("5678")));
    // The file still passes check after these edits.
    QCOMPARE(run({QStringLiteral("check")}).code, 0);
}

void TestAdminTool::settingsOnAnEmptyOptionsTableMakesTheFirstRow()
{
    // A new shop has no options rows.
    Shop::createNew(shopFile());
    // With no row to update, settings inserts the first one.
    QCOMPARE(run({QStringLiteral("settings"), QStringLiteral("店長")}, "pw\npw\n").code, 0);
    const auto options = tableRows(shopFile(), kOptions);
    QCOMPARE(options.size(), 1);
    QCOMPARE(column(options, 0, kOptions, QStringLiteral("設定人員")), QStringLiteral("店長"));
    QVERIFY(passwords::verify(column(options, 0, kOptions, QStringLiteral("設定人員密碼")), QStringLiteral("pw")));
}

void TestAdminTool::memberAddAndEditKeepTheRowRules()
{
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    const auto before = tableRows(shopFile(), kCustomers);
    // The first demo customer's number, reused below as a number already taken.
    const QString taken = column(before, 0, kCustomers, QStringLiteral("客戶"));

    // The new member is appended, so its row index equals the old row count.
    const ProgramRun added =
        run({QStringLiteral("member"), QStringLiteral("add"), QStringLiteral("W1"), QStringLiteral("--telephone"),
             QStringLiteral("0933"), QStringLiteral("--name"), QStringLiteral("路人")});
    QCOMPARE(added.code, 0);
    QCOMPARE(added.output().trimmed(), QStringLiteral("已新增會員「W1」，櫃台下次查詢就找得到。"));
    auto rows = tableRows(shopFile(), kCustomers);
    QCOMPARE(rows.size(), before.size() + 1);
    QCOMPARE(column(rows, before.size(), kCustomers, QStringLiteral("電話")), QStringLiteral("0933"));

    // The import's own sentence, on one line, and nothing written.
    const ProgramRun repeated = run({QStringLiteral("member"), QStringLiteral("add"), taken.toLower(),
                                     QStringLiteral("--name"), QStringLiteral("又一位")});
    // An existing number in lower case still counts as that number. The job refuses with exit 1
    // and quotes the number as typed.
    QCOMPARE(repeated.code, 1);
    QCOMPARE(repeated.output().trimmed(), QStringLiteral("沒有儲存：客戶「%1」已在資料表中").arg(taken.toLower()));
    // The refused add left the count unchanged.
    QCOMPARE(tableRows(shopFile(), kCustomers).size(), before.size() + 1);

    // An edit changes what it is told and keeps the rest, the desk's columns included.
    const QString points = column(before, 0, kCustomers, QStringLiteral("片數"));
    // Only the address is passed; name and 片數 must come through unchanged.
    const ProgramRun edited = run({QStringLiteral("member"), QStringLiteral("edit"), taken, QStringLiteral("--address"),
                                   QStringLiteral("台中市")});
    QCOMPARE(edited.code, 0);
    QCOMPARE(edited.output().trimmed(), QStringLiteral("已儲存會員「%1」的資料。").arg(taken));
    rows = tableRows(shopFile(), kCustomers);
    QCOMPARE(column(rows, 0, kCustomers, QStringLiteral("地址")), QStringLiteral("台中市"));
    QCOMPARE(column(rows, 0, kCustomers, QStringLiteral("姓名")),
             column(before, 0, kCustomers, QStringLiteral("姓名")));
    QCOMPARE(column(rows, 0, kCustomers, QStringLiteral("片數")), points);
    // Editing a number that does not exist is refused.
    QCOMPARE(run({QStringLiteral("member"), QStringLiteral("edit"), QStringLiteral("無此號"), QStringLiteral("--name"),
                  QStringLiteral("x")})
                 .code,
             1);
    // Renumbering W1 onto a number already taken is refused.
    QCOMPARE(
        run({QStringLiteral("member"), QStringLiteral("edit"), QStringLiteral("W1"), QStringLiteral("--number"), taken})
            .code,
        1);
}

void TestAdminTool::misuseIsRefused_data()
{
    // Each row is misuse of the command line, which must end with exit 2 before the file is
    // touched.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("unknown option") << QStringList{"check", "--loud"};
    QTest::newRow("option without its value") << QStringList{"check", "--file"};
    QTest::newRow("init with an argument") << QStringList{"init", "extra"};
    QTest::newRow("staff without a verb") << QStringList{"staff", "小美"};
    QTest::newRow("import without a file") << QStringList{"import", "films"};
    // The daily sheet exists but cannot be imported, and movies is no table at all.
    QTest::newRow("import of the daily sheet") << QStringList{"import", "daily", "x.csv"};
    QTest::newRow("import of an unknown table") << QStringList{"import", "movies", "x.csv"};
    QTest::newRow("unknown encoding") << QStringList{"import", "films", "x.csv", "--encoding", "latin1"};
    // A date range applies only to the daily sheet, not to films.
    QTest::newRow("date range on films") << QStringList{"export", "films", "-", "--from", "2024/1/1"};
    QTest::newRow("date that is not one") << QStringList{"export", "daily", "-", "--from", "2024/13/1"};
    // A range whose end comes before its start is misuse too.
    QTest::newRow("range the wrong way round")
        << QStringList{"export", "daily", "-", "--from", "2024/3/2", "--to", "2024/3/1"};
    // --force belongs to commands that write a file, not to check.
    QTest::newRow("force on check") << QStringList{"check", "--force"};
    QTest::newRow("backup without a target") << QStringList{"backup"};
}

void TestAdminTool::misuseIsRefused()
{
    QFETCH(QStringList, args);
    // demo runs first so there is a file whose bytes can be compared afterwards.
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    const QByteArray before = readBytes(shopFile());
    const ProgramRun outcome = run(args);
    // Misuse exits with 2, says why on standard error, prints nothing on standard output, leaves
    // the shop's bytes unchanged and adds no file.
    QCOMPARE(outcome.code, 2);
    QVERIFY(!outcome.err.isEmpty());
    QVERIFY(outcome.out.isEmpty());
    QCOMPARE(readBytes(shopFile()), before);
    QCOMPARE(folder(), QStringList{kShopFile});
}

void TestAdminTool::misuseShowsTheFormTheHelpGives_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("init") << QStringList{"init", "extra"};
    QTest::newRow("staff") << QStringList{"staff", "小美"};
    QTest::newRow("settings") << QStringList{"settings"};
    QTest::newRow("import") << QStringList{"import", "films"};
    QTest::newRow("export") << QStringList{"export"};
    QTest::newRow("backup") << QStringList{"backup"};
    QTest::newRow("check") << QStringList{"check", "now"};
}

void TestAdminTool::misuseShowsTheFormTheHelpGives()
{
    QFETCH(QStringList, args);
    // Taken from help's standard output, to hold each misuse message against.
    const QString help = QString::fromUtf8(run({QStringLiteral("help")}).out);
    const ProgramRun outcome = run(args);
    QCOMPARE(outcome.code, 2);
    const QString prefix = QStringLiteral("用法：osmira-admin ");
    // The form is the rest of the line after the 用法：osmira-admin prefix. For a line ending
    // `用法：osmira-admin X Y`, form is "X Y".
    const qsizetype at = outcome.err.indexOf(prefix);
    QVERIFY2(at >= 0, qPrintable(outcome.err));
    const QString form = outcome.err.mid(at + prefix.size()).section(QLatin1Char('\n'), 0, 0);
    // The form begins with the command that was misused.
    QVERIFY(form.startsWith(args.first()));
    // Each command's line in the help starts with the very form its misuse message gives.
    QVERIFY2(help.contains(QStringLiteral("\n  ") + form), qPrintable(form));
}

void TestAdminTool::importOfABadFileFailsAndChangesNothing()
{
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    const auto before = tableRows(shopFile(), kFilms);
    writeBytes(m_dir->filePath(QStringLiteral("in.csv")), "條碼,片名\nN1,好\nV0001,重複\nN2,好\n");
    const ProgramRun bad = run({QStringLiteral("import"), QStringLiteral("films"), QStringLiteral("in.csv")});
    // One bad row refuses the whole file: valid N1 and N2 are not written either, and the error
    // names 第 3 行.
    QCOMPARE(bad.code, 1);
    QVERIFY2(bad.err.contains(QStringLiteral("第 3 行")), qPrintable(bad.err));
    QCOMPARE(tableRows(shopFile(), kFilms), before);

    // The examples' films.csv adds six rows.
    const ProgramRun good =
        run({QStringLiteral("import"), QStringLiteral("films"), QStringLiteral(OSMIRA_EXAMPLES_DIR "/films.csv")});
    QVERIFY2(good.code == 0, qPrintable(good.err));
    QCOMPARE(tableRows(shopFile(), kFilms).size(), before.size() + 6);
}

// A file of many bad rows is told in a screenful: the first 20 with their lines, then how many more.
void TestAdminTool::importShowsTheFirstTwentyRefusedRows()
{
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    const auto before = tableRows(shopFile(), kFilms);
    QByteArray csv = "條碼,片名\nN0,好\n";
    // rightJustified pads to four digits, so i = 7 gives V0007, matching the demo's barcodes.
    for (int i = 1; i <= 30; ++i)
        csv += "V" + QByteArray::number(i).rightJustified(4, '0') + ",重複\n"; // the demo's own barcodes
    csv += "N31,好\n";
    writeBytes(m_dir->filePath(QStringLiteral("in.csv")), csv);

    const ProgramRun bad = run({QStringLiteral("import"), QStringLiteral("films"), QStringLiteral("in.csv")});
    QCOMPARE(bad.code, int(kFailure));
    const QStringList lines = bad.err.split(u'\n', Qt::SkipEmptyParts);
    const QStringList told = lines.filter(QRegularExpression(QStringLiteral("^第 \\d+ 行：")));
    QCOMPARE(told.size(), 20);
    QVERIFY2(told.first().startsWith(QStringLiteral("第 3 行：")), qPrintable(told.first()));
    QVERIFY2(told.last().startsWith(QStringLiteral("第 22 行：")), qPrintable(told.last()));
    QCOMPARE(lines.filter(QStringLiteral("另有 10 列")).size(), 1);
    QVERIFY2(lines.last().contains(QStringLiteral("30 列有錯誤")), qPrintable(bad.err));
    QCOMPARE(lines.size(), 22);
    // N0 and N31 are valid, yet nothing was imported.
    QCOMPARE(tableRows(shopFile(), kFilms), before);
}

void TestAdminTool::ownerReadsNoEnglish_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("engineWords"); // what --verbose shows besides; empty when the engine said nothing

    // engineWords holds text that must appear only with --verbose; it is empty where none is
    // expected.
    const QString locked = QStringLiteral("database is locked");
    // A lock held by another connection gives kBusy, for reads and writes alike.
    QTest::newRow("locked: check") << "locked" << QStringList{"check"} << int(kBusy) << locked;
    QTest::newRow("locked: backup") << "locked" << QStringList{"backup", "copy.bak"} << int(kBusy)
                                    << QStringLiteral("locked");
    QTest::newRow("locked: export") << "locked" << QStringList{"export", "films", "films.csv"} << int(kBusy) << locked;
    // A shop file that does not exist gives kFailure with no engine words.
    QTest::newRow("missing shop: check") << "missing" << QStringList{"--file", "nope.mdb", "check"} << int(kFailure)
                                         << QString();
    QTest::newRow("missing shop: backup")
        << "missing" << QStringList{"--file", "nope.mdb", "backup", "copy.bak"} << int(kFailure) << QString();
    const QString noSuchFile = QStringLiteral("No such file or directory");
    // A target in a folder that does not exist fails with the system's own message, shown only
    // with --verbose.
    QTest::newRow("missing folder: export")
        << "missing" << QStringList{"export", "films", "nowhere/films.csv"} << int(kFailure) << noSuchFile;
    QTest::newRow("missing folder: report")
        << "missing" << QStringList{"report", "day", "--csv", "nowhere/day.csv"} << int(kFailure) << noSuchFile;
    // A damaged file gives kFailure; --verbose shows the engine's words.
    QTest::newRow("damaged: check") << "damaged" << QStringList{"check"} << int(kFailure)
                                    << QStringLiteral("out of range");
    QTest::newRow("damaged: backup") << "damaged" << QStringList{"backup", "copy.bak"} << int(kFailure)
                                     << QStringLiteral("out of range");
}

// Whatever goes wrong, the owner is told in the shop's language: the engine's and the system's own words come
// only with --verbose, and a damaged file's many problems are summed up.
void TestAdminTool::ownerReadsNoEnglish()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, engineWords);

    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    // Kept alive to the end of the test, so the lock lasts through both the plain and the verbose
    // run.
    std::unique_ptr<SQLite::Database> holder;
    if (situation == QLatin1String("locked")) {
        holder =
            std::make_unique<SQLite::Database>(QFile::encodeName(shopFile()).toStdString(), SQLite::OPEN_READWRITE);
        // BEGIN EXCLUSIVE takes the lock at once, so the admin program finds the file locked.
        holder->exec("BEGIN EXCLUSIVE");
    } else if (situation == QLatin1String("damaged")) {
        // Three pages scrambled past their headers: the options' sequence, an options index and the barcode index.
        int pageSize = 0;
        // Root pages of sqlite_sequence, the films table's 條碼 index and the 設定人員 index; the query
        // must find exactly three.
        std::vector<int> pages;
        {
            // A read-only connection, closed at the end of the block before the bytes are
            // rewritten.
            SQLite::Database db(QFile::encodeName(shopFile()).toStdString(), SQLite::OPEN_READONLY);
            pageSize = db.execAndGet("PRAGMA page_size").getInt();
            SQLite::Statement roots(db, "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_sequence' OR "
                                        "(type = 'index' AND ((sql LIKE '%條碼%' AND tbl_name = 'VCD-影片記錄') OR "
                                        "sql LIKE '%設定人員%'))");
            while (roots.executeStep())
                pages.push_back(roots.getColumn(0).getInt());
        }
        QCOMPARE(pages.size(), std::size_t(3));
        QByteArray bytes = readBytes(shopFile());
        // Page n spans (n-1)*pageSize to n*pageSize. Starting 8 bytes in, every seventh byte
        // becomes b*31+17 modulo 256. With pageSize 4096, page 3 is altered from offset 8200 up to
        // 12287.
        for (const int page : pages)
            for (qsizetype at = qsizetype(page - 1) * pageSize + 8; at < qsizetype(page) * pageSize; at += 7)
                bytes[at] = static_cast<char>(static_cast<unsigned char>(bytes.at(at)) * 31 + 17);
        // Written back whole, so the admin program opens the damaged file.
        writeBytes(shopFile(), bytes);
    }

    // Three or more Latin words in a row count as English, such as "database is locked"; lone
    // words such as DVD or VCD do not.
    static const QRegularExpression english(QStringLiteral("[A-Za-z]+(?:\\s+[A-Za-z]+){2,}"));
    const ProgramRun plain = run(args);
    QCOMPARE(plain.code, code);
    const QString told = plain.output();
    QVERIFY2(!told.trimmed().isEmpty(), "nothing was said");
    QVERIFY2(!english.match(told).hasMatch(), qPrintable(told));
    // At most 13 line breaks, however many problems the damaged file has.
    QVERIFY2(told.count(u'\n') <= 13, qPrintable(told)); // a summary, however many problems there are

    // --verbose goes before the command, as a global option.
    const ProgramRun verbose = run(QStringList{QStringLiteral("--verbose")} + args);
    QCOMPARE(verbose.code, code);
    if (!engineWords.isEmpty())
        QVERIFY2(verbose.output().contains(engineWords), qPrintable(verbose.output()));
    // The lock is released before holder is destroyed.
    if (holder)
        holder->exec("ROLLBACK");
}

void TestAdminTool::exportToStandardOutputIsPureCsv()
{
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    // The target "-" sends the export to standard output.
    const ProgramRun exported = run({QStringLiteral("export"), QStringLiteral("customers"), QStringLiteral("-")});
    QCOMPARE(exported.code, 0);
    // The output starts with a UTF-8 byte order mark.
    QVERIFY(exported.out.startsWith("\xEF\xBB\xBF"));
    QBuffer in;
    in.setData(exported.out);
    in.open(QIODevice::ReadOnly);
    // Every record must parse without error, so no message line is mixed into the CSV on standard
    // output.
    CsvReader reader(in, QStringDecoder(QStringDecoder::Utf8));
    CsvRecord record;
    QList<QStringList> records;
    while (reader.next(record)) {
        QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
        records << record.fields;
    }
    const auto customers = tableRows(shopFile(), kCustomers);
    // A header, then one record per customer in table order, led by the customer number.
    QCOMPARE(records.size(), customers.size() + 1);
    for (int i = 0; i < customers.size(); ++i)
        QCOMPARE(records.at(i + 1).first(), column(customers, i, kCustomers, QStringLiteral("客戶")));
}

void TestAdminTool::exportNeverWritesOverTheShopOrAnySqliteFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("written");
    // Without --force an existing CSV is kept; with it, it is replaced.
    QTest::newRow("old csv") << "old.csv" << false << false;
    QTest::newRow("old csv, forced") << "old.csv" << true << true;
    // The shop file is never written, whether forced, reached by another path or through a link.
    QTest::newRow("the shop file") << kShopFile << false << false;
    QTest::newRow("the shop file, forced") << kShopFile << true << false;
    QTest::newRow("the shop file by another path") << QStringLiteral("./sub/../%1").arg(kShopFile) << true << false;
    QTest::newRow("a link to the shop file") << "link.csv" << true << false;
    // A backup copy of the shop and its journal are refused even when forced.
    QTest::newRow("a backup of the shop") << "copy.bak" << true << false;
    QTest::newRow("a journal") << "copy.bak-journal" << true << false;
}

void TestAdminTool::exportNeverWritesOverTheShopOrAnySqliteFile()
{
    QFETCH(QString, target);
    QFETCH(bool, force);
    QFETCH(bool, written);
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    // sub makes ./sub/../ a real path to the shop file.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    writeBytes(m_dir->filePath(QStringLiteral("old.csv")), "old\r\n");
    // copy.bak is a byte copy of the shop.
    QVERIFY(QFile::copy(shopFile(), m_dir->filePath(QStringLiteral("copy.bak"))));
    writeBytes(m_dir->filePath(QStringLiteral("copy.bak-journal")),
               QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + QByteArray(600, '\0'));
    // The link points at the bare file name, so it resolves inside the test folder.
    QVERIFY(QFile::link(kShopFile, m_dir->filePath(QStringLiteral("link.csv"))));
    const QStringList before = folder();
    const QByteArray shop = readBytes(shopFile());
    // The target's bytes before the export, for the refused cases.
    const QByteArray old = readBytes(m_dir->filePath(target));

    QStringList args{QStringLiteral("export"), QStringLiteral("films"), target};
    if (force)
        args << QStringLiteral("--force");
    const ProgramRun outcome = run(args);
    // Exit 0 when written, 1 when refused.
    QCOMPARE(outcome.code, written ? 0 : 1);
    QCOMPARE(readBytes(shopFile()), shop);
    const QByteArray now = readBytes(m_dir->filePath(target));
    if (written) {
        // A written file starts with the BOM and 條碼, the films header's first column.
        QVERIFY(now.startsWith("\xEF\xBB\xBF條碼"));
    } else {
        QCOMPARE(now, old);
        // fileName() turns ./sub/../ paths into the bare name the refusal must give.
        QVERIFY2(outcome.err.contains(QFileInfo(target).fileName()), qPrintable(outcome.err));
    }
    // The same names as before; a forced export to old.csv replaced it in place.
    QCOMPARE(folder(), before); // no half-written temporary either
    // The shop still passes check after every case.
    QCOMPARE(run({QStringLiteral("check")}).code, 0);
}

void TestAdminTool::backupWhileAnotherConnectionWrites()
{
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    const qsizetype dailyBefore = tableRows(shopFile(), kDaily).size();

    // A desk saving daily-sheet rows, one transaction each, for as long as the backup runs.
    std::atomic<bool> stop{false};
    // written counts committed transactions; the thread bumps it after each commit.
    std::atomic<int> written{0};
    // The desk opens its own connection and inserts one daily row per transaction. 收到 holds the
    // row's ordinal, 1, 2, 3 and so on, until stop is set.
    std::thread desk([&] {
        auto db = Shop::openExisting(shopFile());
        const auto& daily = schema::table(QString::fromUtf8(schema::kDaily));
        // The row is sized to the table's columns; only the four set here carry values.
        Store::NewRow row(daily.columns.size());
        row[daily.indexOf(QStringLiteral("客戶"))] = QStringLiteral("A001");
        row[daily.indexOf(QStringLiteral("日期"))] = QStringLiteral("2024/3/15");
        row[daily.indexOf(QStringLiteral("說明"))] = QString(200, u'x');
        while (!stop) {
            row[daily.indexOf(QStringLiteral("收到"))] = QString::number(written.load() + 1);
            Transaction tx(db->store());
            db->store().insert(daily, row);
            tx.commit();
            ++written;
        }
    });
    // At least 20 commits must land before the first backup starts, so it copies while the writer
    // is busy.
    while (written < 20)
        QThread::msleep(5);
    const ProgramRun first = run({QStringLiteral("backup"), QStringLiteral("copy.mdb")});
    const ProgramRun second = run({QStringLiteral("backup"), QStringLiteral("later.mdb")});
    // The thread is stopped and joined before any QVERIFY can return; destroying a joinable
    // std::thread calls std::terminate.
    stop = true;
    desk.join();
    QVERIFY2(first.code == 0, qPrintable(first.err));
    QVERIFY2(second.code == 0, qPrintable(second.err));

    const QString copy = m_dir->filePath(QStringLiteral("copy.mdb"));
    // The backup is a complete shop in its own right.
    QCOMPARE(run({QStringLiteral("--file"), copy, QStringLiteral("check")}).code, 0);
    const auto daily = tableRows(copy, kDaily);
    QVERIFY(daily.size() > dailyBefore + 20);
    // The copy holds more than the 20 rows committed before it began and no more than were
    // committed in all. The loop below needs row i to hold i - dailyBefore + 1, so a torn or
    // skipped transaction would break the run.
    QVERIFY(daily.size() <= dailyBefore + written);
    // Whole transactions only: the amounts written so far run 1, 2, 3, ... without a gap.
    for (qsizetype i = dailyBefore; i < daily.size(); ++i)
        QCOMPARE(column(daily, static_cast<int>(i), kDaily, QStringLiteral("收到")),
                 QString::number(i - dailyBefore + 1));

    QCOMPARE(
        run({QStringLiteral("--file"), m_dir->filePath(QStringLiteral("later.mdb")), QStringLiteral("check")}).code, 0);
    // The later backup holds at least as many daily rows as the earlier one.
    QVERIFY(tableRows(m_dir->filePath(QStringLiteral("later.mdb")), kDaily).size() >= daily.size());

    // A backup already there is a database: it stays, even with --force.
    const QByteArray kept = readBytes(copy);
    // An existing backup is refused, with or without --force, and its bytes are kept.
    for (const QStringList& again : {QStringList{"backup", "copy.mdb"}, QStringList{"backup", "copy.mdb", "--force"}}) {
        const ProgramRun refused = run(again);
        QCOMPARE(refused.code, 1);
        QCOMPARE(readBytes(copy), kept);
    }
    // No temporary from the backups is left in the folder.
    QStringList expected{kShopFile, QStringLiteral("copy.mdb"), QStringLiteral("later.mdb")};
    expected.sort();
    QStringList files = folder();
    files.sort();
    QCOMPARE(files, expected);
}

void TestAdminTool::checkFindsAMissingColumn()
{
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    {
        // The column is dropped with plain SQL; the block closes the connection before check runs.
        SQLite::Database db(QFile::encodeName(shopFile()).toStdString(), SQLite::OPEN_READWRITE);
        db.exec("ALTER TABLE \"VCD-影片記錄\" DROP COLUMN \"出片日期\"");
    }
    const ProgramRun check = run({QStringLiteral("check")});
    QCOMPARE(check.code, 1);
    // check exits 1 and names the missing column on standard output.
    QVERIFY2(check.out.contains("出片日期"), check.out.constData());

    writeBytes(m_dir->filePath(QStringLiteral("notes.mdb")), "not a database at all");
    // A file that is not a database at all also makes check exit 1.
    QCOMPARE(run({QStringLiteral("--file"), QStringLiteral("notes.mdb"), QStringLiteral("check")}).code, 1);
}

void TestAdminTool::checkNamesTheShopAsTheDeskDoes_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("columnDropped");
    QTest::newRow("a whole file") << false << false;
    QTest::newRow("a file lacking a column") << false << true;
    QTest::newRow("a whole server") << true << false;
    QTest::newRow("a server lacking a column") << true << true;
}

// The owner reads which shop was checked in the words the desk uses for it: a file by its name, a server as a
// server, never as a file.
void TestAdminTool::checkNamesTheShopAsTheDeskDoes()
{
    QFETCH(bool, server);
    QFETCH(bool, columnDropped);
    // The same statement runs on a file or on the server.
    const char* drop = "ALTER TABLE \"VCD-影片記錄\" DROP COLUMN \"出片日期\"";
    std::unique_ptr<ScratchDatabase> db;
    QStringList where;
    // A file is named by its file name; the server case replaces this with describeLocation's
    // text.
    QString named = QStringLiteral("資料庫檔案「%1」").arg(kShopFile);
    if (server) {
        OSMIRA_REQUIRE_TEST_SERVER();
        db = std::make_unique<ScratchDatabase>();
        where = {QStringLiteral("--file"), db->conninfo()};
        // describeLocation names the server and the database, beginning 伺服器 and ending with the
        // database's name.
        named = describeLocation(db->conninfo());
        QVERIFY2(named.startsWith(u"伺服器 ") && named.endsWith(QStringLiteral("的資料庫「%1」").arg(db->name())),
                 qPrintable(named));
    }
    // The server's connection string goes through --file, just like a path.
    QCOMPARE(run(where + QStringList{QStringLiteral("demo")}).code, 0);
    if (columnDropped && server)
        pq::Connection::open(db->conninfo())->exec(QString::fromUtf8(drop));
    if (columnDropped && !server)
        SQLite::Database(QFile::encodeName(shopFile()).toStdString(), SQLite::OPEN_READWRITE).exec(drop);

    const ProgramRun check = run(where + QStringList{QStringLiteral("check")});
    QCOMPARE(check.code, columnDropped ? 1 : 0);
    // Only the first line of standard output is compared, in full.
    const QString first = QString::fromUtf8(check.out).section(u'\n', 0, 0);
    QCOMPARE(first, columnDropped ? named + QStringLiteral("有 1 個問題：")
                                  : named + QStringLiteral("檢查完畢：完整，四個資料表和欄位都齊全。"));
}

void TestAdminTool::backupOfADamagedFileIsRefused()
{
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    // A backup taken while the file is whole, kept to compare against later.
    QCOMPARE(run({QStringLiteral("backup"), QStringLiteral("good.bak")}).code, 0);
    const QByteArray good = readBytes(m_dir->filePath(QStringLiteral("good.bak")));
    // One byte of the barcode index flipped: the last byte of its root page lies inside its last entry.
    int rootPage = 0;
    int pageSize = 0;
    {
        SQLite::Database db(QFile::encodeName(shopFile()).toStdString(), SQLite::OPEN_READONLY);
        // The barcode index's root page and the page size locate the byte to flip.
        SQLite::Statement index(db, "SELECT rootpage FROM sqlite_master WHERE type = 'index' AND sql LIKE '%條碼%'");
        QVERIFY(index.executeStep());
        rootPage = index.getColumn(0).getInt();
        pageSize = db.execAndGet("PRAGMA page_size").getInt();
    }
    QByteArray bytes = readBytes(shopFile());
    // The last byte of page n is at n*pageSize - 1; with root page 5 and 4096-byte pages, that is
    // 20479.
    const qsizetype at = qsizetype(rootPage) * pageSize - 1;
    // Only the lowest bit of that one byte is flipped.
    bytes[at] = static_cast<char>(bytes.at(at) ^ 0x01);
    writeBytes(shopFile(), bytes);
    // check already reports the damage.
    QCOMPARE(run({QStringLiteral("check")}).code, 1);
    const QStringList before = folder();

    // Neither as a new backup nor in place of the whole one is a copy of the damage kept.
    const ProgramRun fresh = run({QStringLiteral("backup"), QStringLiteral("new.bak")});
    // A new backup of the damaged file is refused with 已損壞.
    QCOMPARE(fresh.code, 1);
    QVERIFY2(fresh.err.contains(QStringLiteral("已損壞")), qPrintable(fresh.err));
    // Forcing it over the whole backup is refused too: good.bak keeps its bytes and no file
    // appears.
    const ProgramRun forced = run({QStringLiteral("backup"), QStringLiteral("good.bak"), QStringLiteral("--force")});
    QCOMPARE(forced.code, 1);
    QVERIFY2(forced.err.contains(QStringLiteral("good.bak")), qPrintable(forced.err));
    QCOMPARE(readBytes(m_dir->filePath(QStringLiteral("good.bak"))), good);
    QCOMPARE(folder(), before);
}

void TestAdminTool::staleTemporariesOfAKilledBackupGo()
{
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    // A process that has ended stands for a run killed before it could tidy up; this test, still
    // running, for one that is still copying.
    QProcess ended;
    // A process that has finished supplies a PID no longer running; the test's own PID stands for
    // one still running.
    ended.start(adminProgram(), {QStringLiteral("help")});
    QVERIFY(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    const qint64 livePid = QCoreApplication::applicationPid();
    // Temporaries are hidden, named for the target, a marker, the PID and a suffix; a journal may
    // sit beside one.
    const QStringList stale{QStringLiteral(".copy.bak.備份中-%1-0badc0de").arg(deadPid),
                            QStringLiteral(".copy.bak.備份中-%1-0badc0de-journal").arg(deadPid),
                            QStringLiteral(".new.mdb.建立中-%1-0badc0de").arg(deadPid)};
    const QStringList live{QStringLiteral(".copy.bak.備份中-%1-12345678").arg(livePid),
                           QStringLiteral(".new.mdb.建立中-%1-12345678").arg(livePid)};
    for (const QString& name : stale + live)
        writeBytes(m_dir->filePath(name), "half a copy");

    // After a backup to copy.bak and a demo into new.mdb, the dead process's temporaries are gone
    // and the live ones remain.
    QCOMPARE(run({QStringLiteral("backup"), QStringLiteral("copy.bak")}).code, 0);
    QCOMPARE(run({QStringLiteral("--file"), QStringLiteral("new.mdb"), QStringLiteral("demo")}).code, 0);
    QStringList expected = QStringList{kShopFile, QStringLiteral("copy.bak"), QStringLiteral("new.mdb")} + live;
    expected.sort();
    QStringList files = folder();
    files.sort();
    QCOMPARE(files, expected);
}

void TestAdminTool::killedImportLeavesNothingForTheNextRun()
{
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    const auto filmsBefore = tableRows(shopFile(), kFilms);
    // 400000 rows keep the import writing long enough to be killed midway.
    QByteArray csv = "條碼,片名\n";
    for (int i = 0; i < 400000; ++i)
        csv += "B" + QByteArray::number(i) + ",片\n";
    writeBytes(m_dir->filePath(QStringLiteral("big.csv")), csv);

    // Killed while its rows are going in: the journal is there as it dies.
    QProcess import;
    import.setWorkingDirectory(m_dir->path());
    import.start(adminProgram(), {QStringLiteral("import"), QStringLiteral("films"), QStringLiteral("big.csv")});
    // Started directly rather than through run(), so the test can kill it while it runs.
    QVERIFY(import.waitForStarted());
    // The poll waits, up to 60 seconds, for a non-empty journal, and fails if the import ends
    // first.
    const QString journal = shopFile() + QStringLiteral("-journal");
    QDeadlineTimer patience(60000);
    while (!QFileInfo(journal).exists() || QFileInfo(journal).size() == 0) {
        QVERIFY2(!patience.hasExpired() && import.state() == QProcess::Running, "the import never began writing");
        QThread::msleep(2);
    }
    ::kill(static_cast<pid_t>(import.processId()), SIGKILL);
    // The kill above uses SIGKILL, so the import's own tidying never runs.
    QVERIFY(import.waitForFinished());

    // The next look at the file, even one that only reads, finds it as it was before the import.
    const ProgramRun check = run({QStringLiteral("check")});
    // A check, then a backup, each open the file left as the killed import left it.
    QVERIFY2(check.code == 0, check.out.constData());
    const ProgramRun backup = run({QStringLiteral("backup"), QStringLiteral("after.bak")});
    QVERIFY2(backup.code == 0, qPrintable(backup.err));
    // The journal was rolled back: the films table is as it was before the import.
    QCOMPARE(tableRows(shopFile(), kFilms), filmsBefore);
    // The journal is gone; only the shop, the backup and the input remain. Joining with spaces
    // makes a mismatch readable.
    QStringList expected{kShopFile, QStringLiteral("after.bak"), QStringLiteral("big.csv")};
    expected.sort();
    QStringList files = folder();
    files.sort();
    QCOMPARE(files.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
}

// A file another program holds is not a damaged file: check says to try later, with an exit code of its own.
void TestAdminTool::checkNamesForeignSqlAndTellsBusyFromDamaged()
{
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    {
        // A trigger is something check does not expect in the file, and it must name it.
        SQLite::Database db(QFile::encodeName(shopFile()).toStdString(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER sneak AFTER UPDATE ON \"客戶資料\" BEGIN SELECT 1; END");
    }
    const ProgramRun foreign = run({QStringLiteral("check")});
    // Foreign SQL is a failure, kFailure, not busy.
    QCOMPARE(foreign.code, int(kFailure));
    QVERIFY2(foreign.out.contains("觸發程序「sneak」"), foreign.out.constData());

    // An exclusive lock, held only while check runs.
    SQLite::Database holder(QFile::encodeName(shopFile()).toStdString(), SQLite::OPEN_READWRITE);
    holder.exec("BEGIN EXCLUSIVE");
    const ProgramRun busy = run({QStringLiteral("check")});
    holder.exec("ROLLBACK");
    // A locked file gets kBusy and 使用中, not the damaged-file answer.
    QCOMPARE(busy.code, int(kBusy));
    QVERIFY2(busy.err.contains(QStringLiteral("使用中")), qPrintable(busy.err));
    // The engine's own words go only to the log lines, never into what the owner is told.
    for (const QString& line : busy.err.split(u'\n'))
        if (!line.startsWith(QStringLiteral("osmira: ")))
            QVERIFY2(!line.contains(QStringLiteral("locked")), qPrintable(line));

    // Neither is a server that cannot be reached: no socket answers in a folder that does not exist.
    const QString nowhere = QStringLiteral("host=%1 dbname=osmira").arg(m_dir->filePath(QStringLiteral("no-server")));
    // The host is a path under the test folder that does not exist, so no server answers there.
    const ProgramRun unreachable = run({QStringLiteral("--file"), nowhere, QStringLiteral("check")});
    // An unreachable server is busy too, and standard output has no problem report.
    QCOMPARE(unreachable.code, int(kBusy));
    QVERIFY2(!unreachable.out.contains("問題"), unreachable.out.constData());
    // The owner's line names the server in the desk's words; libpq's own words stay in the log lines.
    const QStringList told = unreachable.err.split(u'\n').filter(describeLocation(nowhere));
    // At least one line of standard error names the server as describeLocation does.
    QVERIFY2(!told.isEmpty(), qPrintable(unreachable.err));
    // Lines starting with osmira: are log lines; any other line naming the server must not carry
    // libpq's word connect.
    for (const QString& line : told)
        if (!line.startsWith(QStringLiteral("osmira: ")))
            QVERIFY2(!line.contains(QStringLiteral("connect")), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestAdminTool)
#include "tst_admin_tool.moc"
