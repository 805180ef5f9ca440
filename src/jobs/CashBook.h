#pragma once

#include "jobs/RowRules.h"

#include <QDate>
#include <QString>

namespace osmira {
class Store;
}

// 「收支登記」: the shop's own takings and expenses (stationery, the electricity bill, a film sold over the counter)
// booked on the daily sheet without a member, so the day report, the month and the day close count them and no
// member's 附註 holds them. No points change hands.
namespace osmira::jobs {

struct CashEntry {
    QString description; // one of the descriptions the desk offers (選項)
    QString received;    // 收到, as typed; empty when the entry is an expense
    QString paidOut;     // 支出, as typed; empty when the entry is a taking
    QString clerk;       // who is signed in
    QDate day;           // today
};

// Books the entry as one daily-sheet row with no member and no telephone (so that no lookup of a member, nor one
// whose answer was left empty, ever lands on it), or refuses it, each reason under its box (說明, 收到, 支出,
// 員工姓名), with nothing written. One amount of the two, above zero; a description from the list. Throws DataError
// when the shop cannot be written.
Refusals bookCashEntry(Store& store, const CashEntry& entry);

} // namespace osmira::jobs
