#pragma once

#include "office/reports/ReportRunner.h"
#include "widgets/Platform.h"

#include <QWidget>

#include <memory>

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPrinter;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace osmira::jobs {
struct Report;
}

namespace osmira::office {

class DayClosePanel;
class ProgressPanel;
class ReportTableModel;

// 「報表」: the owner's four reports in a window, with the same figures, columns and totals as the command line.
// A report runs off the window's thread; its list fills in pieces while the shop is still being read, and the
// page's progress panel says what it waits for, which can be stopped. A finished report is printed (with a preview),
// saved as a PDF or CSV, and a day's report is closed against the cash drawer (「日結」).
class ReportsPage : public QWidget {
    Q_OBJECT

public:
    explicit ReportsPage(const Services& services, QWidget* parent = nullptr);
    ~ReportsPage() override;

    ReportTableModel* model() const { return m_model; }
    bool isRunning() const { return m_runner->isRunning(); }
    // The finished report shown, or none while one runs or before the first.
    jobs::Report* report() const { return m_report.get(); }
    // The report shown, on the printer as the print dialog would hand it over; the pages painted (0 with none).
    int printTo(QPrinter& printer);
    DayClosePanel* dayClose() const { return m_dayClose; }
    // For a clerk: the day report of today only, the other reports and days out of reach.
    void keepToTodaysDayReport();
    // Who is signed in: the one who closes the day.
    void setClerk(const QString& name);

signals:
    // A report ended: done, failed or stopped (the status line says which).
    void runEnded();

private:
    // A print that failed, told on the status line and in a message; nothing when it printed or was stopped.
    void tellPrintFailure(const QString& failure);
    void kindChanged();
    void runReport();
    void listStarted(const std::vector<jobs::ReportColumn>& columns);
    void rowsArrived(const QList<QStringList>& rows);
    void progressed(const QString& table, qint64 rowsRead);
    void finished(const std::shared_ptr<jobs::Report>& report);
    void ended(bool completed, const QString& status);
    void showSideTables();
    void clearSideTables();
    void save(bool pdf);
    ReportChoice choice() const;
    void setRunning(bool running);

    Services m_services;
    ReportRunner* m_runner = nullptr;
    ReportTableModel* m_model = nullptr;
    std::shared_ptr<jobs::Report> m_report;
    QString m_reading; // the table the running report reads, for the status line
    qint64 m_rowsRead = 0;
    ReportChoice::Kind m_runningKind = ReportChoice::Kind::Day;

    QComboBox* m_kind = nullptr;
    QDateEdit* m_day = nullptr;
    QDateEdit* m_month = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QLabel* m_dayLabel = nullptr;
    QLabel* m_monthLabel = nullptr;
    QLabel* m_rangeLabel = nullptr;
    QLabel* m_toLabel = nullptr;
    QPushButton* m_run = nullptr;
    ProgressPanel* m_panel = nullptr; // also the page's status line between reports
    QLabel* m_status = nullptr;       // the panel's words
    QLabel* m_title = nullptr;
    QTableView* m_table = nullptr;
    QWidget* m_sideArea = nullptr;
    QVBoxLayout* m_sideLayout = nullptr;
    QLabel* m_notes = nullptr;
    QChartView* m_chart = nullptr;
    DayClosePanel* m_dayClose = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_savePdf = nullptr;
    QPushButton* m_saveCsv = nullptr;
};

} // namespace osmira::office
