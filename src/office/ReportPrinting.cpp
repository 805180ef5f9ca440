/*
 * Sends a report to a printer, a print preview, or a PDF or CSV file. Every printer path first
 * calls prepareForReport for the page layout and document name, then printReport paints through
 * jobs::paintReport. The preview dialog calls printReport again on each of its paint requests.
 * saveReport asks FileDialogs for a path, offers a name built from the title and period, and
 * writes through jobs::OutputFile, committing only after the whole report has been written.
 */
#include "office/ReportPrinting.h"

#include "data/DataError.h"
#include "jobs/ReportOutput.h"
#include "jobs/ReportPainter.h"
#include "jobs/Reports.h"
#include "jobs/Targets.h"
#include "office/WaitCursor.h"

#include <QDir>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace osmira::office {

namespace {

// A name the file system takes: the period's slashes become dashes.
QString suggestedName(const jobs::Report& report, const QString& suffix)
{
    // For example, title 報表 with period A/B:C gives 「報表 A-B-C」 before the suffix is added.
    QString name = QStringLiteral("%1 %2").arg(report.title, report.period);
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == u':')
            c = u'-';
    return name + suffix;
}

} // namespace

void prepareForReport(QPrinter& printer, const jobs::Report& report)
{
    printer.setPageLayout(jobs::reportPageLayout(report));
    printer.setDocName(QStringLiteral("%1 %2").arg(report.title, report.period));
    printer.setCreator(QStringLiteral("osmira-office"));
}

int printReport(jobs::Report& report, QPrinter& printer)
{
    WaitCursor wait;
    // The page count returned here is ignored by the preview and print callers below.
    return jobs::paintReport(report, printer);
}

void previewReport(jobs::Report& report, QWidget* parent)
{
    // The printer lives on this function's stack, and the modal exec below uses it until the
    // dialog closes.
    QPrinter printer(QPrinter::HighResolution);
    prepareForReport(printer, report);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("reportPreviewDialog"));
    dialog.setWindowTitle(QStringLiteral("預覽列印：%1").arg(printer.docName()));
    // The preview and the print both come from this: what is seen is what is printed.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter* target) { printReport(report, *target); });
    dialog.exec();
}

void printWithDialog(jobs::Report& report, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    prepareForReport(printer, report);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("reportPrintDialog"));
    dialog.setWindowTitle(QStringLiteral("列印：%1").arg(printer.docName()));
    // A cancelled print dialog prints nothing.
    if (dialog.exec() == QDialog::Accepted)
        printReport(report, printer);
}

SaveOutcome saveReport(jobs::Report& report, ReportFile kind, FileDialogs& files, const QString& shop,
                       const QString& startFolder)
{
    const bool pdf = kind == ReportFile::Pdf;
    const QString path = files.saveFile(
        pdf ? QStringLiteral("把報表存成 PDF") : QStringLiteral("把報表存成 CSV"),
        QDir(startFolder).filePath(suggestedName(report, pdf ? QStringLiteral(".pdf") : QStringLiteral(".csv"))),
        pdf ? QStringLiteral("PDF 檔 (*.pdf)") : QStringLiteral("CSV 檔 (*.csv)"));
    // An empty path means the owner cancelled. The default SaveOutcome has saved false and an
    // empty message.
    if (path.isEmpty())
        return {};
    try {
        WaitCursor wait;
        // The command line's rule: written aside and put in place only when whole, never over a file already
        // there (the window has no --force).
        jobs::OutputFile file(path, shop, false);
        if (pdf)
            jobs::writeReportPdf(report, file.device());
        else
            jobs::writeReportCsv(report, file.device());
        // commit is reached only after the whole report has been written. A DataError thrown
        // before it skips the commit.
        file.commit();
    } catch (const DataError& e) {
        // The refusal's message is returned for the page to show. The path is not mentioned.
        return {false, e.message()};
    }
    return {true, QStringLiteral("已寫出報表「%1」。").arg(path)};
}

} // namespace osmira::office
