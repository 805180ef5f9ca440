// The shop on a PostgreSQL server, measured: the store's finds beside a raw libpq prepared statement on the
// same server, the first row of a table of 1,000 and of 1,000,000 rows (what a cursor's open and Refresh
// read), a rental and a return scan as the desk writes them (one transaction, compare-and-set writes), and
// four desks scanning at once. Prints the figures; not a timed test.
//
//   OSMIRA_BENCH_PG="host=... user=..." build/bench/pg_bench
//   ... build/bench/pg_bench --returns-log [rounds]     only the returns on a short and a long returns log
//
// It makes two databases of its own on that server (osmira_bench_small, osmira_bench_big), filling them on
// the first run: 1,000,000 films, 100,000 customers and 1,000,000 daily rows; 1,000 of each in the small one.

#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Store.h"
#include "data/postgres/PgSchema.h"
#include "data/postgres/PostgresStore.h"
#include "data/postgres/Pq.h"
#include "support/LoopbackProxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using namespace osmira;

namespace {

const schema::Table& table(const char* name)
{
    return schema::table(QString::fromUtf8(name));
}

int col(const schema::Table& t, const char* name)
{
    return t.indexOf(QString::fromUtf8(name));
}

QString server()
{
    QString s = qEnvironmentVariable("OSMIRA_BENCH_PG");
    return s.isEmpty() ? qEnvironmentVariable("OSMIRA_TEST_PG") : s;
}

QString databaseOf(const QString& name)
{
    return server() + QStringLiteral(" dbname=") + name;
}

void fill(const QString& name, int films, int customers, int daily)
{
    auto admin = pq::Connection::open(server());
    if (admin->exec(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = $1"), {pq::text(name)}).rows() > 0)
        return;
    admin->exec(QStringLiteral("CREATE DATABASE %1").arg(name)); // our own fixed name
    auto store = openPostgresStore(databaseOf(name), Store::OpenMode::Create);
    QElapsedTimer clock;
    clock.start();
    Transaction tx(*store);
    {
        const auto& f = table(schema::kFilms);
        auto bulk = store->bulkInsert(f);
        Store::NewRow row(f.columns.size());
        for (int i = 0; i < films; ++i) {
            row[col(f, "條碼")] = QStringLiteral("F%1").arg(i, 7, 10, QLatin1Char('0'));
            row[col(f, "片名")] = QStringLiteral("影片%1").arg(i);
            row[col(f, "計片點數")] = QString::number(1 + i % 3);
            row[col(f, "DVD or VCD")] = i % 2 ? QStringLiteral("DVD") : QStringLiteral("VCD");
            row[col(f, "租約天數")] = QStringLiteral("2");
            row[col(f, "出片日期")] = QStringLiteral("2000/1/1");
            bulk->add(row);
        }
    }
    {
        const auto& c = table(schema::kCustomers);
        auto bulk = store->bulkInsert(c);
        Store::NewRow row(c.columns.size());
        for (int i = 0; i < customers; ++i) {
            row[col(c, "客戶")] = QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0'));
            row[col(c, "電話")] = QStringLiteral("02-%1").arg(20000000 + i);
            row[col(c, "姓名")] = QStringLiteral("會員%1").arg(i);
            row[col(c, "片數")] = QStringLiteral("1000000");
            row[col(c, "租片")] = QStringLiteral(" ");
            row[col(c, "還片")] = QStringLiteral(" ");
            bulk->add(row);
        }
    }
    {
        const auto& d = table(schema::kDaily);
        auto bulk = store->bulkInsert(d);
        Store::NewRow row(d.columns.size());
        for (int i = 0; i < daily; ++i) {
            row[col(d, "客戶")] = QStringLiteral("M%1").arg(i % customers, 6, 10, QLatin1Char('0'));
            row[col(d, "日期")] = QStringLiteral("2000/8/2");
            row[col(d, "收到")] = QStringLiteral("500");
            row[col(d, "說明")] = QStringLiteral("繳費");
            bulk->add(row);
        }
    }
    tx.commit();
    // The vacuum of three million rows takes longer than a desk's statement may.
    pq::Connection::Limits unhurried;
    unhurried.statementMs = 600000;
    pq::Connection::open(databaseOf(name), unhurried)->exec(QStringLiteral("VACUUM ANALYZE"));
    std::printf("filled %s: %d films, %d customers, %d daily rows in %.1f s\n", qPrintable(name), films, customers,
                daily, clock.elapsed() / 1000.0);
}

struct Figures {
    double p50 = 0, p99 = 0, mean = 0;
};

Figures figures(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    Figures f;
    f.p50 = us[us.size() / 2];
    f.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    double sum = 0;
    for (double u : us)
        sum += u;
    f.mean = sum / us.size();
    return f;
}

template <typename F> Figures timeEach(int rounds, F f)
{
    std::vector<double> us;
    us.reserve(rounds);
    for (int i = 0; i < rounds + 50; ++i) {
        QElapsedTimer t;
        t.start();
        f(i);
        if (i >= 50) // warm-up left out
            us.push_back(t.nsecsElapsed() / 1000.0);
    }
    return figures(std::move(us));
}

void print(const char* what, const Figures& f)
{
    std::printf("  %-52s p50 %8.1f us   p99 %8.1f us   mean %8.1f us\n", what, f.p50, f.p99, f.mean);
}

QString barcode(int i)
{
    return QStringLiteral("f%1").arg(i, 7, 10, QLatin1Char('0')); // small letters: the fold has work to do
}

// A raw libpq connection with one prepared statement: the floor the store is measured against.
class Raw {
public:
    Raw(const QString& conninfo, const QString& sql) : m_conn(PQconnectdb(conninfo.toUtf8().constData()))
    {
        PQclear(PQprepare(m_conn, "s", sql.toUtf8().constData(), 0, nullptr));
    }
    ~Raw() { PQfinish(m_conn); }
    int run(const QByteArray& value)
    {
        const char* values[] = {value.constData()};
        PGresult* r = PQexecPrepared(m_conn, "s", value.isNull() ? 0 : 1, values, nullptr, nullptr, 0);
        const int rows = PQntuples(r);
        PQclear(r);
        return rows;
    }
    void exec(const char* sql) { PQclear(PQexec(m_conn, sql)); }

private:
    PGconn* m_conn;
};

// Two ways of doing the same thing, taken turn about so that both see the same machine and the same cache.
template <typename A, typename B> std::pair<Figures, Figures> paired(int rounds, A a, B b)
{
    std::vector<double> ua, ub;
    for (int i = 0; i < rounds + 50; ++i) {
        double ta = 0, tb = 0;
        QElapsedTimer t;
        // Which goes first changes every round, so neither always follows the other.
        for (int k = 0; k < 2; ++k) {
            t.restart();
            const bool first = (k == 0) == (i % 2 == 0);
            if (first)
                a(i);
            else
                b(i);
            (first ? ta : tb) = t.nsecsElapsed() / 1000.0;
        }
        if (i >= 50) {
            ua.push_back(ta);
            ub.push_back(tb);
        }
    }
    return {figures(std::move(ua)), figures(std::move(ub))};
}

// Several ways of doing the same thing, taken in turn: every round runs each once, starting one further along,
// so that none always follows the same other one.
std::vector<Figures> rotated(int rounds, const std::vector<std::function<void(int)>>& ways)
{
    const std::size_t n = ways.size();
    std::vector<std::vector<double>> us(n);
    for (int i = 0; i < rounds + 50; ++i) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t which = (k + static_cast<std::size_t>(i)) % n;
            QElapsedTimer t;
            t.start();
            ways[which](i);
            if (i >= 50)
                us[which].push_back(t.nsecsElapsed() / 1000.0);
        }
    }
    std::vector<Figures> out;
    for (auto& u : us)
        out.push_back(figures(std::move(u)));
    return out;
}

// One desk as the clerk works it: a member looked up (one find), then scans, each the film found by its barcode
// and film and member written together with the commit. The desk keeps the member it shows; a scan that finds
// the member changed at another desk in the meantime shows the member afresh and is done again, as the clerk
// would.
class BenchDesk {
public:
    explicit BenchDesk(Store& store) : m_store(store) {}

    void lookUp(int member)
    {
        m_number = QStringLiteral("M%1").arg(member, 6, 10, QLatin1Char('0'));
        m_member = m_store.find(customers(), Criterion::equal(QStringLiteral("客戶"), m_number), false);
    }

    // One rental: the film's contract days and the member's points and rentals log written only where they
    // still hold what was read.
    void rent(int film)
    {
        const auto& c = customers();
        const auto& f = films();
        scan(film, [&](Store::Row& m, const Store::Row& fl) {
            const QString points = m.texts[col(c, "片數")];
            const QString log = m.texts[col(c, "租片")];
            m_store.update(f, fl.id, {{col(f, "租約天數"), fl.texts[col(f, "租約天數")], QStringLiteral("3")}});
            QString newLog = log + u'~' + fl.texts[col(f, "片名")] + QStringLiteral("2000/8/2");
            if (newLog.size() > 400)
                newLog = QStringLiteral(" "); // keep the logs of a long run at a desk's usual size
            const QString newPoints = QString::number(points.toLongLong() - 1);
            m_store.update(c, m.id, {{col(c, "片數"), points, newPoints}, {col(c, "租片"), log, newLog}});
            return std::vector<std::pair<int, QString>>{{col(c, "片數"), newPoints}, {col(c, "租片"), newLog}};
        });
    }

    // One return: the film's entry moved from the rentals log to the returns log and the overdue charge taken
    // off, written only where the member still holds what was read.
    void giveBack(int film)
    {
        const auto& c = customers();
        const auto& f = films();
        scan(film, [&](Store::Row& m, const Store::Row& fl) {
            const QString points = m.texts[col(c, "片數")];
            const QString rentals = m.texts[col(c, "租片")];
            const QString returns = m.texts[col(c, "還片")];
            const QString entry = u'~' + fl.texts[col(f, "片名")] + QStringLiteral("2000/8/2");
            QString newRentals = rentals;
            newRentals.remove(entry);
            QString newReturns = returns + entry + QStringLiteral("[2000/8/9]#") + points;
            if (newReturns.size() > 400)
                newReturns = QStringLiteral(" ");
            const QString newPoints = QString::number(points.toLongLong() - 2);
            m_store.update(c, m.id,
                           {{col(c, "片數"), points, newPoints},
                            {col(c, "租片"), rentals, newRentals},
                            {col(c, "還片"), returns, newReturns}});
            return std::vector<std::pair<int, QString>>{
                {col(c, "片數"), newPoints}, {col(c, "租片"), newRentals}, {col(c, "還片"), newReturns}};
        });
    }

private:
    static const schema::Table& customers() { return table(schema::kCustomers); }
    static const schema::Table& films() { return table(schema::kFilms); }

    template <typename Write> void scan(int film, Write write)
    {
        for (;;) {
            try {
                const auto fl = m_store.find(films(), Criterion::equal(QStringLiteral("條碼"), barcode(film)), false);
                Transaction tx(m_store);
                const auto written = write(*m_member, *fl);
                tx.commit();
                for (const auto& [column, text] : written)
                    m_member->texts[column] = text;
                return;
            } catch (const DataError& e) {
                if (e.kind() != DataError::Kind::ChangedElsewhere)
                    throw;
                m_member = m_store.find(customers(), Criterion::equal(QStringLiteral("客戶"), m_number), false);
            }
        }
    }

    Store& m_store;
    QString m_number;
    std::optional<Store::Row> m_member;
};

// One desk process of the many-desks run: looks up a member and rents one film, `rounds` times, and prints
// each rental's time in microseconds, one a line.
int runDeskProcess(const QString& conninfo, int rounds, int seed, int members, int films)
{
    auto store = openPostgresStore(conninfo, Store::OpenMode::Desk);
    BenchDesk desk(*store);
    std::mt19937 r(static_cast<unsigned>(seed));
    for (int i = 0; i < rounds; ++i) {
        desk.lookUp(static_cast<int>(r() % static_cast<unsigned>(members)));
        QElapsedTimer t;
        t.start();
        desk.rent(static_cast<int>(r() % static_cast<unsigned>(films)));
        std::printf("%.1f\n", t.nsecsElapsed() / 1000.0);
    }
    return 0;
}

// Several desk processes (programs of their own, as at a shop's counters) renting at once.
void desksAtOnce(int desks, const QString& conninfo, int rounds, int members, int films, const char* what)
{
    QElapsedTimer wall;
    wall.start();
    std::vector<std::unique_ptr<QProcess>> running;
    for (int d = 0; d < desks; ++d) {
        auto p = std::make_unique<QProcess>();
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--desk"), conninfo, QString::number(rounds), QString::number(100 + d),
                  QString::number(members), QString::number(films)});
        running.push_back(std::move(p));
    }
    std::vector<double> all;
    bool failed = false;
    for (auto& p : running) {
        p->waitForFinished(-1);
        failed = failed || p->exitCode() != 0;
        for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                all.push_back(line.toDouble());
        if (p->exitCode() != 0)
            std::fprintf(stderr, "%s", p->readAllStandardError().constData());
    }
    const double seconds = wall.nsecsElapsed() / 1e9;
    if (all.empty()) {
        std::printf("  %s: no scan finished\n", what);
        return;
    }
    const Figures f = figures(all);
    std::printf("  %-44s %5zu scans in %6.2f s: %6.0f scans/s, p50 %8.1f us, p99 %8.1f us%s\n", what, all.size(),
                seconds, all.size() / seconds, f.p50, f.p99, failed ? " (a desk failed)" : "");
}

// Each action through a proxy that counts the round trips and holds every piece of data for `delay` each way:
// a lookup, a rental scan and a return scan as a desk makes them, and a bare one-row commit for the floor.
void overTheNetwork(const QString& database, std::chrono::microseconds delay, int rounds, int members, int films)
{
    const auto target = pq::parseTarget(server(), nullptr);
    if (!target || !target->host.startsWith(u'/')) {
        std::printf("  (the server must be on a Unix socket for the proxy)\n");
        return;
    }
    QTemporaryDir folder;
    test::LoopbackProxy proxy(target->host, target->port.isEmpty() ? 5432 : target->port.toInt(), folder.path(), delay);
    const QString conninfo = databaseOf(database) + QStringLiteral(" host=") + folder.path();
    auto store = openPostgresStore(conninfo, Store::OpenMode::Desk);
    BenchDesk desk(*store);
    std::mt19937 r(11);
    const auto member = [&] { return static_cast<int>(r() % static_cast<unsigned>(members)); };
    const auto film = [&] { return static_cast<int>(r() % static_cast<unsigned>(films)); };
    const auto counted = [&](const char* what, const Figures& f, double trips) {
        std::printf("  %-40s p50 %8.1f us   p99 %8.1f us   %.2f round trips\n", what, f.p50, f.p99, trips);
    };
    // Round trips per action, over 20 actions once everything is prepared on the connection.
    const auto tripsOf = [&](const std::function<void()>& action) {
        const long before = proxy.roundTrips();
        for (int i = 0; i < 20; ++i)
            action();
        return (proxy.roundTrips() - before) / 20.0;
    };
    desk.lookUp(member());
    desk.rent(film());
    const double lookupTrips = tripsOf([&] { desk.lookUp(member()); });
    const Figures lookups = timeEach(rounds, [&](int) { desk.lookUp(member()); });
    counted("lookup (FindFirst by member)", lookups, lookupTrips);

    const double rentTrips = tripsOf([&] { desk.rent(film()); });
    const Figures rentals = timeEach(rounds, [&](int) { desk.rent(film()); });
    counted("rental scan", rentals, rentTrips);
    const double returnTrips = tripsOf([&] { desk.giveBack(film()); });
    const Figures returns = timeEach(rounds, [&](int) { desk.giveBack(film()); });
    counted("return scan", returns, returnTrips);

    Raw bare(conninfo, QStringLiteral("UPDATE \"客戶資料\" SET \"天數\" = $1 WHERE id = 1"));
    const Figures commits = timeEach(rounds, [&](int i) { bare.run(QByteArray::number(i)); });
    counted("a bare one-row commit (raw libpq)", commits, 1);
    if (delay.count() > 0) {
        const double roundTrip = 2.0 * static_cast<double>(delay.count());
        std::printf("  rental p50 = %.2f round trips of %.0f ms; goal: 2 round trips + a bare commit = %.1f ms\n",
                    rentals.p50 / roundTrip, roundTrip / 1000, (2 * roundTrip + (commits.p50 - roundTrip)) / 1000);
        std::printf("  return p50 = %.2f round trips of %.0f ms\n", returns.p50 / roundTrip, roundTrip / 1000);
    }
}

// A return on a member whose returns log holds 10 entries and on one whose log holds 10,000, taken in turn round
// by round, each beside a bare commit of its own log (raw libpq, no check): the store's compare-and-set writes of a
// long log against committing that row alone. Through a proxy without delay, which counts the bytes the desk sends.
// Each return writes the points and the log only where both still hold what was read, as the desk does; it
// appends an entry, and the next one takes it away again, so the logs keep their length.
void returnsLogs(const QString& database, int rounds)
{
    const auto target = pq::parseTarget(server(), nullptr);
    if (!target || !target->host.startsWith(u'/')) {
        std::printf("  (the server must be on a Unix socket for the proxy)\n");
        return;
    }
    QTemporaryDir folder;
    test::LoopbackProxy proxy(target->host, target->port.isEmpty() ? 5432 : target->port.toInt(), folder.path());
    const QString direct = databaseOf(database);
    const QString proxied = direct + QStringLiteral(" host=") + folder.path(); // the bare commits go through it too
    auto store = openPostgresStore(proxied, Store::OpenMode::Desk);
    const auto& c = table(schema::kCustomers);
    const int points = col(c, "片數"), returnsLog = col(c, "還片");

    struct Member {
        int entries;
        Store::RowId id;
        QString base;
        std::unique_ptr<Raw> bare;
        std::vector<double> returns, commits;
        long long bytes = 0;
    };
    std::vector<Member> members;
    auto setUp = pq::Connection::open(direct);
    for (const auto& [number, entries] : {std::pair<int, int>{1, 10}, {2, 10'000}}) {
        Member m{entries, 0, QStringLiteral(" "), nullptr, {}, {}};
        for (int i = 0; i < entries; ++i)
            m.base += QStringLiteral("~舊片%1 2000/7/1[2000/7/4]#1000").arg(i);
        const QString memberNumber = QStringLiteral("M%1").arg(number, 6, 10, QLatin1Char('0'));
        m.id = store->find(c, Criterion::equal(QStringLiteral("客戶"), memberNumber), false)->id;
        setUp->exec(QStringLiteral("UPDATE \"客戶資料\" SET \"還片\" = $1, \"片數\" = '1000000' WHERE id = $2"),
                    {pq::text(m.base), QByteArray::number(m.id)});
        m.bare = std::make_unique<Raw>(direct,
                                       QStringLiteral("UPDATE \"客戶資料\" SET \"還片\" = $1 WHERE id = %1").arg(m.id));
        members.push_back(std::move(m));
    }
    const QString entry = QStringLiteral("~新片2000/8/2[2000/8/9]#999");
    for (int round = 0; round < rounds + 10; ++round) {
        for (std::size_t k = 0; k < members.size(); ++k) {
            Member& m = members[(k + static_cast<std::size_t>(round)) % members.size()]; // each first in turn
            const auto row = store->row(c, m.id); // as a lookup leaves it; not timed
            const QString read = row->texts[returnsLog];
            const QString readPoints = row->texts[points];
            const QString written = read == m.base ? m.base + entry : m.base;
            const long long bytesBefore = proxy.bytesToServer();
            QElapsedTimer t;
            t.start();
            {
                Transaction tx(*store);
                store->update(
                    c, m.id,
                    {{points, readPoints, QString::number(readPoints.toLongLong() - 1)}, {returnsLog, read, written}});
                tx.commit();
            }
            const double returnUs = t.nsecsElapsed() / 1000.0;
            const long long sent = proxy.bytesToServer() - bytesBefore;
            t.restart();
            m.bare->run((written + QString::number(round)).toUtf8()); // a text that changes, as a return's does
            const double commitUs = t.nsecsElapsed() / 1000.0;
            m.bare->run(written.toUtf8());
            if (round >= 10) {
                m.returns.push_back(returnUs);
                m.commits.push_back(commitUs);
                m.bytes = std::max(m.bytes, sent);
            }
        }
    }
    for (auto& m : members) {
        const Figures r = figures(m.returns), b = figures(m.commits);
        std::printf("  %6d entries (%7lld bytes sent a return): return p50 %8.1f us  p99 %8.1f us   bare log commit "
                    "p50 %8.1f us\n",
                    m.entries, m.bytes, r.p50, r.p99, b.p50);
    }
    const Figures shortReturn = figures(members[0].returns), longReturn = figures(members[1].returns);
    const Figures shortCommit = figures(members[0].commits), longCommit = figures(members[1].commits);
    std::printf("  ratio 10,000 / 10 entries: return p50 %.2f, bare log commit p50 %.2f\n",
                longReturn.p50 / shortReturn.p50, longCommit.p50 / shortCommit.p50);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures show as they come, also into a file
    if (server().isEmpty()) {
        std::fprintf(stderr, "Set OSMIRA_BENCH_PG to a libpq connection string of a server to measure on.\n");
        return 2;
    }
    constexpr int kFilms = 1'000'000, kCustomers = 100'000, kDaily = 1'000'000, kRounds = 3000;
    const QStringList args = app.arguments();
    if (args.size() == 7 && args[1] == u"--desk")
        return runDeskProcess(args[2], args[3].toInt(), args[4].toInt(), args[5].toInt(), args[6].toInt());
    try {
        fill(QStringLiteral("osmira_bench_small"), 1000, 1000, 1000);
        if (args.contains(QStringLiteral("--returns-log"))) {
            const int at = static_cast<int>(args.indexOf(QStringLiteral("--returns-log")));
            const int rounds = at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : 300;
            std::printf("Returns on a 10-entry and a 10,000-entry returns log (taken in turn), %d rounds:\n", rounds);
            returnsLogs(QStringLiteral("osmira_bench_small"), rounds);
            return 0;
        }
        fill(QStringLiteral("osmira_bench_big"), kFilms, kCustomers, kDaily);
        const QString bigName = QStringLiteral("osmira_bench_big");
        // Between two branches: every round trip costs 20 ms there and back.
        std::printf("Through a proxy on this machine, no delay (round trips counted on the wire):\n");
        overTheNetwork(bigName, std::chrono::microseconds(0), 1000, kCustomers, kFilms);
        std::printf("Through the same proxy holding every piece 10 ms each way (20 ms round trips):\n");
        overTheNetwork(bigName, std::chrono::milliseconds(10), 200, kCustomers, kFilms);
        std::printf("Desk processes renting at once, members of all 100,000:\n");
        const auto target = pq::parseTarget(server(), nullptr);
        for (const int desks : {4, 8}) {
            desksAtOnce(desks, databaseOf(bigName), 1000, kCustomers, kFilms,
                        qPrintable(QStringLiteral("%1 desks, on the server's socket").arg(desks)));
            if (target && target->host.startsWith(u'/')) {
                QTemporaryDir folder;
                test::LoopbackProxy proxy(target->host, target->port.isEmpty() ? 5432 : target->port.toInt(),
                                          folder.path(), std::chrono::milliseconds(10));
                desksAtOnce(desks, databaseOf(bigName) + QStringLiteral(" host=") + folder.path(), 150, kCustomers,
                            kFilms, qPrintable(QStringLiteral("%1 desks, 20 ms round trips").arg(desks)));
            }
        }
        if (args.contains(QStringLiteral("--network")))
            return 0;

        std::mt19937 random(7);
        auto big = openPostgresStore(databaseOf(QStringLiteral("osmira_bench_big")), Store::OpenMode::Desk);
        auto small = openPostgresStore(databaseOf(QStringLiteral("osmira_bench_small")), Store::OpenMode::Desk);
        const auto& films = table(schema::kFilms);
        const auto& daily = table(schema::kDaily);

        std::printf("Finds by barcode, 1,000,000 films (raw and store taken in turn):\n");
        const QString bigInfo = databaseOf(QStringLiteral("osmira_bench_big"));
        Raw rawFind(bigInfo, QStringLiteral("SELECT id, * FROM \"VCD-影片記錄\" WHERE %1 ORDER BY id LIMIT 1")
                                 .arg(pgschema::findCondition(QStringLiteral("條碼"), false)));
        std::vector<int> codes(kRounds + 50);
        for (auto& c : codes)
            c = random() % kFilms;
        for (int c : codes) // both read the same pages, so neither pays for the other's cold cache
            rawFind.run(barcode(c).toUtf8());
        // The same statement on a second raw connection that carries the limits a desk's connection has: the
        // server arms the statement timeout for every statement, which the bare connection does not pay.
        Raw rawLimited(bigInfo, QStringLiteral("SELECT id, * FROM \"VCD-影片記錄\" WHERE %1 ORDER BY id LIMIT 1")
                                    .arg(pgschema::findCondition(QStringLiteral("條碼"), false)));
        rawLimited.exec("SET statement_timeout = 9000");
        rawLimited.exec("SET lock_timeout = 5000");
        const auto finds = rotated(
            kRounds,
            {[&](int i) { rawFind.run(barcode(codes[i]).toUtf8()); },
             [&](int i) { rawLimited.run(barcode(codes[i]).toUtf8()); },
             [&](int i) { big->find(films, Criterion::equal(QStringLiteral("條碼"), barcode(codes[i])), false); }});
        print("raw libpq prepared statement", finds[0]);
        print("raw, with the desk's statement and lock timeouts", finds[1]);
        print("PostgresStore::find (FindFirst)", finds[2]);
        std::printf("  ratio store / raw: p50 %.2f, mean %.2f\n", finds[2].p50 / finds[0].p50,
                    finds[2].mean / finds[0].mean);
        print("PostgresStore::find from the last (FindLast), daily", timeEach(kRounds, [&](int) {
                  big->find(daily,
                            Criterion::equal(QStringLiteral("客戶"),
                                             QStringLiteral("M%1").arg(random() % kCustomers, 6, 10, QLatin1Char('0'))),
                            true);
              }));

        std::printf("First row (open, Refresh), 1,000 rows against 1,000,000 (taken turn about):\n");
        const auto [first1k, first1m] = paired(
            kRounds, [&](int) { small->move(films, Store::Move::First); },
            [&](int) { big->move(films, Store::Move::First); });
        print("first row of 1,000 films", first1k);
        print("first row of 1,000,000 films", first1m);
        std::printf("  ratio 1,000,000 / 1,000: p50 %.2f, mean %.2f\n", first1m.p50 / first1k.p50,
                    first1m.mean / first1k.mean);

        std::printf("Scans on the server (one transaction each):\n");
        Raw bare(bigInfo, QStringLiteral("UPDATE \"客戶資料\" SET \"天數\" = $1 WHERE id = 1"));
        BenchDesk desk(*big);
        const auto [floor, scan] = paired(
            500, [&](int i) { bare.run(QByteArray::number(i)); },
            [&](int) {
                desk.lookUp(random() % kCustomers);
                desk.rent(random() % kFilms);
            });
        print("a bare one-row commit (raw libpq, the disk's floor)", floor);
        print("rental: lookup, then film found, 2 writes + commit", scan);
        std::printf("  ratio scan / bare commit: p50 %.2f\n", scan.p50 / floor.p50);
        const auto [floor2, back] = paired(
            500, [&](int i) { bare.run(QByteArray::number(i)); },
            [&](int) {
                desk.lookUp(random() % kCustomers);
                desk.giveBack(random() % kFilms);
            });
        print("a bare one-row commit", floor2);
        print("return: lookup, then film found, 1 write + commit", back);
        std::printf("  ratio scan / bare commit: p50 %.2f\n", back.p50 / floor2.p50);

        std::printf("Four desks scanning at once (2,000 rentals each, 20 members shared):\n");
        std::vector<std::vector<double>> latencies(4);
        std::atomic<bool> failed{false};
        QElapsedTimer wall;
        wall.start();
        std::vector<std::thread> desks;
        for (int d = 0; d < 4; ++d)
            desks.emplace_back([&, d] {
                try {
                    auto store =
                        openPostgresStore(databaseOf(QStringLiteral("osmira_bench_big")), Store::OpenMode::Desk);
                    std::mt19937 r(100 + d);
                    BenchDesk desk(*store);
                    for (int i = 0; i < 2000; ++i) {
                        QElapsedTimer t;
                        t.start();
                        desk.lookUp(r() % 20);
                        desk.rent(r() % kFilms);
                        latencies[d].push_back(t.nsecsElapsed() / 1000.0);
                    }
                } catch (const DataError& e) {
                    std::fprintf(stderr, "%s %s\n", qPrintable(e.message()), qPrintable(e.detail()));
                    failed = true;
                }
            });
        for (auto& t : desks)
            t.join();
        const double seconds = wall.nsecsElapsed() / 1e9;
        std::vector<double> all;
        for (const auto& l : latencies)
            all.insert(all.end(), l.begin(), l.end());
        const Figures together = figures(all);
        std::printf("  %zu scans in %.2f s: %.0f scans per second, p50 %.1f us, p99 %.1f us\n", all.size(), seconds,
                    all.size() / seconds, together.p50, together.p99);
        return failed ? 1 : 0;
    } catch (const DataError& e) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(e.message()), qPrintable(e.detail()));
        return 1;
    } catch (const pq::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
