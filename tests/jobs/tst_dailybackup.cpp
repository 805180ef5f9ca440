// The daily backup over a real shop: the files of its folder it must never remove (the shop however reached, a
// link, a file a desk has open, another shop's file, a copy dated later), a day's name taken by something else,
// settings it refuses, a folder it cannot write, and the page copy that lets a desk save between its steps.
#include "app/DailyBackupAtStart.h"
#include "data/DeskMark.h"
#include "data/NewShop.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/DailyBackup.h"
#include "jobs/JobError.h"
#include "jobs/Maintenance.h"
#include "jobs/Targets.h"
#include "support/Files.h"
#include "support/TestShop.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace osmira;
using osmira::test::TestShop;

namespace {

const QDate kDay(2026, 12, 3);                                    // "today" in these tests
const QString kOld = QStringLiteral("Osmira備份-2026-11-01.mdb"); // a name of a copy older than any kept

QString name(const QDate& day, int number = 1)
{
    return jobs::dailyBackupName(day, number);
}

void fillShop(TestShop& shop)
{
    shop.addStaff(QStringLiteral("小美"), QStringLiteral("1234"));
    shop.addFilm(
        {{QStringLiteral("條碼"), QStringLiteral("M001")}, {QStringLiteral("片名"), QStringLiteral("星際大戰")}});
    shop.addDaily({{QStringLiteral("客戶"), QStringLiteral("C1")},
                   {QStringLiteral("日期"), QStringLiteral("2026/12/1")},
                   {QStringLiteral("收到"), QStringLiteral("500")}});
}

jobs::DailyBackupResult runOn(const QString& shop, const QString& folder, const QDate& day, int keep = 1)
{
    jobs::JobListener quiet;
    return jobs::runDailyBackup(shop, {true, folder, keep}, day, quiet);
}

// A daily copy of the shop made as the daily backup makes it on that day, moved to path.
void dailyCopyAt(const QString& shop, const QDate& day, const QString& path)
{
    QTemporaryDir made;
    QVERIFY(made.isValid());
    QCOMPARE(runOn(shop, made.path(), day, 366).outcome, jobs::DailyBackupResult::Outcome::Made);
    QVERIFY(QFile::rename(made.filePath(name(day)), path));
}

// What stands under a name, without following a link: its kind, and a plain file's bytes.
QByteArray standing(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return "link to " + QFile::encodeName(info.symLinkTarget());
    if (info.isDir())
        return "folder";
    return info.exists() ? test::readBytes(path) : QByteArray("nothing");
}

// Rows of the daily sheet in a shop file, read by a connection of the test's own.
int dailyRows(const QString& path)
{
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM \"日計表\"").getInt();
}

} // namespace

class TestDailyBackup : public QObject {
    Q_OBJECT

private slots:
    // The shop reached through a link named like the shop, in the backup folder, to a file named like an old copy
    // (the file is the shop): the rotation leaves it, and says so.
    void theShopItselfIsNeverRemoved()
    {
        TestShop shop;
        fillShop(shop);
        QTemporaryDir backups;
        const QString real = backups.filePath(name(QDate(2026, 12, 1)));
        dailyCopyAt(shop.path(), QDate(2026, 12, 1), real); // a real copy, mark and all, that became the shop
        const QString linked = backups.filePath(QString::fromUtf8(schema::kFileName));
        QVERIFY(QFile::link(real, linked));

        for (const QDate& day : {QDate(2026, 12, 2), QDate(2026, 12, 3)}) {
            const auto result = runOn(linked, backups.path(), day, 1);
            QCOMPARE(result.outcome, jobs::DailyBackupResult::Outcome::Made);
            QVERIFY2(!result.removed.contains(real), qPrintable(result.removed.join(QLatin1Char(' '))));
            QVERIFY(QFileInfo(real).isFile());
        }
        // The older of its own copies went; the shop is there, told as such.
        QVERIFY(!QFileInfo::exists(backups.filePath(name(QDate(2026, 12, 2)))));
        const auto last = runOn(linked, backups.path(), QDate(2026, 12, 4), 1);
        QVERIFY2(last.notes.join(QLatin1Char('\n')).contains(name(QDate(2026, 12, 1))),
                 qPrintable(last.notes.join(QLatin1Char('\n'))));
        QVERIFY(last.notes.join(QLatin1Char('\n')).contains(QStringLiteral("資料庫檔案本身")));
        QCOMPARE(dailyRows(linked), 1);
    }

    // Whatever stands under an old copy's name and is not a copy the daily backup made stays, and is named in
    // what the owner is told; its own older copies go.
    void whatIsNotItsOwnStays_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said"); // part of what the owner is told of it
        QTest::newRow("a link to one of its copies") << "link"
                                                     << "符號連結";
        QTest::newRow("a folder") << "folder"
                                  << "資料夾";
        QTest::newRow("a copy a desk has open") << "open"
                                                << "開著";
        QTest::newRow("another shop's database") << "unmarked"
                                                 << "不是每日自動備份做的檔案";
        QTest::newRow("a copy of another day under the name") << "other day"
                                                              << "不是每日自動備份做的檔案";
        QTest::newRow("a copy with a second name") << "hard link"
                                                   << "硬連結";
        QTest::newRow("a copy dated later than today") << "later"
                                                       << "日期在今天之後";
    }
    void whatIsNotItsOwnStays()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        TestShop shop;
        fillShop(shop);
        QTemporaryDir backups, elsewhere;
        QString planted = backups.filePath(kOld);
        std::unique_ptr<Shop> desk;
        if (kind == QLatin1String("link")) {
            dailyCopyAt(shop.path(), QDate(2026, 11, 1), elsewhere.filePath(kOld));
            QVERIFY(QFile::link(elsewhere.filePath(kOld), planted));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(backups.path()).mkdir(kOld));
        } else if (kind == QLatin1String("open")) {
            dailyCopyAt(shop.path(), QDate(2026, 11, 1), planted);
            desk = Shop::openExisting(planted); // someone runs a desk on an old copy
        } else if (kind == QLatin1String("unmarked")) {
            jobs::JobListener quiet;
            jobs::backupShop({shop.path(), planted, false}, quiet); // a whole shop, but not the daily backup's
        } else if (kind == QLatin1String("other day")) {
            dailyCopyAt(shop.path(), QDate(2026, 11, 2), planted);
        } else if (kind == QLatin1String("hard link")) {
            dailyCopyAt(shop.path(), QDate(2026, 11, 1), planted);
            QVERIFY(::link(QFile::encodeName(planted).constData(),
                           QFile::encodeName(elsewhere.filePath(QStringLiteral("kept.mdb"))).constData()) == 0);
        } else if (kind == QLatin1String("later")) {
            planted = backups.filePath(name(QDate(2027, 1, 1)));
            dailyCopyAt(shop.path(), QDate(2027, 1, 1), planted);
        }
        const QByteArray before = standing(planted);

        QStringList notes, removed;
        for (const QDate& day : {QDate(2026, 12, 1), QDate(2026, 12, 2), kDay}) {
            const auto result = runOn(shop.path(), backups.path(), day, 1);
            QCOMPARE(result.outcome, jobs::DailyBackupResult::Outcome::Made);
            notes << result.notes;
            removed << result.removed;
        }
        QCOMPARE(standing(planted), before);
        // Its own older copies went as before.
        QCOMPARE(removed,
                 (QStringList{backups.filePath(name(QDate(2026, 12, 1))), backups.filePath(name(QDate(2026, 12, 2)))}));
        const QString told = notes.join(QLatin1Char('\n'));
        QVERIFY2(told.contains(QFileInfo(planted).fileName()) && told.contains(said), qPrintable(told));
    }

    // Today's name taken by something else: the copy is made under the next free name, which the rotation knows
    // as its own, and the owner is told once, with the copy.
    void aTakenNameIsToldAndTheCopyMadeUnderAnother_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a plain file") << "file";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a link to the shop") << "link";
    }
    void aTakenNameIsToldAndTheCopyMadeUnderAnother()
    {
        QFETCH(QString, kind);
        TestShop shop;
        fillShop(shop);
        QTemporaryDir backups;
        const QDate today = shop.clock.day;
        const QString taken = backups.filePath(name(today));
        if (kind == QLatin1String("file"))
            test::writeBytes(taken, "the owner's notes");
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir(backups.path()).mkdir(name(today)));
        else
            QVERIFY(QFile::link(shop.path(), taken));
        const QByteArray before = standing(taken);

        jobs::writeDailyBackupSettings(shop.folder(), {true, backups.path(), 1});
        DailyBackupAtStart first(shop.path(), shop.folder(), shop.clock, shop.messages);
        first.setStart({0, 0});
        QSignalSpy finished(&first, &DailyBackupAtStart::finished);
        first.start();
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 60000);
        QCOMPARE(finished.at(0).at(0).toString(), QString());
        const QString second = backups.filePath(name(today, 2));
        QCOMPARE(dailyRows(second), 1);
        QCOMPARE(standing(taken), before);
        QCOMPARE(shop.messages.informed.size(), 1);
        QVERIFY2(shop.messages.informed.at(0).contains(name(today)) &&
                     shop.messages.informed.at(0).contains(name(today, 2)),
                 qPrintable(shop.messages.informed.at(0)));

        // Later the same day: that copy is today's, and nothing more is said.
        jobs::JobListener quiet;
        const auto again =
            jobs::runDailyBackup(shop.path(), jobs::readDailyBackupSettings(shop.folder()), today, quiet);
        QCOMPARE(again.outcome, jobs::DailyBackupResult::Outcome::AlreadyDone);
        QCOMPARE(again.file, second);
        // The next day it is an older copy of its own: it goes, and what took the name stays.
        const auto next = runOn(shop.path(), backups.path(), today.addDays(1), 1);
        QCOMPARE(next.removed, QStringList{second});
        QCOMPARE(standing(taken), before);
    }

    // A line of the settings file the program would have to guess at is refused with the line; the backup is
    // off, and the start says why.
    void settingsItCannotTakeAreRefusedWithTheLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("line"); // empty: taken
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("keep");
        QTest::newRow("as the page writes them")
            << QByteArray("[daily]\non=true\nfolder=F\nkeep=3\n") << QString() << true << 3;
        QTest::newRow("switched off") << QByteArray("[daily]\non=false\nfolder=F\n") << QString() << false << 7;
        QTest::newRow("none kept") << QByteArray("[daily]\non=true\nfolder=F\nkeep=0\n") << "第 4 行「keep=0」" << false
                                   << 0;
        QTest::newRow("more than a year")
            << QByteArray("[daily]\non=true\nkeep=400\nfolder=F\n") << "第 3 行「keep=400」" << false << 0;
        QTest::newRow("not a number") << QByteArray("[daily]\non=true\nfolder=F\nkeep=seven\n")
                                      << "第 4 行「keep=seven」" << false << 0;
        QTest::newRow("a switch that is neither")
            << QByteArray("[daily]\non=yes-please\nfolder=F\n") << "第 2 行「on=yes-please」" << false << 0;
    }
    void settingsItCannotTakeAreRefusedWithTheLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, line);
        QFETCH(bool, on);
        QFETCH(int, keep);
        TestShop shop;
        fillShop(shop);
        QTemporaryDir backups;
        test::writeBytes(jobs::dailyBackupSettingsFile(shop.folder()),
                         text.replace("folder=F", "folder=" + QFile::encodeName(backups.path())));
        const jobs::DailyBackupSettings settings = jobs::readDailyBackupSettings(shop.folder());
        QCOMPARE(settings.on, on);
        const QString refused = jobs::refusedDailyBackupSetting(shop.folder());
        if (line.isEmpty()) {
            QCOMPARE(refused, QString());
            QCOMPARE(settings.keep, keep);
            return;
        }
        QVERIFY2(refused.contains(line), qPrintable(refused));

        DailyBackupAtStart start(shop.path(), shop.folder(), shop.clock, shop.messages);
        QSignalSpy finished(&start, &DailyBackupAtStart::finished);
        start.start();
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 60000);
        QCOMPARE(shop.messages.informed.size(), 1);
        QVERIFY2(shop.messages.informed.at(0).contains(line), qPrintable(shop.messages.informed.at(0)));
        QCOMPARE(QDir(backups.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A folder it cannot write is named as such, not the shop's file.
    void aFolderItCannotWriteIsNamed()
    {
        TestShop shop;
        fillShop(shop);
        QTemporaryDir backups;
        QVERIFY(QFile::setPermissions(backups.path(), QFile::ReadOwner | QFile::ExeOwner));
        bool immutable = false;
        if (::access(QFile::encodeName(backups.path()).constData(), W_OK) == 0) {
            // Run as root, who writes anywhere: a folder the system itself refuses to change.
            immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), backups.path()}) == 0;
            if (!immutable) {
                QFile::setPermissions(backups.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("no folder this user cannot write");
            }
        }
        QString message;
        try {
            runOn(shop.path(), backups.path(), kDay);
        } catch (const DataError& e) {
            message = e.message();
        }
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), backups.path()});
        QFile::setPermissions(backups.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(message.contains(backups.path()) && message.contains(QStringLiteral("不能寫入")), qPrintable(message));
        QVERIFY2(!message.contains(QFileInfo(shop.path()).fileName()), qPrintable(message));
    }

    // The copy goes in steps and lets the file go between them: another connection saves at once, without
    // waiting, while the copy is half-way; the copy starts over and holds that save too.
    void aSaveGoesThroughBetweenTheCopysSteps()
    {
        TestShop shop;
        fillShop(shop);
        {
            // About 8 MB of films, so the copy takes several steps.
            Store& store = shop.db().store();
            Transaction tx(store);
            auto rows = store.bulkInsert(schema::table(QString::fromUtf8(schema::kFilms)));
            for (int i = 1; i <= 40000; ++i)
                rows->add({QStringLiteral("B%1").arg(i), QString(60, QChar(u'片')), QStringLiteral("1"),
                           QStringLiteral("DVD"), QStringLiteral("3"), QStringLiteral("2026/1/1")});
            rows.reset();
            tx.commit();
        }
        QTemporaryDir backups;
        const QString copy = backups.filePath(QStringLiteral("copy.mdb"));
        SQLite::Database desk(QFile::encodeName(shop.path()).toStdString(), SQLite::OPEN_READWRITE);
        desk.setBusyTimeout(0); // a save that would have to wait fails at once
        int halfWay = 0;
        QStringList failures;
        auto source = Shop::open(shop.path(), Store::OpenMode::ReadOnly);
        source->store().backupTo(copy, [&](qint64 done, qint64 total) {
            if (done > 0 && done < total && halfWay++ < 3) {
                try {
                    desk.exec("INSERT INTO \"日計表\" (\"客戶\", \"收到\") VALUES ('C2', 1)");
                } catch (const SQLite::Exception& e) {
                    failures << QString::fromUtf8(e.what());
                }
            }
            return true;
        });
        QVERIFY2(halfWay >= 1, "the copy was never heard half-way");
        QCOMPARE(failures, QStringList());
        QCOMPARE(dailyRows(copy), 1 + std::min(halfWay, 3));
        QCOMPARE(dailyRows(copy), dailyRows(shop.path()));
    }
};

QTEST_MAIN(TestDailyBackup)
#include "tst_dailybackup.moc"
