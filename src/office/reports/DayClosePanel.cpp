/*
 * Shows one day's close. showDay turns the day report into DayClose totals and fills the
 * by-description and by-clerk tables. It also loads the day's float, fixed if already kept or
 * otherwise offered, and lists the month's kept closes. countChanged recomputes what the drawer
 * should hold and the difference whenever the float or the count box changes, writing the float
 * into m_close. keep stores the close and locks the float; slip builds the printable report from
 * the kept close if there is one, else from the boxes. m_difference doubles as the panel's message
 * line, and showDay must run first so that m_day and m_close describe a day.
 */
#include "office/reports/DayClosePanel.h"

#include "data/DataError.h"
#include "data/Shop.h"
#include "jobs/Reports.h"
#include "jobs/ShopOptions.h"
#include "shop/ShopText.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace osmira::office {

namespace {

QTableWidget* linesTable(const QString& name, const QString& by, QWidget* parent)
{
    // The four columns are name, entries, received and paid out; `by` is the first column's
    // header.
    auto* table = new QTableWidget(0, 4, parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels({by, QStringLiteral("筆數"), QStringLiteral("收到"), QStringLiteral("支出")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    // The figures take the width they need and the name the rest: at the default width of every column the two
    // tables side by side left the name a sliver, clipped, behind a sideways scroll bar.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This must follow the all-columns call: the other way round, the blanket call would reset
    // column 0 from Stretch to fit its contents.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return table;
}

void fill(QTableWidget* table, const std::vector<reports::DayCloseLine>& lines)
{
    // Setting the row count first drops the previous day's extra rows. Every remaining cell is
    // then replaced with a new item the table owns.
    table->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const reports::DayCloseLine& line = lines[static_cast<std::size_t>(r)];
        const QStringList cells = {line.name, QString::number(line.entries), text::numberText(line.received),
                                   text::numberText(line.paidOut)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            // Only the figure columns (c > 0) are right-aligned so their digits line up; the name
            // stays left.
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    }
}

} // namespace

DayClosePanel::DayClosePanel(const Services& services, QWidget* parent)
    : QGroupBox(QStringLiteral("日結"), parent), m_services(services)
{
    setObjectName(QStringLiteral("dayClosePanel"));
    m_byDescription = linesTable(QStringLiteral("dayCloseByDescription"), QStringLiteral("說明"), this);
    m_byClerk = linesTable(QStringLiteral("dayCloseByClerk"), QStringLiteral("員工"), this);
    m_expected = new QLabel(this);
    m_expected->setObjectName(QStringLiteral("dayCloseExpected"));
    m_counted = new QLineEdit(this);
    m_counted->setObjectName(QStringLiteral("dayCloseCountedEdit"));
    m_counted->setPlaceholderText(QStringLiteral("抽屜裡點算到的現金"));
    m_difference = new QLabel(this);
    m_difference->setObjectName(QStringLiteral("dayCloseDifference"));
    m_print = new QPushButton(QStringLiteral("列印日結單…"), this);
    m_print->setObjectName(QStringLiteral("dayClosePrintButton"));
    m_float = new QLineEdit(this);
    m_float->setObjectName(QStringLiteral("dayCloseFloatEdit"));
    m_float->setToolTip(QStringLiteral("當天第一次存入日結記錄時定下；之後同一天的結帳都用這個零用金。"));
    m_keep = new QPushButton(QStringLiteral("存入日結記錄"), this);
    m_keep->setObjectName(QStringLiteral("dayCloseKeepButton"));
    m_history = new QTableWidget(0, 6, this);
    m_history->setObjectName(QStringLiteral("dayCloseHistory"));
    m_history->setHorizontalHeaderLabels({QStringLiteral("日期"), QStringLiteral("結帳時間"), QStringLiteral("員工"),
                                          QStringLiteral("零用金"), QStringLiteral("點算金額"),
                                          QStringLiteral("差額")});
    m_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_history->verticalHeader()->hide();
    m_history->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_historyTotals = new QLabel(this);
    m_historyTotals->setObjectName(QStringLiteral("dayCloseHistoryTotals"));

    auto* tables = new QHBoxLayout;
    tables->addWidget(m_byDescription);
    tables->addWidget(m_byClerk);
    auto* drawer = new QFormLayout;
    drawer->addRow(QStringLiteral("零用金"), m_float);
    drawer->addRow(QStringLiteral("抽屜應有"), m_expected);
    drawer->addRow(QStringLiteral("點算金額"), m_counted);
    drawer->addRow(QStringLiteral("差額"), m_difference);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tables, 1);
    layout->addLayout(drawer);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_keep);
    buttons->addWidget(m_print);
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(QStringLiteral("本月的日結記錄"), this));
    layout->addWidget(m_history, 1);
    layout->addWidget(m_historyTotals);

    // textChanged also fires when code calls setText or clear, so showDay and keep update the
    // expected amount and the difference through this connection too.
    connect(m_counted, &QLineEdit::textChanged, this, &DayClosePanel::countChanged);
    connect(m_float, &QLineEdit::textChanged, this, &DayClosePanel::countChanged);
    connect(m_keep, &QPushButton::clicked, this, &DayClosePanel::keep);
    connect(m_print, &QPushButton::clicked, this, &DayClosePanel::printRequested);
}

void DayClosePanel::showDay(jobs::Report& dayReport)
{
    m_close = reports::dayClose(dayReport);
    // A day string that does not parse gives an invalid QDate; showHistory then lists nothing.
    m_day = text::parseDate(m_close.day).value_or(QDate());
    // Forgets the close kept for the previous day shown, so its float, clerk and time do not sign
    // this day's slip.
    m_kept.reset();
    setTitle(QStringLiteral("日結　%1").arg(m_close.day));
    fill(m_byDescription, m_close.byDescription);
    fill(m_byClerk, m_close.byClerk);
    std::optional<double> fixed;
    double offered = 0;
    try {
        // dayFloat has a value only once the day's float is fixed; otherwise offeredFloat suggests
        // one. If the read fails, offered stays 0 and the box stays editable.
        fixed = reports::dayFloat(m_services.db.store(), m_day);
        offered = fixed.value_or(reports::offeredFloat(m_services.db.store(), m_day));
    } catch (const DataError& e) {
        m_difference->setText(e.message());
    }
    m_float->setText(text::numberText(offered));
    // The day's first close fixed its float: a recount is measured against the same drawer.
    m_float->setReadOnly(fixed.has_value());
    m_counted->clear();
    // Called explicitly because textChanged does not fire when setText or clear leaves the text as
    // it was, for example when the float is the same as the previous day's.
    countChanged();
    showHistory();
}

jobs::Report DayClosePanel::slip() const
{
    reports::DayClose close = m_close;
    // Uses the float of the close kept from this panel; otherwise the box's value, or 0 when it
    // does not read as a number.
    close.openingFloat = m_kept ? m_kept->openingFloat : reports::countedAmount(m_float->text()).value_or(0);
    reports::SlipSigning signing;
    bool receipt = false;
    try {
        const jobs::ShopSettings settings = jobs::readShopSettings(m_services.db.store());
        signing.shop = jobs::shopHeading(settings);
        // Receipt paper is chosen only when the setting equals kPaperReceipt. Any other value, or
        // a failed read, keeps the default paper.
        receipt = settings.value(jobs::setting::kCloseSlipPaper) == jobs::setting::kPaperReceipt;
    } catch (const DataError&) {
        // The slip still prints, without the shop's line.
    }
    // A kept close signs with its own clerk and time, so a slip printed later still names who
    // closed. Without one, `at` keeps its default.
    signing.clerk = m_kept ? m_kept->clerk : m_clerk;
    if (m_kept)
        signing.at = m_kept->at;
    jobs::Report slip = reports::dayCloseSlip(
        close, m_kept ? std::optional<double>(m_kept->counted) : reports::countedAmount(m_counted->text()), signing);
    slip.receipt = receipt;
    return slip;
}

bool DayClosePanel::keep()
{
    const auto openingFloat = reports::countedAmount(m_float->text());
    const auto counted = reports::countedAmount(m_counted->text());
    // A blank, unreadable or negative float is refused with the same message; for example, "-50"
    // is not kept. The count is only required to read.
    if (!openingFloat || *openingFloat < 0) {
        m_difference->setText(QStringLiteral("零用金「%1」不是數字，沒有存入。").arg(m_float->text().trimmed()));
        return false;
    }
    if (!counted) {
        m_difference->setText(QStringLiteral("請先填入點算金額，才能存入日結記錄。"));
        return false;
    }
    try {
        // The time of keeping is now. The returned close carries the float the store holds for the
        // day, which is why the box is rewritten from it below.
        m_kept = reports::keepDayClose(m_services.db.store(), m_day, m_close, *openingFloat, *counted, m_clerk,
                                    QDateTime::currentDateTime());
    } catch (const DataError& e) {
        m_difference->setText(e.message());
        return false;
    }
    m_float->setText(text::numberText(m_kept->openingFloat));
    // Locks the float, as showDay does once a day's float is fixed.
    m_float->setReadOnly(true);
    m_difference->setText(QStringLiteral("%1　%2 已存入日結記錄（%3）。")
                              .arg(text::numberText(m_kept->difference), reports::differenceText(m_kept->difference),
                                   reports::closedAtText(m_kept->at)));
    showHistory();
    return true;
}

void DayClosePanel::showHistory()
{
    if (!m_day.isValid())
        return;
    // Covers the whole month of the shown day: from the 1st to the day before the next month's
    // 1st, so a 30-day month runs from the 1st to the 30th.
    const QDate first(m_day.year(), m_day.month(), 1);
    std::vector<reports::KeptClose> closes;
    try {
        closes = reports::keptCloses(m_services.db.store(), first, first.addMonths(1).addDays(-1));
    } catch (const DataError& e) {
        m_historyTotals->setText(e.message());
        return;
    }
    // One row per kept close, so a day closed twice shows twice.
    m_history->setRowCount(static_cast<int>(closes.size()));
    std::map<QDate, double> lastDifference;
    for (int r = 0; r < m_history->rowCount(); ++r) {
        const reports::KeptClose& c = closes[static_cast<std::size_t>(r)];
        const QStringList cells = {
            text::dateText(c.day),       reports::closedAtText(c.at),      c.clerk, text::numberText(c.openingFloat),
            text::numberText(c.counted), text::numberText(c.difference)};
        for (int col = 0; col < cells.size(); ++col)
            m_history->setItem(r, col, new QTableWidgetItem(cells.at(col)));
        // A later close for the same day overwrites the earlier one in the map; the last one
        // listed counts. For example, differences of -5 then 0 on one day add 0 and count one day.
        lastDifference[c.day] = c.difference;
    }
    double sum = 0;
    for (const auto& [day, difference] : lastDifference)
        sum += difference;
    m_historyTotals->setText(QStringLiteral("本月結帳 %1 天，差額合計 %2（同一天以最後一次為準）")
                                 .arg(lastDifference.size())
                                 .arg(text::numberText(std::round(sum * 100) / 100 + 0.0)));
}

void DayClosePanel::countChanged()
{
    const auto openingFloat = reports::countedAmount(m_float->text());
    // An unreadable float counts as 0 in the expected amount here, while keep still refuses it.
    m_close.openingFloat = openingFloat.value_or(0);
    m_expected->setText(QStringLiteral("%1（零用金 %2 ＋ 收到 %3 − 支出 %4）")
                            .arg(text::numberText(m_close.expected()), text::numberText(m_close.openingFloat),
                                 text::numberText(m_close.received), text::numberText(m_close.paidOut)));
    // A blank count gets a prompt, not an error; only text that is present but does not read is
    // called not a number.
    if (m_counted->text().trimmed().isEmpty()) {
        m_difference->setText(QStringLiteral("（請填入點算金額）"));
        return;
    }
    const auto counted = reports::countedAmount(m_counted->text());
    if (!counted) {
        m_difference->setText(QStringLiteral("「%1」不是數字").arg(m_counted->text().trimmed()));
        return;
    }
    const double difference = reports::drawerDifference(m_close, *counted);
    m_difference->setText(
        QStringLiteral("%1　%2").arg(text::numberText(difference), reports::differenceText(difference)));
}

} // namespace osmira::office
