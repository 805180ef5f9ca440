#pragma once

#include <QString>

// The remarks log (附註) of a customer: a history for the clerk to read, only ever appended to, with
// nothing between one entry and the next. These build the two kinds of entry.
namespace osmira::remarks {

// What an account entry leaves behind: description, "$", the amount as the clerk picked it, "~", date.
QString accountEntryRemark(const QString& description, const QString& amount, const QString& dateText);

// The limits of a new plan. The per-visit limit has no "片" after it; the shop's cards read that way.
QString planRemark(const QString& daily, const QString& perVisit, const QString& period);

} // namespace osmira::remarks
