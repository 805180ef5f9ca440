/*
 * Shows and edits the shop's settings and its option lists: one line edit per setting, a paper
 * choice, and a table whose columns are the lists. reload reads everything through
 * jobs::readShopPage into m_read and fills the widgets. save compares the widgets with m_read and
 * sends only the changed settings, plus every row with the values it was read with; it then either
 * reloads or marks the refused boxes and cells. Rows deleted from the table wait in m_removed
 * until save, and each table item carries its row id in Qt::UserRole, with 0 for a row not yet
 * stored.
 */
#include "office/pages/ShopPage.h"

#include "data/DataError.h"
#include "data/Shop.h"
#include "office/common/WaitCursor.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace osmira::office {

namespace {

namespace setting = jobs::setting;

// Background for a refused cell; clearRefusals resets it.
const QColor kRefusedCell(0xFF, 0xD8, 0xD8);

// One setting box: the key in the settings map, the object name of its edit (with Edit changed to
// Error for its refusal label) and its placeholder hint.
struct SettingBox {
    QString key;
    const char* name;
    QString hint;
};

const std::vector<SettingBox>& settingBoxes()
{
    // Built on the first call; the order here is the order the rows appear in their forms.
    static const std::vector<SettingBox> boxes = {
        {setting::kShopName, "shopNameEdit", QStringLiteral("印在每張報表、日結單和視窗標題上")},
        {setting::kAddress, "shopAddressEdit", QString()},
        {setting::kTelephone, "shopTelephoneEdit", QString()},
        {setting::kNewFilmPeriod, "newFilmPeriodEdit", QStringLiteral("空白：30 天")},
        {setting::kNewFilmDays, "newFilmDaysEdit", QStringLiteral("空白：2 天")},
        {setting::kOldFilmDays, "oldFilmDaysEdit", QStringLiteral("空白：3 天")},
    };
    return boxes;
}

} // namespace

ShopPage::ShopPage(const Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("shopPage"));

    auto* shopBox = new QGroupBox(QStringLiteral("本店"), this);
    auto* shopForm = new QFormLayout(shopBox);
    auto* deskBox = new QGroupBox(QStringLiteral("櫃台的租期（每次開櫃台時的預設，「設定登入」後仍可當天修改）"), this);
    auto* deskForm = new QFormLayout(deskBox);
    for (const SettingBox& s : settingBoxes()) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(s.name));
        box->setPlaceholderText(s.hint);
        auto* refusal = new QLabel(this);
        // For example, shopNameEdit gives shopNameError for the label under that box.
        refusal->setObjectName(QString::fromLatin1(s.name).replace(QStringLiteral("Edit"), QStringLiteral("Error")));
        refusal->setStyleSheet(QStringLiteral("color: #b00020;"));
        refusal->setWordWrap(true);
        refusal->hide();
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(box);
        column->addWidget(refusal);
        // The three film settings go into the desk form; every other key goes into the shop form.
        const bool desk =
            s.key == setting::kNewFilmPeriod || s.key == setting::kNewFilmDays || s.key == setting::kOldFilmDays;
        // The new film period gets its own label, the other desk keys get the key plus a days
        // suffix, and the shop keys show the key itself.
        const QString label = s.key == setting::kNewFilmPeriod ? QStringLiteral("新片期限（天）")
                              : desk                           ? s.key + QStringLiteral("（天）")
                                                               : s.key;
        (desk ? deskForm : shopForm)->addRow(label, column);
        // Both maps are keyed by the setting key: reload and save walk m_boxes, and save finds a
        // setting refusal's label in m_refusalLabels through the refusal's column.
        m_boxes.insert(s.key, box);
        m_refusalLabels.insert(s.key, refusal);
    }
    m_paperBox = new QComboBox(this);
    m_paperBox->setObjectName(QStringLiteral("closeSlipPaperBox"));
    // The item data holds the stored value, which reload looks up with findData.
    m_paperBox->addItem(QStringLiteral("A4"), setting::kPaperA4);
    m_paperBox->addItem(QStringLiteral("收據紙（80 mm 寬）"), setting::kPaperReceipt);
    shopForm->addRow(QStringLiteral("日結單紙張"), m_paperBox);

    // The header labels and the column lookup in save both come from jobs::listColumns, so their
    // order matches the values in each row.
    m_lists = new QTableWidget(0, static_cast<int>(jobs::listColumns().size()), this);
    m_lists->setObjectName(QStringLiteral("optionListsTable"));
    m_lists->setHorizontalHeaderLabels(jobs::listColumns());
    m_lists->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_lists->setToolTip(QStringLiteral("每一欄是一張清單：選項、收到、支出是櫃台「該帳新增」的選擇；(卡別)繳費和每支是"
                                       "點數計算的卡別（一列一種）；加片、限期、每天最多、每次最多是方案的選擇。"));
    m_addRowButton = new QPushButton(QStringLiteral("新增一列"), this);
    m_addRowButton->setObjectName(QStringLiteral("addOptionRowButton"));
    m_removeRowButton = new QPushButton(QStringLiteral("刪除選取的列"), this);
    m_removeRowButton->setObjectName(QStringLiteral("removeOptionRowButton"));
    auto* listsBox = new QGroupBox(QStringLiteral("說明、方案與限制（說明選項；店員的姓名和密碼在「店員」頁）"), this);
    auto* listsLayout = new QVBoxLayout(listsBox);
    listsLayout->addWidget(m_lists, 1);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(m_addRowButton);
    rowButtons->addWidget(m_removeRowButton);
    rowButtons->addStretch();
    listsLayout->addLayout(rowButtons);

    m_saveButton = new QPushButton(QStringLiteral("儲存"), this);
    m_saveButton->setObjectName(QStringLiteral("saveShopButton"));
    auto* reloadButton = new QPushButton(QStringLiteral("重新讀取"), this);
    reloadButton->setObjectName(QStringLiteral("reloadShopButton"));
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("shopStatusLabel"));
    m_statusLabel->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(shopBox, 1);
    top->addWidget(deskBox, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_statusLabel, 1);
    bottom->addWidget(reloadButton);
    bottom->addWidget(m_saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(listsBox, 1);
    layout->addLayout(bottom);

    connect(m_addRowButton, &QPushButton::clicked, this, &ShopPage::addRow);
    connect(m_removeRowButton, &QPushButton::clicked, this, &ShopPage::removeRow);
    connect(m_saveButton, &QPushButton::clicked, this, &ShopPage::save);
    // Reloading drops unsaved edits and pending removals, and clears the status line.
    connect(reloadButton, &QPushButton::clicked, this, [this] {
        reload();
        tell(QString(), false);
    });
    // The page opens already showing what the store holds.
    reload();
}

void ShopPage::reload()
{
    clearRefusals();
    // Pending removals are forgotten, because the table is rebuilt from the store.
    m_removed.clear();
    try {
        // On a read error m_read keeps its old contents and the widgets keep what they showed;
        // only the status line changes.
        m_read = jobs::readShopPage(m_services.db.store());
    } catch (const DataError& e) {
        tell(e.message(), true);
        return;
    }
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it)
        it.value()->setText(m_read.settings.value(it.key()));
    const int paper = m_paperBox->findData(m_read.settings.value(setting::kCloseSlipPaper));
    // A stored paper not in the box, or no stored paper at all, falls back to index 0, A4.
    m_paperBox->setCurrentIndex(paper < 0 ? 0 : paper);
    // Setting the count to 0 first deletes every old item, so the rows created by the new count
    // start empty.
    m_lists->setRowCount(0);
    m_lists->setRowCount(static_cast<int>(m_read.rows.size()));
    for (int r = 0; r < m_lists->rowCount(); ++r) {
        const jobs::OptionRow& row = m_read.rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < m_lists->columnCount(); ++c) {
            // value(c) gives an empty string when a row has fewer values than the table has
            // columns.
            auto* item = new QTableWidgetItem(row.values.value(c));
            item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(row.id));
            m_lists->setItem(r, c, item);
        }
    }
}

void ShopPage::addRow()
{
    const int r = m_lists->rowCount();
    m_lists->insertRow(r);
    for (int c = 0; c < m_lists->columnCount(); ++c) {
        auto* item = new QTableWidgetItem;
        // Id 0 marks a row not yet in the store; save sends it with a read list of empty strings.
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(0));
        m_lists->setItem(r, c, item);
    }
    // Editing starts at the new row's first cell, so the owner can type at once.
    m_lists->setCurrentCell(r, 0);
    m_lists->editItem(m_lists->item(r, 0));
}

void ShopPage::removeRow()
{
    const int r = m_lists->currentRow();
    if (r < 0) {
        tell(QStringLiteral("請先選一列。"), true);
        return;
    }
    // Every cell holds the same id, so column 0 is enough.
    const Store::RowId id = m_lists->item(r, 0)->data(Qt::UserRole).toLongLong();
    // Only a stored row is queued, carrying the values it was read with and an empty string for
    // each of them, so saving clears its contents; a row with id 0 simply leaves the table.
    for (const jobs::OptionRow& row : m_read.rows)
        if (row.id == id && id != 0)
            m_removed.push_back({id, row.read, QStringList(row.read.size())});
    m_lists->removeRow(r);
    tell(QStringLiteral("按「儲存」後才會刪除。"), false);
}

void ShopPage::save()
{
    clearRefusals();
    jobs::ShopPageSave request;
    // Only what was changed here is compared and written: another back office's change of another setting stands.
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it)
        if (it.value()->text().trimmed() != m_read.settings.value(it.key()))
            request.settings.append({it.key(), m_read.settings.value(it.key()), it.value()->text()});
    const QString paper = m_paperBox->currentData().toString();
    const QString paperRead = m_read.settings.value(setting::kCloseSlipPaper);
    // A4 is what an unset paper means: choosing it on a shop that never chose writes nothing.
    const QString paperSaved = paperRead.isEmpty() && paper == setting::kPaperA4 ? QString() : paper;
    if (paperSaved != paperRead)
        request.settings.append({setting::kCloseSlipPaper, paperRead, paperSaved});
    for (int r = 0; r < m_lists->rowCount(); ++r) {
        jobs::OptionRow row;
        row.id = m_lists->item(r, 0)->data(Qt::UserRole).toLongLong();
        // A stored row takes the values it was read with; a new row, or an id no longer in m_read,
        // gets a read list of empty strings as long as its values.
        for (const jobs::OptionRow& read : m_read.rows)
            if (read.id == row.id && row.id != 0)
                row.read = read.read;
        for (int c = 0; c < m_lists->columnCount(); ++c)
            row.values << m_lists->item(r, c)->text();
        if (row.read.isEmpty())
            row.read = QStringList(row.values.size());
        request.rows.push_back(std::move(row));
    }
    // shown counts the rows still in the table; a refusal whose row index is at or past it points
    // into the removals appended next.
    const std::size_t shown = request.rows.size();
    request.rows.insert(request.rows.end(), m_removed.begin(), m_removed.end());

    std::vector<jobs::PageRefusal> refusals;
    try {
        // The wait cursor lasts only for the save call and is restored when the try block ends,
        // even on an exception.
        const WaitCursor wait;
        refusals = jobs::saveShopPage(m_services.db.store(), request);
    } catch (const DataError& e) {
        // The page reloads first, so the table and m_read match the store again; the message set
        // afterwards replaces any error reload itself showed.
        reload();
        tell(e.message(), true);
        return;
    }
    if (refusals.empty()) {
        reload();
        tell(QStringLiteral("已儲存本店設定。櫃台下次開啟時使用新的租期；新的說明與方案在櫃台下次查詢時就會出現。"),
             false);
        // m_read has just been reloaded, so listeners get the settings as the store now holds
        // them.
        emit saved(m_read.settings);
        return;
    }
    QStringList lines;
    for (const jobs::PageRefusal& p : refusals) {
        // A negative row means a setting refusal; its column names the setting key. It appears
        // under that box when the key has a label, and always in the status line.
        if (p.row < 0) {
            if (QLabel* label = m_refusalLabels.value(p.refusal.column)) {
                label->setText(p.refusal.reason);
                label->show();
            }
            lines << p.refusal.reason;
            continue;
        }
        if (static_cast<std::size_t>(p.row) >= shown)
            continue; // a removed row is emptied, which no rule refuses
        const int column = static_cast<int>(jobs::listColumns().indexOf(p.refusal.column));
        // A column not among the list columns falls back to column 0, so the row is still marked.
        if (QTableWidgetItem* item = m_lists->item(p.row, column < 0 ? 0 : column)) {
            item->setBackground(kRefusedCell);
            item->setToolTip(p.refusal.reason);
        }
        // Rows are counted from 1 for the owner: index 0 is shown as row 1.
        lines << QStringLiteral("第 %1 列：%2").arg(p.row + 1).arg(p.refusal.reason);
    }
    tell(QStringLiteral("沒有儲存：") + lines.join(QStringLiteral("；")), true);
}

void ShopPage::tell(const QString& text, bool refused)
{
    m_statusLabel->setStyleSheet(refused ? QStringLiteral("color: #b00020;") : QString());
    m_statusLabel->setText(text);
}

void ShopPage::clearRefusals()
{
    // This resets both the labels under the boxes and the cell colours and tooltips that save set
    // on a refusal.
    for (QLabel* label : std::as_const(m_refusalLabels)) {
        label->clear();
        label->hide();
    }
    for (int r = 0; r < m_lists->rowCount(); ++r)
        for (int c = 0; c < m_lists->columnCount(); ++c)
            if (QTableWidgetItem* item = m_lists->item(r, c)) {
                item->setBackground(QBrush());
                item->setToolTip(QString());
            }
}

} // namespace osmira::office
