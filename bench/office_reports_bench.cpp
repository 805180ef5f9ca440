// The back office's reports page beside the command line on the same reports: `out` over N members, and `day` and
// `month` over M daily rows (default 100,000 and 1,000,000). For each, the time to the first row of the report's list
// and to the whole report, through the page (from 產生報表 to its first rows shown, and to the report done) and through
// `osmira-admin report` (from starting the tool to the first row of the list on its output, and to its exit),
// the two taken in turn, round after round, so both see the same machine; and the longest the page's window went
// without answering while the report ran. Prints each round and the medians (the longest wait: of all rounds).
//
// Usage: office_reports_bench [members] [daily rows] [rounds]   (default 100000 1000000 5)

#include "ReportShops.h"
#include "data/Shop.h"
#include "office/pages/ReportsPage.h"
#include "office/reports/ReportTableModel.h"
#include "shop/ShopText.h"
#include "widgets/Platform.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace osmira;
using namespace osmira::bench;
using osmira::office::ReportsPage;

namespace {

class BenchClock final : public Clock {
public:
    QDate today() const override { return kReportDay; }
};

class BenchInput final : public InputBox {
public:
    QString ask(const QString&, const QString&, const QString&, std::optional<QPoint>) override { return {}; }
};

class BenchMessages final : public MessageBox {
public:
    Answer askYesNo(const QString&, Icon, Answer answer, const QString&) override { return answer; }
    void inform(const QString&, const QString&) override {}
};

struct Times {
    double firstRow = 0; // seconds
    double whole = 0;
    double longestStall = 0; // the page only: the longest the window's event loop went without a turn
};

// Through the page: a page made for the shop, the report chosen and run, the clock started at the click.
Times throughPage(const QString& path, int kind)
{
    auto db = Shop::openExisting(path);
    BenchClock clock;
    BenchInput input;
    BenchMessages messages;
    ReportsPage page({*db, clock, input, messages, nullptr});
    page.findChild<QComboBox*>(QStringLiteral("reportKindCombo"))->setCurrentIndex(kind);
    page.findChild<QDateEdit*>(QStringLiteral("reportDayEdit"))->setDate(kReportDay);
    page.findChild<QDateEdit*>(QStringLiteral("reportMonthEdit"))->setDate(kReportDay);
    Times times;
    QElapsedTimer clockRun;
    QEventLoop loop;
    QObject::connect(page.model(), &QAbstractItemModel::rowsInserted, &loop, [&] {
        if (times.firstRow == 0)
            times.firstRow = clockRun.nsecsElapsed() / 1e9;
    });
    QObject::connect(&page, &ReportsPage::runEnded, &loop, &QEventLoop::quit);
    // A timer due every 5 ms: the longest gap between its turns is the longest the window could not answer.
    QTimer beat;
    QElapsedTimer sinceBeat;
    QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
        times.longestStall = std::max(times.longestStall, sinceBeat.nsecsElapsed() / 1e9);
        sinceBeat.restart();
    });
    beat.start(5);
    sinceBeat.start();
    clockRun.start();
    page.findChild<QPushButton*>(QStringLiteral("reportRunButton"))->click();
    loop.exec();
    times.whole = clockRun.nsecsElapsed() / 1e9;
    if (page.model()->rowCount() == 0)
        std::fprintf(stderr, "the page showed no rows\n");
    return times;
}

// Through the tool: the first row of the list is the line after the header's rule of dashes.
Times throughTool(const QString& path, const QStringList& words)
{
    QProcess tool;
    Times times;
    QByteArray seen;
    bool ruled = false;
    QElapsedTimer clockRun;
    QObject::connect(&tool, &QProcess::readyReadStandardOutput, [&] {
        const QByteArray more = tool.readAllStandardOutput();
        if (times.firstRow > 0)
            return;
        seen += more;
        qsizetype start = 0;
        for (qsizetype end; (end = seen.indexOf('\n', start)) >= 0; start = end + 1) {
            const QByteArray line = seen.mid(start, end - start);
            if (ruled) {
                times.firstRow = clockRun.nsecsElapsed() / 1e9;
                return;
            }
            ruled = line.startsWith("----");
        }
        seen = seen.mid(start);
    });
    clockRun.start();
    tool.start(QStringLiteral(OSMIRA_ADMIN_BIN),
               QStringList{QStringLiteral("--file"), path, QStringLiteral("report")} + words);
    tool.waitForStarted();
    while (tool.state() != QProcess::NotRunning)
        tool.waitForFinished(10);
    tool.readAllStandardOutput();
    times.whole = clockRun.nsecsElapsed() / 1e9;
    if (tool.exitCode() != 0)
        std::fprintf(stderr, "the tool failed: %s\n", tool.readAllStandardError().constData());
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int members = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int dailyRows = argc > 2 ? QByteArray(argv[2]).toInt() : 1000000;
    const int rounds = argc > 3 ? QByteArray(argv[3]).toInt() : 5;
    QTemporaryDir dir;
    if (members < 10 || dailyRows < 10 || rounds < 1 || !dir.isValid()) {
        std::fprintf(stderr, "usage: office_reports_bench [members >= 10] [daily rows >= 10] [rounds >= 1]\n");
        return 2;
    }
    const QString membersShop = dir.filePath(QStringLiteral("members.mdb"));
    const QString dailyShop = dir.filePath(QStringLiteral("daily.mdb"));
    makeMembers(membersShop, members);
    makeDaily(dailyShop, dailyRows);

    struct Case {
        const char* name;
        QString shop;
        int kind; // the page's choice
        QStringList words;
        std::vector<double> pageFirst, pageWhole, toolFirst, toolWhole, stalls;
    };
    std::vector<Case> cases = {
        {"out", membersShop, 1, {QStringLiteral("out"), text::dateText(kReportDay)}, {}, {}, {}, {}, {}},
        {"day", dailyShop, 0, {QStringLiteral("day"), text::dateText(kReportDay)}, {}, {}, {}, {}, {}},
        {"month",
         dailyShop,
         3,
         {QStringLiteral("month"), QStringLiteral("%1/%2").arg(kReportDay.year()).arg(kReportDay.month())},
         {},
         {},
         {},
         {}},
    };
    std::printf("%-6s %5s  %-5s %12s %12s\n", "report", "round", "by", "first row", "whole");
    for (int round = 1; round <= rounds; ++round) {
        for (Case& c : cases) {
            // In turn, and the other way round on the next round, so neither always runs on a warmer cache.
            for (int i = 0; i < 2; ++i) {
                const bool page = (i == 0) == (round % 2 == 1);
                const Times t = page ? throughPage(c.shop, c.kind) : throughTool(c.shop, c.words);
                (page ? c.pageFirst : c.toolFirst).push_back(t.firstRow);
                (page ? c.pageWhole : c.toolWhole).push_back(t.whole);
                if (page)
                    c.stalls.push_back(t.longestStall);
                std::printf("%-6s %5d  %-5s %10.3f s %10.3f s", c.name, round, page ? "page" : "tool", t.firstRow,
                            t.whole);
                if (page)
                    std::printf("   window's longest wait %6.1f ms", t.longestStall * 1000);
                std::printf("\n");
                std::fflush(stdout);
            }
        }
    }
    std::printf("\nmedians of %d rounds\n%-6s %14s %14s %14s %14s %8s %8s %14s\n", rounds, "report", "page first",
                "tool first", "page whole", "tool whole", "first", "whole", "longest wait");
    for (const Case& c : cases) {
        const double pf = median(c.pageFirst), tf = median(c.toolFirst), pw = median(c.pageWhole),
                     tw = median(c.toolWhole);
        std::printf("%-6s %12.3f s %12.3f s %12.3f s %12.3f s %7.2fx %7.2fx %11.1f ms\n", c.name, pf, tf, pw, tw,
                    pf / tf, pw / tw, *std::max_element(c.stalls.begin(), c.stalls.end()) * 1000);
    }
    return 0;
}
