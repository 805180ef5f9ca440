/*
 * Builds the reports page and drives one report run at a time through ReportRunner. runReport
 * clears the last result and runs the ReportChoice taken from the boxes. The runner's signals then
 * arrive: listStarted sets the columns, rowsArrived appends rows to the model, and progressed
 * updates the status line. The run ends in finished, failed or cancelled, and each of these goes
 * through ended. finished keeps the report in m_report and builds the side tables from every table
 * after the first, the chart when there is one, and the day-close panel for a day report. Printing
 * and saving work only from m_report, and setRunning keeps their buttons off while a run is under
 * way or before any report exists.
 */
#include "office/pages/ReportsPage.h"

#include "data/Shop.h"
#include "jobs/Reports.h"
#include "office/common/ProgressPanel.h"
#include "office/reports/DayClosePanel.h"
#include "office/reports/ReportPrinting.h"
#include "office/reports/ReportTableModel.h"
#include "reports/ReportChart.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace osmira::office {

namespace {

// The lowest day of a range box stands for no bound.
const QDate kNoBound(1900, 1, 1);

// The minimum is kNoBound, so that lowest date can be chosen; on the range boxes it then shows as
// the special value text.
QDateEdit* dateBox(const QString& name, const QString& format, const QDate& day, QWidget* parent)
{
    auto* box = new QDateEdit(parent);
    box->setObjectName(name);
    box->setCalendarPopup(true);
    box->setDisplayFormat(format);
    box->setMinimumDate(kNoBound);
    box->setDate(day);
    return box;
}

// The lowest date means an open end: a from box stepped down to 1900/1/1 gives no bound, and any
// later date is used as it stands.
std::optional<QDate> bound(const QDateEdit* box)
{
    return box->date() == kNoBound ? std::nullopt : std::optional<QDate>(box->date());
}

// Formats a count with that locale's digit grouping, for the status and done lines.
QString count(qint64 n)
{
    return QLocale(QLocale::Chinese, QLocale::Taiwan).toString(n);
}

// Copies every row the table's reader yields into a read-only widget, aligning right the columns
// marked Align::Right. A row shorter than the header leaves its last cells empty, because value
// past the end of the list gives an empty string.
QTableWidget* sideTable(jobs::ReportTable& table, const QString& name, QWidget* parent)
{
    auto* widget = new QTableWidget(0, static_cast<int>(table.columns.size()), parent);
    widget->setObjectName(name);
    QStringList titles;
    for (const jobs::ReportColumn& column : table.columns)
        titles << column.title;
    widget->setHorizontalHeaderLabels(titles);
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget->verticalHeader()->hide();
    widget->verticalHeader()->setDefaultSectionSize(widget->fontMetrics().height() + 6);
    auto reader = table.rows->read();
    QStringList cells;
    while (reader.next(cells)) {
        const int row = widget->rowCount();
        widget->insertRow(row);
        for (int c = 0; c < widget->columnCount(); ++c) {
            auto* item = new QTableWidgetItem(cells.value(c));
            if (table.columns[static_cast<std::size_t>(c)].align == jobs::Align::Right)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            widget->setItem(row, c, item);
        }
    }
    widget->resizeColumnsToContents();
    // As tall as its rows: the area around it scrolls, not each small table.
    widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Header plus every row plus 4; with a 24-pixel header and three 20-pixel rows the table is 88
    // pixels tall.
    widget->setFixedHeight(widget->horizontalHeader()->sizeHint().height() +
                           widget->rowCount() * widget->verticalHeader()->defaultSectionSize() + 4);
    return widget;
}

} // namespace

ReportsPage::ReportsPage(const Services& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_runner(new ReportRunner(services.db.path(), this)),
      m_model(new ReportTableModel(this))
{
    setObjectName(QStringLiteral("reportsPage"));
    const QDate today = services.clock.today();

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("reportKindCombo"));
    // In ReportChoice::Kind's order.
    m_kind->addItems({QStringLiteral("日報表"), QStringLiteral("未還影片"), QStringLiteral("逾期未還影片"),
                      QStringLiteral("月報表"), QStringLiteral("熱門影片")});
    m_dayLabel = new QLabel(QStringLiteral("日期"), this);
    m_day = dateBox(QStringLiteral("reportDayEdit"), QStringLiteral("yyyy/M/d"), today, this);
    m_monthLabel = new QLabel(QStringLiteral("月份"), this);
    m_month = dateBox(QStringLiteral("reportMonthEdit"), QStringLiteral("yyyy/M"), today, this);
    m_rangeLabel = new QLabel(QStringLiteral("期間"), this);
    // The range starts at the first of this month and ends today, so the Films report opens on the
    // month so far.
    m_from = dateBox(QStringLiteral("reportFromEdit"), QStringLiteral("yyyy/M/d"),
                     QDate(today.year(), today.month(), 1), this);
    m_to = dateBox(QStringLiteral("reportToEdit"), QStringLiteral("yyyy/M/d"), today, this);
    // Only the range boxes show the special text at the lowest date; the day and month boxes show
    // even that date as a date.
    for (QDateEdit* box : {m_from, m_to})
        box->setSpecialValueText(QStringLiteral("（不限）"));
    m_run = new QPushButton(QStringLiteral("產生報表"), this);
    m_run->setObjectName(QStringLiteral("reportRunButton"));
    m_panel = new ProgressPanel(QStringLiteral("選好報表和日期後按「產生報表」。"), this);
    // The panel's waiting label doubles as the status line, so range errors and print and save
    // messages appear where progress is shown.
    m_status = m_panel->waitingText();
    m_status->setObjectName(QStringLiteral("reportStatusLabel"));
    m_panel->bar()->setObjectName(QStringLiteral("reportProgressBar"));
    m_panel->cancelButton()->setObjectName(QStringLiteral("reportCancelButton"));

    auto* choices = new QHBoxLayout;
    choices->addWidget(m_kind);
    m_toLabel = new QLabel(QStringLiteral("至"), this);
    // Every date widget is laid out once; kindChanged shows only those the chosen kind uses.
    for (QWidget* w : std::initializer_list<QWidget*>{m_dayLabel, m_day, m_monthLabel, m_month, m_rangeLabel, m_from,
                                                      m_toLabel, m_to})
        choices->addWidget(w);
    choices->addWidget(m_run);
    choices->addStretch(1);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("reportTitleLabel"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_title->setFont(titleFont);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("reportTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row one line high and no column measured from its rows: a list that grows by thousands of rows a
    // moment never makes the view read them all to lay itself out.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);

    m_sideArea = new QWidget(this);
    m_sideArea->setObjectName(QStringLiteral("reportTotalsArea"));
    m_sideLayout = new QVBoxLayout(m_sideArea);
    auto* sideScroll = new QScrollArea(this);
    sideScroll->setWidgetResizable(true);
    sideScroll->setWidget(m_sideArea);
    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("reportNotesLabel"));
    m_notes->setWordWrap(true);

    m_chart = new QChartView(this);
    m_chart->setObjectName(QStringLiteral("reportChart"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumHeight(260);
    m_chart->hide();
    m_dayClose = new DayClosePanel(services, this);
    m_dayClose->hide();

    auto* lower = new QWidget(this);
    auto* lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(sideScroll, 2);
    lowerLayout->addWidget(m_chart, 3);
    lowerLayout->addWidget(m_dayClose, 3);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_table);
    split->addWidget(lower);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    m_preview = new QPushButton(QStringLiteral("預覽列印…"), this);
    m_preview->setObjectName(QStringLiteral("reportPreviewButton"));
    m_print = new QPushButton(QStringLiteral("列印…"), this);
    m_print->setObjectName(QStringLiteral("reportPrintButton"));
    m_savePdf = new QPushButton(QStringLiteral("存成 PDF…"), this);
    m_savePdf->setObjectName(QStringLiteral("reportSavePdfButton"));
    m_saveCsv = new QPushButton(QStringLiteral("存成 CSV…"), this);
    m_saveCsv->setObjectName(QStringLiteral("reportSaveCsvButton"));
    auto* outputs = new QHBoxLayout;
    outputs->addWidget(m_notes, 1);
    for (QPushButton* b : {m_preview, m_print, m_savePdf, m_saveCsv})
        outputs->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(m_panel);
    layout->addWidget(m_title);
    layout->addWidget(split, 1);
    layout->addLayout(outputs);

    connect(m_kind, &QComboBox::currentIndexChanged, this, &ReportsPage::kindChanged);
    connect(m_run, &QPushButton::clicked, this, &ReportsPage::runReport);
    // Cancel goes straight to the runner; the page learns of it through the cancelled signal,
    // which ends the run.
    connect(m_panel, &ProgressPanel::cancelRequested, m_runner, &ReportRunner::cancel);
    connect(m_runner, &ReportRunner::listStarted, this, &ReportsPage::listStarted);
    connect(m_runner, &ReportRunner::rowsArrived, this, &ReportsPage::rowsArrived);
    connect(m_runner, &ReportRunner::progressed, this, &ReportsPage::progressed);
    connect(m_runner, &ReportRunner::finished, this, &ReportsPage::finished);
    connect(m_runner, &ReportRunner::failed, this, [this](const QString& message) { ended(false, message); });
    connect(m_runner, &ReportRunner::cancelled, this,
            [this] { ended(false, QStringLiteral("已取消，報表沒有做完。")); });
    connect(m_preview, &QPushButton::clicked, this, [this] {
        if (m_report)
            previewReport(*m_report, this);
    });
    connect(m_print, &QPushButton::clicked, this, [this] {
        // Held here while it prints: a report run meanwhile would replace the page's.
        if (const auto report = m_report)
            tellPrintFailure(printWithDialog(*report, this));
    });
    connect(m_savePdf, &QPushButton::clicked, this, [this] { save(true); });
    connect(m_saveCsv, &QPushButton::clicked, this, [this] { save(false); });
    // The slip is taken from the panel when asked for and printed through the same dialog;
    // failures are told as for a report.
    connect(m_dayClose, &DayClosePanel::printRequested, this, [this] {
        jobs::Report slip = m_dayClose->slip();
        tellPrintFailure(printWithDialog(slip, this));
    });

    // No index change has been signalled yet, so the first kind's boxes are shown here. With no
    // report yet, setRunning leaves the output buttons off.
    kindChanged();
    setRunning(false);
}

ReportsPage::~ReportsPage() = default;

void ReportsPage::keepToTodaysDayReport()
{
    // Leaves Day chosen and locks both boxes; if the kind was already Day, no signal fires, but
    // the boxes shown are already right.
    m_kind->setCurrentIndex(static_cast<int>(ReportChoice::Kind::Day));
    m_kind->setEnabled(false);
    m_day->setDate(m_services.clock.today());
    m_day->setEnabled(false);
}

ReportChoice ReportsPage::choice() const
{
    ReportChoice c;
    // The index is cast straight to the enum, so the combo's entries must stay in Kind's order.
    c.kind = static_cast<ReportChoice::Kind>(m_kind->currentIndex());
    // Month takes its date from the month box and every other kind from the day box. The range is
    // read for every kind, though only Films shows the range boxes.
    c.day = c.kind == ReportChoice::Kind::Month ? m_month->date() : m_day->date();
    c.from = bound(m_from);
    c.to = bound(m_to);
    return c;
}

void ReportsPage::kindChanged()
{
    const auto kind = static_cast<ReportChoice::Kind>(m_kind->currentIndex());
    const bool month = kind == ReportChoice::Kind::Month;
    const bool films = kind == ReportChoice::Kind::Films;
    m_dayLabel->setVisible(!month && !films);
    m_day->setVisible(!month && !films);
    m_monthLabel->setVisible(month);
    m_month->setVisible(month);
    m_rangeLabel->setVisible(films);
    m_from->setVisible(films);
    m_toLabel->setVisible(films);
    m_to->setVisible(films);
    // The day box of the outstanding and overdue lists names the day they are counted up to, not a
    // report day.
    m_dayLabel->setText(kind == ReportChoice::Kind::Day ? QStringLiteral("日期") : QStringLiteral("計算到"));
}

void ReportsPage::setRunning(bool running)
{
    m_run->setEnabled(!running);
    // Both conditions are needed: runReport drops m_report, so the buttons stay off until a run
    // finishes.
    const bool ready = !running && m_report;
    for (QPushButton* b : {m_preview, m_print, m_savePdf, m_saveCsv})
        b->setEnabled(ready);
}

void ReportsPage::runReport()
{
    const ReportChoice c = choice();
    // Only a Films range with both ends set is checked; an open end on either side skips the
    // check.
    if (c.kind == ReportChoice::Kind::Films && c.from && c.to && *c.from > *c.to) {
        m_status->setText(QStringLiteral("起始日期比結束日期還晚。"));
        return;
    }
    // Everything from the last report goes before the run starts, so no old side table, chart or
    // day-close panel shows beside the new rows.
    m_report.reset();
    m_model->start({});
    clearSideTables();
    m_chart->hide();
    m_dayClose->hide();
    m_notes->clear();
    m_title->setText(m_kind->currentText());
    m_reading.clear();
    m_rowsRead = 0;
    m_panel->begin(QStringLiteral("正在開啟本店資料…"));
    // Kept for finished, which must act on the kind that ran and not on the current choice.
    m_runningKind = c.kind;
    m_runner->run(c);
    setRunning(true);
}

void ReportsPage::listStarted(const std::vector<jobs::ReportColumn>& columns)
{
    m_model->start(columns);
    // Widths from the titles, never from the rows: the list is still coming.
    const QFontMetrics fm(m_table->font());
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        m_table->setColumnWidth(c, std::max(80, fm.horizontalAdvance(columns[static_cast<std::size_t>(c)].title) + 40));
}

void ReportsPage::rowsArrived(const QList<QStringList>& rows)
{
    m_model->append(rows);
    // A negative count tells progressed to keep the last count and table name and only refresh the
    // number of listed rows.
    progressed(m_reading, -1);
}

void ReportsPage::progressed(const QString& table, qint64 rowsRead)
{
    if (rowsRead >= 0)
        m_rowsRead = rowsRead;
    m_reading = table;
    QString text = table.isEmpty() ? QStringLiteral("正在讀取本店資料…")
                                   : QStringLiteral("正在讀取「%1」… 已讀 %2 筆").arg(table, count(m_rowsRead));
    if (m_model->rowCount() > 0)
        text += QStringLiteral("；已列出 %1 列").arg(count(m_model->rowCount()));
    m_panel->showProgress(0, 0, text + QStringLiteral("（可按「取消」停止）"));
}

void ReportsPage::finished(const std::shared_ptr<jobs::Report>& report)
{
    m_report = report;
    jobs::Report& r = *report;
    // A report whose first table has no rows never sent listStarted, so its columns are set here
    // from the first table.
    if (m_model->columnCount() == 0 && !r.tables.empty())
        listStarted(r.tables.front().columns); // a list without rows was never fed
    m_title->setText(QStringLiteral("%1　%2").arg(r.title, r.period));
    showSideTables();
    QStringList notes;
    for (const QString& note : r.notes)
        notes << QStringLiteral("※ %1").arg(note);
    m_notes->setText(notes.join(u'\n'));
    if (!r.chart.empty()) {
        QChart* chart = reports::takingsChart(r.chart, r.period);
        // A window narrower than a page: the days in a smaller face, so each fits under its bars rather than "…".
        for (QAbstractAxis* days : chart->axes(Qt::Horizontal)) {
            QFont small = days->labelsFont();
            small.setPointSizeF(6);
            days->setLabelsFont(small);
        }
        m_chart->setChart(chart); // the view owns it, and drops the one before
        m_chart->show();
    }
    // The kind the report was run as: the owner may have turned the choice to another meanwhile.
    if (m_runningKind == ReportChoice::Kind::Day) {
        m_dayClose->showDay(r);
        m_dayClose->show();
    }
    // The total comes from the model, which holds every row received for the main list.
    ended(true, QStringLiteral("完成：共 %1 列。").arg(count(m_model->rowCount())));
}

void ReportsPage::setClerk(const QString& name)
{
    m_dayClose->setClerk(name);
}

void ReportsPage::ended(bool completed, const QString& status)
{
    m_panel->end(completed, status);
    setRunning(false);
    emit runEnded();
}

void ReportsPage::clearSideTables()
{
    // Deletes each item's widget and then the item; the stretch has no widget, and deleting a null
    // pointer does nothing.
    while (QLayoutItem* item = m_sideLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void ReportsPage::showSideTables()
{
    clearSideTables();
    // Table 0 is the main list in m_table; tables from 1 on go to the side area, named
    // reportTotalsTable1, reportTotalsTable2 and so on.
    for (std::size_t i = 1; i < m_report->tables.size(); ++i) {
        jobs::ReportTable& table = m_report->tables[i];
        auto* caption = new QLabel(table.caption, m_sideArea);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        m_sideLayout->addWidget(caption);
        m_sideLayout->addWidget(sideTable(table, QStringLiteral("reportTotalsTable%1").arg(i), m_sideArea));
    }
    // The stretch keeps the tables at the top; clearSideTables takes it away again with the rest.
    m_sideLayout->addStretch(1);
}

int ReportsPage::printTo(QPrinter& printer)
{
    if (!m_report)
        return 0;
    // The copy keeps the report alive while it prints, even if m_report is replaced meanwhile.
    const auto report = m_report;
    prepareForReport(printer, *report);
    QString failure;
    const int pages = printReport(*report, printer, this, &failure);
    tellPrintFailure(failure);
    return pages;
}

void ReportsPage::tellPrintFailure(const QString& failure)
{
    if (failure.isEmpty())
        return;
    const QString text = QStringLiteral("報表沒有印出來。%1").arg(failure);
    m_status->setText(text);
    m_services.messages.inform(text, QStringLiteral("報表"));
}

void ReportsPage::save(bool pdf)
{
    // Nothing happens with no report or no file service.
    if (!m_report || !m_services.files)
        return;
    const QFileInfo shop(m_services.db.path());
    // The dialog starts in the shop file's folder when that file exists, and otherwise in the home
    // folder.
    const QString folder = shop.exists() ? shop.absolutePath() : QDir::homePath();
    const auto report = m_report;
    const SaveOutcome outcome = saveReport(*report, pdf ? ReportFile::Pdf : ReportFile::Csv, *m_services.files,
                                           m_services.messages, m_services.db.path(), folder, this);
    // An empty message leaves the status line as it was.
    if (outcome.message.isEmpty())
        return;
    m_status->setText(outcome.message);
    // A message box appears only when the file was neither saved nor stopped; the other outcomes
    // show on the status line alone.
    if (!outcome.saved && !outcome.stopped)
        m_services.messages.inform(outcome.message, QStringLiteral("報表"));
}

} // namespace osmira::office
