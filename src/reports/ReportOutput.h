#pragma once

#include <memory>

class QApplication;
class QIODevice;
class QString;

namespace osmira::jobs {
class JobListener;
struct Report;
} // namespace osmira::jobs

// A report as the owner takes it away: a table on the terminal, a CSV file for a spreadsheet, an A4 PDF to print.
// Each writer reads the report's rows once, in order, without holding them.
namespace osmira::reports {

// Columns aligned for Chinese text (a wide character takes two), numbers to the right; UTF-8.
void writeTerminalTable(jobs::Report& report, QIODevice& out);

// UTF-8 with a byte-order mark, as export writes: the report's own list first, under its header row, then each
// total and subtotal table after an empty row and its caption, and the period at the end.
void writeReportCsv(jobs::Report& report, QIODevice& out);

// An A4 PDF in the shop's Chinese Ming face, portrait or landscape as the report's list needs: title, period, the
// tables (long ones over pages, the header repeated on each), notes, and for a month a bar chart of the days'
// takings; painted by paintReport (ReportPainter.h), which prints the same pages. Needs a QApplication, or none at
// all (one is made for the time it takes, drawing offscreen); throws JobError otherwise. creator: the program named
// in the PDF as the one that made it. A listener hears of the pages and may stop it (paintReport); the PDF is then
// unfinished, for the caller to throw away. Runs on any thread when the QApplication is there already.
// The admin tool has no window; a PDF needs fonts and a report's chart needs a graphics scene, so it gets a
// QApplication that draws offscreen for as long as the PDF takes: made here when there is no application at all,
// none when there is one already; throws JobError when the one there cannot draw (a QCoreApplication).
std::unique_ptr<QApplication> applicationForDrawing();

void writeReportPdf(jobs::Report& report, QIODevice& out, const QString& creator,
                    jobs::JobListener* listener = nullptr);

} // namespace osmira::reports
