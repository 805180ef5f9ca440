#pragma once

#include "jobs/ReportRows.h"
#include "shop/DueDates.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace osmira {
class Shop;
}

// What the owner asks about at closing time: the day's takings, the films out and overdue, the month at a glance
// and the films most rented. Every report reads the shop's tables row by row through record cursors and keeps only
// sums and its own rows, so a shop of any size is reported in the same memory.
namespace osmira::jobs {

enum class Align { Left, Right };

struct ReportColumn {
    QString title;
    Align align = Align::Left;
};

struct ReportTable {
    QString caption; // empty for the report's own list
    std::vector<ReportColumn> columns;
    std::unique_ptr<RowSpool> rows = std::make_unique<RowSpool>();
};

struct DayTakings {
    QDate day;
    double received = 0;
    double paidOut = 0;
    qint64 rentals = 0; // films rented that day, by the logs' rental dates
    qint64 returns = 0; // films returned that day, by the returns logs' return dates
};

struct Report {
    QString title;
    QString period;                  // the day or the range the figures cover, dates as the desk writes them
    std::vector<ReportTable> tables; // the report's own list first, then totals and subtotals
    QStringList notes;               // what the owner must know to trust the figures
    std::vector<DayTakings> chart;   // the month's days, for its bar chart; empty for the other reports
    QString shop;                    // whose report: the shop's name, address and telephone, above the title
    QStringList lines;               // lines under the period (who closed and when, on a day close's slip)
    QString signature;               // a line to sign at the end, with this caption; empty for none
    bool receipt = false;            // printed on a receipt printer's narrow page rather than A4
};

// Told how many rows a scan has read, now and then, so a long scan can show that it is moving.
using ScanProgress = std::function<void(const QString& table, qint64 rowsRead)>;

// Told each row of a report's own list once, in the list's order, as soon as its place in the list is certain: the
// day's entries while the daily sheet is still being read (they come in row order), the other lists once their scan
// has ended and they are sorted. A window shows the first rows of a long report at once this way. The rows stay in
// the report as well, and the figures are the same with or without it. It may throw to stop the report. The list
// comes along for its columns.
using RowFeed = std::function<void(const ReportTable& list, const QStringList& cells)>;

// Every daily-sheet entry of one day in row order, with totals and subtotals by description and by clerk, and the
// films rented and returned that day by the members' logs.
Report dayReport(Shop& db, const QDate& day, const ScanProgress& progress = {}, const RowFeed& feed = {});

// One film out on a day, as the out report judges it.
struct FilmOut {
    QString member;
    QString name;
    QString telephone;
    QString title;                       // an unreadable log entry's own text
    QDate rented;                        // not valid for an unreadable entry
    std::optional<double> contractDays;  // none when the title is not in the film table or its days do not read
    std::optional<counter::DueDate> due; // none when the film cannot be judged
    QString note;                        // what the owner must know about the row, as the report says it
    bool overdue() const { return due && due->overdueDays > 0; }
};

// The films out on a day (or only those overdue) as the out report lists them, in its order, for a window that
// keeps them all: the report's own rows, typed.
std::vector<FilmOut> filmsOut(Shop& db, const QDate& on, bool overdueOnly, const ScanProgress& progress = {});

// Every film out on a day, from every member's rentals log: overdue first, most overdue at the top; entries that
// cannot be judged (unreadable, unknown title) at the end, never left out.
Report outReport(Shop& db, const QDate& on, bool overdueOnly, const ScanProgress& progress = {},
                 const RowFeed& feed = {});

// Takings received and paid out, and films rented and returned, per day of a month; the month's totals, the busiest
// day (by films rented) and the new members.
Report monthReport(Shop& db, int year, int month, const ScanProgress& progress = {}, const RowFeed& feed = {});

// Titles by how often they were rented in a period (a rental counts on its rental date), from the returns logs and
// the rentals logs. No bound means from the first or to the last rental.
Report filmsReport(Shop& db, std::optional<QDate> from, std::optional<QDate> to, const ScanProgress& progress = {},
                   const RowFeed& feed = {});

} // namespace osmira::jobs
