// Times `osmira-admin migrate` on a generated old Access file (Jet 4) of a large shop, beside mdb-export
// of the same four tables to CSV, with each one's peak memory.
//
//   migrate_bench [films members daily]     (default 100000 20000 200000; members' logs have 50 entries)

#include "support/JetWriter.h"
#include "support/OldShop.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

// Declared here so that posix_spawnp can hand this process's environment to each program it
// starts, unchanged.
extern char** environ;

namespace {

using namespace osmira::test;

const char* const kTitles[] = {"夏日",     "山城故事", "月光下的約定", "城市獵人",   "老街的午後",
                               "追風少年", "雨夜花",   "鐵道員的冬天", "港口的燈塔", "第七封信"};

// Gives each index a title of its own: i % 10 picks the stem and i / 10 follows a space. For
// example, title(23) is the fourth stem followed by " 2", so no two non-negative indices share a
// title.
QString title(qint64 i)
{
    return QString::fromUtf8(kTitles[i % 10]) + QLatin1Char(' ') + QString::number(i / 10);
}

// Builds one CRLF-ended line per entry: a date, a space and a title. The dates start member % 1000
// days after 1998/1/1 and step 3 days per entry. For example, member 1005, entry 2 gives
// 1998/1/12, unpadded as yyyy/M/d, followed by title(7037).
QString log(qint64 member, int entries)
{
    QString out;
    const QDate first(1998, 1, 1);
    for (int e = 0; e < entries; ++e)
        out += first.addDays(member % 1000 + e * 3).toString(QStringLiteral("yyyy/M/d")) + QLatin1Char(' ') +
               title(member * 7 + e) + QStringLiteral("\r\n");
    return out;
}

bool writeOldFile(const QString& path, qint64 films, qint64 members, qint64 daily)
{
    // Writes the four tables in turn, each beginTable followed by its rows.
    JetWriter writer(JetVersion::Jet4);
    writer.beginTable(QStringLiteral("說明選項"), oldOptionsColumns());
    for (const QVariantList& row : sampleOldShop().options)
        writer.addRow(row);
    writer.beginTable(QStringLiteral("VCD-影片記錄"), oldFilmsColumns());
    const QDate released(1995, 1, 1);
    // Barcodes are V plus eight zero-padded digits. i % 3 gives DVD two times in three, and
    // release dates cycle over 10,000 days from 1995/1/1.
    for (qint64 i = 0; i < films; ++i)
        writer.addRow({QStringLiteral("V%1").arg(i, 8, 10, QLatin1Char('0')), title(i), double(1 + i % 2),
                       i % 3 ? QStringLiteral("DVD") : QStringLiteral("VCD"), qint64(2 + i % 2),
                       released.addDays(i % 10000), qint64(i % 5), QVariant()});
    writer.beginTable(QStringLiteral("客戶資料"), oldCustomersColumns());
    // Each member carries two 50-entry logs, log(i) and log(i + 1). Member i's second log is
    // therefore the same text as member i + 1's first.
    for (qint64 i = 0; i < members; ++i)
        writer.addRow({QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0')),
                       QStringLiteral("09%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("會員%1").arg(i),
                       QStringLiteral("台北市中山路%1號").arg(i % 300), double(i % 40), float(i % 3), qint64(i % 30),
                       QDate(2000, 1, 1).addDays(i % 365), log(i, 50), log(i + 1, 50),
                       QStringLiteral("2000/1/1 會員卡 500\r\n"), true});
    writer.beginTable(QStringLiteral("日計表"), oldDailyColumns());
    // Member code and phone come from i % members, so the rows visit the members in turn, and the
    // date moves one day every 100 rows. Three rows in four have an amount of 100 to 499 and a
    // null beside it. Every fourth row has a null and then 50.5; for example, i = 4 gives M000004
    // on 1998/1/1.
    for (qint64 i = 0; i < daily; ++i)
        writer.addRow({QStringLiteral("M%1").arg(i % members, 6, 10, QLatin1Char('0')),
                       QStringLiteral("09%1").arg(i % members, 8, 10, QLatin1Char('0')),
                       QDate(1998, 1, 1).addDays(i / 100), i % 4 ? QVariant(double(100 + i % 400)) : QVariant(),
                       i % 4 ? QVariant() : QVariant(50.5), QStringLiteral("押金"), QStringLiteral("小美")});
    // The result of save becomes the writing child's exit status.
    return writer.save(path);
}

// Stays at zero time, zero peak and not ok when the program could not be started.
struct Run {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs a program to its end with its output to a file; the peak is its own and its children's.
Run timed(const std::vector<QByteArray>& command, const QString& output, const QString& workDir)
{
    // The pointers point into the QByteArrays of command, which outlive the spawn; posix_spawn
    // needs the closing null.
    std::vector<char*> argv;
    for (const QByteArray& a : command)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output file is truncated each time, so each export's CSV replaces the one before.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, QFile::encodeName(output).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    Run run;
    // No working-directory action is given to the spawn, so the parent moves itself there before
    // spawning and moves back afterwards.
    if (chdir(QFile::encodeName(workDir).constData()) != 0)
        return run;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (chdir(here.constData()) != 0 || spawned != 0)
        return run;
    int status = 0;
    struct rusage usage {};
    // wait4 returns the child's resource use as well as its status; ru_maxrss counts kilobytes on
    // Linux.
    wait4(pid, &status, 0, &usage);
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The sizes are read only when all three are given; otherwise all three take their defaults.
    const qint64 films = argc > 3 ? QByteArray(argv[1]).toLongLong() : 100000;
    const qint64 members = argc > 3 ? QByteArray(argv[2]).toLongLong() : 20000;
    const qint64 daily = argc > 3 ? QByteArray(argv[3]).toLongLong() : 200000;
    QTemporaryDir dir;
    // At least one member is needed, because the daily rows take i % members.
    if (!dir.isValid() || members < 1)
        return 2;
    const QString old = dir.filePath(QStringLiteral("舊資料庫.mdb"));
    QElapsedTimer clock;
    clock.start();
    // Written by a child of its own: the peak memory a program reports starts from that of the process
    // that started it, and the writer holds the whole file.
    const pid_t writer = fork();
    if (writer == 0)
        _exit(writeOldFile(old, films, members, daily) ? 0 : 1);
    int status = 0;
    // Fails if fork or waitpid failed or the writer did not exit with 0.
    if (writer < 0 || waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cannot write the old file\n");
        return 1;
    }
    std::printf(
        "old file: %lld films, %lld members (logs of 50 entries), %lld daily rows; %.0f MiB, written in %.1f s\n",
        static_cast<long long>(films), static_cast<long long>(members), static_cast<long long>(daily),
        double(QFileInfo(old).size()) / (1 << 20), double(clock.elapsed()) / 1000.0);

    const Run migrate =
        timed({OSMIRA_ADMIN_BIN, "migrate", QFile::encodeName(old)}, dir.filePath("migrate.txt"), dir.path());
    if (!migrate.ok) {
        std::fprintf(stderr, "migrate failed\n");
        return 1;
    }
    std::printf("osmira-admin migrate: %.2f s, peak RSS %ld KiB\n", migrate.seconds, migrate.peakKb);

    const QString exporter = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    if (exporter.isEmpty()) {
        std::printf("mdb-export not installed: no comparison\n");
        return 0;
    }
    Run exported;
    exported.ok = true;
    // The export times are summed, the peak is the largest of any single run, and ok holds only if
    // every table exported.
    for (const char* table : {"說明選項", "VCD-影片記錄", "客戶資料", "日計表"}) {
        const Run one = timed({QFile::encodeName(exporter), QFile::encodeName(old), table},
                              dir.filePath(QStringLiteral("export.csv")), dir.path());
        exported.seconds += one.seconds;
        exported.peakKb = std::max(exported.peakKb, one.peakKb);
        exported.ok = exported.ok && one.ok;
    }
    std::printf("mdb-export of the four tables to CSV: %.2f s, peak RSS %ld KiB%s\n", exported.seconds, exported.peakKb,
                exported.ok ? "" : " (an export failed)");
    return 0;
}
