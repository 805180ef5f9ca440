// One rental scan and one return scan at the desk, each pressed through its button with the clerk's answers
// scripted (the barcode, then the empty answer that ends the chain), on a shop file of a million films and a
// hundred thousand customers. Prints the 50th and 99th percentile of each; the desk should answer a scan
// within 5 ms at the 99th.
//
// The file is copied from $OSMIRA_BENCH_DIR/osmira-1M.mdb when there is one (the data store benchmark's file,
// left untouched), else generated into a temporary folder.

#include "data/Database.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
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
    Database::createNew(path).reset();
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
    if (!kept.isEmpty() && QFile::exists(kept) && QFile::copy(kept, path)) {
        std::fprintf(stderr, "using a copy of %s\n", qPrintable(kept));
        return path;
    }
    generate(path);
    return path;
}

qint64 rowCount(Database& db, const char* table)
{
    return db.store().lastRowId(schema::table(QString::fromUtf8(table)));
}

QString cellText(Database& db, const char* table, const char* column, qint64 rowId)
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
    auto db = Database::openExisting(path);
    const qint64 films = rowCount(*db, schema::kFilms);
    const qint64 customers = rowCount(*db, schema::kCustomers);

    BenchClock clock;
    BenchInput input;
    BenchMessages messages;
    Form22 desk(Services{*db, clock, input, messages});
    desk.show();
    const Form22Ui& ui = desk.ui();

    std::mt19937 random(20000805);
    std::uniform_int_distribution<qint64> anyFilm(1, films);
    std::uniform_int_distribution<qint64> anyCustomer(1, customers);
    std::vector<double> rentals, returns;
    int unfinished = 0;
    for (int round = 0; round < kWarmUp + kRounds; ++round) {
        const qint64 film = anyFilm(random);
        const QString barcode = cellText(*db, schema::kFilms, "條碼", film);
        // The customer as a lookup would leave it; not part of the scans' time.
        ui.Data2->setBookmark({anyCustomer(random)});

        clock.day = QDate(2000, 8, 2);
        input.answers = {barcode, QString()};
        const double rentMs = timeClick(ui.Command1);
        const QString rentedLog = ui.Text6->toPlainText();

        clock.day = QDate(2000, 8, 6); // a few days late: the overdue charge is worked out
        input.answers = {barcode, QString()};
        const double returnMs = timeClick(ui.Command6);
        if (ui.Text6->toPlainText() == rentedLog)
            ++unfinished; // not rented (a title seen before) or not returned: the round timed a shorter path

        if (round >= kWarmUp) {
            rentals.push_back(rentMs);
            returns.push_back(returnMs);
        }
    }

    // The floor under both: one durable commit of one changed cell, which every finished scan makes.
    // A plain connection of its own, set as the desk's is: the rollback journal and a full sync on commit.
    std::vector<double> commits;
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
    raw.exec("PRAGMA synchronous = FULL");
    SQLite::Statement touch(
        raw, QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                 .arg(schema::quoted(QString::fromUtf8(schema::kCustomers)), schema::quoted(QStringLiteral("片數")))
                 .toStdString());
    for (int round = 0; round < kRounds / 4; ++round) {
        const auto start = std::chrono::steady_clock::now();
        SQLite::Transaction tx(raw);
        touch.reset();
        touch.bind(1, round); // a value that changes: SQLite writes nothing for an update that changes nothing
        touch.bind(2, static_cast<int64_t>(anyCustomer(random)));
        touch.exec();
        tx.commit();
        commits.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }

    const Percentiles rent = percentiles(rentals);
    const Percentiles ret = percentiles(returns);
    std::printf("%lld films, %lld customers, %d rounds (after %d warm-up)\n", static_cast<long long>(films),
                static_cast<long long>(customers), kRounds, kWarmUp);
    std::printf("%-12s %10s %10s %10s\n", "scan", "p50 ms", "p99 ms", "max ms");
    std::printf("%-12s %10.3f %10.3f %10.3f\n", "rental", rent.p50, rent.p99, rent.max);
    std::printf("%-12s %10.3f %10.3f %10.3f\n", "return", ret.p50, ret.p99, ret.max);
    const Percentiles bare = percentiles(commits);
    std::printf("%-12s %10.3f %10.3f %10.3f\n", "bare commit", bare.p50, bare.p99, bare.max);
    std::printf("rounds not rented and returned: %d; messages shown: %d\n", unfinished, messages.shown);
    return 0;
}
