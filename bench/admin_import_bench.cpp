// Times `osmira-admin import films` on generated catalogues and reports the tool's peak memory, to show
// that an import streams: a catalogue ten times longer must not need ten times the memory. The same CSV then
// goes into an equivalent table (the film columns, their types and the barcode index) through the sqlite3
// shell's .import, when the shell is installed: the floor the tool's import is measured against.
//
//   admin_import_bench [rows]        (default 1000000; a tenth as many are imported first to compare, then
//                                     the tool and the shell take turns three times on the large file)

#include "data/Shop.h"
#include "shop/ShopText.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <cstdio>

namespace {

const char* const kTitles[] = {"夏日",     "山城故事", "月光下的約定", "城市獵人",   "老街的午後",
                               "追風少年", "雨夜花",   "鐵道員的冬天", "港口的燈塔", "第七封信"};

bool writeCatalogue(const QString& path, qint64 rows)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QDate first(1995, 1, 1);
    QByteArray chunk("\xEF\xBB\xBF條碼,片名,計片點數,DVD or VCD,租約天數,出片日期\r\n");
    for (qint64 i = 0; i < rows; ++i) {
        const QByteArray title = QByteArray(kTitles[i % 10]) + ' ' + QByteArray::number(i / 10);
        chunk += 'V' + QByteArray::number(i).rightJustified(8, '0') + ',';
        // Every seventh title carries a comma, so the quoted form is part of what is timed.
        chunk += (i % 7 == 0 ? '"' + title + ",特別版\"" : title) + ',';
        chunk +=
            QByteArray::number(1 + i % 2) + ',' + (i % 3 ? "DVD" : "VCD") + ',' + QByteArray::number(2 + i % 2) + ',';
        if (i % 5)
            chunk += osmira::text::dateText(first.addDays(i % 10000)).toUtf8();
        chunk += "\r\n";
        if (chunk.size() > (1 << 20)) {
            out.write(chunk);
            chunk.clear();
        }
    }
    out.write(chunk);
    // On disk before anything is timed: otherwise the first import pays for writing the CSV out.
    return out.flush() && ::fsync(out.handle()) == 0 && out.error() == QFile::NoError;
}

struct Run {
    double seconds = 0;
    long peakKb = 0; // largest resident size of any finished child so far
    bool ok = false;
};

Run importRows(const QString& tool, const QTemporaryDir& dir, qint64 rows)
{
    const QString csv = dir.filePath(QStringLiteral("films-%1.csv").arg(rows));
    const QString db = dir.filePath(QStringLiteral("shop-%1.mdb").arg(rows));
    Run run;
    if (!QFile::exists(csv) && !writeCatalogue(csv, rows))
        return run;
    osmira::Shop::createNew(db);

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(tool, {QStringLiteral("--file"), db, QStringLiteral("import"), QStringLiteral("films"), csv});
    process.waitForFinished(-1);
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::fputs(process.readAllStandardOutput().constData(), stdout);
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;

    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    run.peakKb = usage.ru_maxrss;
    QFile::remove(db);
    return run;
}

// The sqlite3 shell's own CSV import of the same file into a table like the shop's film table; negative when
// the shell is not there.
double shellImport(const QTemporaryDir& dir, const QString& csv)
{
    const QString db = dir.filePath(QStringLiteral("shell.db"));
    const QString setup =
        QStringLiteral("CREATE TABLE films (\"條碼\" TEXT COLLATE NOCASE, \"片名\" TEXT, \"計片點數\" NUMERIC, "
                       "\"DVD or VCD\" TEXT, \"租約天數\" NUMERIC, \"出片日期\" TEXT);"
                       "CREATE INDEX films_barcode ON films (\"條碼\");");
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {db, setup});
    if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return -1;
    QElapsedTimer clock;
    clock.start();
    shell.start(QStringLiteral("sqlite3"), {db, QStringLiteral(".import --csv --skip 1 %1 films").arg(csv)});
    shell.waitForFinished(-1);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    QFile::remove(db);
    return shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0 ? seconds : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    if (rows < 10 || !dir.isValid()) {
        std::fprintf(stderr, "usage: admin_import_bench [rows >= 10]\n");
        return 2;
    }
    const QString tool = QStringLiteral(OSMIRA_ADMIN_BIN);

    const Run small = importRows(tool, dir, rows / 10);
    if (!small.ok) {
        std::fprintf(stderr, "import failed\n");
        return 1;
    }
    std::printf("import %lld films: %.2f s, peak RSS %ld KiB\n", static_cast<long long>(rows / 10), small.seconds,
                small.peakKb);
    // The tool and the shell take turns, three times, so a busy moment of the machine falls on both alike; the
    // medians are compared.
    std::vector<double> tools, shells;
    for (int round = 1; round <= 3; ++round) {
        const Run large = importRows(tool, dir, rows);
        if (!large.ok) {
            std::fprintf(stderr, "import failed\n");
            return 1;
        }
        tools.push_back(large.seconds);
        std::printf("import %lld films: %.2f s (%.0f rows/s), peak RSS so far %ld KiB\n", static_cast<long long>(rows),
                    large.seconds, static_cast<double>(rows) / large.seconds, large.peakKb);
        const double shell = shellImport(dir, dir.filePath(QStringLiteral("films-%1.csv").arg(rows)));
        if (shell <= 0) {
            std::printf("sqlite3 shell not found or its import failed: no comparison\n");
            return 0;
        }
        shells.push_back(shell);
        std::printf("sqlite3 shell .import of the same CSV: %.2f s; this round %.2fx\n", shell, large.seconds / shell);
    }
    std::sort(tools.begin(), tools.end());
    std::sort(shells.begin(), shells.end());
    std::printf("median of 3: osmira-admin %.2f s, shell %.2f s; osmira-admin / shell = %.2fx (target <= 2x)\n",
                tools[1], shells[1], tools[1] / shells[1]);
    return 0;
}
