#pragma once

#include <QString>

#include <optional>
#include <vector>

// A customer's rental history lives in two free texts of the customer row, not in a table.
//
// The rentals log is a lead text (normally empty or one space) followed by one entry per film that is out,
// oldest first: "~" + title + rental date text, with nothing between the title and the date and nothing after
// the date. It is the only record of what a customer has out and since when, and the return scan reads the
// rental date back out of it.
//
// The returns log only grows. Each return adds "~" + title + rental date text + "[" + return date text + "]"
// + "#" + points, and the day-count button adds "(" + month + "/" + day + ")" + "#" + points. The desk only ever
// asks whether it contains a title; the rest is for the clerk to read.
//
// Clerks can type into both logs and no character of a title is escaped, so readers must not trust the text.
// Positions and lengths are in QString characters; titles compare exactly, letter case counting.
namespace osmira::logs {

// The rentals log with a new entry for the film at the end.
QString appendRental(const QString& rentalsLog, const QString& title, const QString& dateText);

// True when the title occurs anywhere in the returns log, also inside a longer title: the desk warns about a
// film the customer may have seen before and would rather warn once too often. An empty title is never true.
bool returnedBefore(const QString& returnsLog, const QString& title);

struct RentalEntry {
    int position = 0;       // 1-based position of the title's first character in the old log
    QString rentalDateText; // exactly the text that followed the title in the entry
    QString newLog;         // the old log without the entry; the lead text and the other entries untouched
    bool wasLast = false;   // no entry followed it (the overdue charge starts a day later for the last entry)
};

// Finds the film's earliest entry and cuts it out of the rentals log; nullopt when the film is not out.
//
// The entry is "~" + title followed by text that reads as a date and runs to the next "~" or the end of the log.
// A bare search for the title is not enough: it can hit a longer title (夏日 inside 夏日續集), a date or typed
// text, and cutting there would tear neighbouring entries apart. An empty title or one holding "~" never matches.
std::optional<RentalEntry> cutRental(const QString& rentalsLog, const QString& title);

// The returns log with a return entry at the end; pointsText is the points before this return's overdue charge.
QString appendReturn(const QString& returnsLog, const QString& title, const QString& rentalDateText,
                     const QString& todayText, const QString& pointsText);

// The returns log with a return-date mark such as (8/5)#15 at the end; month and day carry no leading zeros.
QString appendReturnDateMark(const QString& returnsLog, int month, int day, const QString& pointsText);

// One "~" entry of a log, read back for the owner's reports. Every "~" starts an entry, so an entry that does not
// read is still an entry: a report lists it rather than lose the film behind it.
struct LogEntry {
    QString text;           // the entry as it stands, without its "~"
    bool readable = false;  // a title and the dates the grammar asks for were found
    QString title;          // the text before the rental date
    QString rentalDateText; // as written, so that cutRental(log, title) yields the same text
    QString returnDateText; // returns log only: the text between "[" and "]"
};

// The entries of a rentals log in order, oldest first; the lead text is not an entry. The last element is the
// entry the return scan treats as the last one. A readable entry is one that cutRental would cut for its title:
// a title, then a date text running to the end of the entry.
std::vector<LogEntry> rentalEntries(const QString& rentalsLog);

// The return entries of a returns log in order; the return-date marks and points after "#" are not read.
// A readable entry is title + rental date text + "[" + return date text + "]#" + anything.
std::vector<LogEntry> returnEntries(const QString& returnsLog);

// A log without any space gets one in front. A lookup by member number does this to both logs, so a log that
// went through the desk normally starts with that space and its first "~" is the second character.
QString ensureLeadSpace(const QString& log);

} // namespace osmira::logs
