#pragma once

#include "widgets/Platform.h"

#include <QString>

class QPrinter;
class QWidget;

namespace osmira::jobs {
struct Report;
}

// A report leaves the back office on paper or as a file: the print dialog with its preview, or a PDF or CSV named
// in a file dialog. Paper and PDF are painted by the report library's one painter.
namespace osmira::office {

// The printer set for the report: its page layout (portrait or landscape as the report needs) and its name.
void prepareForReport(QPrinter& printer, const jobs::Report& report);

// Paints the report on the printer, as prepared; returns the pages.
int printReport(jobs::Report& report, QPrinter& printer);

// The print preview, from which the owner prints through the system's print dialog.
void previewReport(jobs::Report& report, QWidget* parent);

// The system's print dialog, then the report on the printer chosen.
void printWithDialog(jobs::Report& report, QWidget* parent);

// Asks for a file name and writes the report there as a PDF or CSV, under the command line's rule for files it
// writes: nothing is replaced that the rule keeps (an existing file, the shop's file, any database).
enum class ReportFile { Pdf, Csv };
struct SaveOutcome {
    bool saved = false;
    QString message; // the file written, or the refusal; empty when the owner cancelled
};
SaveOutcome saveReport(jobs::Report& report, ReportFile kind, FileDialogs& files, const QString& shop,
                       const QString& startFolder);

} // namespace osmira::office
