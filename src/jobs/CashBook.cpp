/*
 * Checks a cash entry typed at the desk and books it as one daily-sheet row inside a transaction.
 * Every check runs before anything is written, so all refusals come back at once.
 */
#include "jobs/CashBook.h"

#include "data/Schema.h"
#include "data/Store.h"
#include "formats/Csv.h"
#include "shop/ShopText.h"

namespace osmira::jobs {

namespace {

namespace d = schema::daily;

// An amount as typed: nothing, or a number above zero written as the desk writes it.
std::optional<QString> amountOf(const QString& column, const QString& typed, Refusals& out)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const auto number = text::parseNumber(t);
    if (!number)
        out.push_back({column, QStringLiteral("「%1」不是數字：「%2」").arg(column, formats::excerpt(t))});
    else if (*number <= 0)
        out.push_back({column, QStringLiteral("「%1」要大於 0：「%2」").arg(column, formats::excerpt(t))});
    else
        return text::numberText(*number);
    // A refused amount returns an empty string, not nullopt. The caller then counts the box as
    // filled and does not also ask for an amount.
    return QString();
}

} // namespace

Refusals bookCashEntry(Store& store, const CashEntry& entry)
{
    const schema::Table& options = schema::table(QString::fromUtf8(schema::kOptions));
    const schema::Table& daily = schema::table(QString::fromUtf8(schema::kDaily));
    Refusals out;
    // The transaction is opened before the description list is read, so the check and the insert
    // see the same shop. The refusal path returns without calling commit.
    Transaction tx(store);
    const QString description = entry.description.trimmed();
    if (description.isEmpty())
        out.push_back({d::kDescription, QStringLiteral("請選一個「說明」。")});
    else if (!store.listColumn(options, options.indexOf(schema::options::kDescription)).contains(description))
        // The day report sums by description: one typed a little differently would be a line of its own.
        out.push_back(
            {d::kDescription,
             QStringLiteral("「%1」不在說明的清單上（清單在「本店設定」）。").arg(formats::excerpt(description))});
    const auto received = amountOf(d::kTakenIn, entry.received, out);
    const auto paidOut = amountOf(d::kPaidOut, entry.paidOut, out);
    // Since a refused amount counts as present, a bad 收到 with an empty 支出 gives one refusal. Two
    // bad amounts also add the one-of-two refusal.
    if (!received && !paidOut)
        out.push_back({d::kTakenIn, QStringLiteral("請填入「收到」或「支出」的金額。")});
    else if (received && paidOut)
        out.push_back({d::kPaidOut, QStringLiteral("一筆只能是收到或支出其中一種，請分成兩筆登記。")});
    const QString clerk = entry.clerk.trimmed();
    if (clerk.isEmpty())
        out.push_back({d::kClerk, QStringLiteral("沒有登入的員工，無法登記。")});
    if (!entry.day.isValid())
        out.push_back({d::kDate, QStringLiteral("日期不正確。")});
    if (!out.empty())
        return out;

    // Columns not set below keep what NewRow gave them. The side that was not typed is booked as
    // 0.
    Store::NewRow row(daily.columns.size());
    row[static_cast<std::size_t>(daily.indexOf(d::kDate))] = text::dateText(entry.day);
    row[static_cast<std::size_t>(daily.indexOf(d::kTakenIn))] = received.value_or(QStringLiteral("0"));
    row[static_cast<std::size_t>(daily.indexOf(d::kPaidOut))] = paidOut.value_or(QStringLiteral("0"));
    row[static_cast<std::size_t>(daily.indexOf(d::kDescription))] = description;
    row[static_cast<std::size_t>(daily.indexOf(d::kClerk))] = clerk;
    store.insert(daily, row);
    tx.commit();
    return {};
}

} // namespace osmira::jobs
