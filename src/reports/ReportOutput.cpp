/*
 * Writes a jobs Report as an aligned terminal table, as CSV, or as a PDF. writeTerminalTable puts
 * out the heading lines and then each table through writeTerminal, which sizes, cuts and pads the
 * cells with fitted and padded and sends the text in chunks through writeText. writeReportCsv puts
 * each table under its header row, with every cell passed through forSpreadsheet. writeReportPdf
 * keeps the application from applicationForDrawing alive while a QPdfWriter is painted by
 * paintReport. Each writer reads a table's rows once, through its reader.
 */
#include "reports/ReportOutput.h"

#include "formats/Csv.h"
#include "formats/EngineWords.h"
#include "formats/SpreadsheetCells.h"
#include "jobs/JobError.h"
#include "jobs/Reports.h"
#include "jobs/Transfer.h"
#include "reports/ReportPainter.h"

#include <QApplication>
#include <QPdfWriter>

#include <algorithm>
#include <memory>

namespace osmira::reports {

// The report, its tables and the listener are the jobs' own; these only draw and write them.
using namespace jobs;

using namespace formats;

namespace {

constexpr int kWidestColumn = kWidestReportColumn; // a longer cell is cut with "…"
const QString kGap = QStringLiteral("  ");

// The cell cut to fit width terminal columns, "…" marking the cut.
QString fitted(const QString& cell, int width)
{
    if (displayWidth(cell) <= width)
        return cell;
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < cell.size(); ++i) {
        // A surrogate pair is taken whole so a character outside the basic plane is never split;
        // the step at the loop's end skips its low half.
        const qsizetype length = cell.at(i).isHighSurrogate() && i + 1 < cell.size() ? 2 : 1;
        const QString piece = cell.mid(i, length);
        const int w = displayWidth(piece);
        // One column is kept for the ellipsis. For example, at width 5 with two-column characters,
        // two of them use 4 columns and a third would make 6 > 4, so the result is those two and
        // "…".
        if (used + w > width - 1)
            break;
        out += piece;
        used += w;
        i += length - 1;
    }
    return out + u'…';
}

QString padded(const QString& cell, int width, Align align)
{
    const QString text = fitted(oneLine(cell), width);
    // max keeps the fill from going negative when the text is already as wide as the column.
    const QString fill(std::max(0, width - displayWidth(text)), u' ');
    return align == Align::Right ? fill + text : text + fill;
}

void writeText(QIODevice& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // A short write or a failed one (-1) both differ from the size, so either throws with the
    // device's error text.
    if (out.write(bytes) != bytes.size())
        throw JobError(QStringLiteral("無法寫出報表：%1").arg(systemErrorText(out.errorString())));
}

void writeTerminal(ReportTable& table, QIODevice& out)
{
    std::vector<int> widths;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        widths.push_back(std::min(kWidestColumn, std::max(displayWidth(table.columns[i].title),
                                                          table.rows->widestCell(static_cast<int>(i)))));
    const auto line = [&](const QStringList& cells) {
        QString text;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (i > 0)
                text += kGap;
            // value() gives an empty string for a missing cell, so a row shorter than the header
            // is still padded out.
            text += padded(cells.value(static_cast<qsizetype>(i)), widths[i], table.columns[i].align);
        }
        // No spaces after the last cell: a copied table would carry them along.
        while (text.endsWith(u' '))
            text.chop(1);
        return text + u'\n';
    };
    QString text;
    if (!table.caption.isEmpty())
        text += table.caption + u'\n';
    QStringList header;
    QStringList rule;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        header << table.columns[i].title;
        rule << QString(widths[i], u'-');
    }
    text += line(header) + line(rule);
    auto reader = table.rows->read();
    QStringList cells;
    while (reader.next(cells)) {
        text += line(cells);
        // The text is written every 32768 characters, so a long table is never held whole in
        // memory.
        if (text.size() > (1 << 15)) {
            writeText(out, text);
            text.clear();
        }
    }
    // The empty line after each table keeps it apart from the next one.
    writeText(out, text + u'\n');
}

} // namespace

void writeTerminalTable(Report& report, QIODevice& out)
{
    if (!report.shop.isEmpty())
        writeText(out, report.shop + QLatin1Char('\n'));
    writeText(out, QStringLiteral("%1　%2\n").arg(report.title, report.period));
    for (const QString& line : report.lines)
        writeText(out, line + QLatin1Char('\n'));
    writeText(out, QStringLiteral("\n"));
    for (ReportTable& table : report.tables)
        writeTerminal(table, out);
    for (const QString& note : report.notes)
        writeText(out, QStringLiteral("※ %1\n").arg(note));
}

void writeReportCsv(Report& report, QIODevice& out)
{
    CsvWriter csv(out);
    bool first = true;
    for (ReportTable& table : report.tables) {
        // Only the tables after the first get an empty row and their caption. The first table
        // starts the file with its header row and no caption.
        if (!first) {
            csv.write({});
            csv.write({table.caption});
        }
        first = false;
        QStringList header;
        for (const ReportColumn& column : table.columns)
            header << column.title;
        csv.write(header);
        auto reader = table.rows->read();
        QStringList cells;
        while (reader.next(cells)) {
            // Names and titles are typed at the desk: a spreadsheet must not run one as a formula.
            for (QString& cell : cells)
                cell = forSpreadsheet(cell);
            csv.write(cells);
        }
    }
    csv.write({});
    csv.write({QStringLiteral("報表"), report.title, QStringLiteral("期間"), report.period});
    for (const QString& note : report.notes)
        csv.write({QStringLiteral("說明"), note});
    csv.flush();
}

std::unique_ptr<QApplication> applicationForDrawing()
{
    // When a QApplication is already running, the caller gets an empty pointer and owns nothing.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    // Any other kind of application (core or GUI-only) is already running, and a QApplication
    // cannot be made beside it.
    if (QCoreApplication::instance())
        throw JobError(QStringLiteral("這個程式無法產生 PDF（沒有圖形環境）。"));
    // A platform the environment already names is kept; only an unset one becomes offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own complaints while it starts without a desktop (no runtime folder, no session) are of no use to the
    // owner; the tool's messages go through its console, not through Qt.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg)
            qt_message_output(type, {}, message);
    });
    // These are static because a QApplication must have argc and argv stay valid for its whole
    // life.
    static int argc = 1;
    static char name[] = "osmira-admin";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

void writeReportPdf(Report& report, QIODevice& out, const QString& creator, JobListener* listener)
{
    // The application is made before the inner block, so the writer is destroyed while the
    // application still exists.
    const auto application = applicationForDrawing();
    {
        QPdfWriter writer(&out);
        writer.setPageLayout(reportPageLayout(report));
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("%1 %2").arg(report.title, report.period));
        writer.setCreator(creator);
        paintReport(report, writer, listener);
    }
}

} // namespace osmira::reports
