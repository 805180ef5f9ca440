// Record cursors against plain prepared statements on the same file: finds, Refresh and the save of one changed
// row at a million rows, and cursor open + Refresh at a thousand rows against a million.
//
// The files are generated once and kept: in $OSMIRA_BENCH_DIR when set, else in the temporary folder
// (osmira-bench/). Delete them to generate afresh.

#include "data/Criterion.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "data/Shop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using osmira::Criterion;
using osmira::RecordCursor;
using osmira::Shop;
namespace schema = osmira::schema;

namespace {

// Row counts for one generated file; the label names the file and is the key in g_shops.
struct Size {
    const char* label;
    int films;
    int customers;
    int daily;
};

constexpr Size kBig{"1M", 1'000'000, 100'000, 1'000'000};
constexpr Size kSmall{"1K", 1'000, 100, 1'000};

// The prefix 4710 is followed by nine zero-padded digits, so i = 5 gives 4710000000005.
QString barcode(int i)
{
    return QStringLiteral("4710%1").arg(i, 9, 10, QLatin1Char('0'));
}

// M plus six zero-padded digits, so i = 7 gives M000007; generate, the daily-sheet finds and the
// customer save all build member codes this way.
QString member(int i)
{
    return QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0'));
}

QString phone(int i)
{
    return QStringLiteral("09%1").arg(i, 8, 10, QLatin1Char('0'));
}

// Same statement shape as a column-quoted insert, with the column list and the placeholders joined
// by bare commas.
QString insertSql(const char* table, const QStringList& columns)
{
    QStringList quoted, holes;
    for (const QString& c : columns) {
        quoted << schema::quoted(c);
        holes << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(schema::quoted(QString::fromUtf8(table)), quoted.join(u','), holes.join(u','));
}

// The reset lets one prepared statement run once per row; values are bound as text at 1-based
// positions.
void bindAll(SQLite::Statement& st, const std::vector<std::string>& values)
{
    st.reset();
    for (std::size_t i = 0; i < values.size(); ++i)
        st.bind(static_cast<int>(i) + 1, values[i]);
    st.exec();
}

// One transaction, one prepared insert per table: a million rows take seconds, not hours.
void generate(const QString& path, const Size& size)
{
    std::fprintf(stderr, "generating %s (%d films, %d customers, %d daily-sheet rows)...\n", qPrintable(path),
                 size.films, size.customers, size.daily);
    QElapsedTimer timer;
    timer.start();
    // Rows go into a .part file that is renamed only after the commit and ANALYZE, so an
    // interrupted generation leaves nothing at path and benchFile generates again on the next run.
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    Shop::createNew(part).reset();

    SQLite::Database db(part.toStdString(), SQLite::OPEN_READWRITE);
    // Durability is not needed while generating. A negative cache_size is read by SQLite as KiB,
    // so this asks for 256 MiB of page cache.
    db.exec("PRAGMA synchronous = OFF");
    db.exec("PRAGMA cache_size = -262144");
    // A fixed seed makes the daily sheet's customer picks the same each time a file is generated.
    std::mt19937 random(20000802);
    SQLite::Transaction tx(db);

    SQLite::Statement film(
        db, insertSql(schema::kFilms, {"條碼", "片名", "計片點數", "DVD or VCD", "出片日期"}).toStdString());
    // Points cycle 1 to 3 and DVD and VCD alternate. Release dates use years 1995 to 2024 and days
    // 1 to 28, so every date is a real one.
    for (int i = 0; i < size.films; ++i)
        bindAll(film, {barcode(i).toStdString(), QStringLiteral("影片%1").arg(i).toStdString(),
                       std::to_string(1 + i % 3), i % 2 ? "DVD" : "VCD",
                       QStringLiteral("%1/%2/%3").arg(1995 + i % 30).arg(1 + i % 12).arg(1 + i % 28).toStdString()});

    SQLite::Statement customer(
        db,
        insertSql(schema::kCustomers, {"客戶", "電話", "姓名", "地址", "片數", "租片", "還片", "附註"}).toStdString());
    // Every customer shares the same address, logs and note; only the code, phone, name and 片數 (i
    // % 40) differ.
    for (int i = 0; i < size.customers; ++i)
        bindAll(customer,
                {member(i).toStdString(), phone(i).toStdString(), QStringLiteral("客戶%1").arg(i).toStdString(),
                 "台北市中正區重慶南路一段 122 號", std::to_string(i % 40), "~影片12000/8/2~影片22000/8/3",
                 "~影片02000/7/1", "入會2000/1/1 +100點 "});

    SQLite::Statement daily(
        db, insertSql(schema::kDaily, {"客戶", "電話", "日期", "收到", "支出", "說明", "員工姓名"}).toStdString());
    // The range needs at least one customer; each daily row goes to a uniformly random member, so
    // some members may have no rows at all.
    std::uniform_int_distribution<int> anyCustomer(0, size.customers - 1);
    for (int i = 0; i < size.daily; ++i) {
        const int c = anyCustomer(random);
        bindAll(daily, {member(c).toStdString(), phone(c).toStdString(), "2000/8/2", std::to_string(100 * (1 + i % 5)),
                        "0", "會員費", "小王"});
    }
    tx.commit();
    // Gives the query planner table statistics before the file is used; printPlans shows which
    // plan the lookups then get.
    db.exec("ANALYZE");
    QFile::rename(part, path);
    std::fprintf(stderr, "  done in %.1f s\n", timer.elapsed() / 1000.0);
}

QString benchFile(const Size& size)
{
    // OSMIRA_BENCH_DIR wins when it is set and not empty. An existing file is reused as it is,
    // whatever code generated it.
    QString dir = qEnvironmentVariable("OSMIRA_BENCH_DIR");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("osmira-bench"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(QStringLiteral("osmira-%1.mdb").arg(size.label));
    if (!QFile::exists(path))
        generate(path, size);
    return path;
}

// The plain statement's counterpart of the cursor's row read: the same columns, read as text.
std::string selectColumns(const char* table)
{
    // rowid comes first, then every schema column in schema order, so the plain statements read
    // the same columns as the cursor.
    QString cols = QStringLiteral("rowid");
    for (const auto& c : schema::table(QString::fromUtf8(table)).columns)
        cols += QStringLiteral(", ") + schema::quoted(c.name);
    return cols.toStdString();
}

// Reads each non-null column as text and sums its byte length. DoNotOptimize keeps the read from
// being dropped as unused.
std::size_t readRow(SQLite::Statement& st)
{
    std::size_t bytes = 0;
    for (int i = 0; i < st.getColumnCount(); ++i) {
        const SQLite::Column c = st.getColumn(i);
        if (!c.isNull()) {
            benchmark::DoNotOptimize(c.getText());
            bytes += static_cast<std::size_t>(c.getBytes());
        }
    }
    return bytes;
}

// Both members point at the same file, so each cursor benchmark and its plain counterpart read
// identical data.
struct BenchShop {
    std::unique_ptr<Shop> db;              // the store the cursors use
    std::unique_ptr<SQLite::Database> raw; // plain statements on the same file, set as the store's connection is
    Size size;
};

std::unique_ptr<SQLite::Database> rawConnection(const QString& path)
{
    auto db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
    // Waits up to 5 s for a lock held by the store's connection instead of failing at once.
    db->setBusyTimeout(5000);
    db->exec("PRAGMA synchronous = FULL");
    return db;
}

// One open pair of connections per size, shared by every benchmark of that size and kept until the
// program exits.
std::map<std::string, BenchShop> g_shops;
std::vector<int> g_picks; // random row numbers, the same sequence for cursor and plain statement

// Opens each size lazily. The first call may generate the file, which is why main calls it for
// both sizes before any benchmark runs.
BenchShop& shop(const Size& size)
{
    auto it = g_shops.find(size.label);
    if (it == g_shops.end()) {
        const QString path = benchFile(size);
        it = g_shops.emplace(size.label, BenchShop{Shop::openExisting(path), rawConnection(path), size}).first;
    }
    return it->second;
}

// The counter wraps over the 16,384 stored picks. These are non-negative, so the result lies in 0
// to modulo - 1 and always names a generated row; modulo must be positive.
int pick(std::size_t n, int modulo)
{
    return g_picks[n % g_picks.size()] % modulo;
}

void findBarcodeCursor(benchmark::State& state, const Size& size)
{
    BenchShop& s = shop(size);
    RecordCursor films(*s.db, QString::fromUtf8(schema::kFilms));
    films.open();
    const QString column = QStringLiteral("條碼");
    std::size_t n = 0;
    for (auto _ : state) {
        // A barcode is inserted for every index below size.films, so a miss means the cursor's
        // find is broken and the run is marked as an error.
        films.findFirst(Criterion::equal(column, barcode(pick(n++, size.films))));
        if (films.noMatch())
            state.SkipWithError("barcode not found");
    }
}

void findBarcodeRaw(benchmark::State& state, const Size& size)
{
    BenchShop& s = shop(size);
    // NOCASE with ORDER BY rowid LIMIT 1 asks for the first matching row in rowid order, the plain
    // form of the cursor's find.
    SQLite::Statement st(*s.raw, "SELECT " + selectColumns(schema::kFilms) +
                                     " FROM \"VCD-影片記錄\" WHERE \"條碼\" = ? COLLATE NOCASE"
                                     " ORDER BY rowid LIMIT 1");
    std::size_t n = 0;
    for (auto _ : state) {
        st.bind(1, barcode(pick(n++, size.films)).toStdString());
        if (!st.executeStep())
            state.SkipWithError("barcode not found");
        benchmark::DoNotOptimize(readRow(st));
        // The reset after each step lets the next iteration bind a new barcode.
        st.reset();
    }
}

void findLastMemberCursor(benchmark::State& state, const Size& size)
{
    BenchShop& s = shop(size);
    RecordCursor daily(*s.db, QString::fromUtf8(schema::kDaily));
    daily.open();
    const QString column = QStringLiteral("客戶");
    std::size_t n = 0;
    // A randomly picked member may have no daily rows; neither side treats that as an error, and
    // the raw side then reads no columns.
    for (auto _ : state)
        daily.findLast(Criterion::equal(column, member(pick(n++, size.customers))));
}

void findLastMemberRaw(benchmark::State& state, const Size& size)
{
    BenchShop& s = shop(size);
    // DESC ordering with LIMIT 1 gives the match with the highest rowid, the counterpart of
    // findLast.
    SQLite::Statement st(*s.raw, "SELECT " + selectColumns(schema::kDaily) +
                                     " FROM \"日計表\" WHERE \"客戶\" = ? COLLATE NOCASE"
                                     " ORDER BY rowid DESC LIMIT 1");
    std::size_t n = 0;
    for (auto _ : state) {
        st.bind(1, member(pick(n++, size.customers)).toStdString());
        if (st.executeStep())
            benchmark::DoNotOptimize(readRow(st));
        st.reset();
    }
}

void refreshCursor(benchmark::State& state, const Size& size)
{
    BenchShop& s = shop(size);
    RecordCursor films(*s.db, QString::fromUtf8(schema::kFilms));
    films.open();
    // The same open cursor is refreshed over and over; refreshRaw re-reads the first row by rowid
    // as its plain counterpart.
    for (auto _ : state)
        films.refresh();
}

void refreshRaw(benchmark::State& state, const Size& size)
{
    BenchShop& s = shop(size);
    SQLite::Statement st(*s.raw,
                         "SELECT " + selectColumns(schema::kFilms) + " FROM \"VCD-影片記錄\" ORDER BY rowid LIMIT 1");
    for (auto _ : state) {
        st.executeStep();
        benchmark::DoNotOptimize(readRow(st));
        st.reset();
    }
}

// A cursor is built, opened and refreshed in every iteration; there is no raw counterpart, and
// registerPair gets nullptr for it.
void openRefreshCursor(benchmark::State& state, const Size& size)
{
    BenchShop& s = shop(size);
    for (auto _ : state) {
        RecordCursor films(*s.db, QString::fromUtf8(schema::kFilms));
        films.open();
        films.refresh();
    }
}

// One changed field of the current customer written back: setText + writePending, one transaction each.
void saveCursor(benchmark::State& state, const Size& size)
{
    BenchShop& s = shop(size);
    RecordCursor customers(*s.db, QString::fromUtf8(schema::kCustomers));
    customers.open();
    // The middle customer, M050000 for kBig, so the save does not hit a row at either end of the
    // table.
    customers.findFirst(Criterion::equal(QStringLiteral("客戶"), member(size.customers / 2)));
    const int points = customers.columnIndex(QStringLiteral("片數"));
    int n = 0;
    for (auto _ : state) {
        // Consecutive values of n % 50 always differ, so every iteration leaves the cursor a real
        // change to write.
        customers.setText(points, QString::number(n++ % 50));
        customers.writePending();
    }
}

void saveRaw(benchmark::State& state, const Size& size)
{
    BenchShop& s = shop(size);
    // The rowid is looked up once, outside the timed loop, so each iteration times only the
    // update.
    int64_t rowId = 0;
    {
        SQLite::Statement find(*s.raw, "SELECT rowid FROM \"客戶資料\" WHERE \"客戶\" = ?");
        find.bind(1, member(size.customers / 2).toStdString());
        find.executeStep();
        rowId = find.getColumn(0).getInt64();
    }
    SQLite::Statement update(*s.raw, "UPDATE \"客戶資料\" SET \"片數\" = ? WHERE rowid = ?");
    int n = 0;
    for (auto _ : state) {
        // One transaction per update matches the cursor's one per write. With synchronous FULL,
        // each commit waits for the disk.
        SQLite::Transaction tx(*s.raw);
        update.bind(1, std::to_string(n++ % 50));
        update.bind(2, rowId);
        update.exec();
        update.reset();
        tx.commit();
    }
}

// Collects the mean real time of every run so the ratios can be printed after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The median of the repetitions when there are several (the machine may be busy), else the one run.
        for (const Run& run : runs) {
            // Failed or skipped runs record nothing, so printRatio later skips any pair that
            // includes them.
            if (run.error_occurred)
                continue;
            // The key is the registered name, such as "Refresh 1M/cursor", which is what
            // printRatio looks up.
            const std::string& name = run.run_name.function_name;
            // Adjusted times are in each benchmark's unit, microseconds here through registerPair.
            const Times times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            // A median aggregate always overwrites an earlier value, while a single iteration run
            // is kept only when nothing is stored yet; with repetitions the median wins in either
            // arrival order.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_times[name] = times;
            else if (run.run_type == Run::RT_Iteration && !m_times.count(name))
                m_times[name] = times;
        }
    }

    static void printHeader()
    {
        std::printf("\n%-44s %12s %12s %7s   %12s %12s %7s\n", "measure (median)", "real", "baseline", "ratio", "cpu",
                    "baseline", "ratio");
    }

    // Both clocks: on a shared machine the real time carries the neighbours' load, the cpu time does not; a save
    // waits for the disk, which only the real time shows.
    void printRatio(const std::string& label, const std::string& slow, const std::string& fast, double target) const
    {
        // If either measure is absent (an error, or filtered out by flags), the line is left out
        // without a message.
        const auto a = m_times.find(slow), b = m_times.find(fast);
        if (a == m_times.end() || b == m_times.end())
            return;
        // The ratio is slow over fast, so 30 us against 20 us prints 1.50x. The target is only
        // printed, never checked.
        const double real = a->second.real / b->second.real;
        const double cpu = a->second.cpu / b->second.cpu;
        std::printf("%-44s %9.1f us %9.1f us %6.2fx   %9.1f us %9.1f us %6.2fx   target <= %.1fx\n", label.c_str(),
                    a->second.real, b->second.real, real, a->second.cpu, b->second.cpu, cpu, target);
    }

private:
    struct Times {
        double real = 0;
        double cpu = 0;
    };
    std::map<std::string, Times> m_times;
};

// Registers name/cursor and, when raw is given, name/raw. These are the names printRatio later
// looks up.
void registerPair(const char* name, void (*cursor)(benchmark::State&, const Size&),
                  void (*raw)(benchmark::State&, const Size&), const Size& size)
{
    benchmark::RegisterBenchmark((std::string(name) + "/cursor").c_str(), cursor, size)
        ->Unit(benchmark::kMicrosecond)
        ->MinWarmUpTime(0.2);
    if (raw)
        benchmark::RegisterBenchmark((std::string(name) + "/raw").c_str(), raw, size)
            ->Unit(benchmark::kMicrosecond)
            ->MinWarmUpTime(0.2);
}

void printPlans()
{
    BenchShop& s = shop(kBig);
    const char* queries[] = {
        "SELECT rowid FROM \"VCD-影片記錄\" WHERE \"條碼\" = ? COLLATE NOCASE ORDER BY rowid LIMIT 1",
        "SELECT rowid FROM \"日計表\" WHERE \"客戶\" = ? COLLATE NOCASE ORDER BY rowid DESC LIMIT 1",
    };
    for (const char* q : queries) {
        // Column 3 of EXPLAIN QUERY PLAN output is the detail text, showing whether each lookup
        // uses an index on the 1M file.
        SQLite::Statement plan(*s.raw, std::string("EXPLAIN QUERY PLAN ") + q);
        while (plan.executeStep())
            std::printf("plan: %s\n", plan.getColumn(3).getText());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Repeated and interleaved by default, so a neighbour's burst of work does not land on one side of a ratio.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    // A flag counts as given when an argument starts with it, so --benchmark_repetitions=3
    // suppresses the default.
    auto given = [&](const char* flag) {
        return std::any_of(argv + 1, argv + argc, [flag](const char* a) { return std::strstr(a, flag) == a; });
    };
    if (!given("--benchmark_repetitions"))
        args.push_back(repetitions.data());
    if (!given("--benchmark_enable_random_interleaving"))
        args.push_back(interleave.data());
    if (!given("--benchmark_report_aggregates_only"))
        args.push_back(aggregates.data());
    // The pushed pointers point into the local strings above, which stay alive until Initialize
    // has read them.
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    std::mt19937 random(42);
    g_picks.resize(1 << 14);
    for (int& p : g_picks)
        p = static_cast<int>(random() & 0x7fffffff);
    // Opening, and on a first run generating, both files now keeps that work out of every timed
    // loop.
    shop(kBig);
    shop(kSmall);
    printPlans();

    registerPair("FindFirst barcode 1M", findBarcodeCursor, findBarcodeRaw, kBig);
    registerPair("FindLast member daily 1M", findLastMemberCursor, findLastMemberRaw, kBig);
    registerPair("Refresh 1M", refreshCursor, refreshRaw, kBig);
    registerPair("Refresh 1K", refreshCursor, refreshRaw, kSmall);
    registerPair("Save one changed row 1M", saveCursor, saveRaw, kBig);
    registerPair("Open+Refresh 1M", openRefreshCursor, nullptr, kBig);
    registerPair("Open+Refresh 1K", openRefreshCursor, nullptr, kSmall);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    RatioReporter::printHeader();
    reporter.printRatio("FindFirst by barcode (cursor / raw)", "FindFirst barcode 1M/cursor",
                        "FindFirst barcode 1M/raw", 1.5);
    reporter.printRatio("FindLast by member, daily (cursor / raw)", "FindLast member daily 1M/cursor",
                        "FindLast member daily 1M/raw", 1.5);
    reporter.printRatio("Refresh 1M (cursor / raw)", "Refresh 1M/cursor", "Refresh 1M/raw", 1.5);
    reporter.printRatio("Save one changed row (cursor / raw)", "Save one changed row 1M/cursor",
                        "Save one changed row 1M/raw", 1.5);
    // Compares the cursor with itself across sizes: a ratio near 1 means refresh cost does not
    // grow with the table.
    reporter.printRatio("Refresh (1M / 1K)", "Refresh 1M/cursor", "Refresh 1K/cursor", 1.5);
    reporter.printRatio("Open+Refresh (1M / 1K)", "Open+Refresh 1M/cursor", "Open+Refresh 1K/cursor", 1.5);
    benchmark::Shutdown();
    return 0;
}
