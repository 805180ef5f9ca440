// One rental scan and one return scan at the desk, each pressed through its button with the clerk's answers
// scripted (the barcode, then the empty answer that ends the chain), on a shop file of a million films and a
// hundred thousand customers. Prints the 50th and 99th percentile of each; the desk should answer a scan
// within 5 ms at the 99th.
//
// Every measure is taken beside the floor it is compared with, round by round: a scan beside a bare one-row commit
// of its own, a return on a 10,000-entry returns log beside one on a 10-entry log (and each log's bare commit).
//
// The file is copied from $OSMIRA_BENCH_DIR/osmira-1M.mdb (the data store benchmark's file, left untouched; made
// there first when missing), else generated into a temporary folder.

#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "desk/Form22.h"
#include "widgets/Platform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace osmira;

namespace {

constexpr int kFilms = 1'000'000;
constexpr int kCustomers = 100'000;
constexpr int kRounds = 2000;
constexpr int kWarmUp = 50;

class BenchClock final : public Clock {
public:
    QDate day = QDate(2000, 8, 2);
    QDate today() const override { return day; }
};

class BenchInput final : public InputBox {
public:
    QStringList answers;
    QString ask(const QString&, const QString&, const QString&, std::optional<QPoint>) override
    {
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

class BenchMessages final : public MessageBox {
public:
    int shown = 0;
    Answer askYesNo(const QString&, Icon, Answer, const QString&) override
    {
        ++shown;
        return Answer::No;
    }
    void inform(const QString& text, const QString&) override
    {
        ++shown;
        std::fprintf(stderr, "desk said: %s\n", qPrintable(text));
    }
};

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

// One transaction with one prepared insert per table.
void generate(const QString& path)
{
    std::fprintf(stderr, "generating %d films and %d customers...\n", kFilms, kCustomers);
    QElapsedTimer timer;
    timer.start();
    Shop::createNew(path).reset();
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA synchronous = OFF");
    SQLite::Transaction tx(db);
    SQLite::Statement film(
        db,
        insertSql(schema::kFilms, {"條碼", "片名", "計片點數", "DVD or VCD", "租約天數", "出片日期"}).toStdString());
    for (int i = 0; i < kFilms; ++i) {
        film.reset();
        film.bind(1, QStringLiteral("4710%1").arg(i, 9, 10, QLatin1Char('0')).toStdString());
        film.bind(2, QStringLiteral("影片%1").arg(i).toStdString());
        film.bind(3, 1 + i % 3);
        film.bind(4, i % 2 ? "DVD" : "VCD");
        film.bind(5, 3);
        film.bind(6, QStringLiteral("%1/%2/%3").arg(1995 + i % 6).arg(1 + i % 12).arg(1 + i % 28).toStdString());
        film.exec();
    }
    SQLite::Statement customer(
        db, insertSql(schema::kCustomers, {"客戶", "電話", "姓名", "片數", "租片", "還片"}).toStdString());
    for (int i = 0; i < kCustomers; ++i) {
        customer.reset();
        customer.bind(1, QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0')).toStdString());
        customer.bind(2, QStringLiteral("09%1").arg(i, 8, 10, QLatin1Char('0')).toStdString());
        customer.bind(3, QStringLiteral("客戶%1").arg(i).toStdString());
        customer.bind(4, 1000);
        customer.bind(5, " ~影片12000/8/1");
        customer.bind(6, " ~影片22000/7/1[2000/7/4]#1001");
        customer.exec();
    }
    tx.commit();
    db.exec("ANALYZE");
    std::fprintf(stderr, "  done in %.1f s\n", timer.elapsed() / 1000.0);
}

QString prepareFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QString::fromUtf8(schema::kFileName));
    const QString shared = qEnvironmentVariable("OSMIRA_BENCH_DIR");
    const QString kept = shared.isEmpty() ? QString() : QDir(shared).filePath(QStringLiteral("osmira-1M.mdb"));
    if (kept.isEmpty()) {
        generate(path);
        return path;
    }
    if (!QFile::exists(kept)) {
        // Made once and kept, so that runs to be compared start from the same file.
        QDir().mkpath(shared);
        generate(kept);
    }
    if (!QFile::copy(kept, path))
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(kept));
    std::fprintf(stderr, "using a copy of %s\n", qPrintable(kept));
    return path;
}

qint64 rowCount(Shop& db, const char* table)
{
    return db.store().lastRowId(schema::table(QString::fromUtf8(table)));
}

QString cellText(Shop& db, const char* table, const char* column, qint64 rowId)
{
    const auto& t = schema::table(QString::fromUtf8(table));
    const auto row = db.store().row(t, rowId);
    return row ? row->texts.at(t.indexOf(QString::fromUtf8(column))) : QString();
}

struct Percentiles {
    double p50;
    double p99;
    double max;
};

Percentiles percentiles(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[static_cast<std::size_t>(std::ceil(q * ms.size())) - 1]; };
    return {at(0.50), at(0.99), ms.back()};
}

double timeClick(QPushButton* button)
{
    const auto start = std::chrono::steady_clock::now();
    button->click();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A raw connection of its own beside the desk's, set as the desk's is (the rollback journal and a full sync on
// commit), for the floors the desk's work is compared with.
class RawCommits {
public:
    explicit RawCommits(const QString& path)
        : m_db(path.toStdString(), SQLite::OPEN_READWRITE), m_touch(m_db, updateSql("片數")),
          m_log(m_db, updateSql("還片"))
    {
        m_db.exec("PRAGMA synchronous = FULL");
    }

    // One durable commit of one changed cell, which every finished scan makes: the floor under a scan.
    double bareCommit(qint64 rowId)
    {
        m_touch.reset();
        m_touch.bind(1, ++m_round); // a value that changes: SQLite writes nothing for an update that changes nothing
        m_touch.bind(2, static_cast<int64_t>(rowId));
        return timed(m_touch);
    }

    // One durable commit of a returns log: the floor under a return on that log.
    double logCommit(qint64 rowId, const QString& log)
    {
        m_log.reset();
        m_log.bind(1, (log + QString::number(++m_round)).toStdString());
        m_log.bind(2, static_cast<int64_t>(rowId));
        return timed(m_log);
    }

private:
    static std::string updateSql(const char* column)
    {
        return QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
            .arg(schema::quoted(QString::fromUtf8(schema::kCustomers)), schema::quoted(QString::fromUtf8(column)))
            .toStdString();
    }

    double timed(SQLite::Statement& update)
    {
        const auto start = std::chrono::steady_clock::now();
        SQLite::Transaction tx(m_db);
        update.exec();
        tx.commit();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    SQLite::Database m_db;
    SQLite::Statement m_touch;
    SQLite::Statement m_log;
    int m_round = 0;
};

// One member with a returns log of a given length, its times kept apart.
struct LogMember {
    qint64 rowId;
    int entries;
    QString member;
    QString log;
    std::vector<double> returns, lookups, commits;
};

// Returns and lookups for two members whose returns logs hold 10 and 10,000 entries, taken in turn round by
// round, with a bare commit of each member's log beside them: a long log must cost no more than a short one,
// near enough, and no more over its own commit than a short one does.
void timeReturnsLogs(Form22& desk, BenchClock& clock, BenchInput& input, Shop& db, RawCommits& raw, int rounds)
{
    auto* lookUp = desk.findChild<QPushButton*>(QStringLiteral("Command2"));
    auto* rentalScan = desk.findChild<QPushButton*>(QStringLiteral("Command1"));
    auto* returnScan = desk.findChild<QPushButton*>(QStringLiteral("Command6"));
    auto* customerCursor = desk.findChild<RecordCursor*>(QStringLiteral("Data2"));
    auto* returnsLog = desk.findChild<QPlainTextEdit*>(QStringLiteral("Text8"));
    const QString barcode = cellText(db, schema::kFilms, "條碼", 2);

    std::vector<LogMember> members;
    for (const auto& [rowId, entries] : {std::pair<qint64, int>{1, 10}, {2, 10'000}}) {
        LogMember m{rowId, entries, cellText(db, schema::kCustomers, "客戶", rowId), QStringLiteral(" "), {}, {}, {}};
        for (int i = 0; i < entries; ++i)
            m.log += QStringLiteral("~舊片%1 2000/7/1[2000/7/4]#1000").arg(i);
        clock.day = QDate(2000, 8, 2);
        input.answers = {m.member};
        lookUp->click();
        returnsLog->setPlainText(m.log);
        customerCursor->writePending();
        members.push_back(std::move(m));
    }

    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < members.size(); ++k) {
            LogMember& m = members[(k + round) % members.size()]; // each goes first every other round
            clock.day = QDate(2000, 8, 2);
            input.answers = {m.member};
            lookUp->click();
            input.answers = {barcode, QString()};
            rentalScan->click();
            clock.day = QDate(2000, 8, 6);
            input.answers = {barcode, QString()};
            m.returns.push_back(timeClick(returnScan));
            input.answers = {m.member};
            m.lookups.push_back(timeClick(lookUp));
            QApplication::processEvents(); // the desk repaints between two clerk's actions
            m.commits.push_back(raw.logCommit(m.rowId, cellText(db, schema::kCustomers, "還片", m.rowId)));
        }
    }

    std::printf("%-24s %12s %12s %12s\n", "returns log (p50)", "return ms", "lookup ms", "log commit ms");
    for (LogMember& m : members)
        std::printf("%-24s %12.3f %12.3f %12.3f\n", qPrintable(QStringLiteral("%1 entries").arg(m.entries)),
                    percentiles(m.returns).p50, percentiles(m.lookups).p50, percentiles(m.commits).p50);
    const LogMember &shortLog = members.front(), &longLog = members.back();
    std::printf("%-24s %12.2f %12.2f %12.2f\n", "ratio",
                percentiles(longLog.returns).p50 / percentiles(shortLog.returns).p50,
                percentiles(longLog.lookups).p50 / percentiles(shortLog.lookups).p50,
                percentiles(longLog.commits).p50 / percentiles(shortLog.commits).p50);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = prepareFile(dir);
    auto db = Shop::openExisting(path);
    const qint64 films = rowCount(*db, schema::kFilms);
    const qint64 customers = rowCount(*db, schema::kCustomers);

    BenchClock clock;
    BenchInput input;
    BenchMessages messages;
    Form22 desk(Services{*db, clock, input, messages});
    desk.show();
    // The desk's controls as an outside driver finds them, by their design names.
    auto* customerCursor = desk.findChild<RecordCursor*>(QStringLiteral("Data2"));
    auto* rentalScan = desk.findChild<QPushButton*>(QStringLiteral("Command1"));
    auto* returnScan = desk.findChild<QPushButton*>(QStringLiteral("Command6"));
    auto* rentalsLog = desk.findChild<QPlainTextEdit*>(QStringLiteral("Text6"));

    RawCommits raw(path);

    // The returns log grows with every return: a long one must cost no more than a short one, near enough.
    // --log-rounds N: more rounds where the disk's flushes vary widely.
    const QStringList args = app.arguments();
    const qsizetype roundsAt = args.indexOf(QStringLiteral("--log-rounds"));
    const int logRounds = roundsAt > 0 && roundsAt + 1 < args.size() ? args.at(roundsAt + 1).toInt() : 60;
    timeReturnsLogs(desk, clock, input, *db, raw, std::max(1, logRounds));
    if (args.contains(QStringLiteral("--returns-log-only")))
        return 0;

    std::mt19937 random(20000805);
    std::uniform_int_distribution<qint64> anyFilm(1, films);
    std::uniform_int_distribution<qint64> anyCustomer(1, customers);
    std::vector<double> rentals, returns, commits;
    int unfinished = 0;
    for (int round = 0; round < kWarmUp + kRounds; ++round) {
        const qint64 film = anyFilm(random);
        const QString barcode = cellText(*db, schema::kFilms, "條碼", film);
        // The customer as a lookup would leave it; not part of the scans' time.
        customerCursor->setBookmark({anyCustomer(random)});

        // The floor, taken in the same round as the scans it is compared with, before them and after them in
        // turn, so that what the disk does meanwhile weighs on both alike.
        const bool floorFirst = round % 2 == 0;
        const double before = floorFirst ? raw.bareCommit(anyCustomer(random)) : 0;

        clock.day = QDate(2000, 8, 2);
        input.answers = {barcode, QString()};
        const double rentMs = timeClick(rentalScan);
        const QString rentedLog = rentalsLog->toPlainText();

        clock.day = QDate(2000, 8, 6); // a few days late: the overdue charge is worked out
        input.answers = {barcode, QString()};
        const double returnMs = timeClick(returnScan);
        if (rentalsLog->toPlainText() == rentedLog)
            ++unfinished; // not rented (a title seen before) or not returned: the round timed a shorter path

        const double commitMs = floorFirst ? before : raw.bareCommit(anyCustomer(random));
        if (round >= kWarmUp) {
            rentals.push_back(rentMs);
            returns.push_back(returnMs);
            commits.push_back(commitMs);
        }
    }

    const Percentiles rent = percentiles(rentals);
    const Percentiles ret = percentiles(returns);
    const Percentiles bare = percentiles(commits);
    std::printf("%lld films, %lld customers, %d rounds (after %d warm-up)\n", static_cast<long long>(films),
                static_cast<long long>(customers), kRounds, kWarmUp);
    std::printf("%-12s %10s %10s %10s %14s\n", "scan", "p50 ms", "p99 ms", "max ms", "p50 / bare");
    std::printf("%-12s %10.3f %10.3f %10.3f %14.2f\n", "rental", rent.p50, rent.p99, rent.max, rent.p50 / bare.p50);
    std::printf("%-12s %10.3f %10.3f %10.3f %14.2f\n", "return", ret.p50, ret.p99, ret.max, ret.p50 / bare.p50);
    std::printf("%-12s %10.3f %10.3f %10.3f\n", "bare commit", bare.p50, bare.p99, bare.max);
    std::printf("rounds not rented and returned: %d; messages shown: %d\n", unfinished, messages.shown);
    return 0;
}
