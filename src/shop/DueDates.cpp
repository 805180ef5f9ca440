/*
 * Works out due dates and overdue charges by the return scan's own rule, and picks one
 * contract-day value for a title whose copies disagree. dueDate turns a rental day and contract
 * days into the first charged day, then reuses overdueDeduction so a report never disagrees with
 * the desk. TitleContractDays collects every copy's days through addCopy before days() and note()
 * are read.
 */
#include "shop/DueDates.h"

#include "shop/CounterRules.h"
#include "shop/ShopText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace osmira::counter {

std::optional<DueDate> dueDate(const QDate& rented, double contractDays, bool lastEntry, const QDate& on)
{
    // Anything unusable gives no due date at all rather than a made-up one; contract days above
    // 100000 are refused alongside non-positive ones.
    if (!rented.isValid() || !on.isValid() || !std::isfinite(contractDays) || contractDays <= 0 ||
        contractDays > 100000)
        return std::nullopt;
    // The first day (counted from the rental) on which the return scan's raw charge is above nothing.
    const double c = contractDays;
    // Example: 3 contract days gives 4 for the last entry (due on rented+3) and 3 otherwise (due
    // on rented+2); 2.5 days as the last entry gives floor 2 + 1 = 3.
    const qint64 firstCharged = static_cast<qint64>(std::floor(lastEntry ? c : c - 1)) + 1;
    DueDate out;
    out.due = rented.addDays(firstCharged - 1);
    const qint64 d = rented.daysTo(on);
    // Days past the due day, so the due day itself and earlier count 0.
    out.overdueDays = std::max<qint64>(0, d - (firstCharged - 1));
    // What the return scan would deduct today: the counter's own rule, so the report and the desk agree.
    out.charge = overdueDeduction(static_cast<double>(d), c, lastEntry);
    return out;
}

void TitleContractDays::addCopy(const QString& daysText)
{
    const auto value = text::parseNumber(daysText);
    // Zero, negative and unreadable days are kept apart from the values; only the first such text
    // is remembered for the note.
    if (!value || *value <= 0) {
        if (m_unreadable.isNull())
            m_unreadable = daysText;
        return;
    }
    // Exact duplicates are dropped, so the note lists each distinct value once.
    if (std::find(m_values.begin(), m_values.end(), *value) == m_values.end())
        m_values.push_back(*value);
}

std::optional<double> TitleContractDays::days() const
{
    if (m_values.empty())
        return std::nullopt;
    return *std::max_element(m_values.begin(), m_values.end());
}

QString TitleContractDays::note() const
{
    if (m_values.empty())
        return QStringLiteral("租約天數「%1」不能用，無法計算到期日").arg(m_unreadable);
    if (m_values.size() == 1)
        return {};
    std::vector<double> sorted = m_values;
    std::sort(sorted.begin(), sorted.end());
    QStringList all;
    for (const double v : sorted)
        all << text::numberText(v);
    return QStringLiteral("各複本租約天數不同（%1），採用最長的 %2 天")
        .arg(all.join(QStringLiteral("、")), text::numberText(sorted.back()));
}

} // namespace osmira::counter
