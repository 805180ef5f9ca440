/*
 * Asks the owner which label stock to print on, then sends the labels to a printer set up for that
 * stock. LabelStockDialog lists the table's sheets followed by one roll row. Its stock() rebuilds
 * a LabelStock from the widgets each time it is called, and showChoice uses that to switch fields
 * on or off and write the summary. standingLabelStock supplies the dialog's first choice from the
 * shop's settings. printLabelsWithDialogs runs the stock dialog, then the system print dialog,
 * then printLabels, which hands the painting to printPages.
 */
#include "office/common/LabelPrinting.h"

#include "data/DataError.h"
#include "data/Shop.h"
#include "jobs/JobListener.h"
#include "jobs/ShopSettings.h"
#include "office/reports/ReportPrinting.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace osmira::office {

namespace {

// The combo's rows: the sheets of the table, then the roll.
int rollRow()
{
    // The roll row's index is the number of sheets: with three sheets, rows 0 to 2 are sheets and
    // row 3 is the roll, so any row below this is a sheet.
    return static_cast<int>(reports::labelSheets().size());
}

} // namespace

LabelStockDialog::LabelStockDialog(const reports::LabelStock& standing, int labels, QWidget* parent)
    : QDialog(parent), m_labels(labels)
{
    setObjectName(QStringLiteral("labelStockDialog"));
    setWindowTitle(QStringLiteral("列印條碼標籤"));
    m_stockCombo = new QComboBox(this);
    m_stockCombo->setObjectName(QStringLiteral("labelStockCombo"));
    for (const reports::LabelSheet& sheet : reports::labelSheets())
        m_stockCombo->addItem(QStringLiteral("A4 標籤紙 %1").arg(sheet.name));
    m_stockCombo->addItem(QStringLiteral("標籤機捲筒（一頁一張）"));
    m_rollWidth = new QDoubleSpinBox(this);
    m_rollWidth->setObjectName(QStringLiteral("labelRollWidthSpin"));
    m_rollWidth->setRange(20, 210);
    m_rollWidth->setSuffix(QStringLiteral(" 毫米"));
    m_rollHeight = new QDoubleSpinBox(this);
    m_rollHeight->setObjectName(QStringLiteral("labelRollHeightSpin"));
    m_rollHeight->setRange(10, 297);
    m_rollHeight->setSuffix(QStringLiteral(" 毫米"));
    // The roll's measures come from standing even when it names a sheet, so choosing the roll
    // later shows the shop's roll size; the ranges set above clamp a measure outside them.
    m_rollWidth->setValue(standing.rollSize.width());
    m_rollHeight->setValue(standing.rollSize.height());
    m_start = new QSpinBox(this);
    m_start->setObjectName(QStringLiteral("labelStartSpin"));
    m_start->setMinimum(1);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("labelSummary"));
    m_summary->setWordWrap(true);

    // Starts on the roll row and moves to the sheet whose name matches the standing one; a
    // standing sheet no longer in the table leaves the roll chosen.
    int row = rollRow();
    if (standing.sheet)
        for (int i = 0; i < rollRow(); ++i)
            if (reports::labelSheets()[static_cast<std::size_t>(i)].name == standing.sheet->name)
                row = i;
    m_stockCombo->setCurrentIndex(row);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("標籤紙"), m_stockCombo);
    form->addRow(QStringLiteral("捲筒標籤寬"), m_rollWidth);
    form->addRow(QStringLiteral("捲筒標籤高"), m_rollHeight);
    form->addRow(QStringLiteral("從第幾張開始"), m_start);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("列印…"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_summary);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // setMaximum in showChoice may lower m_start's value, which emits valueChanged and runs
    // showChoice again with the clamped start.
    connect(m_stockCombo, &QComboBox::currentIndexChanged, this, &LabelStockDialog::showChoice);
    connect(m_start, &QSpinBox::valueChanged, this, &LabelStockDialog::showChoice);
    // Called by hand because the row was set before the connections, so no signal has yet matched
    // the fields and summary to it.
    showChoice();
}

reports::LabelStock LabelStockDialog::stock() const
{
    reports::LabelStock stock;
    const int row = m_stockCombo->currentIndex();
    // Only a sheet row gives a sheet and a start; the roll row, or -1 when the combo has no
    // current item, leaves sheet empty, while the roll size is set in every case.
    if (row >= 0 && row < rollRow()) {
        stock.sheet = reports::labelSheets()[static_cast<std::size_t>(row)];
        stock.startAt = m_start->value();
    }
    stock.rollSize = QSizeF(m_rollWidth->value(), m_rollHeight->value());
    return stock;
}

void LabelStockDialog::showChoice()
{
    const reports::LabelStock chosen = stock();
    const bool sheet = chosen.sheet.has_value();
    m_rollWidth->setEnabled(!sheet);
    m_rollHeight->setEnabled(!sheet);
    m_start->setEnabled(sheet);
    if (!sheet) {
        m_summary->setText(QStringLiteral("%1 張標籤，一張一頁。").arg(m_labels));
        return;
    }
    const int perSheet = chosen.sheet->perSheet();
    // A half-used sheet starts where its first unused label is: counted along the rows from the top left.
    m_start->setMaximum(perSheet);
    // Sheets needed, rounded up and counting the skipped labels: with 24 per sheet, 3 columns,
    // start 5 and 40 labels, (4 + 40 + 23) / 24 = 2 sheets, and the start is row 4 / 3 + 1 = 2,
    // column 4 % 3 + 1 = 2.
    const int sheets = (chosen.startAt - 1 + m_labels + perSheet - 1) / perSheet;
    m_summary->setText(QStringLiteral("%1 張標籤，從第 %2 張（第 %3 列第 %4 欄）開始，共用 %5 張標籤紙。")
                           .arg(m_labels)
                           .arg(chosen.startAt)
                           .arg((chosen.startAt - 1) / chosen.sheet->columns + 1)
                           .arg((chosen.startAt - 1) % chosen.sheet->columns + 1)
                           .arg(sheets));
}

reports::LabelStock standingLabelStock(Shop& db)
{
    try {
        // A setting that is absent, or that labelStockFromSetting cannot turn into a stock, gives
        // an empty optional and falls through to the first sheet.
        if (auto stock =
                reports::labelStockFromSetting(jobs::readShopSettings(db.store()).value(jobs::setting::kLabelStock)))
            return *stock;
    } catch (const DataError&) {
        // The shop unread now is told when the labels are read; the first sheet is offered meanwhile.
    }
    // front() needs labelSheets() to hold at least one sheet.
    return reports::LabelStock{reports::labelSheets().front()};
}

int printLabels(const std::vector<reports::Label>& labels, const reports::LabelStock& stock, QPrinter& printer,
                QWidget* parent, QString* failure)
{
    // The sheet's own measures place the labels from the paper's corner, whatever margins the printer keeps.
    printer.setFullPage(true);
    printer.setPageLayout(reports::labelPageLayout(stock));
    printer.setDocName(QStringLiteral("條碼標籤"));
    printer.setCreator(QStringLiteral("osmira-office"));
    // The painter captures labels and stock by reference; the page count printPages gives is
    // returned as it is.
    return printPages(
        printer, parent, QStringLiteral("正在列印標籤…"),
        [&](QPagedPaintDevice& device, jobs::JobListener& l) { return reports::paintLabels(labels, stock, device, &l); },
        failure);
}

QString printLabelsWithDialogs(const std::vector<reports::Label>& labels, Shop& db, QWidget* parent)
{
    LabelStockDialog ask(standingLabelStock(db), static_cast<int>(labels.size()), parent);
    if (ask.exec() != QDialog::Accepted)
        return QString();
    const reports::LabelStock stock = ask.stock();
    QPrinter printer(QPrinter::HighResolution);
    // The stock's paper is set before the print dialog so the dialog opens on it; printLabels sets
    // the layout again afterwards, so the stock's page is what prints whatever page settings the
    // owner changed.
    printer.setPageLayout(reports::labelPageLayout(stock));
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("labelPrintDialog"));
    dialog.setWindowTitle(QStringLiteral("列印條碼標籤"));
    // Cancelling either dialog returns the empty text, the same as a successful print.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    QString failure;
    // The page count is dropped; only the failure text reaches the caller.
    printLabels(labels, stock, printer, parent, &failure);
    return failure;
}

} // namespace osmira::office
