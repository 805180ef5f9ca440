#pragma once

#include "widgets/Platform.h"

#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace osmira::jobs {
class JobListener;
struct Report;
} // namespace osmira::jobs

// A report leaves the back office on paper or as a file: the print dialog with its preview, or a PDF or CSV named
// in a file dialog. Paper and PDF are painted by the report library's one painter. Printing and writing a file run
// on a thread of their own, a long list taking its time there: the window goes on answering, a progress dialog
// (「reportProgressDialog」) counts the pages and its 「取消」 stops the work at the next page.
namespace osmira::office {

// The printer set for the report: its page layout (portrait or landscape as the report needs) and its name.
void prepareForReport(QPrinter& printer, const jobs::Report& report);

// Paints the report on the printer, as prepared, off the window's thread, the progress shown over parent; returns
// the pages, 0 when the owner stopped it or it failed (failure, when given, then says why in the shop's language).
// The printer and the report are left alone by the window meanwhile.
int printReport(jobs::Report& report, QPrinter& printer, QWidget* parent, QString* failure = nullptr);

// Pages of any painter (labels, a report) on the printer, as printReport paints a report: off the window's thread
// under the progress dialog titled doing, stopped by its 「取消」 with nothing queued. Returns the pages, 0 when
// stopped or failed (failure then says why).
int printPages(QPrinter& printer, QWidget* parent, const QString& doing,
               const std::function<int(QPagedPaintDevice&, jobs::JobListener&)>& paint, QString* failure = nullptr);

// The print preview, from which the owner prints through the system's print dialog.
void previewReport(jobs::Report& report, QWidget* parent);

// The system's print dialog, then the report on the printer chosen. Returns why it could not be printed, or the
// empty text when it was printed, stopped or not asked for.
QString printWithDialog(jobs::Report& report, QWidget* parent);

// Asks for a file name and writes the report there as a PDF or CSV, under the command line's rule for files it
// writes: a plain file under the name is replaced, in one step, only when the owner says yes to 「要取代嗎？」; the
// shop's file and any database never are. Stopped while it writes, it leaves no file behind. The PDF names the back
// office as the program that made it.
enum class ReportFile { Pdf, Csv };
struct SaveOutcome {
    bool saved = false;
    bool stopped = false; // the owner stopped it while it was written
    QString message;      // the file written, the refusal or the stop; empty when the owner chose no file, or
                          // said not to replace the one there
};
SaveOutcome saveReport(jobs::Report& report, ReportFile kind, FileDialogs& files, MessageBox& messages,
                       const QString& shop, const QString& startFolder, QWidget* parent);

} // namespace osmira::office
