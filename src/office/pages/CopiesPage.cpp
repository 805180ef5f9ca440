/*
 * Shows where film copies are and lists the copy record's open exceptions for settling. A query is
 * first tried as a barcode with copies::whereIs and, failing that, as a title with whereIsTitle.
 * The upper table then shows either one copy's history or the state of every copy of the title.
 * The lower table is filled from m_exceptions row for row, and settleChosen relies on that to map
 * a selected row back to its exception. On the first show, before the exceptions are read, the
 * copy record is derived from the members' rentals logs if that was never done.
 */
#include "office/pages/CopiesPage.h"

#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "office/common/RowList.h"
#include "office/common/WaitCursor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace osmira::office {

namespace {

// Any move other than Rented reads as returned. A derived entry gets a note that it was worked out
// from the rentals log.
QString moveText(const copyrecord::Entry& e)
{
    const QString move = e.move == copyrecord::Move::Rented ? schema::copies::kRented : schema::copies::kReturned;
    return e.derived ? move + QStringLiteral("（由租片紀錄推算）") : move;
}

// Nothing is added for daysOver of zero or less. For example, a copy three days over ends with 逾期
// 3 天.
QString stateText(const copies::CopyWhere& where)
{
    if (!where.state.out)
        return QStringLiteral("在架上");
    QString text = QStringLiteral("租給 %1 %2（電話 %3），自 %4 起")
                       .arg(where.holder.member, where.holder.name, where.holder.telephone, where.state.since);
    if (where.state.derived)
        text += QStringLiteral("（由租片紀錄推算）");
    if (where.daysOver > 0)
        text += QStringLiteral("，逾期 %1 天").arg(where.daysOver);
    return text;
}

// Every cell is read-only, and the model takes ownership of the appended items.
void addRow(QStandardItemModel* model, const QStringList& texts)
{
    QList<QStandardItem*> items;
    for (const QString& t : texts) {
        auto* item = new QStandardItem(t);
        item->setEditable(false);
        items << item;
    }
    model->appendRow(items);
}

} // namespace

CopiesPage::CopiesPage(const Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("copiesPage"));
    m_queryEdit = new QLineEdit(this);
    m_queryEdit->setObjectName(QStringLiteral("copiesQueryEdit"));
    m_queryEdit->setPlaceholderText(QStringLiteral("掃描或輸入條碼，或輸入片名"));
    m_findButton = new QPushButton(QStringLiteral("查詢"), this);
    m_findButton->setObjectName(QStringLiteral("copiesFindButton"));
    m_whereLabel = new QLabel(this);
    m_whereLabel->setObjectName(QStringLiteral("copiesWhereLabel"));
    m_whereLabel->setWordWrap(true);
    m_found = new QStandardItemModel(this);
    m_foundTable = makeRowList(QStringLiteral("copiesFoundTable"), m_found, this);
    m_foundTable->horizontalHeader()->setStretchLastSection(true);

    auto* openTitle = new QLabel(QStringLiteral("待處理的異常"), this);
    m_open = new QStandardItemModel(this);
    m_open->setHorizontalHeaderLabels({QStringLiteral("種類"), QStringLiteral("客戶"), QStringLiteral("姓名"),
                                       QStringLiteral("電話"), QStringLiteral("條碼"), QStringLiteral("片名"),
                                       QStringLiteral("時間"), QStringLiteral("員工"), QStringLiteral("說明")});
    m_openTable = makeRowList(QStringLiteral("copiesExceptionsTable"), m_open, this);
    m_openTable->horizontalHeader()->setStretchLastSection(true);
    m_settleButton = new QPushButton(QStringLiteral("標記已處理"), this);
    m_settleButton->setObjectName(QStringLiteral("copiesSettleButton"));
    m_refreshButton = new QPushButton(QStringLiteral("重新整理"), this);
    m_refreshButton->setObjectName(QStringLiteral("copiesRefreshButton"));
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("copiesStatusLabel"));
    m_statusLabel->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(m_queryEdit, 1);
    top->addWidget(m_findButton);
    auto* actions = new QHBoxLayout;
    actions->addWidget(m_settleButton);
    actions->addWidget(m_refreshButton);
    actions->addWidget(m_statusLabel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_whereLabel);
    layout->addWidget(m_foundTable, 2);
    layout->addWidget(openTitle);
    layout->addWidget(m_openTable, 1);
    layout->addLayout(actions);

    // A barcode reader ends with Enter: each scan answers at once.
    connect(m_queryEdit, &QLineEdit::returnPressed, this, [this] { lookUp(m_queryEdit->text()); });
    connect(m_findButton, &QPushButton::clicked, this, [this] { lookUp(m_queryEdit->text()); });
    connect(m_settleButton, &QPushButton::clicked, this, &CopiesPage::settleChosen);
    connect(m_refreshButton, &QPushButton::clicked, this, &CopiesPage::reloadExceptions);
}

CopiesPage::~CopiesPage() = default;

void CopiesPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The derivation and the first read of the exceptions happen on the first show, not in the
    // constructor, and only once per page.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The films members had out before the shop kept the record are derived from their logs once, on first use.
    try {
        // The wait cursor is restored when the try block ends, whether normally or by a DataError.
        WaitCursor wait;
        Store& store = m_services.db.store();
        if (!copies::derivedAlready(store)) {
            const int derived =
                copies::deriveFromLogs(store, m_services.clock.now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
            // A count of zero leaves the status line as it was.
            if (derived > 0)
                m_statusLabel->setText(
                    QStringLiteral("已由會員的租片紀錄推算出 %1 部租出中的影片（標為「推算」）。").arg(derived));
        }
    } catch (const DataError& e) {
        // A failed derivation does not stop the exceptions from being read below.
        m_statusLabel->setText(e.message());
    }
    // On a failure this writes the status line too, replacing any message above.
    reloadExceptions();
}

void CopiesPage::lookUp(const QString& query)
{
    const QString wanted = query.trimmed();
    // Blank or space-only input is ignored, leaving the earlier result on screen.
    if (wanted.isEmpty())
        return;
    try {
        WaitCursor wait;
        Store& store = m_services.db.store();
        const QDate today = m_services.clock.today();
        // A barcode match wins. Text that is both a copy's barcode and a title is shown as that
        // copy.
        if (const auto where = copies::whereIs(store, wanted, today)) {
            showCopy(*where);
        } else {
            const auto title = copies::whereIsTitle(store, wanted, today);
            // Nothing counts as found only when the title has neither known copies nor rentals
            // whose copy cannot be told. m_found is cleared so no earlier result stays beside the
            // message.
            if (title.copies.empty() && title.untold.empty()) {
                m_found->clear();
                m_whereLabel->setText(QStringLiteral("沒有條碼或片名是「%1」的影片。").arg(wanted));
            } else {
                showTitle(wanted, title);
            }
        }
    } catch (const DataError& e) {
        m_whereLabel->setText(e.message());
    }
    m_queryEdit->selectAll(); // the next scan replaces it
}

void CopiesPage::showCopy(const copies::CopyWhere& where)
{
    m_whereLabel->setText(QStringLiteral("%1「%2」：%3").arg(where.barcode, where.title, stateText(where)));
    // clear also drops the header labels, so they are set again for this view's five columns.
    m_found->clear();
    m_found->setHorizontalHeaderLabels({QStringLiteral("時間"), QStringLiteral("動作"), QStringLiteral("客戶"),
                                        QStringLiteral("員工"), QStringLiteral("櫃台")});
    for (const auto& e : where.history)
        addRow(m_found, {e.time, moveText(e), e.member, e.clerk, e.desk});
}

void CopiesPage::showTitle(const QString& title, const copies::TitleWhere& found)
{
    // Only copies with a known barcode are counted here; untold rentals are added after. For
    // example, 4 copies with 1 out and 2 untold give 共 4 支，租出 1 支；另有 2 支租出但不知是哪一支。
    qint64 out = 0;
    for (const auto& c : found.copies)
        out += c.state.out ? 1 : 0;
    m_whereLabel->setText(
        QStringLiteral("「%1」共 %2 支，租出 %3 支").arg(title).arg(found.copies.size()).arg(out) +
        (found.untold.empty()
             ? QStringLiteral("。")
             : QStringLiteral("；另有 %1 支租出但不知是哪一支。").arg(static_cast<qint64>(found.untold.size()))));
    m_found->clear();
    m_found->setHorizontalHeaderLabels({QStringLiteral("條碼"), QStringLiteral("去向")});
    for (const auto& c : found.copies)
        addRow(m_found, {c.barcode, stateText(c)});
    // Each untold rental gets a row of its own with no barcode, showing its holder and the time of
    // its log entry.
    for (const auto& [untold, holder] : found.untold)
        addRow(m_found, {QStringLiteral("（不知是哪一支）"),
                         QStringLiteral("租給 %1 %2（電話 %3），自 %4 起（由租片紀錄推算）")
                             .arg(holder.member, holder.name, holder.telephone, untold.entry.time)});
}

void CopiesPage::reloadExceptions()
{
    // Rows and vector are emptied together before the read, so after a failure both stay empty and
    // settleChosen finds nothing to settle.
    m_open->removeRows(0, m_open->rowCount());
    m_exceptions.clear();
    try {
        WaitCursor wait;
        m_exceptions = copies::openExceptions(m_services.db.store());
    } catch (const DataError& e) {
        m_statusLabel->setText(e.message());
        return;
    }
    for (const auto& open : m_exceptions) {
        const auto& e = open.exception;
        QString note;
        // A note about another member takes precedence. Only a BelowZero exception without one
        // shows the points change, such as 1 → -1.
        if (!e.otherMember.isEmpty())
            note = QStringLiteral("紀錄上當時在客戶 %1 處").arg(e.otherMember);
        else if (e.kind == copyrecord::ExceptionKind::BelowZero)
            note = QStringLiteral("片數 %1 → %2").arg(e.entry.pointsBefore, e.entry.pointsAfter);
        addRow(m_open, {copyrecord::kindName(e.kind), e.entry.member, open.holder.name, open.holder.telephone,
                        e.entry.barcode, e.entry.title, e.entry.time, e.entry.clerk, note});
    }
}

// Only the settings person signs in to the back office: the name on the options table's first row.
QString CopiesPage::settingsPerson() const
{
    const schema::Table& options = schema::table(QString::fromUtf8(schema::kOptions));
    const auto first = m_services.db.store().move(options, Store::Move::First);
    // An options table with no first row gives an empty name, which is passed to markSettled as it
    // is.
    return first ? first->texts.value(options.indexOf(schema::options::kSettingsPerson)) : QString();
}

void CopiesPage::settleChosen()
{
    // Only the first selected row is settled, even when several are chosen.
    const QModelIndexList chosen = m_openTable->selectionModel()->selectedRows();
    if (chosen.isEmpty()) {
        m_statusLabel->setText(QStringLiteral("請先在異常清單中選擇一筆。"));
        return;
    }
    const auto row = static_cast<std::size_t>(chosen.first().row());
    // A row index outside m_exceptions is ignored rather than used.
    if (row >= m_exceptions.size())
        return;
    try {
        WaitCursor wait;
        copies::markSettled(m_services.db.store(), m_exceptions[row].exception, m_services.clock.today(),
                            settingsPerson());
        m_statusLabel->setText(QStringLiteral("已標記為已處理。"));
    } catch (const DataError& e) {
        m_statusLabel->setText(e.message());
    }
    // Read again whether or not the marking succeeded, so the list shows the record as it now
    // stands.
    reloadExceptions();
}

} // namespace osmira::office
