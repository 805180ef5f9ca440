// osmira-admin restore killed at moments spread over its run (SIGKILL, SIGINT and SIGTERM in turn), at its syncs to
// the disk, and right after each of the two renames that swap the files: afterwards the shop's file is either the
// shop as it was or the backup, whole and passing `check`; the shop as it was is never lost (it is the shop still,
// or lies beside under its dated name, whole); and the next restore finishes and clears what the killed one left.
#include "data/Schema.h"
#include "data/Shop.h"
#include "support/Programs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <csignal>

using namespace osmira;
using namespace osmira::test;

namespace {

constexpr int kTimedKills = 9;
constexpr int kSyncKills = 4;
const QString kShop = QString::fromUtf8(schema::kFileName);
const QString kBackup = QStringLiteral("週一備份.mdb");
const QByteArray kYes = QByteArrayLiteral("是\n");

using Counts = std::vector<qint64>;

Counts fileCounts(const QString& path)
{
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
    Counts counts;
    for (const auto& t : schema::tables())
        counts.push_back(
            db.execAndGet(QStringLiteral("SELECT count(*) FROM %1").arg(schema::quoted(t.name)).toStdString())
                .getInt64());
    return counts;
}

// A shop big enough that a restore takes a good part of a second, told apart by its number of films.
void makeShop(const QString& path, int films)
{
    auto db = Shop::createNew(path);
    Transaction tx(db->store());
    const auto& table = schema::table(QString::fromUtf8(schema::kFilms));
    auto bulk = db->store().bulkInsert(table);
    for (int i = 0; i < films; ++i) {
        Store::NewRow row(table.columns.size());
        row[table.indexOf(QStringLiteral("條碼"))] = QStringLiteral("V%1").arg(i, 6, 10, QLatin1Char('0'));
        row[table.indexOf(QStringLiteral("片名"))] = QStringLiteral("一部相當長的片名 第 %1 集").arg(i);
        row[table.indexOf(QStringLiteral("租約天數"))] = QStringLiteral("3");
        bulk->add(row);
    }
    bulk.reset();
    tx.commit();
}

struct Killing {
    int delayMs = -1; // a signal after this long, unless it has finished by then
    int signal = SIGKILL;
    int sync = 0;  // killed at this fsync (tests/crash/KillOnSync.cpp)
    QString after; // killed right after this call: link or rename
};

} // namespace

class TestKilledRestore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedRestoreLeavesTheShopOrTheBackupWhole();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QStringList keptAside() const { return QDir(m_dir.path()).entryList({QStringLiteral("*-還原前-*")}, QDir::Files); }
    QStringList folder() const
    {
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.sort();
        return names;
    }
    // The shop as it was before each run, and nothing put aside.
    void reset();
    // Runs a restore killed as said; true when the signal came while it ran.
    bool restoreKilled(const Killing& killing) const;
    // What the killed run may leave: the shop or the backup, whole, and the shop as it was never lost.
    void verifyWhole(const QString& when) const;

    QTemporaryDir m_dir;
    QTemporaryDir m_pristine; // the shop as it was, kept where no restore reaches
    Counts m_old;
    Counts m_backup;
};

void TestKilledRestore::initTestCase()
{
    QVERIFY(m_dir.isValid() && m_pristine.isValid());
    makeShop(m_pristine.filePath(kShop), 60000);
    makeShop(path(kBackup), 45000);
    m_old = fileCounts(m_pristine.filePath(kShop));
    m_backup = fileCounts(path(kBackup));
    QVERIFY(m_old != m_backup);
}

void TestKilledRestore::reset()
{
    for (const QString& name : keptAside())
        QVERIFY(QFile::remove(path(name)));
    QFile::remove(path(kShop));
    QVERIFY(QFile::copy(m_pristine.filePath(kShop), path(kShop)));
}

bool TestKilledRestore::restoreKilled(const Killing& killing) const
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    if (killing.sync > 0 || !killing.after.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(OSMIRA_KILL_ON_SYNC));
        if (killing.sync > 0)
            env.insert(QStringLiteral("OSMIRA_KILL_ON_SYNC"), QString::number(killing.sync));
        else
            env.insert(QStringLiteral("OSMIRA_KILL_AFTER"), killing.after);
        process.setProcessEnvironment(env);
    }
    process.start(adminProgram(), {QStringLiteral("restore"), kBackup});
    if (!process.waitForStarted())
        return false;
    process.write(kYes);
    process.closeWriteChannel();
    bool midway = false;
    if (killing.delayMs >= 0 && !process.waitForFinished(killing.delayMs)) {
        ::kill(static_cast<pid_t>(process.processId()), killing.signal);
        midway = true;
    }
    process.waitForFinished(60000);
    if (killing.delayMs < 0)
        return process.exitStatus() == QProcess::CrashExit;
    return midway && process.exitStatus() == QProcess::CrashExit ? true : midway && process.exitCode() != 0;
}

void TestKilledRestore::verifyWhole(const QString& when) const
{
    const Counts shop = fileCounts(path(kShop));
    QVERIFY2(shop == m_old || shop == m_backup, qPrintable(when));
    const ProgramRun check = runAdmin({QStringLiteral("check")}, {m_dir.path(), {}});
    QVERIFY2(check.code == 0, qPrintable(when + check.output()));
    const QStringList kept = keptAside();
    // Swapped: the shop as it was lies beside. Not swapped: it is the shop, and at most a second name of it is there.
    QVERIFY2(kept.size() == (shop == m_backup ? 1 : kept.size()) && kept.size() <= 1,
             qPrintable(when + kept.join(u' ')));
    for (const QString& name : kept)
        QVERIFY2(fileCounts(path(name)) == m_old, qPrintable(when + name));
}

void TestKilledRestore::killedRestoreLeavesTheShopOrTheBackupWhole()
{
    // How long a whole restore takes, and what the folder holds after one.
    reset();
    QElapsedTimer timer;
    timer.start();
    const ProgramRun whole = runAdmin({QStringLiteral("restore"), kBackup}, {m_dir.path(), kYes});
    const qint64 runMs = timer.elapsed();
    QVERIFY2(whole.code == 0, qPrintable(whole.output()));
    QCOMPARE(fileCounts(path(kShop)), m_backup);
    QCOMPARE(keptAside().size(), 1);
    QCOMPARE(fileCounts(path(keptAside().at(0))), m_old);
    const QStringList clean = folder();
    QCOMPARE(clean.size(), 3); // the shop, the backup, the shop as it was

    std::vector<Killing> plan;
    const int kinds[] = {SIGKILL, SIGINT, SIGTERM};
    plan.push_back({5, SIGKILL, 0, {}});
    for (int i = 0; i < kTimedKills; ++i)
        plan.push_back({static_cast<int>(runMs * (2 * i + 1) / (2 * kTimedKills)), kinds[i % 3], 0, {}});
    for (int n = 1; n <= kSyncKills; ++n)
        plan.push_back({-1, SIGKILL, n, {}});
    plan.push_back({-1, SIGKILL, 0, QStringLiteral("link")});
    plan.push_back({-1, SIGKILL, 0, QStringLiteral("rename")});

    int midway = 0;
    int swappedWhenKilled = 0;
    for (const Killing& killing : plan) {
        const QString when = killing.after.isEmpty()
                                 ? (killing.sync > 0 ? QStringLiteral("killed at fsync %1: ").arg(killing.sync)
                                                     : QStringLiteral("signal %1 after %2 ms of %3: ")
                                                           .arg(killing.signal)
                                                           .arg(killing.delayMs)
                                                           .arg(runMs))
                                 : QStringLiteral("killed after %1: ").arg(killing.after);
        reset();
        const bool killed = restoreKilled(killing);
        midway += killed ? 1 : 0;
        verifyWhole(when);
        if (QTest::currentTestFailed())
            return;
        if (killed && fileCounts(path(kShop)) == m_backup)
            ++swappedWhenKilled;
        // Killed right after the second name: the shop is still the one it was, under both names.
        if (killing.after == QLatin1String("link")) {
            QCOMPARE(fileCounts(path(kShop)), m_old);
            QCOMPARE(keptAside().size(), 1);
        }
        if (killing.after == QLatin1String("rename"))
            QCOMPARE(fileCounts(path(kShop)), m_backup);
        // Ctrl-C and SIGTERM take the temporary away on the way out: only the shop's own files remain.
        if (killing.signal != SIGKILL && killing.delayMs >= 0) {
            QStringList expected{kShop, kBackup};
            expected += keptAside();
            expected.sort();
            QVERIFY2(folder() == expected, qPrintable(when + folder().join(u' ')));
        }
    }
    // The next restore after all the kills finishes, and clears the temporaries the killed runs left.
    reset();
    const ProgramRun again = runAdmin({QStringLiteral("restore"), kBackup}, {m_dir.path(), kYes});
    QVERIFY2(again.code == 0, qPrintable(again.output()));
    QCOMPARE(fileCounts(path(kShop)), m_backup);
    QCOMPARE(folder().size(), clean.size());
    qInfo("a whole restore took %lld ms; %d of %zu kills came while it ran, %d after the swap", runMs, midway,
          plan.size(), swappedWhenKilled);
    QVERIFY(midway >= kTimedKills / 2);
}

QTEST_GUILESS_MAIN(TestKilledRestore)
#include "tst_killed_restore.moc"
