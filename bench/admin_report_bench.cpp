// Times `osmira-admin report out` over generated members and `report month` over a generated daily sheet, with each
// run's own peak memory, to show that the reports stream: ten times the members must not need ten times the memory.
//
//   admin_report_bench [members] [daily rows]     (default 100000 and 1000000; a tenth of each is run first)
//
// Each member has 20 entries in the logs: 3 films out in the rentals log (one of them overdue on the report's day)
// and 17 return entries. The film table holds 2,000 titles in two copies each.

#include "ReportShops.h"
#include "shop/ShopText.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <vector>

using namespace osmira;
using namespace osmira::bench;

namespace {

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
