// The safekeeping page and the daily backup over a real shop: backups opened and compared, refusals, the check in
// words, cancel leaving nothing, a backup put back (the shop as it was kept, a shop in use left alone), a copy onto
// the test server and back, and the daily backup's days.
#include "app/DailyBackupAtStart.h"
#include "data/Schema.h"
#include "data/Store.h"
#include "jobs/DailyBackup.h"
#include "jobs/JobError.h"
#include "jobs/Maintenance.h"
#include "office/pages/SafekeepingPage.h"
#include "support/DesignNames.h"
#include "support/Files.h"
#include "support/ScratchDatabase.h"
#include "support/TestShop.h"

#include "data/postgres/Pq.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

using namespace osmira;
using osmira::office::SafekeepingPage;
using osmira::test::control;
using osmira::test::TestShop;

namespace {

const QString kFilms = QString::fromUtf8(schema::kFilms);

// Every row of every table of a shop on any engine, each value as text (kNull for no value).
QList<QStringList> everyRow(const QString& location)
{
    auto store = openStore(location, Store::OpenMode::ReadOnly);
    QList<QStringList> rows;
    for (const auto& t : schema::tables()) {
        std::vector<int> all(t.columns.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<int>(i);
        store->forEachRow(t, all, [&](Store::RowId, const Store::Values& values) {
            QStringList row{t.name};
            for (const auto& v : values)
                row << v.value_or(test::kNull);
            rows << row;
            return true;
        });
    }
    return rows;
}

// A small shop of each table's kinds of value, a column without a value among them.
void fillShop(TestShop& shop)
{
    shop.addStaff(QStringLiteral("小美"), QStringLiteral("1234"));
    shop.setSettingsPerson(QStringLiteral("店長"), QStringLiteral("boss"));
    shop.addFilm({{QStringLiteral("條碼"), QStringLiteral("M001")},
                  {QStringLiteral("片名"), QStringLiteral("星際大戰")},
                  {QStringLiteral("計片點數"), QStringLiteral("2")}});
    shop.addFilm({{QStringLiteral("條碼"), QStringLiteral("M002")}, {QStringLiteral("片名"), QString()}});
    shop.addCustomer({{QStringLiteral("客戶"), QStringLiteral("C1")},
                      {QStringLiteral("姓名"), QStringLiteral("王小明")},
                      {QStringLiteral("租片"), QStringLiteral("M001~星際大戰~2000/8/1")}});
    shop.addDaily({{QStringLiteral("客戶"), QStringLiteral("C1")},
                   {QStringLiteral("日期"), QStringLiteral("2000/8/2")},
                   {QStringLiteral("收到"), QStringLiteral("500")}});
}

// Films B1, B2, ... through the store's bulk insert: enough rows for a check that takes a while.
void addManyFilms(TestShop& shop, int films)
{
    Store& store = shop.db().store();
    Transaction tx(store);
    auto rows = store.bulkInsert(schema::table(kFilms));
    for (int i = 1; i <= films; ++i)
        rows->add({QStringLiteral("B%1").arg(i), QStringLiteral("影片 %1").arg(i), QStringLiteral("1"),
                   QStringLiteral("DVD"), QStringLiteral("3"), QStringLiteral("2026/1/1")});
    rows.reset();
    tx.commit();
}

// Clicks a job's button and waits for the job to end; returns whether it ended well.
bool runJob(SafekeepingPage& page, const char* buttonName)
{
    QSignalSpy finished(&page, &SafekeepingPage::jobFinished);
    control<QPushButton>(page, buttonName)->click();
    if (!page.busy() && finished.count() == 1) // refused before any job started
        return finished.at(0).at(0).toBool();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 120000); }();
    return !finished.isEmpty() && finished.at(0).at(0).toBool();
}

QString result(SafekeepingPage& page)
{
    return control<QLabel>(page, "resultLabel")->text();
}

// Hidden temporaries and journals beside the files, as a killed or stopped job could leave them.
QStringList everyName(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Hears a job, and cancels it once the named step has reported progress.
class Listener final : public jobs::JobListener {
public:
    QString cancelIn;
    QStringList steps;
    QList<std::pair<QString, qint64>> reports; // step, percent
    bool stopped = false;

    void step(const QString& text) override { steps << text; }
    void progress(qint64 done, qint64 total, qint64) override
    {
        if (total > 0)
            reports.append({steps.value(steps.size() - 1), done * 100 / total});
        if (!cancelIn.isEmpty() && steps.value(steps.size() - 1) == cancelIn && done > 0)
            stopped = true;
    }
    bool cancelled() const override { return stopped; }

    // The percentages reported in a step, in order.
    QList<qint64> percents(const QString& inStep) const
    {
        QList<qint64> out;
        for (const auto& [s, p] : reports)
            if (s == inStep)
                out << p;
        return out;
    }
};

const QString kCheckingCopy = QStringLiteral("正在檢查備份出來的檔案……");

// Clicks 「從備份還原…」 and waits for the look into the backup and, when the owner says yes, the restore.
void runRestore(SafekeepingPage& page)
{
    QSignalSpy finished(&page, &SafekeepingPage::jobFinished);
    control<QPushButton>(page, "restoreButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1 && !page.busy(), 120000);
}

// The shop as it was, put aside by a restore: the files of the folder named so.
QStringList keptAside(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*-還原前-*")}, QDir::Files);
}

} // namespace

class TestOfficeSafekeeping : public QObject {
    Q_OBJECT

private slots:
    void backupNowMakesACheckedCopyThatHoldsTheShop()
    {
        TestShop shop;
        fillShop(shop);
        addManyFilms(shop, 30000); // a check long enough to be seen on its way
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("週一備份.mdb"));
        shop.files.answers << target;
        SafekeepingPage page(shop.services(), shop.folder());
        // Every value the progress bar takes, with what the page said it waited for at that moment.
        QList<std::pair<QString, int>> seen;
        auto* bar = control<QProgressBar>(page, "jobProgressBar");
        connect(bar, &QProgressBar::valueChanged, &page, [&](int value) {
            seen.append({control<QLabel>(page, "waitingLabel")->text(), value});
        });

        QVERIFY(runJob(page, "backupButton"));
        QCOMPARE(shop.files.asked.size(), 1);
        QCOMPARE(shop.files.asked.at(0).kind, QStringLiteral("save"));
        // The name offered carries the day and the time, so a second backup the same day is not refused, and it is not
        // one the daily backup would take for its own and remove one day.
        const QString offered = QFileInfo(shop.files.asked.at(0).start).fileName();
        QVERIFY2(QRegularExpression(QStringLiteral("^本店備份-\\d{4}-\\d{2}-\\d{2}-\\d{4}\\.mdb$"))
                     .match(offered)
                     .hasMatch(),
                 qPrintable(offered));
        QVERIFY(offered.contains(shop.clock.today().toString(QStringLiteral("yyyy-MM-dd"))));
        QVERIFY(!jobs::dailyBackupDay(offered).isValid());
        QVERIFY2(result(page).contains(QStringLiteral("週一備份.mdb")), qPrintable(result(page)));
        QCOMPARE(everyRow(target), everyRow(shop.path()));
        jobs::JobListener quiet;
        QCOMPARE(jobs::checkFile(target, quiet), QStringList());
        QCOMPARE(everyName(elsewhere.path()), QStringList{QStringLiteral("週一備份.mdb")});
        // The page said it checked the copy, and showed the check's progress on its way, not only at its end.
        const int end = bar->maximum();
        QVERIFY(std::any_of(seen.begin(), seen.end(), [end](const auto& s) {
            return s.first == kCheckingCopy && s.second > 0 && s.second < end / 2;
        }));
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(control<QPushButton>(page, "backupButton")->isEnabled());
        QVERIFY(!control<QPushButton>(page, "cancelButton")->isEnabled());
    }

    void backupAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("there");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("an older backup") << QStringLiteral("backup") << true << false;
        QTest::newRow("a plain file, the owner says no") << QStringLiteral("plain") << false << false;
        QTest::newRow("a plain file, the owner says yes") << QStringLiteral("plain") << true << true;
        QTest::newRow("the shop's own file") << QStringLiteral("shop") << true << false;
    }

    // The command line's rule, asked in the window's own words: a plain file under the name is replaced, whole, only
    // when the owner says yes to 「要取代嗎？」; a database is never replaced and nothing is asked about it. No
    // temporary is left, and no refusal names an option of the command line.
    void backupAsksBeforeReplacing()
    {
        QFETCH(QString, there);
        QFETCH(bool, yes);
        QFETCH(bool, replaced);
        TestShop shop;
        fillShop(shop);
        if (there == QLatin1String("shop") && test::onServer())
            QSKIP("a server's shop has no file to choose");
        QTemporaryDir elsewhere;
        QString target = elsewhere.filePath(QStringLiteral("舊的.mdb"));
        if (there == QLatin1String("backup")) {
            jobs::JobListener quiet;
            jobs::backupShop({shop.path(), target, false}, quiet);
        } else if (there == QLatin1String("plain")) {
            test::writeBytes(target, QByteArray("留著的筆記\n"));
        } else {
            target = shop.path();
        }
        const QByteArray before = test::readBytes(target);
        const QStringList namesBefore = everyName(QFileInfo(target).path());
        shop.files.answers << target;
        shop.messages.answers = {yes ? MessageBox::Answer::Yes : MessageBox::Answer::No};
        SafekeepingPage page(shop.services(), shop.folder());

        QCOMPARE(runJob(page, "backupButton"), replaced);
        QCOMPARE(everyName(QFileInfo(target).path()), namesBefore);
        QVERIFY2(!result(page).contains(QStringLiteral("--")), qPrintable(result(page)));
        QVERIFY2(result(page).contains(QFileInfo(target).fileName()), qPrintable(result(page)));
        if (there == QLatin1String("plain")) {
            QCOMPARE(shop.messages.asked.size(), 1);
            QVERIFY(shop.messages.asked.at(0).text.contains(QStringLiteral("要取代嗎？")));
        } else {
            QVERIFY(shop.messages.asked.isEmpty());
        }
        if (!replaced) {
            QCOMPARE(test::readBytes(target), before);
            return;
        }
        QCOMPARE(everyRow(target), everyRow(shop.path()));
        jobs::JobListener quiet;
        QCOMPARE(jobs::checkFile(target, quiet), QStringList());
    }

    void checkSaysInWords_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("a whole shop") << false;
        QTest::newRow("a damaged barcode index") << true;
    }

    void checkSaysInWords()
    {
        QFETCH(bool, damaged);
        TestShop shop;
        fillShop(shop);
        addManyFilms(shop, 2000);
        if (damaged) {
            if (test::onServer())
                QSKIP("the server's pages are the server's to damage");
            // One byte of the barcode index flipped: the last byte of its root page lies inside its last entry.
            int rootPage = 0;
            int pageSize = 0;
            {
                SQLite::Database db(QFile::encodeName(shop.path()).toStdString(), SQLite::OPEN_READONLY);
                SQLite::Statement index(
                    db, "SELECT rootpage FROM sqlite_master WHERE type = 'index' AND sql LIKE '%條碼%'");
                QVERIFY(index.executeStep());
                rootPage = index.getColumn(0).getInt();
                pageSize = db.execAndGet("PRAGMA page_size").getInt();
            }
            QByteArray bytes = test::readBytes(shop.path());
            const qsizetype at = qsizetype(rootPage) * pageSize - 1;
            bytes[at] = static_cast<char>(bytes.at(at) ^ 0x01);
            test::writeBytes(shop.path(), bytes);
        }
        SafekeepingPage page(shop.services(), shop.folder());

        QCOMPARE(runJob(page, "checkButton"), !damaged);
        auto* problems = control<QWidget>(page, "problemsText");
        if (damaged) {
            QVERIFY2(result(page).contains(QStringLiteral("個問題")), qPrintable(result(page)));
            QVERIFY(!problems->isHidden());
        } else {
            QVERIFY2(result(page).contains(QStringLiteral("完整")), qPrintable(result(page)));
            QVERIFY(problems->isHidden());
        }
    }

    // Cancel pressed while the job runs: no backup, and no temporary beside where it would have been.
    void cancelLeavesNoFile()
    {
        TestShop shop;
        fillShop(shop);
        addManyFilms(shop, test::onServer() ? 30000 : 200000);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("取消的.mdb"));
        shop.files.answers << target;
        SafekeepingPage page(shop.services(), shop.folder());
        QSignalSpy finished(&page, &SafekeepingPage::jobFinished);

        control<QPushButton>(page, "backupButton")->click();
        QVERIFY(page.busy());
        QVERIFY(control<QPushButton>(page, "cancelButton")->isEnabled());
        QVERIFY(!control<QPushButton>(page, "backupButton")->isEnabled());
        control<QPushButton>(page, "cancelButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 120000);

        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY2(result(page).contains(QStringLiteral("已取消")), qPrintable(result(page)));
        QCOMPARE(everyName(elsewhere.path()), QStringList());
    }

    // The check of the copy reports its progress, rising to its end, and a cancel in the middle of it is honoured.
    void theCheckOfTheCopyReportsProgressAndStops()
    {
        if (test::onServer())
            QSKIP("a file's check: the shop's engine does not matter");
        TestShop shop;
        fillShop(shop);
        addManyFilms(shop, 30000);
        QTemporaryDir elsewhere;

        Listener heard;
        jobs::backupShop({shop.path(), elsewhere.filePath(QStringLiteral("a.mdb")), false}, heard);
        const QList<qint64> percents = heard.percents(kCheckingCopy);
        QVERIFY2(percents.size() > 10, qPrintable(QString::number(percents.size())));
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        QVERIFY(percents.first() < 20);
        QCOMPARE(percents.last(), qint64(100));
        QVERIFY(heard.steps.indexOf(QStringLiteral("正在複製資料……")) < heard.steps.indexOf(kCheckingCopy));

        Listener stopping;
        stopping.cancelIn = kCheckingCopy;
        const QString second = elsewhere.filePath(QStringLiteral("b.mdb"));
        QVERIFY_THROWS_EXCEPTION(DataError, jobs::backupShop({shop.path(), second, false}, stopping));
        QVERIFY(stopping.percents(kCheckingCopy).last() < 100);
        QCOMPARE(everyName(elsewhere.path()), QStringList{QStringLiteral("a.mdb")});

        // The owner's check of the shop itself is heard the same way.
        Listener checking;
        QCOMPARE(jobs::checkFile(shop.path(), checking), QStringList());
        QVERIFY(checking.reports.size() > 10);
        QCOMPARE(checking.reports.last().second, qint64(100));
    }

    // A backup made, the shop changed afterwards, the backup put back from the page: the owner saw what it holds,
    // the shop holds the backup's rows again, the back office is told to start again, and a file shop as it was
    // lies beside under a dated name.
    void restorePutsTheBackupBack()
    {
        TestShop shop;
        fillShop(shop);
        QTemporaryDir elsewhere;
        const QString backup = elsewhere.filePath(QStringLiteral("週一備份.mdb"));
        jobs::JobListener quiet;
        jobs::backupShop({shop.path(), backup, false}, quiet);
        const auto backedUp = everyRow(shop.path());
        shop.addFilm(
            {{QStringLiteral("條碼"), QStringLiteral("M003")}, {QStringLiteral("片名"), QStringLiteral("後來的片")}});
        const auto changed = everyRow(shop.path());
        QVERIFY(changed != backedUp);
        shop.files.answers << backup;
        shop.messages.answers = {MessageBox::Answer::Yes, MessageBox::Answer::Yes}; // a server asks twice
        SafekeepingPage page(shop.services(), shop.folder());
        QSignalSpy restored(&page, &SafekeepingPage::shopRestored);

        runRestore(page);
        QCOMPARE(restored.count(), 1);
        QCOMPARE(everyRow(shop.path()), backedUp);
        QCOMPARE(shop.files.asked.at(0).kind, QStringLiteral("open"));
        // What it holds came before the question: the films' rows and the daily sheet's last day.
        const QString question = shop.messages.asked.at(0).text;
        QVERIFY2(question.contains(QStringLiteral("VCD-影片記錄 2 筆")), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("日計表的最後一天：2000/8/2")), qPrintable(question));
        QCOMPARE(shop.messages.asked.size(), test::onServer() ? 2 : 1);
        QVERIFY2(shop.messages.informed.value(0).contains(QStringLiteral("請再開啟")),
                 qPrintable(shop.messages.informed.join(u'|')));
        if (!test::onServer()) {
            const QStringList kept = keptAside(shop.folder());
            QCOMPARE(kept.size(), 1);
            QVERIFY2(question.contains(kept.at(0)), qPrintable(question + kept.at(0)));
            QCOMPARE(everyRow(QDir(shop.folder()).filePath(kept.at(0))), changed);
            // Nothing half-made lies about: the shop, the one kept aside, and no temporary or journal.
            QCOMPARE(everyName(shop.folder()).size(), 2);
        }
    }

    void restoreLeavesTheShopAlone_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("the owner says no") << QStringLiteral("no");
        QTest::newRow("the owner says no the second time") << QStringLiteral("no twice");
        QTest::newRow("a damaged backup") << QStringLiteral("damaged");
        QTest::newRow("another program has the shop open") << QStringLiteral("held");
    }

    // Whatever stops a restore leaves the shop as it was, with nothing put aside; a shop in use is refused with the
    // program that uses it named.
    void restoreLeavesTheShopAlone()
    {
        QFETCH(QString, why);
        if (why == QLatin1String("no twice") && !test::onServer())
            QSKIP("only a server's shop is asked about twice");
        TestShop shop;
        fillShop(shop);
        QTemporaryDir elsewhere;
        const QString backup = elsewhere.filePath(QStringLiteral("備份.mdb"));
        jobs::JobListener quiet;
        jobs::backupShop({shop.path(), backup, false}, quiet);
        shop.addFilm(
            {{QStringLiteral("條碼"), QStringLiteral("M003")}, {QStringLiteral("片名"), QStringLiteral("後來的片")}});
        const auto before = everyRow(shop.path());
        const QStringList namesBefore = everyName(shop.folder());
        if (why == QLatin1String("damaged")) {
            QByteArray bytes = test::readBytes(backup);
            bytes.truncate(bytes.size() / 2); // a copy cut short, as a full disk or a pulled stick leaves it
            test::writeBytes(backup, bytes);
        }
        QProcess holder;
        std::unique_ptr<pq::Connection> desk;
        if (why == QLatin1String("held")) {
            if (test::onServer()) {
                // A desk of another computer, as the server lists it.
                desk = pq::Connection::open(shop.path() + QStringLiteral(" application_name='osmira 4711@counter1'"));
            } else {
                // Any other program with the file open, as a desk has it.
                holder.start(QStringLiteral("sh"),
                             {QStringLiteral("-c"), QStringLiteral("exec 3<\"$1\"; echo ok; exec sleep 60"),
                              QStringLiteral("sh"), shop.path()});
                QVERIFY(holder.waitForReadyRead(10000));
            }
        }
        shop.files.answers << backup;
        shop.messages.answers = {MessageBox::Answer::Yes, MessageBox::Answer::Yes};
        if (why == QLatin1String("no"))
            shop.messages.answers = {MessageBox::Answer::No};
        else if (why == QLatin1String("no twice"))
            shop.messages.answers = {MessageBox::Answer::Yes, MessageBox::Answer::No};
        SafekeepingPage page(shop.services(), shop.folder());
        QSignalSpy restored(&page, &SafekeepingPage::shopRestored);

        runRestore(page);
        const qint64 holderPid = holder.processId();
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
        QCOMPARE(restored.count(), 0);
        QCOMPARE(everyRow(shop.path()), before);
        QCOMPARE(everyName(shop.folder()), namesBefore);
        QVERIFY2(result(page).contains(QStringLiteral("本店保持原樣")) || why == QLatin1String("damaged"),
                 qPrintable(result(page)));
        if (why == QLatin1String("damaged")) {
            QVERIFY(shop.messages.asked.isEmpty()); // nothing to say yes to
            QVERIFY2(result(page).contains(QStringLiteral("不能用來還原")) ||
                         result(page).contains(QStringLiteral("不是")),
                     qPrintable(result(page)));
        }
        if (why == QLatin1String("held"))
            QVERIFY2(result(page).contains(test::onServer() ? QStringLiteral("osmira 4711@counter1")
                                                            : QStringLiteral("程式 sleep（程序 %1）").arg(holderPid)),
                     qPrintable(result(page)));
    }

    void exportWritesTheTable()
    {
        TestShop shop;
        fillShop(shop);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("影片.csv"));
        shop.files.answers << target;
        SafekeepingPage page(shop.services(), shop.folder());

        QVERIFY(runJob(page, "exportButton")); // the films, the list's first table
        const QString csv = QString::fromUtf8(test::readBytes(target));
        QVERIFY2(csv.contains(QStringLiteral("M001,星際大戰")), qPrintable(csv));
        QVERIFY(csv.contains(QStringLiteral("M002")));
        QVERIFY2(result(page).contains(QStringLiteral("2 筆")), qPrintable(result(page)));
    }

    // The shop onto an empty database of the test server, and from there into a new file: the same rows.
    void copyOntoTheServerAndBack()
    {
        if (test::ScratchDatabase::serverSetting().isEmpty())
            QSKIP("OSMIRA_TEST_PG is not set (./test.sh starts a throwaway server and sets it)");
        TestShop shop;
        fillShop(shop);
        test::ScratchDatabase server;
        QTemporaryDir elsewhere;
        const QString back = elsewhere.filePath(QStringLiteral("從伺服器.mdb"));
        SafekeepingPage page(shop.services(), shop.folder());
        control<QLineEdit>(page, "serverEdit")->setText(server.conninfo());

        QVERIFY2(runJob(page, "copyToServerButton"), qPrintable(result(page)));
        QCOMPARE(everyRow(server.conninfo()), everyRow(shop.path()));
        // Onto a server that holds the shop now: refused, nothing changed there.
        QVERIFY(!runJob(page, "copyToServerButton"));
        QCOMPARE(everyRow(server.conninfo()), everyRow(shop.path()));

        shop.files.answers << back;
        QVERIFY2(runJob(page, "copyFromServerButton"), qPrintable(result(page)));
        QCOMPARE(everyRow(back), everyRow(shop.path()));
    }

    // The daily backup's settings: off until the owner switches it on in the page, then kept in the shop's folder.
    void dailyBackupIsOffUntilSwitchedOn()
    {
        TestShop shop;
        QTemporaryDir backups;
        QVERIFY(!jobs::readDailyBackupSettings(shop.folder()).on);
        {
            SafekeepingPage page(shop.services(), shop.folder());
            QVERIFY(!control<QCheckBox>(page, "dailyOnCheck")->isChecked());
            control<QCheckBox>(page, "dailyOnCheck")->setChecked(true);
            control<QPushButton>(page, "dailySaveButton")->click(); // no folder yet: refused
            QVERIFY(!jobs::readDailyBackupSettings(shop.folder()).on);
            QVERIFY(control<QLabel>(page, "dailyStatusLabel")->text().contains(QStringLiteral("資料夾")));

            shop.files.answers << backups.path();
            control<QPushButton>(page, "dailyFolderButton")->click();
            QCOMPARE(shop.files.asked.last().kind, QStringLiteral("folder"));
            control<QSpinBox>(page, "dailyKeepSpin")->setValue(3);
            control<QPushButton>(page, "dailySaveButton")->click();
        }
        const jobs::DailyBackupSettings saved = jobs::readDailyBackupSettings(shop.folder());
        QVERIFY(saved.on);
        QCOMPARE(saved.folder, backups.path());
        QCOMPARE(saved.keep, 3);
        SafekeepingPage again(shop.services(), shop.folder());
        QVERIFY(control<QCheckBox>(again, "dailyOnCheck")->isChecked());
        QCOMPARE(control<QLineEdit>(again, "dailyFolderEdit")->text(), backups.path());
    }

    // A start of the desk or the back office with the backup off makes nothing anywhere.
    void aStartWithTheBackupOffMakesNothing()
    {
        TestShop shop;
        fillShop(shop);
        const QStringList before = everyName(shop.folder());
        DailyBackupAtStart start(shop.path(), shop.folder(), shop.clock, shop.messages);
        QSignalSpy finished(&start, &DailyBackupAtStart::finished);
        start.start();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), QString());
        QCOMPARE(everyName(shop.folder()), before);
    }

    // The first start of each day makes the day's copy off the window's thread; later starts that day make none.
    void theFirstStartOfEachDayMakesOneCopy()
    {
        TestShop shop;
        fillShop(shop);
        QTemporaryDir backups;
        jobs::writeDailyBackupSettings(shop.folder(), {true, backups.path(), 7});
        const QString today = backups.filePath(QStringLiteral("Osmira備份-2000-08-02.mdb"));

        DailyBackupAtStart first(shop.path(), shop.folder(), shop.clock, shop.messages);
        QSignalSpy finished(&first, &DailyBackupAtStart::finished);
        first.start();
        QVERIFY(first.running()); // the window goes on while the copy is made
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 60000);
        QCOMPARE(finished.at(0).at(0).toString(), QString());
        QCOMPARE(everyRow(today), everyRow(shop.path()));

        // A later start the same day: today's copy is there, whatever the shop holds now.
        shop.addFilm({{QStringLiteral("條碼"), QStringLiteral("M003")}});
        jobs::JobListener quiet;
        const auto again =
            jobs::runDailyBackup(shop.path(), jobs::readDailyBackupSettings(shop.folder()), shop.clock.day, quiet);
        QCOMPARE(again.outcome, jobs::DailyBackupResult::Outcome::AlreadyDone);
        QVERIFY(everyRow(today) != everyRow(shop.path()));

        // The next day's first start makes that day's copy.
        shop.clock.day = shop.clock.day.addDays(1);
        const auto next =
            jobs::runDailyBackup(shop.path(), jobs::readDailyBackupSettings(shop.folder()), shop.clock.day, quiet);
        QCOMPARE(next.outcome, jobs::DailyBackupResult::Outcome::Made);
        QCOMPARE(everyRow(backups.filePath(QStringLiteral("Osmira備份-2000-08-03.mdb"))), everyRow(shop.path()));
        QCOMPARE(shop.messages.informed, QStringList());
    }

    // Only its own older copies beyond the last N go: nothing else in the folder, not even a look-alike.
    void keepsTheLastNAndLeavesForeignFilesAlone()
    {
        TestShop shop;
        fillShop(shop);
        QTemporaryDir backups;
        const jobs::DailyBackupSettings settings{true, backups.path(), 3};
        // Files of the owner's: notes, another database, a look-alike name that is no database, another extension.
        test::writeBytes(backups.filePath(QStringLiteral("筆記.txt")), "筆記");
        test::writeBytes(backups.filePath(QStringLiteral("Osmira備份-1999-01-01.mdb")), "不是資料庫");
        test::writeBytes(backups.filePath(QStringLiteral("Osmira備份-1999-01-02.mdb.txt")), "x");
        jobs::JobListener quiet;
        jobs::backupShop({shop.path(), backups.filePath(QStringLiteral("舊店.mdb")), false}, quiet);
        const QStringList foreign = everyName(backups.path());

        QStringList removed;
        for (int day = 1; day <= 5; ++day) {
            const auto result = jobs::runDailyBackup(shop.path(), settings, QDate(2026, 12, day), quiet);
            QCOMPARE(result.outcome, jobs::DailyBackupResult::Outcome::Made);
            for (const QString& path : result.removed)
                removed << QFileInfo(path).fileName();
        }
        QCOMPARE(removed, (QStringList{QStringLiteral("Osmira備份-2026-12-01.mdb"),
                                       QStringLiteral("Osmira備份-2026-12-02.mdb")}));
        QStringList expected = foreign;
        expected << QStringLiteral("Osmira備份-2026-12-03.mdb") << QStringLiteral("Osmira備份-2026-12-04.mdb")
                 << QStringLiteral("Osmira備份-2026-12-05.mdb");
        expected.sort();
        QStringList now = everyName(backups.path());
        now.sort();
        QCOMPARE(now, expected);
    }

    // A daily backup that cannot be made is told in the shop's language, and the run goes on.
    void aFailedDailyBackupIsToldAndTheRunGoesOn()
    {
        TestShop shop;
        fillShop(shop);
        QTemporaryDir gone;
        const QString missing = gone.filePath(QStringLiteral("不在了"));
        jobs::writeDailyBackupSettings(shop.folder(), {true, missing, 7});
        DailyBackupAtStart start(shop.path(), shop.folder(), shop.clock, shop.messages);
        QSignalSpy finished(&start, &DailyBackupAtStart::finished);
        start.start();
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 60000);
        QVERIFY(finished.at(0).at(0).toString().contains(missing));
        QCOMPARE(shop.messages.informed.size(), 1);
        QVERIFY2(shop.messages.informed.at(0).contains(QStringLiteral("自動備份")),
                 qPrintable(shop.messages.informed.at(0)));
        QVERIFY(!QFileInfo::exists(missing));
    }
};

QTEST_MAIN(TestOfficeSafekeeping)
#include "tst_officesafekeeping.moc"
