#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace osmira::jobs {
struct Report;
} // namespace osmira::jobs

// Closing the cash drawer at the end of a day: the day report's takings and payments by description and by clerk,
// what should be in the drawer, and the difference from what the owner counted. The count is not kept in the
// shop: the daily sheet holds what was taken and paid, not what the drawer held.
namespace osmira::reports {

struct DayCloseLine {
    QString name; // a description or a clerk, as the day report names them
    qint64 entries = 0;
    double received = 0;
    double paidOut = 0;
};

struct DayClose {
    QString day; // the day, as the day report writes it
    std::vector<DayCloseLine> byDescription;
    std::vector<DayCloseLine> byClerk;
    double received = 0;
    double paidOut = 0;
    QStringList notes; // the day report's own, such as amounts that are no number

    // What the drawer should hold from the day's entries: every amount received less every amount paid out.
    double expected() const { return received - paidOut; }
};

// The close of the day a day report covers, read from that report's totals and subtotals, so that the slip and
// the report never disagree.
DayClose dayClose(jobs::Report& dayReport);

// The amount the owner counted, as typed: read as the desk reads a number; nothing when it does not read.
std::optional<double> countedAmount(const QString& typed);

// Counted less expected: above nothing when the drawer holds more than the sheet says, below when less.
double drawerDifference(const DayClose& close, double counted);

// What the difference means, in a sentence (「抽屜現金比應有的少 30。」, or 「相符」).
QString differenceText(double difference);

// The close as a report to print as a slip through the same painter as every report: by description, by clerk,
// the drawer's figures and, when counted, the counted amount and the difference.
jobs::Report dayCloseSlip(const DayClose& close, std::optional<double> counted);

} // namespace osmira::reports
