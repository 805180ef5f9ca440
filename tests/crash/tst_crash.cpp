// The desk killed with SIGKILL at random moments: a while after it starts, right after it says an action
// begins (inside the press, often inside its commit), and at a random fsync, which SQLite only calls while
// committing. After every kill the file must pass SQLite's integrity check and hold every action the
// desk had finished. A few dozen kills run here; OSMIRA_CRASH_SOAK=<runs> soaks by hand.
#include "data/Schema.h"
#include "support/TestShop.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <csignal>
#include <map>

using osmira::test::TestShop;

namespace {

constexpr int kRuns = 36;
constexpr int kActionsPerRun = 30;

enum class KillAt { AWhileIn, ActionBegun, Sync };

struct Logs {
    QString rentals;
    QString returns;
};

} // namespace

class TestCrash : public QObject {
    Q_OBJECT

private slots:
    void killedDeskLosesNothingFinished();
};

void TestCrash::killedDeskLosesNothingFinished()
{
    const int runs =
        qEnvironmentVariableIsSet("OSMIRA_CRASH_SOAK") ? qEnvironmentVariableIntValue("OSMIRA_CRASH_SOAK") : kRuns;
    const quint32 seed = qEnvironmentVariableIsSet("OSMIRA_CRASH_SEED")
                             ? static_cast<quint32>(qEnvironmentVariableIntValue("OSMIRA_CRASH_SEED"))
                             : QRandomGenerator::global()->generate();
    qInfo("seed %u (OSMIRA_CRASH_SEED repeats a run)", seed);
    QRandomGenerator random(seed);

    TestShop shop;
    {
        osmira::Transaction tx(shop.db().store());
        for (int i = 0; i < runs * kActionsPerRun / 2 + 20; ++i) {
            const QString number = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
            shop.addFilm({{"條碼", QStringLiteral("V") + number},
                          {"片名", QStringLiteral("片") + number},
                          {"計片點數", "1"},
                          {"租約天數", "3"},
                          {"出片日期", "2000/1/1"}});
        }
        for (const char* member : {"M01", "M02", "M03", "M04"})
            shop.addCustomer({{"客戶", member}, {"片數", "1000000"}, {"租片", " "}, {"還片", " "}});
        tx.commit();
    }
    const QString path = shop.path();
    shop.close(); // the driver is the only one on the file

    QStringList finished; // every "done" line of every run, in order
    std::map<KillAt, int> kills;
    for (int run = 0; run < runs; ++run) {
        const auto mode = static_cast<KillAt>(random.bounded(3));
        QProcess driver;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (mode == KillAt::Sync) {
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(OSMIRA_KILL_ON_SYNC));
            env.insert(QStringLiteral("OSMIRA_KILL_ON_SYNC"), QString::number(1 + random.bounded(40)));
        }
        driver.setProcessEnvironment(env);
        driver.start(QStringLiteral(OSMIRA_CRASH_DRIVER),
                     {path, QString::number(random.generate() % 100000), QString::number(kActionsPerRun)});
        QVERIFY(driver.waitForStarted());

        const int killAfterBegins = 1 + random.bounded(kActionsPerRun);
        const int delayMs = 5 + random.bounded(150);
        QDeadlineTimer killAt(QDeadlineTimer::Forever);
        int begins = 0;
        bool killed = false;
        QByteArray pending;
        QDeadlineTimer patience(60000);
        while (driver.state() != QProcess::NotRunning) {
            QVERIFY2(!patience.hasExpired(), "the driver hung");
            driver.waitForReadyRead(2);
            pending += driver.readAllStandardOutput();
            for (qsizetype nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
                const QString line = QString::fromUtf8(pending.left(nl));
                pending.remove(0, nl + 1);
                QVERIFY2(!line.startsWith(QLatin1String("failed")), qPrintable(line));
                if (line == QLatin1String("ready") && mode == KillAt::AWhileIn)
                    killAt.setRemainingTime(delayMs);
                if (line.startsWith(QLatin1String("done ")))
                    finished << line.mid(5);
                if (line.startsWith(QLatin1String("begin ")) && mode == KillAt::ActionBegun &&
                    ++begins == killAfterBegins && !killed) {
                    QThread::usleep(random.bounded(3000));
                    ::kill(static_cast<pid_t>(driver.processId()), SIGKILL);
                    killed = true;
                }
            }
            if (!killed && killAt.hasExpired() && driver.state() == QProcess::Running) {
                ::kill(static_cast<pid_t>(driver.processId()), SIGKILL);
                killed = true;
            }
        }
        driver.waitForFinished();
        pending += driver.readAllStandardOutput();
        for (const QByteArray& raw : pending.split('\n'))
            if (raw.startsWith("done "))
                finished << QString::fromUtf8(raw.mid(5));
        if (driver.exitStatus() == QProcess::CrashExit)
            ++kills[mode];
        else
            QVERIFY2(driver.exitCode() == 0, driver.readAllStandardError().constData());

        // A writing connection, as the desk's next start would open it: a hot journal is rolled back first.
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        QCOMPARE(QString::fromStdString(db.execAndGet("PRAGMA integrity_check").getString()), QStringLiteral("ok"));
        std::map<QString, Logs> logs;
        SQLite::Statement customers(db, "SELECT \"客戶\", \"租片\", \"還片\" FROM \"客戶資料\"");
        while (customers.executeStep())
            logs[QString::fromUtf8(customers.getColumn(0).getText())] = {
                QString::fromUtf8(customers.getColumn(1).getText()),
                QString::fromUtf8(customers.getColumn(2).getText())};
        // Every film is rented at most once, so its entries say all: rented and not yet back, or back.
        for (const QString& action : finished) {
            const QStringList words = action.split(QLatin1Char(' '));
            QCOMPARE(words.size(), 3);
            const Logs& member = logs[words.at(1)];
            const QString entry = u'~' + words.at(2);
            if (words.at(0) == QLatin1String("RENT"))
                QVERIFY2(member.rentals.contains(entry) || member.returns.contains(entry),
                         qPrintable(QStringLiteral("run %1 lost: %2").arg(run).arg(action)));
            else
                QVERIFY2(member.returns.contains(entry) && !member.rentals.contains(entry),
                         qPrintable(QStringLiteral("run %1 lost: %2").arg(run).arg(action)));
        }
    }
    qInfo("%d runs, %d actions finished; killed a while in %d, after an action began %d, at a sync %d", runs,
          int(finished.size()), kills[KillAt::AWhileIn], kills[KillAt::ActionBegun], kills[KillAt::Sync]);
    QVERIFY(finished.size() > runs); // the desk got on with its work between kills
    QVERIFY(kills[KillAt::Sync] + kills[KillAt::ActionBegun] + kills[KillAt::AWhileIn] > runs / 2);
}

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
