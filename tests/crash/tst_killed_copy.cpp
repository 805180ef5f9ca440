// osmira-admin copy killed at moments spread over its run, with SIGKILL, SIGINT and SIGTERM in turn: afterwards
// the target is either not there at all or a whole shop with every row, and the next run finishes the copy and
// clears what the killed one left. Into a file, and onto a database of the test server when OSMIRA_TEST_PG is set.
#include "data/Schema.h"
#include "data/Shop.h"
#include "support/Programs.h"
#include "support/ScratchDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <csignal>
#include <functional>
#include <limits>

using namespace osmira;
using namespace osmira::test;

namespace {

constexpr int kKills = 9;
// Big enough that a copy into a file takes a good part of a second; the server, slower, gets a smaller shop.
struct Size {
    int films;
    int customers;
};
constexpr Size kForFile{60000, 8000};
constexpr Size kForServer{10000, 1500};
const QString kSource = QStringLiteral("big.mdb");
const QString kServerSource = QStringLiteral("smaller.mdb");
const QString kTarget = QStringLiteral("copy.mdb");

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

// The shop's tables the server shows to everyone else: none, or all four with their rows.
std::optional<Counts> serverCounts(const QString& conninfo)
{
    auto conn = pq::Connection::open(conninfo);
    const auto tables =
        conn->exec(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()"));
    if (tables.toInt64(0, 0) == 0)
        return std::nullopt;
    Counts counts;
    for (const auto& t : schema::tables())
        counts.push_back(
            conn->exec(QStringLiteral("SELECT count(*) FROM %1").arg(schema::quoted(t.name))).toInt64(0, 0));
    return counts;
}

struct Kill {
    bool midway = false; // the copy was still running when the signal came
};

} // namespace

class TestKilledCopy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedCopyIntoAFileLeavesNothingOrAWholeShop();
    void killedCopyOntoAServerLeavesNothingOrAWholeShop();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    ProgramRun copy(const QString& from, const QString& to) const
    {
        return runAdmin({QStringLiteral("copy"), from, to}, {m_dir.path(), {}});
    }
    // Starts a copy and sends it the signal after the delay, unless it has finished by then.
    Kill copyKilled(const QString& from, const QString& to, int delayMs, int signal) const;
    // The quicker of two whole copies, in milliseconds; the target is gone again afterwards.
    qint64 wholeCopyTime(const QString& from, const std::function<QString()>& target,
                         const std::function<void(const QString&)>& checkAndClear);
    void makeShop(const QString& name, Size size);
    QStringList folder() const
    {
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }
    // Delays spread over a copy's whole run (and one at its very start), and the signal for each in turn.
    static std::vector<std::pair<int, int>> plan(qint64 runMs);

    QTemporaryDir m_dir;
    Counts m_counts;
    Counts m_serverCounts;
};

void TestKilledCopy::initTestCase()
{
    QVERIFY(m_dir.isValid());
    makeShop(kSource, kForFile);
    makeShop(kServerSource, kForServer);
    m_counts = fileCounts(path(kSource));
    m_serverCounts = fileCounts(path(kServerSource));
    QCOMPARE(m_counts.at(1), qint64(kForFile.films));
}

void TestKilledCopy::makeShop(const QString& name, Size size)
{
    auto db = Shop::createNew(path(name));
    Transaction tx(db->store());
    {
        const auto& films = schema::table(QString::fromUtf8(schema::kFilms));
        auto bulk = db->store().bulkInsert(films);
        for (int i = 0; i < size.films; ++i) {
            Store::NewRow row(films.columns.size());
            row[films.indexOf(QStringLiteral("條碼"))] = QStringLiteral("V%1").arg(i, 6, 10, QLatin1Char('0'));
            row[films.indexOf(QStringLiteral("片名"))] = QStringLiteral("一部相當長的片名 第 %1 集").arg(i);
            row[films.indexOf(QStringLiteral("租約天數"))] = QStringLiteral("3");
            bulk->add(row);
        }
    }
    {
        const auto& customers = schema::table(QString::fromUtf8(schema::kCustomers));
        auto bulk = db->store().bulkInsert(customers);
        for (int i = 0; i < size.customers; ++i) {
            Store::NewRow row(customers.columns.size());
            row[customers.indexOf(QStringLiteral("客戶"))] = QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0'));
            row[customers.indexOf(QStringLiteral("還片"))] = QString(400, u'~');
            bulk->add(row);
        }
    }
    tx.commit();
}

qint64 TestKilledCopy::wholeCopyTime(const QString& from, const std::function<QString()>& target,
                                     const std::function<void(const QString&)>& checkAndClear)
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 2; ++i) {
        const QString to = target();
        QElapsedTimer timer;
        timer.start();
        const ProgramRun whole = copy(from, to);
        best = std::min(best, timer.elapsed());
        if (whole.code != 0)
            qFatal("a whole copy failed: %s", qPrintable(whole.output()));
        checkAndClear(to);
    }
    return best;
}

Kill TestKilledCopy::copyKilled(const QString& from, const QString& to, int delayMs, int signal) const
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(adminProgram(), {QStringLiteral("copy"), from, to});
    if (!process.waitForStarted())
        return {};
    Kill kill;
    if (!process.waitForFinished(delayMs)) {
        ::kill(static_cast<pid_t>(process.processId()), signal);
        kill.midway = true;
    }
    process.waitForFinished(60000);
    if (kill.midway && process.exitStatus() == QProcess::NormalExit)
        kill.midway = false; // it finished just before the signal came
    return kill;
}

std::vector<std::pair<int, int>> TestKilledCopy::plan(qint64 runMs)
{
    const int kinds[] = {SIGKILL, SIGINT, SIGTERM};
    std::vector<std::pair<int, int>> out{{5, SIGKILL}};
    for (int i = 0; i < kKills; ++i)
        out.emplace_back(static_cast<int>(runMs * (2 * i + 1) / (2 * kKills)), kinds[i % 3]);
    return out;
}

void TestKilledCopy::killedCopyIntoAFileLeavesNothingOrAWholeShop()
{
    const qint64 runMs = wholeCopyTime(
        kSource, [] { return kTarget; },
        [this](const QString&) {
            QCOMPARE(fileCounts(path(kTarget)), m_counts);
            QVERIFY(QFile::remove(path(kTarget)));
        });
    const QStringList clean = folder();

    int midway = 0;
    for (const auto& [delay, signal] : plan(runMs)) {
        const QString when = QStringLiteral("signal %1 after %2 ms of %3").arg(signal).arg(delay).arg(runMs);
        midway += copyKilled(kSource, kTarget, delay, signal).midway ? 1 : 0;
        // Ctrl-C and SIGTERM take the temporary away on the way out; after SIGKILL the next run does.
        if (signal != SIGKILL && !QFile::exists(path(kTarget)))
            QVERIFY2(folder() == clean, qPrintable(when + QStringLiteral(": ") + folder().join(u' ')));
        if (QFile::exists(path(kTarget))) {
            QVERIFY2(fileCounts(path(kTarget)) == m_counts, qPrintable(when));
            const ProgramRun check =
                runAdmin({QStringLiteral("--file"), kTarget, QStringLiteral("check")}, {m_dir.path(), {}});
            QVERIFY2(check.code == 0, qPrintable(when + check.output()));
            QVERIFY(QFile::remove(path(kTarget)));
        }
        const ProgramRun again = copy(kSource, kTarget);
        QVERIFY2(again.code == 0, qPrintable(when + again.output()));
        QCOMPARE(fileCounts(path(kTarget)), m_counts);
        QVERIFY(QFile::remove(path(kTarget)));
        QVERIFY2(folder() == clean, qPrintable(when + QStringLiteral(": ") + folder().join(u' ')));
    }
    qInfo("a whole copy took %lld ms; %d of %d signals came while it ran", runMs, midway, kKills + 1);
    QVERIFY(midway >= kKills / 2);
}

void TestKilledCopy::killedCopyOntoAServerLeavesNothingOrAWholeShop()
{
    OSMIRA_REQUIRE_TEST_SERVER();
    std::unique_ptr<ScratchDatabase> timed;
    const qint64 runMs = wholeCopyTime(
        kServerSource,
        [&] {
            timed = std::make_unique<ScratchDatabase>();
            return timed->conninfo();
        },
        [&](const QString& to) { QCOMPARE(serverCounts(to), std::optional<Counts>(m_serverCounts)); });
    // And back from the server into a file, built aside the same way.
    const QString back = QStringLiteral("back.mdb");
    const ProgramRun down = copy(timed->conninfo(), back);
    QVERIFY2(down.code == 0, qPrintable(down.output()));
    QCOMPARE(fileCounts(path(back)), m_serverCounts);
    QVERIFY(QFile::remove(path(back)));
    timed.reset();
    const QStringList clean = folder();
    int midway = 0;
    for (const auto& [delay, signal] : plan(runMs)) {
        const QString when = QStringLiteral("signal %1 after %2 ms of %3").arg(signal).arg(delay).arg(runMs);
        ScratchDatabase db;
        midway += copyKilled(kServerSource, db.conninfo(), delay, signal).midway ? 1 : 0;
        const auto left = serverCounts(db.conninfo());
        if (left) {
            QVERIFY2(*left == m_serverCounts, qPrintable(when));
            continue; // a whole shop: a second copy onto it is rightly refused
        }
        // Nothing: the next copy goes ahead (once the server has rolled back what the killed one began).
        const ProgramRun again = copy(kServerSource, db.conninfo());
        QVERIFY2(again.code == 0, qPrintable(when + again.output()));
        QCOMPARE(serverCounts(db.conninfo()), std::optional<Counts>(m_serverCounts));
        QCOMPARE(folder(), clean);
    }
    qInfo("a whole copy took %lld ms; %d of %d signals came while it ran", runMs, midway, kKills + 1);
    QVERIFY(midway >= kKills / 2);
}

QTEST_GUILESS_MAIN(TestKilledCopy)
#include "tst_killed_copy.moc"
