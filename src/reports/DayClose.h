#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Closing the cash drawer at the end of a day: the day report's takings and payments by description and by clerk,
// what should be in the drawer (the opening float and the day's entries), and the difference from what the owner
// counted. Each close is kept in a table of the program's own (schema::kDayCloses), rows only added, so the
// shortfalls of a day and a month can be looked back on. The opening float is typed at the day's first close,
// offered as the float of the latest day closed before it (a shop keeps the same change in the drawer); a later
// close of the same day takes the float the first one fixed.
namespace osmira {
class Store;
}

namespace osmira::jobs {
struct Report;
} // namespace osmira::jobs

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
    QStringList notes;       // the day report's own, such as amounts that are no number
    double openingFloat = 0; // the change the drawer started the day with

    // What the drawer should hold: the opening float, and every amount received less every amount paid out.
    double expected() const { return openingFloat + received - paidOut; }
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

// Who closed, when, and whose shop: what the slip says above and below its figures. A slip not kept yet has no time.
struct SlipSigning {
    QString shop;  // jobs::shopHeading of the shop's settings
    QString clerk; // who closes
    QDateTime at;  // when the close was kept; not valid for a slip printed before it is kept
};

// The close as a report to print as a slip through the same painter as every report: the shop, who closed and when,
// the drawer's figures (the float, takings, payments, expected and, when counted, the counted amount and the
// difference), by description, by clerk, and a line to sign.
jobs::Report dayCloseSlip(const DayClose& close, std::optional<double> counted, const SlipSigning& signing = {});

// When a close was kept, as the table and the slip write it: 年/月/日 時:分:秒.
QString closedAtText(const QDateTime& at);

// One kept close, as the table holds it.
struct KeptClose {
    QDate day;
    QDateTime at;
    QString clerk;
    double openingFloat = 0;
    double received = 0;
    double paidOut = 0;
    double counted = 0;
    double difference = 0;
};

// The closes kept for the days from..to, in the order they were kept. Nothing in a shop that has none yet.
std::vector<KeptClose> keptCloses(Store& store, const QDate& from, const QDate& to);

// The float the day's first close fixed; nothing when the day was not closed yet.
std::optional<double> dayFloat(Store& store, const QDate& day);
// The float to offer for the day: the day's own when it was closed already, else the latest earlier day's, else 0.
double offeredFloat(Store& store, const QDate& day);

// Keeps the close of day as one added row, in one transaction that adds the table to a shop that lacks it. The
// float is the day's own when an earlier close fixed one (the one given is then not used). Returns the row kept.
KeptClose keepDayClose(Store& store, const QDate& day, const DayClose& close, double openingFloat, double counted,
                       const QString& clerk, const QDateTime& at);

// The kept closes of from..to as a report: each close, then per day the last close's difference, and their sum.
jobs::Report dayCloseHistory(Store& store, const QDate& from, const QDate& to);

} // namespace osmira::reports
