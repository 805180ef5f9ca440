#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// When a film that is out falls due, by the same rule the return scan charges by, and which contract days a title
// is judged by when its copies disagree. The out report and the back office's overdue list both judge by these.
namespace osmira::counter {

// When a film that is out falls due, and what the return scan would charge for it on a given day. The desk
// charges an entry followed by other entries from the day the days since the rental reach the contract days, and
// the last entry of the log only from the day after; the charge is rounded as the desk rounds it.
struct DueDate {
    QDate due;              // the last day on which the film comes back without a charge
    qint64 overdueDays = 0; // days after the due date, 0 when not overdue
    double charge = 0;      // points the return scan would take off on that day
};
// None when either day is not a day or the contract days are not a positive number of days.
std::optional<DueDate> dueDate(const QDate& rented, double contractDays, bool lastEntry, const QDate& on);

// The contract days of one title, from the 租約天數 of each of its copies in the film table. Copies usually agree;
// when they do not (one copy last rented while new, another since), the longest is used, so that nobody is
// telephoned about a film that may not be late yet, and the owner is told.
class TitleContractDays {
public:
    void addCopy(const QString& daysText);
    // The days the title is judged by; none when no copy's days read as a positive number.
    std::optional<double> days() const;
    // What the owner must know to trust a due date judged by them: copies that disagree, or days that do not read
    // (the first such text); empty when the copies agree.
    QString note() const;

private:
    std::vector<double> m_values; // distinct readable days of the copies, in the order met
    QString m_unreadable;         // the first text that does not read; null when none
};

} // namespace osmira::counter
