#include "office/reports/ReportPrinting.h"

#include "data/DataError.h"
#include "jobs/Background.h"
#include "jobs/JobListener.h"
#include "jobs/Reports.h"
#include "jobs/Targets.h"
#include "office/common/OwnerJobs.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPainter.h"

#include <QDir>
#include <QEventLoop>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace osmira::office {

namespace {

const QString kProgram = QStringLiteral("osmira-office");

// The key under which Qt's CUPS print engine keeps the options it hands to the queue with the job (its print
// dialog's own way in; Qt names it PPK_CupsOptions only in a private header). Other engines ignore it.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The pages as the painter tells them, on the worker's thread; read by the window's now and then.
class PageListener : public jobs::JobListener {
public:
    void progress(qint64 done, qint64 total, qint64) override
    {
        m_total = total;
        m_done = done;
    }
    bool cancelled() const override
    {
        if (m_stop && m_onStop)
            std::exchange(m_onStop, {})();
        return m_stop;
    }

    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    std::atomic_bool m_stop{false};
    // Run once, on the worker's thread while its painter is still at work, when the stop is first seen.
    mutable std::function<void()> m_onStop;
};

// Runs work on a thread of its own while the window goes on answering, a progress dialog over parent counting the
// pages with 「取消」 to stop them. The dialog is window-modal and shown at once, so the owner cannot start another
// print or a new report on the one being painted. True when the work ran to its end, false when it was stopped; an
// error of the work is thrown here, on the window's thread. The window's thread must not wait on anything here:
// the painter draws the month's chart through it.
bool runWithProgress(QWidget* parent, const QString& doing, PageListener& listener,
                     const std::function<void(jobs::JobListener&)>& work)
{
    QProgressDialog progress(doing, QStringLiteral("取消"), 0, 0, parent);
    progress.setObjectName(QStringLiteral("reportProgressDialog"));
    progress.setWindowTitle(QStringLiteral("報表"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setMinimumDuration(0);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        listener.m_stop = true;
        // The dialog hides itself on 「取消」; it stays up until the page being painted is done.
        progress.setLabelText(QStringLiteral("正在取消…"));
        if (auto* button = progress.findChild<QPushButton*>())
            button->setEnabled(false);
        progress.show();
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
        const qint64 total = listener.m_total;
        if (total <= 0 || listener.m_stop)
            return;
        progress.setMaximum(static_cast<int>(total));
        progress.setValue(static_cast<int>(std::min<qint64>(listener.m_done, total)));
        progress.setLabelText(QStringLiteral("%1 第 %2 頁，共 %3 頁").arg(doing).arg(listener.m_done).arg(total));
    });
    tick.start(100);
    progress.show();

    std::exception_ptr error;
    QEventLoop loop;
    jobs::Background background;
    background.start(
        &loop,
        [&listener, &work](const jobs::StopFlag&) {
            try {
                work(listener);
            } catch (...) {
                return std::current_exception();
            }
            return std::exception_ptr();
        },
        [&loop, &error](std::exception_ptr thrown) {
            error = std::move(thrown);
            loop.quit();
        });
    loop.exec();
    // Work that ended before it saw the stop (a CSV, the last page) is done all the same.
    if (error && listener.m_stop)
        return false;
    if (error)
        std::rethrow_exception(error);
    return true;
}

// A name the file system takes: the period's slashes become dashes.
QString suggestedName(const jobs::Report& report, const QString& suffix)
{
    QString name = QStringLiteral("%1 %2").arg(report.title, report.period);
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == u':')
            c = u'-';
    return name + suffix;
}

} // namespace

void prepareForReport(QPrinter& printer, const jobs::Report& report)
{
    printer.setPageLayout(reports::reportPageLayout(report));
    printer.setDocName(QStringLiteral("%1 %2").arg(report.title, report.period));
    printer.setCreator(kProgram);
}

int printPages(QPrinter& printer, QWidget* parent, const QString& doing,
               const std::function<int(QPagedPaintDevice&, jobs::JobListener&)>& paint, QString* failure)
{
    PageListener listener;
    // A print system's printer (CUPS) is painted into a file that goes to the queue when the painter ends, stopped
    // or not, and Qt cannot take it back (QPrinter::abort does nothing there). So before the painter ends, a stopped
    // job asks for no copies, a job the scheduler refuses outright: nothing is queued, nothing printed.
    listener.m_onStop = [&printer] {
        if (printer.abort() || printer.outputFormat() != QPrinter::NativeFormat)
            return;
        QPrintEngine* engine = printer.printEngine();
        QStringList options = engine->property(kCupsOptions).toStringList();
        options << QStringLiteral("copies") << QStringLiteral("0");
        engine->setProperty(kCupsOptions, options);
    };
    int pages = 0;
    try {
        const bool done =
            runWithProgress(parent, doing, listener, [&](jobs::JobListener& l) { pages = paint(printer, l); });
        return done ? pages : 0;
    } catch (const DataError& e) {
        if (failure && !listener.m_stop)
            *failure = e.message();
        return 0;
    }
}

int printReport(jobs::Report& report, QPrinter& printer, QWidget* parent, QString* failure)
{
    return printPages(
        printer, parent, QStringLiteral("正在列印報表…"),
        [&report](QPagedPaintDevice& device, jobs::JobListener& l) { return reports::paintReport(report, device, &l); },
        failure);
}

void previewReport(jobs::Report& report, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    prepareForReport(printer, report);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("reportPreviewDialog"));
    dialog.setWindowTitle(QStringLiteral("預覽列印：%1").arg(printer.docName()));
    // The preview and the print both come from this: what is seen is what is printed.
    // The preview's pages are pictures the dialog records on its own thread, so they are painted here.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter* target) { reports::paintReport(report, *target); });
    dialog.exec();
}

QString printWithDialog(jobs::Report& report, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    prepareForReport(printer, report);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("reportPrintDialog"));
    dialog.setWindowTitle(QStringLiteral("列印：%1").arg(printer.docName()));
    QString failure;
    if (dialog.exec() == QDialog::Accepted)
        printReport(report, printer, parent, &failure);
    return failure;
}

SaveOutcome saveReport(jobs::Report& report, ReportFile kind, FileDialogs& files, MessageBox& messages,
                       const QString& shop, const QString& startFolder, QWidget* parent)
{
    const bool pdf = kind == ReportFile::Pdf;
    const QString path = files.saveFile(
        pdf ? QStringLiteral("把報表存成 PDF") : QStringLiteral("把報表存成 CSV"),
        QDir(startFolder).filePath(suggestedName(report, pdf ? QStringLiteral(".pdf") : QStringLiteral(".csv"))),
        pdf ? QStringLiteral("PDF 檔 (*.pdf)") : QStringLiteral("CSV 檔 (*.csv)"));
    if (path.isEmpty())
        return {};
    const WriteAnswer answer = askToReplace(path, shop, messages);
    if (!answer.go)
        return {false, false, answer.refusal};
    PageListener listener;
    try {
        const bool done =
            runWithProgress(parent, pdf ? QStringLiteral("正在存成 PDF…") : QStringLiteral("正在存成 CSV…"), listener,
                            [&](jobs::JobListener& l) {
                                // The command line's rule: written aside and put in place only when whole, over a file
                                // already there only when the owner said so. A stop throws past commit(): the part
                                // written aside goes with the file object.
                                jobs::OutputFile file(path, shop, answer.replace, jobs::Said::InAWindow);
                                if (pdf)
                                    reports::writeReportPdf(report, file.device(), kProgram, &l);
                                else
                                    reports::writeReportCsv(report, file.device());
                                file.commit();
                            });
        if (!done)
            return {false, true, QStringLiteral("已取消，沒有存檔。")};
    } catch (const DataError& e) {
        return {false, false, e.message()};
    }
    return {true, false, QStringLiteral("已寫出報表「%1」。").arg(path)};
}

} // namespace osmira::office
