/*
 * Shows the overdue list for telephoning and marks films as reached. reload hands readOverdueList
 * to a background job with the shop's path and the day, progress counts come back queued onto the
 * page's thread, and takeReading puts the result into the model. Marking writes through the page's
 * own store with setContacted and replaces the model's marks with the book it returns. The mark
 * buttons are disabled while a reading runs and after a failed one; the list is read on first
 * showing, on refresh, and when a mark is asked for after the day has changed.
 */
#include "office/pages/OverduePage.h"

#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "office/common/RowList.h"
#include "office/common/WaitCursor.h"
#include "office/pages/OverdueList.h"
#include "shop/ShopText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <set>

namespace osmira::office {

OverduePage::OverduePage(const Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("overduePage"));
    m_model = new OverdueModel(this);

    m_dayLabel = new QLabel(this);
    m_dayLabel->setObjectName(QStringLiteral("overdueDayLabel"));
    m_onlyNotContacted = new QCheckBox(QStringLiteral("只列未聯絡"), this);
    m_onlyNotContacted->setObjectName(QStringLiteral("overdueOnlyNotContacted"));
    m_refreshButton = new QPushButton(QStringLiteral("重新整理"), this);
    m_refreshButton->setObjectName(QStringLiteral("overdueRefreshButton"));
    m_table = makeRowList(QStringLiteral("overdueTable"), m_model, this);
    // Several films of one member are often rung about in one call.
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Widths by column, in the order of OverdueModel::Column; the note takes what is left.
    const int widths[] = {100, 80, 110, 110, 140, 90, 90, 70, 150, 0};
    // Zero widths are skipped; the array holds one width for each of the model's columns.
    for (int c = 0; c < OverdueModel::ColumnCount; ++c)
        if (widths[c] > 0)
            m_table->setColumnWidth(c, widths[c]);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_markButton = new QPushButton(QStringLiteral("標記已聯絡"), this);
    m_markButton->setObjectName(QStringLiteral("overdueMarkButton"));
    m_unmarkButton = new QPushButton(QStringLiteral("取消已聯絡"), this);
    m_unmarkButton->setObjectName(QStringLiteral("overdueUnmarkButton"));
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("overdueStatusLabel"));
    m_statusLabel->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(m_dayLabel, 1);
    top->addWidget(m_onlyNotContacted);
    top->addWidget(m_refreshButton);
    auto* actions = new QHBoxLayout;
    actions->addWidget(m_markButton);
    actions->addWidget(m_unmarkButton);
    actions->addWidget(m_statusLabel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(actions);

    connect(m_refreshButton, &QPushButton::clicked, this, &OverduePage::reload);
    // The status line is refreshed as well, though the summary counts every row, shown or not.
    connect(m_onlyNotContacted, &QCheckBox::toggled, this, [this](bool only) {
        m_model->setOnlyNotContacted(only);
        showSummary();
    });
    connect(m_markButton, &QPushButton::clicked, this, [this] { markChosen(true); });
    connect(m_unmarkButton, &QPushButton::clicked, this, [this] { markChosen(false); });
    // The marks stay off until a reading has come back without error.
    m_markButton->setEnabled(false);
    m_unmarkButton->setEnabled(false);
}

// A reading under way ends first (the handle waits for it); what it would report is dropped with the page.
OverduePage::~OverduePage() = default;

void OverduePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The list costs a pass over every member: read when the owner first looks, not whenever the back office opens.
    if (!m_readOnce)
        reload();
}

void OverduePage::reload()
{
    // A refresh while one runs is ignored, so only one reading ever lands in the model.
    if (m_background.running())
        return;
    // Set before the job starts, so showing the page again does not read anew even if this reading
    // fails.
    m_readOnce = true;
    // Only the path and day go to the job, by value; the day is fixed here, so the label and the
    // list agree.
    const QString location = m_services.db.path();
    const QDate day = m_services.clock.today();
    // Called on the job's thread; the label is set through a queued call on the page's thread.
    const auto told = [this](qint64 rows) {
        QMetaObject::invokeMethod(
            this, [this, rows] { m_statusLabel->setText(QStringLiteral("讀取逾期清單中…已讀 %1 筆").arg(rows)); },
            Qt::QueuedConnection);
    };
    m_background.start(
        this, [location, day, told](const jobs::StopFlag&) { return readOverdueList(location, day, told); },
        [this](OverdueReading reading) { takeReading(std::move(reading)); });
    m_refreshButton->setEnabled(false);
    m_markButton->setEnabled(false);
    m_unmarkButton->setEnabled(false);
    m_dayLabel->setText(QStringLiteral("%1 當天逾期未還的影片").arg(text::dateText(day)));
    m_statusLabel->setText(QStringLiteral("讀取逾期清單中…"));
}

void OverduePage::takeReading(OverdueReading reading)
{
    m_refreshButton->setEnabled(true);
    const bool failed = !reading.error.isEmpty();
    // The error is copied before the reading is moved into the model.
    const QString error = reading.error;
    m_model->setReading(std::move(reading));
    m_markButton->setEnabled(!failed);
    m_unmarkButton->setEnabled(!failed);
    if (failed)
        m_statusLabel->setText(error);
    else
        showSummary();
}

void OverduePage::showSummary()
{
    // While isReading() holds, the progress text stays.
    if (!isReading())
        m_statusLabel->setText(summary());
}

QString OverduePage::summary() const
{
    const auto& rows = m_model->allRows();
    if (rows.empty())
        return QStringLiteral("%1 當天沒有逾期未還的影片。").arg(text::dateText(m_model->day()));
    // Unjudged rows are counted apart and left out of members and reached. Four judged films of
    // three members, two marked today, plus one unjudged, give 4, 3, 2 and the extra sentence with
    // 1.
    qint64 overdue = 0, unjudged = 0, reached = 0;
    std::set<QString> members;
    for (const OverdueRow& row : rows) {
        if (!row.judged()) {
            ++unjudged;
            continue;
        }
        ++overdue;
        members.insert(row.film.member);
        if (m_model->contacts().value(row.key()).on(m_model->day()))
            ++reached;
    }
    QString text = QStringLiteral("逾期 %1 部（%2 位會員），今天已聯絡 %3 部。")
                       .arg(overdue)
                       .arg(static_cast<qint64>(members.size()))
                       .arg(reached);
    if (unjudged > 0)
        text += QStringLiteral("另有 %1 筆租片紀錄無法判斷是否逾期，列在最後，請人工查看。").arg(unjudged);
    return text;
}

// Only the settings person signs in to the back office: the name on the options table's first row.
QString OverduePage::settingsPerson() const
{
    const schema::Table& options = schema::table(QString::fromUtf8(schema::kOptions));
    const auto first = m_services.db.store().move(options, Store::Move::First);
    // An options table with no rows gives an empty name.
    return first ? first->texts.value(options.indexOf(schema::options::kSettingsPerson)) : QString();
}

void OverduePage::markChosen(bool contacted)
{
    if (isReading())
        return;
    // Selected row numbers are shown rows, hence the lookups through shownRow.
    const QModelIndexList chosen = m_table->selectionModel()->selectedRows();
    if (chosen.isEmpty()) {
        m_statusLabel->setText(QStringLiteral("請先在清單中選擇影片（按住 Ctrl 或 Shift 可選多部）。"));
        return;
    }
    // A list read on an earlier day would mark today's calls against yesterday's figures.
    if (m_services.clock.today() != m_model->day()) {
        // Nothing is written; the reset that follows the new reading clears the selection, hence
        // the request to choose again.
        reload();
        m_statusLabel->setText(QStringLiteral("日期已經換了，正在重新讀取清單；讀好後請再選一次。"));
        return;
    }
    std::vector<ContactKey> films;
    // Films already in the wanted state are dropped: with three chosen and one already marked, two
    // are written and the message says 2.
    for (const QModelIndex& index : chosen)
        if (m_model->contactedToday(index.row()) != contacted)
            films.push_back(m_model->shownRow(index.row()).key());
    if (films.empty()) {
        m_statusLabel->setText(contacted ? QStringLiteral("選到的影片今天都已標記為已聯絡。")
                                         : QStringLiteral("選到的影片今天都沒有已聯絡的標記。"));
        return;
    }
    Store& store = m_services.db.store();
    try {
        WaitCursor wait;
        // The list's day equals today here; the returned book replaces the model's marks, and the
        // reset clears the selection.
        m_model->setContacts(setContacted(store, films, m_model->day(), contacted, settingsPerson()));
        const QString done = contacted ? QStringLiteral("已把 %1 部標記為已聯絡。").arg(films.size())
                                       : QStringLiteral("已取消 %1 部的已聯絡標記。").arg(films.size());
        // The summary after the message is counted from the new marks.
        m_statusLabel->setText(done + summary());
    } catch (const DataError& e) {
        // Another back office marked meanwhile: the list shows the marks as they stand, and says why nothing was
        // written.
        if (e.kind() == DataError::Kind::ChangedElsewhere) {
            try {
                // A failure to re-read is swallowed; the model keeps its old marks and the first
                // error is still shown.
                m_model->setContacts(readContacts(store));
            } catch (const DataError&) {
            }
        }
        m_statusLabel->setText(e.message());
    }
}

} // namespace osmira::office
