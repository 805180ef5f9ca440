#pragma once

#include <QPageLayout>

class QPagedPaintDevice;

namespace osmira::jobs {
class JobListener;
struct Report;
} // namespace osmira::jobs

// A report on paper: one routine paints it on any paged device, a PDF file or a printer (and so the print
// preview), so what the owner previews is what is printed and what the PDF holds.
namespace osmira::reports {

// A4 with 15 mm margins, portrait, or landscape when the report's own list is too wide to be read upright; the
// receipt page for a report to print on one.
QPageLayout reportPageLayout(const jobs::Report& report);

// A receipt printer's page: 80 mm wide, narrow margins. The same painter lays any report out on it, its tables
// shrunk to the width.
QPageLayout receiptPageLayout();

// Lays the report out on the device's pages as its page layout stands: the shop's line, title, period and the report's
// lines, the tables (a long one over pages, its header repeated on each, every later page naming the report), the
// notes, a line to sign where the report has one and, for a month, the bar chart on a page of its own; every page says
// 「第 N 頁，共 M 頁」. Needs a QApplication (fonts, the chart's scene). Returns the number of pages.
//
// May run on a thread other than the application's (Qt paints on a printer or a PDF from any thread): the chart's
// scene, a graphics item of the application's thread, is then drawn there, on the same painter, while this thread
// waits for it. A listener is told each page as it is begun (done of total pages) and asked between pages whether to
// stop; a stopped report throws JobError and leaves the device's page unfinished for its owner to throw away.
int paintReport(jobs::Report& report, QPagedPaintDevice& device, jobs::JobListener* listener = nullptr);

} // namespace osmira::reports
