// Times `osmira-admin report out` over generated members and `report month` over a generated daily sheet, with each
// run's own peak memory, to show that the reports stream: ten times the members must not need ten times the memory.
//
//   admin_report_bench [members] [daily rows]     (default 100000 and 1000000; a tenth of each is run first)
//
// Each member has 20 entries in the logs: 3 films out in the rentals log (one of them overdue on the report's day)
// and 17 return entries. The film table holds 2,000 titles in two copies each.

#include "data/Database.h"
#include "data/Schema.h"
#include "shop/ShopText.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <vector>

using namespace osmira;

namespace {

constexpr int kTitles = 2000;
const QDate kReportDay(2026, 12, 13);

QString title(int i)
{
    static const char* const names[] = {"夏日",     "山城故事", "月光下的約定", "城市獵人",   "老街的午後",
                                        "追風少年", "雨夜花",   "鐵道員的冬天", "港口的燈塔", "第七封信"};
    return QString::fromUtf8(names[i % 10]) + QStringLiteral(" %1").arg(i / 10);
}

QString insert(const char* table, const QStringList& columns)
{
    QStringList quoted, holes;
    for (const QString& c : columns) {
        quoted << schema::quoted(c);
        holes << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(schema::quoted(QString::fromUtf8(table)), quoted.join(", "), holes.join(", "));
}

void bindAll(SQLite::Statement& st, const QStringList& values)
{
    st.reset();
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values.at(i).toStdString());
    st.exec();
}

void makeMembers(const QString& path, int members)
{
    Database::createNew(path).reset();
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db);
    SQLite::Statement film(db, insert(schema::kFilms, {"條碼", "片名", "租約天數"}).toStdString());
    for (int i = 0; i < kTitles * 2; ++i)
        bindAll(film, {QStringLiteral("V%1").arg(i), title(i % kTitles), QString::number(2 + (i % kTitles) % 2)});
    SQLite::Statement customer(db, insert(schema::kCustomers, {"客戶", "姓名", "電話", "租片", "還片"}).toStdString());
    for (int m = 0; m < members; ++m) {
        QString rentals = QStringLiteral(" ");
        for (int k = 0; k < 3; ++k)
            rentals += u'~' + title((m * 7 + k) % kTitles) + text::dateText(kReportDay.addDays(-(k * 3 + m % 3)));
        QString returns = QStringLiteral(" ");
        for (int k = 0; k < 17; ++k) {
            const QDate rented = kReportDay.addDays(-30 - k * 5 - m % 20);
            returns += u'~' + title((m * 13 + k) % kTitles) + text::dateText(rented) + u'[' +
                       text::dateText(rented.addDays(2)) + QStringLiteral("]#%1").arg(20 - k);
        }
        bindAll(customer, {QStringLiteral("M%1").arg(m, 6, 10, QChar(u'0')), QStringLiteral("會員%1").arg(m),
                           QStringLiteral("09%1").arg(m, 8, 10, QChar(u'0')), rentals, returns});
    }
    tx.commit();
}

void makeDaily(const QString& path, int rows)
{
    Database::createNew(path).reset();
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db);
    SQLite::Statement daily(
        db, insert(schema::kDaily, {"客戶", "電話", "日期", "收到", "支出", "說明", "員工姓名"}).toStdString());
    // A thousand entries a day, oldest first, ending on the report's day.
    const int days = std::max(1, rows / 1000);
    for (int i = 0; i < rows; ++i) {
        const QDate day = kReportDay.addDays(-(days - 1) + i / 1000);
        const bool payment = i % 10 == 0;
        bindAll(daily, {QStringLiteral("M%1").arg(i % 50000, 6, 10, QChar(u'0')), QStringLiteral("0911"),
                        text::dateText(day), payment ? QString() : QString::number(100 + i % 900),
                        payment ? QString::number(50) : QString(), payment ? "退費" : "續卡", i % 2 ? "小美" : "阿明"});
    }
    tx.commit();
}

struct Run {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs the tool with its output thrown away; the peak memory is this child's alone.
Run runTool(const QStringList& args)
{
    std::vector<QByteArray> bytes;
    bytes.push_back(QByteArray(OSMIRA_ADMIN_BIN));
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Run run;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return run;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

bool report(const char* what, const QString& path, const QStringList& args, qint64 size)
{
    const Run run = runTool(QStringList{QStringLiteral("--file"), path, QStringLiteral("report")} + args);
    std::printf("%-40s %9lld  %7.2f s  peak RSS %7ld KiB\n", what, static_cast<long long>(size), run.seconds,
                run.peakKb);
    std::fflush(stdout);
    return run.ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int members = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int dailyRows = argc > 2 ? QByteArray(argv[2]).toInt() : 1000000;
    QTemporaryDir dir;
    if (members < 10 || dailyRows < 10 || !dir.isValid()) {
        std::fprintf(stderr, "usage: admin_report_bench [members >= 10] [daily rows >= 10]\n");
        return 2;
    }
    const QString day = text::dateText(kReportDay);
    const QString month = QStringLiteral("%1/%2").arg(kReportDay.year()).arg(kReportDay.month());
    bool ok = true;
    std::printf("%-40s %9s  %9s  %s\n", "report", "size", "time", "memory");
    for (const int n : {members / 10, members}) {
        const QString path = dir.filePath(QStringLiteral("members-%1.mdb").arg(n));
        makeMembers(path, n);
        ok &= report("out (members)", path, {QStringLiteral("out"), day}, n);
        ok &= report("out --overdue (members)", path, {QStringLiteral("out"), day, QStringLiteral("--overdue")}, n);
        ok &= report("out --pdf (members)", path,
                     {QStringLiteral("out"), day, QStringLiteral("--pdf"), dir.filePath(QStringLiteral("out.pdf"))}, n);
        QFile::remove(path);
    }
    for (const int n : {dailyRows / 10, dailyRows}) {
        const QString path = dir.filePath(QStringLiteral("daily-%1.mdb").arg(n));
        makeDaily(path, n);
        ok &= report("month (daily rows)", path, {QStringLiteral("month"), month}, n);
        ok &=
            report("month --pdf (daily rows)", path,
                   {QStringLiteral("month"), month, QStringLiteral("--pdf"), dir.filePath(QStringLiteral("m.pdf"))}, n);
        QFile::remove(path);
    }
    return ok ? 0 : 1;
}
