/*
 * Edits three of the shop's own settings on one page: the prefix and next running number for new
 * copies' barcodes, and the label stock. The constructor builds the boxes and calls reload, which
 * reads the settings on the window's thread and passes them to showSettings; showSettings keeps
 * what it read in m_read. save checks the boxes, asks before the number is lowered, and then sends
 * one change per key, each carrying the value from m_read next to the wanted one, to
 * saveShopSettings on m_worker. When the worker answers, the boxes are refilled from what it
 * returned, or reread after an error. While that is under way, m_saving holds off a second save.
 */
#include "office/pages/PrintSettingsPage.h"

#include "data/DataError.h"
#include "data/Shop.h"
#include "jobs/Copies.h"
#include "reports/Labels.h"
#include "jobs/ShopSettings.h"
#include "office/common/ShopWorker.h"
#include "shop/ShopText.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace osmira::office {

namespace setting = jobs::setting;

namespace {

// The combo lists one row per label sheet and then the roll, so the roll's row is the number of
// sheets; with three sheets, rows 0 to 2 are sheets and row 3 is the roll.
int rollRow()
{
    return static_cast<int>(reports::labelSheets().size());
}

// The only keys this page touches, in the order save builds its changes; showSettings keeps only
// these in m_read.
const QStringList& pageKeys()
{
    static const QStringList keys = {setting::kBarcodePrefix, setting::kBarcodeNext, setting::kLabelStock};
    return keys;
}

} // namespace

PrintSettingsPage::PrintSettingsPage(const Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("printSettingsPage"));
    // Writes go through this worker so the window does not wait on the shop; each result comes
    // back to this page.
    m_worker = new ShopWorker(services.db.path(), this);

    m_prefixEdit = new QLineEdit(this);
    m_prefixEdit->setObjectName(QStringLiteral("barcodePrefixEdit"));
    m_prefixEdit->setPlaceholderText(QStringLiteral("例如 OS（可以空白）"));
    m_nextEdit = new QLineEdit(this);
    m_nextEdit->setObjectName(QStringLiteral("barcodeNextEdit"));
    m_example = new QLabel(this);
    m_example->setObjectName(QStringLiteral("barcodeExampleLabel"));
    m_stockCombo = new QComboBox(this);
    m_stockCombo->setObjectName(QStringLiteral("labelStockSettingCombo"));
    // Sheets come first and in labelSheets' order, so any row below rollRow indexes labelSheets
    // directly.
    for (const reports::LabelSheet& sheet : reports::labelSheets())
        m_stockCombo->addItem(QStringLiteral("A4 標籤紙 %1").arg(sheet.name));
    m_stockCombo->addItem(QStringLiteral("標籤機捲筒（一頁一張）"));
    m_rollWidth = new QDoubleSpinBox(this);
    m_rollWidth->setObjectName(QStringLiteral("labelRollWidthSetting"));
    m_rollWidth->setRange(20, 210);
    m_rollWidth->setSuffix(QStringLiteral(" 毫米"));
    m_rollHeight = new QDoubleSpinBox(this);
    m_rollHeight->setObjectName(QStringLiteral("labelRollHeightSetting"));
    m_rollHeight->setRange(10, 297);
    m_rollHeight->setSuffix(QStringLiteral(" 毫米"));

    auto* barcodes = new QGroupBox(QStringLiteral("新拷貝的條碼"), this);
    auto* barcodeForm = new QFormLayout(barcodes);
    barcodeForm->addRow(QStringLiteral("字首"), m_prefixEdit);
    barcodeForm->addRow(QStringLiteral("下一個流水號"), m_nextEdit);
    barcodeForm->addRow(QStringLiteral("下一個條碼"), m_example);
    auto* labels = new QGroupBox(QStringLiteral("條碼標籤"), this);
    auto* labelForm = new QFormLayout(labels);
    labelForm->addRow(QStringLiteral("標籤紙"), m_stockCombo);
    labelForm->addRow(QStringLiteral("捲筒標籤寬"), m_rollWidth);
    labelForm->addRow(QStringLiteral("捲筒標籤高"), m_rollHeight);

    m_saveButton = new QPushButton(QStringLiteral("儲存"), this);
    m_saveButton->setObjectName(QStringLiteral("savePrintSettingsButton"));
    m_reloadButton = new QPushButton(QStringLiteral("重新讀取"), this);
    m_reloadButton->setObjectName(QStringLiteral("reloadPrintSettingsButton"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("printSettingsStatus"));
    m_status->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_reloadButton);
    buttons->addStretch();
    buttons->addWidget(m_saveButton);

    auto* column = new QVBoxLayout;
    column->addWidget(barcodes);
    column->addWidget(labels);
    column->addLayout(buttons);
    column->addWidget(m_status);
    column->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(column);
    layout->addStretch();

    connect(m_saveButton, &QPushButton::clicked, this, &PrintSettingsPage::save);
    connect(m_reloadButton, &QPushButton::clicked, this, &PrintSettingsPage::reload);
    connect(m_stockCombo, &QComboBox::currentIndexChanged, this, &PrintSettingsPage::showStockChoice);
    // Rebuilds the preview on every edit of either box; a number that does not parse, or is zero
    // or negative, shows the warning instead of a barcode.
    const auto example = [this] {
        bool ok = false;
        const qint64 next = m_nextEdit->text().trimmed().toLongLong(&ok);
        m_example->setText(ok && next > 0 ? jobs::seriesBarcode(m_prefixEdit->text().trimmed(), next)
                                          : QStringLiteral("（流水號必須是正整數）"));
    };
    connect(m_prefixEdit, &QLineEdit::textChanged, this, example);
    connect(m_nextEdit, &QLineEdit::textChanged, this, example);
    // The next-number edit always changes from empty here, so its textChanged also fills the
    // example label on the first read.
    reload();
}

void PrintSettingsPage::reload()
{
    try {
        // A DataError leaves the boxes and m_read as they were and only puts the message on the
        // status line.
        showSettings(jobs::readShopSettings(m_services.db.store()).values());
        m_status->clear();
    } catch (const DataError& e) {
        m_status->setText(e.message());
    }
}

void PrintSettingsPage::showSettings(const QHash<QString, QString>& values)
{
    // A key missing from values is kept as an empty string, so save later sends an empty string as
    // that key's old value.
    m_read.clear();
    for (const QString& key : pageKeys())
        m_read.insert(key, values.value(key));
    m_prefixEdit->setText(m_read.value(setting::kBarcodePrefix));
    const QString next = m_read.value(setting::kBarcodeNext);
    // An unset number is shown as 1, the same value save assumes for it.
    m_nextEdit->setText(next.isEmpty() ? QStringLiteral("1") : next);
    const auto stock = reports::labelStockFromSetting(m_read.value(setting::kLabelStock));
    // When the stored text gives no stock, the first sheet is shown, with that stock's default
    // roll size.
    const reports::LabelStock shown = stock ? *stock : reports::LabelStock{reports::labelSheets().front()};
    // Starts on the roll row and moves to the sheet with the same name; a stock without a sheet,
    // or a name no longer listed, stays on the roll.
    int row = rollRow();
    for (int i = 0; shown.sheet && i < rollRow(); ++i)
        if (reports::labelSheets()[static_cast<std::size_t>(i)].name == shown.sheet->name)
            row = i;
    m_stockCombo->setCurrentIndex(row);
    m_rollWidth->setValue(shown.rollSize.width());
    m_rollHeight->setValue(shown.rollSize.height());
    // setCurrentIndex signals only when the row changes, so the roll boxes are enabled or disabled
    // here directly.
    showStockChoice();
}

void PrintSettingsPage::showStockChoice()
{
    const bool roll = m_stockCombo->currentIndex() == rollRow();
    m_rollWidth->setEnabled(roll);
    m_rollHeight->setEnabled(roll);
}

QString PrintSettingsPage::chosenStock() const
{
    // The roll size is stored even when a sheet is chosen, so turning back to the roll later finds
    // the sizes again. A row of -1 leaves the sheet unset, the same as the roll.
    reports::LabelStock stock;
    const int row = m_stockCombo->currentIndex();
    if (row >= 0 && row < rollRow())
        stock.sheet = reports::labelSheets()[static_cast<std::size_t>(row)];
    stock.rollSize = QSizeF(m_rollWidth->value(), m_rollHeight->value());
    return reports::labelStockSetting(stock);
}

void PrintSettingsPage::save()
{
    // The button is disabled during a save as well; this also stops a call that arrives some other
    // way.
    if (m_saving)
        return;
    const QString prefix = text::trimSpaces(m_prefixEdit->text());
    const QString next = m_nextEdit->text().trimmed();
    // The label printer reads back what the series prints; a prefix it cannot carry is refused here, by its box.
    if (const QString why = jobs::unprintableBarcode(jobs::seriesBarcode(prefix, 1)); !why.isEmpty()) {
        m_status->setText(QStringLiteral("字首不能用：%1").arg(why));
        return;
    }
    bool ok = false;
    const qint64 number = next.toLongLong(&ok);
    if (!ok || number < 1) {
        m_status->setText(QStringLiteral("下一個流水號必須是正整數。"));
        return;
    }
    // Lowering the number would give again barcodes the shop has had; only the owner's explicit yes allows it.
    const qint64 was =
        m_read.value(setting::kBarcodeNext).isEmpty() ? 1 : m_read.value(setting::kBarcodeNext).toLongLong();
    // The question defaults to No; any answer but Yes leaves without saving and without changing
    // the status line.
    if (number < was && m_services.messages.askYesNo(
                            QStringLiteral("流水號從 %1 改回 %2，可能會發出本店用過的條碼（新增拷貝會略過現有影片"
                                           "的條碼，但不知道已刪除的）。確定要改嗎？")
                                .arg(was)
                                .arg(number),
                            MessageBox::Icon::Warning, MessageBox::Answer::No) != MessageBox::Answer::Yes)
        return;
    const QHash<QString, QString> wanted = {{setting::kBarcodePrefix, prefix},
                                            {setting::kBarcodeNext, QString::number(number)},
                                            {setting::kLabelStock, chosenStock()}};
    // All three keys are sent every time, changed or not, each with the value as read and the
    // value wanted.
    QList<jobs::SettingChange> changes;
    for (const QString& key : pageKeys())
        changes.push_back({key, m_read.value(key), wanted.value(key)});
    // Shared so the worker's job can fill it and the result callback can read it afterwards; it is
    // read only when there was no error.
    auto after = std::make_shared<QHash<QString, QString>>();
    m_saving = true;
    m_saveButton->setEnabled(false);
    m_status->setText(QStringLiteral("儲存中…"));
    m_worker->run([changes, after](Shop& db) { *after = jobs::saveShopSettings(db.store(), changes).values(); }, this,
                  [this, after](const std::optional<DataError>& error) {
                      m_saving = false;
                      m_saveButton->setEnabled(true);
                      if (error) {
                          // What another back office saved is what the owner sees next.
                          reload();
                          m_status->setText(error->message());
                          return;
                      }
                      // m_read now holds what was just stored, so the next save compares against
                      // it.
                      showSettings(*after);
                      m_status->setText(QStringLiteral("已儲存。"));
                  });
}

} // namespace osmira::office
