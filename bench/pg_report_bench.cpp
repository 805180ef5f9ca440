// `osmira-admin report` and `backup` from a shop on a PostgreSQL server, through the counting proxy the server tests
// use: the round trips each command makes and its time, on a shop of the given size. Prints the figures; not a
// timed test.
//
//   OSMIRA_BENCH_PG="host=/socket/folder user=..." build/bench/pg_report_bench [daily rows] [members] [delay ms]
//
// Defaults: 1,000,000 daily rows (a thousand a day, 50,000 members by turns, ending on 2026/12/13), 100,000 members
// with 20 log entries each, no delay. The shop is made once per size in a database of its own on that server
// (osmira_reports_<daily>_<members>). OSMIRA_ADMIN_BIN names another build of the tool (to measure an older one).

#include "ReportShops.h"
#include "data/Schema.h"
#include "data/Store.h"
#include "data/postgres/Pq.h"
#include "support/LoopbackProxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace osmira;

namespace {

QString server()
{
    const QString s = qEnvironmentVariable("OSMIRA_BENCH_PG");
    return s.isEmpty() ? qEnvironmentVariable("OSMIRA_TEST_PG") : s;
}

// The rows of every table of the generated files, sent to the server store as they are.
void copyRows(Store& from, Store& to)
{
    for (const auto& t : schema::tables()) {
        std::vector<int> all(t.columns.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<int>(i);
        auto bulk = to.bulkInsert(t);
        from.forEachRow(t, all, [&](Store::RowId, const Store::Values& values) {
            bulk->add(values);
            return true;
        });
    }
}

void fill(const QString& name, int daily, int members)
{
    auto admin = pq::Connection::open(server());
    if (admin->exec(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = $1"), {pq::text(name)}).rows() > 0)
        return;
    QElapsedTimer clock;
    clock.start();
    QTemporaryDir folder;
    const QString dailyFile = folder.filePath(QStringLiteral("daily.db"));
    const QString membersFile = folder.filePath(QStringLiteral("members.db"));
    bench::makeDaily(dailyFile, daily);
    bench::makeMembers(membersFile, members);
    admin->exec(QStringLiteral("CREATE DATABASE %1").arg(name)); // our own fixed name
    {
        auto store = openStore(server() + QStringLiteral(" dbname=") + name, Store::OpenMode::Create);
        Transaction tx(*store);
        copyRows(*openStore(dailyFile, Store::OpenMode::ReadOnly), *store);
        copyRows(*openStore(membersFile, Store::OpenMode::ReadOnly), *store);
        tx.commit();
    }
    pq::Connection::Limits unhurried;
    unhurried.statementMs = 600000;
    pq::Connection::open(server() + QStringLiteral(" dbname=") + name, unhurried)
        ->exec(QStringLiteral("VACUUM ANALYZE"));
    std::printf("made %s in %.1f s\n", qPrintable(name), clock.elapsed() / 1000.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int daily = args.size() > 1 ? args[1].toInt() : 1000000;
    const int members = args.size() > 2 ? args[2].toInt() : 100000;
    const int delayMs = args.size() > 3 ? args[3].toInt() : 0;
    const auto target = pq::parseTarget(server(), nullptr);
    if (server().isEmpty() || !target || !target->host.startsWith(u'/')) {
        std::fprintf(stderr, "OSMIRA_BENCH_PG (or OSMIRA_TEST_PG) must name a server on a Unix socket (host=folder)\n");
        return 2;
    }
    QString admin = qEnvironmentVariable("OSMIRA_ADMIN_BIN");
    if (admin.isEmpty())
        admin = QStringLiteral(OSMIRA_ADMIN_BIN);
    const QString name = QStringLiteral("osmira_reports_%1_%2").arg(daily).arg(members);
    fill(name, daily, members);

    QTemporaryDir folder;
    const int port = target->port.isEmpty() ? 5432 : target->port.toInt();
    test::LoopbackProxy proxy(target->host, port, folder.path(), std::chrono::milliseconds(delayMs));
    if (!proxy.listening())
        return 2;
    const QString shop = server() + QStringLiteral(" dbname=") + name + QStringLiteral(" host=") + folder.path();
    const QString backupFile = folder.filePath(QStringLiteral("backup.mdb"));
    const std::vector<QStringList> commands = {
        {QStringLiteral("report"), QStringLiteral("day"), QStringLiteral("2026/12/13")},
        {QStringLiteral("report"), QStringLiteral("out"), QStringLiteral("2026/12/13")},
        {QStringLiteral("report"), QStringLiteral("month"), QStringLiteral("2026/12")},
        {QStringLiteral("report"), QStringLiteral("films")},
        {QStringLiteral("backup"), backupFile},
    };
    std::printf("%s, %d daily rows, %d members, delay %d ms\n", qPrintable(admin), daily, members, delayMs);
    for (const QStringList& command : commands) {
        QFile::remove(backupFile);
        QProcess tool;
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.setStandardErrorFile(QProcess::nullDevice());
        const long before = proxy.roundTrips();
        QElapsedTimer clock;
        clock.start();
        tool.start(admin, QStringList{QStringLiteral("--file"), shop} + command);
        tool.waitForFinished(-1);
        const double seconds = clock.elapsed() / 1000.0;
        std::printf("  %-34s exit %d  %8ld round trips  %7.2f s\n", qPrintable(command.mid(0, 2).join(u' ')),
                    tool.exitCode(), proxy.roundTrips() - before, seconds);
    }
    return 0;
}
