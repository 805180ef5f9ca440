/*
 * Turns the `report` command line into a ReportRequest, checks it, builds one of four reports
 * (day, out, month, films) from the shop, and writes it to the terminal, to a CSV file or standard
 * output, and/or to a PDF file. reportCommand fills the request from the parsed arguments and
 * hands it to runReport. runReport rejects bad output targets before opening the shop, then calls
 * makeReport. makeReport checks which options fit the named report and dispatches to the jobs
 * layer with a progress callback.
 */
#include "admin/ReportCommand.h"

#include "admin/Arguments.h"
#include "admin/Commands.h"

#include "admin/CommandLine.h"
#include "admin/Console.h"
#include "data/Shop.h"
#include "data/ShopLocation.h"
#include "formats/EngineWords.h"
#include "jobs/JobError.h"
#include "jobs/Reports.h"
#include "jobs/Targets.h"
#include "reports/ReportOutput.h"
#include "shop/ShopText.h"

#include <QDir>
#include <QRegularExpression>

namespace osmira::admin {

using namespace jobs;
using namespace reports;

using namespace formats;

namespace {

// Progress lines appear only once a table scan reports at least 5000 rows, so a scan reporting
// 4999 rows prints nothing.
constexpr qint64 kProgressFromRows = 5000; // smaller shops are read before a progress line would be seen

// The first word is the report's name, so the day is the second word when there is one, else
// request.today; dayWord does the parsing and any refusal.
QDate reportDay(const ReportRequest& request)
{
    if (request.words.size() < 2)
        return request.today;
    return dayWord(request.words.at(1), QString());
}

// Accepts only year/month after trimming, with a four-digit year and a one- or two-digit month:
// "2024/3" gives {2024, 3}. A word that fails the pattern counts as month 0, so "24/3" is refused
// just like "2024/13". With no word, the month of request.today is used.
std::pair<int, int> monthWord(const ReportRequest& request)
{
    if (request.words.size() < 2)
        return {request.today.year(), request.today.month()};
    static const QRegularExpression shape(QStringLiteral("^(\\d{4})/(\\d{1,2})$"));
    const auto match = shape.match(request.words.at(1).trimmed());
    const int month = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (month < 1 || month > 12)
        throw UsageError(QStringLiteral("月份「%1」看不懂，請寫成 年/月，例如 2024/3。").arg(request.words.at(1)));
    return {match.captured(1).toInt(), month};
}

void refuseOption(bool given, const QString& option, const QString& report)
{
    if (given)
        throw UsageError(QStringLiteral("報表「%1」不接受選項「%2」。").arg(report, option));
}

// Checks the request's shape before reading anything. There may be at most one word after the
// name, and none for films. --overdue is allowed only for out, and --from/--to only for films. An
// unknown name reaches the final UsageError only after these option checks, so "weekly --overdue"
// is refused for the option first.
Report makeReport(Shop& db, const ReportRequest& request, Console& console)
{
    const QString name = request.words.value(0);
    if (request.words.size() > 2 || (name == QLatin1String("films") && request.words.size() > 1))
        throw UsageError(QStringLiteral("用法：osmira-admin %1").arg(reportUsage()));
    if (name != QLatin1String("out"))
        refuseOption(request.overdueOnly, QStringLiteral("--overdue"), name);
    if (name != QLatin1String("films")) {
        refuseOption(request.from.has_value(), QStringLiteral("--from"), name);
        refuseOption(request.to.has_value(), QStringLiteral("--to"), name);
    }
    // Captures console by reference, so the callback must not be used after this call returns.
    const ScanProgress progress = [&console](const QString& table, qint64 rows) {
        if (rows >= kProgressFromRows && console.showsProgress())
            console.progressLine(QStringLiteral("讀取「%1」中… %2 筆").arg(table).arg(rows));
    };
    if (name == QLatin1String("day"))
        return dayReport(db, reportDay(request), progress);
    if (name == QLatin1String("out"))
        return outReport(db, reportDay(request), request.overdueOnly, progress);
    if (name == QLatin1String("month")) {
        const auto [year, month] = monthWord(request);
        return monthReport(db, year, month, progress);
    }
    if (name == QLatin1String("films")) {
        // The order of the dates is checked only when both ends are given; either end alone is
        // passed through unchecked.
        if (request.from && request.to && *request.from > *request.to)
            throw UsageError(QStringLiteral("起始日期 %1 比結束日期 %2 還晚。")
                                 .arg(text::dateText(*request.from), text::dateText(*request.to)));
        return filmsReport(db, request.from, request.to, progress);
    }
    throw UsageError(QStringLiteral("報表必須是 day、out、month 或 films，不是「%1」。").arg(name));
}

// Written aside and put in place when complete, as export does: an interrupted report leaves no half a file,
// and the rule of every file the tool writes keeps the shop's file and every database out of its way.
template <typename Write> void writeFile(const ReportRequest& request, const QString& path, Write write)
{
    OutputFile file(path, request.file, request.force);
    write(file.device());
    file.commit();
}

// True for a named file; false both when no target was given and for "-", which means standard
// output.
bool toFile(const std::optional<QString>& target)
{
    return target && *target != QLatin1String("-");
}

} // namespace

QString reportUsage()
{
    return QStringLiteral(
        "report day [年/月/日] | out [年/月/日] [--overdue] | month [年/月] | films [--from 年/月/日] "
        "[--to 年/月/日]  [--csv 檔案.csv|-] [--pdf 檔案.pdf] [--force]");
}

// Makes the cheap checks that need no database first: a report name is present, the PDF is not
// sent to standard output, and CSV and PDF do not share a path (compared as written). Both paths
// must also pass refuseOverwrite. Only then does it open the shop and build the report.
int runReport(const ReportRequest& request, Console& console)
{
    if (request.words.isEmpty())
        throw UsageError(QStringLiteral("用法：osmira-admin %1").arg(reportUsage()));
    if (request.pdf && *request.pdf == QLatin1String("-"))
        throw UsageError(QStringLiteral("PDF 報表必須寫到檔案，不能輸出到螢幕。"));
    if (toFile(request.csv) && toFile(request.pdf) && *request.csv == *request.pdf)
        throw UsageError(QStringLiteral("CSV 和 PDF 報表不能寫到同一個檔案。"));
    // Before the report is made, which may take a while: a name that will be refused is refused now.
    for (const auto& target : {request.csv, request.pdf})
        if (toFile(target))
            refuseOverwrite(*target, request.file, request.force);
    auto db = Shop::openExisting(request.file);
    Report report = makeReport(*db, request, console);
    console.progressLine(QString());

    // With neither --csv nor --pdf the report is printed as a table. Asking for either one
    // suppresses the table, and both may be written in the same run.
    if (!request.csv && !request.pdf) {
        writeTerminalTable(report, console.standardOutput());
        return kSuccess;
    }
    if (request.csv) {
        // A "-" CSV goes straight to standard output with no confirmation line, so that stream
        // holds only the CSV.
        if (*request.csv == QLatin1String("-")) {
            writeReportCsv(report, console.standardOutput());
        } else {
            writeFile(request, *request.csv, [&report](QIODevice& out) { writeReportCsv(report, out); });
            console.print(QStringLiteral("已寫出報表「%1」。").arg(*request.csv));
        }
    }
    if (request.pdf) {
        writeFile(request, *request.pdf,
                  [&report](QIODevice& out) { writeReportPdf(report, out, QStringLiteral("osmira-admin")); });
        // With the CSV on standard output this line goes to standard error, keeping the CSV clean.
        const QString done = QStringLiteral("已寫出報表「%1」。").arg(*request.pdf);
        if (request.csv && *request.csv == QLatin1String("-"))
            console.warn(done);
        else
            console.print(done);
    }
    return kSuccess;
}

// words drops the command name, so request.words[0] is the report name. --csv and --pdf are set
// only when present in values, so an absent option stays nullopt and is told apart from an empty
// value.
int reportCommand(const Arguments& args, Console& console)
{
    allowOnly(args, {QStringLiteral("--csv"), QStringLiteral("--pdf"), QStringLiteral("--overdue"),
                     QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--force")});
    ReportRequest request;
    // Without --file, a report reads from the server named for reports (a standby) when one is set.
    request.file = args.given.count(QStringLiteral("--file")) ? args.file : reportShopLocation(QDir::currentPath());
    request.words = args.words.mid(1);
    if (args.values.contains(QStringLiteral("--csv")))
        request.csv = args.values.value(QStringLiteral("--csv"));
    if (args.values.contains(QStringLiteral("--pdf")))
        request.pdf = args.values.value(QStringLiteral("--pdf"));
    request.overdueOnly = args.given.count(QStringLiteral("--overdue")) > 0;
    request.force = args.given.count(QStringLiteral("--force")) > 0;
    request.from = dateOption(args, QStringLiteral("--from"));
    request.to = dateOption(args, QStringLiteral("--to"));
    return runReport(request, console);
}

} // namespace osmira::admin
