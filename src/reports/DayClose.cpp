/*
 * Turns a finished day report into a drawer close and keeps each close as a row in the shop.
 * dayClose reads the day report's totals and subtotal tables back by caption; dayCloseSlip builds
 * a printable report from a DayClose and an optional counted amount; keepDayClose writes one row
 * inside a transaction. readCloses is the only reader of that table: keptCloses, dayFloat,
 * offeredFloat and dayCloseHistory all go through it and take its rows in the order scanRows gives
 * them. Amounts go both ways as the desk's number text, written with numberText and read back with
 * figure.
 */
#include "reports/DayClose.h"

#include "data/Schema.h"
#include "data/Store.h"
#include "jobs/Reports.h"
#include "shop/ShopText.h"

#include <cmath>
#include <map>

namespace osmira::reports {

// The report, its tables and the listener are the jobs' own; these only draw and write them.
using namespace jobs;

namespace {

// dayClose and linesOf find the day report's tables by these captions; a table that is not there
// gives no lines, and its totals stay 0.
const QString kTotals = QStringLiteral("合計");
const QString kByDescription = QStringLiteral("依說明小計");
const QString kByClerk = QStringLiteral("依員工小計");

// The day report writes every figure with the desk's number text, which reads back to the same value.
double figure(const QString& text)
{
    // Text that does not read as a number counts as 0 rather than failing the close.
    return text::parseNumber(text).value_or(0);
}

// Returns the first table with the caption, or null when none has it.
ReportTable* tableOf(Report& report, const QString& caption)
{
    for (ReportTable& table : report.tables)
        if (table.caption == caption)
            return &table;
    return nullptr;
}

// A subtotal table's rows: name, entries, received, paid out, net.
std::vector<DayCloseLine> linesOf(Report& report, const QString& caption)
{
    std::vector<DayCloseLine> lines;
    ReportTable* table = tableOf(report, caption);
    if (!table)
        return lines;
    auto reader = table->rows->read();
    QStringList cells;
    while (reader.next(cells))
        lines.push_back({cells.value(0), cells.value(1).toLongLong(), figure(cells.value(2)), figure(cells.value(3))});
    return lines;
}

ReportTable lineTable(const QString& caption, const QString& by, const std::vector<DayCloseLine>& lines)
{
    ReportTable table;
    table.caption = caption;
    table.columns = {{by, Align::Left},
                     {QStringLiteral("筆數"), Align::Right},
                     {QStringLiteral("收到"), Align::Right},
                     {QStringLiteral("支出"), Align::Right}};
    for (const DayCloseLine& line : lines)
        table.rows->add({line.name, QString::number(line.entries), text::numberText(line.received),
                         text::numberText(line.paidOut)});
    return table;
}

} // namespace

DayClose dayClose(Report& dayReport)
{
    DayClose close;
    close.day = dayReport.period;
    close.byDescription = linesOf(dayReport, kByDescription);
    close.byClerk = linesOf(dayReport, kByClerk);
    // Totals are matched by their row label; any other row of the totals table is passed over, and
    // a missing label leaves its figure at 0.
    if (ReportTable* totals = tableOf(dayReport, kTotals)) {
        auto reader = totals->rows->read();
        QStringList cells;
        while (reader.next(cells)) {
            if (cells.value(0) == QStringLiteral("收到合計"))
                close.received = figure(cells.value(1));
            else if (cells.value(0) == QStringLiteral("支出合計"))
                close.paidOut = figure(cells.value(1));
        }
    }
    close.notes = dayReport.notes;
    return close;
}

std::optional<double> countedAmount(const QString& typed)
{
    const auto value = text::parseNumber(typed.trimmed());
    // Both unreadable text and a value that is infinite or not a number give nothing, so later
    // sums get only finite amounts.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// With a float of 500, takings of 0.1 and 0.2 and 500.3 counted, the raw difference is a tiny
// fraction of a cent; times 100, rounded and divided back, it becomes 0.
double drawerDifference(const DayClose& close, double counted)
{
    // Sums of amounts such as 0.1 and 0.2 carry binary dust; the drawer is counted to the cent.
    const double cents = std::round((counted - close.expected()) * 100) / 100;
    return cents == 0 ? 0.0 : cents; // never "-0"
}

QString differenceText(double difference)
{
    // Amounts are whole dollars or halves at most: anything closer than a cent is the same amount.
    if (std::abs(difference) < 0.005)
        return QStringLiteral("抽屜現金與應有的相符。");
    // A negative difference takes the last branch and is written with its sign dropped, so −30
    // reads as 30 short.
    if (difference > 0)
        return QStringLiteral("抽屜現金比應有的多 %1。").arg(text::numberText(difference));
    return QStringLiteral("抽屜現金比應有的少 %1。").arg(text::numberText(-difference));
}

Report dayCloseSlip(const DayClose& close, std::optional<double> counted, const SlipSigning& signing)
{
    Report slip;
    slip.title = QStringLiteral("日結單");
    slip.period = close.day;
    slip.shop = signing.shop;
    // The clerk line is left out when no clerk is given.
    if (!signing.clerk.isEmpty())
        slip.lines << QStringLiteral("結帳：%1").arg(signing.clerk);
    // A slip printed before the close is kept has an invalid time, and says so in place of a time.
    slip.lines << (signing.at.isValid() ? QStringLiteral("時間：%1").arg(closedAtText(signing.at))
                                        : QStringLiteral("（尚未存入日結記錄）"));
    ReportTable drawer;
    drawer.columns = {{QStringLiteral("項目"), Align::Left}, {QStringLiteral("金額"), Align::Right}};
    drawer.rows->add({QStringLiteral("零用金"), text::numberText(close.openingFloat)});
    drawer.rows->add({QStringLiteral("收到合計"), text::numberText(close.received)});
    drawer.rows->add({QStringLiteral("支出合計"), text::numberText(close.paidOut)});
    drawer.rows->add({QStringLiteral("抽屜應有"), text::numberText(close.expected())});
    // The counted and difference rows appear only when an amount was counted; the difference comes
    // from the close's own float.
    if (counted) {
        drawer.rows->add({QStringLiteral("點算金額"), text::numberText(*counted)});
        drawer.rows->add({QStringLiteral("差額"), text::numberText(drawerDifference(close, *counted))});
    }
    slip.tables.push_back(std::move(drawer));
    slip.tables.push_back(lineTable(QStringLiteral("依說明"), QStringLiteral("說明"), close.byDescription));
    slip.tables.push_back(lineTable(QStringLiteral("依員工"), QStringLiteral("員工"), close.byClerk));
    // The slip's notes start with the difference sentence or the not-counted reminder, then carry
    // the day report's notes.
    if (counted)
        slip.notes << differenceText(drawerDifference(close, *counted));
    else
        slip.notes << QStringLiteral("尚未填入點算金額。");
    slip.notes << close.notes;
    slip.signature = QStringLiteral("結帳人簽名");
    return slip;
}

QString closedAtText(const QDateTime& at)
{
    return QStringLiteral("%1 %2").arg(text::dateText(at.date()), at.time().toString(QStringLiteral("HH:mm:ss")));
}

namespace {

namespace k = schema::daycloses;

const schema::Table& closesTable()
{
    return schema::table(QString::fromUtf8(schema::kDayCloses));
}

std::optional<QDateTime> parseClosedAt(const QString& textValue)
{
    // The text must be exactly one date and one time split by a single space, as closedAtText
    // writes it; anything else gives nothing.
    const QStringList parts = textValue.split(u' ');
    if (parts.size() != 2)
        return std::nullopt;
    const auto day = text::parseDate(parts[0]);
    const QTime time = QTime::fromString(parts[1], QStringLiteral("HH:mm:ss"));
    if (!day || !time.isValid())
        return std::nullopt;
    return QDateTime(*day, time);
}

// Every kept close in the order kept; from and to bound the day when valid.
std::vector<KeptClose> readCloses(Store& store, const QDate& from, const QDate& to)
{
    std::vector<KeptClose> out;
    const schema::Table& t = closesTable();
    // A shop that never kept a close has no such table, and every reader then sees no closes.
    if (!store.hasTable(t))
        return out;
    // The order here fixes the meaning of v[0] to v[7] in the scan below.
    const std::vector<int> columns = {t.indexOf(k::kDay),     t.indexOf(k::kClosedAt),  t.indexOf(k::kClerk),
                                      t.indexOf(k::kFloat),   t.indexOf(k::kTakenIn),   t.indexOf(k::kPaidOut),
                                      t.indexOf(k::kCounted), t.indexOf(k::kDifference)};
    store.scanRows(t, columns, [&](Store::RowId, const Store::Values& v) {
        const auto day = text::parseDate(v[0].value_or(QString()));
        // A row whose day does not read is passed over; an invalid from or to leaves that end of
        // the range open.
        if (!day || (from.isValid() && *day < from) || (to.isValid() && *day > to))
            return true;
        KeptClose c;
        c.day = *day;
        // A kept time that does not read back leaves an invalid QDateTime, which dayCloseHistory
        // shows as empty.
        c.at = parseClosedAt(v[1].value_or(QString())).value_or(QDateTime());
        c.clerk = v[2].value_or(QString());
        c.openingFloat = figure(v[3].value_or(QString()));
        c.received = figure(v[4].value_or(QString()));
        c.paidOut = figure(v[5].value_or(QString()));
        c.counted = figure(v[6].value_or(QString()));
        c.difference = figure(v[7].value_or(QString()));
        out.push_back(std::move(c));
        return true;
    });
    return out;
}

} // namespace

std::vector<KeptClose> keptCloses(Store& store, const QDate& from, const QDate& to)
{
    return readCloses(store, from, to);
}

std::optional<double> dayFloat(Store& store, const QDate& day)
{
    const auto closes = readCloses(store, day, day);
    if (closes.empty())
        return std::nullopt;
    // The front row is the first close that readCloses returned for the day, which fixed the day's
    // float.
    return closes.front().openingFloat;
}

// Asked for the 10th with closes kept on the 3rd and the 5th only, the 5th's float is offered;
// with no earlier close at all, 0.
double offeredFloat(Store& store, const QDate& day)
{
    if (const auto own = dayFloat(store, day))
        return *own;
    std::optional<KeptClose> latest;
    // An empty from leaves the range open to the first close; to stops the day before, so the day
    // itself is never counted here.
    for (const KeptClose& c : readCloses(store, {}, day.addDays(-1)))
        if (!latest || c.day > latest->day)
            latest = c; // the first close of the latest day: the float that day started with
    return latest ? latest->openingFloat : 0;
}

KeptClose keepDayClose(Store& store, const QDate& day, const DayClose& close, double openingFloat, double counted,
                       const QString& clerk, const QDateTime& at)
{
    const schema::Table& t = closesTable();
    Transaction tx(store);
    // Adds the table inside the same transaction before dayFloat reads it, so the first close of a
    // new shop both creates and fills it.
    store.addOwnTable(t);
    // Read inside the transaction that writes: two back offices closing the same day at once agree on its float.
    DayClose kept = close;
    kept.openingFloat = dayFloat(store, day).value_or(openingFloat);
    KeptClose row;
    row.day = day;
    // Drops the milliseconds, so the time returned matches what closedAtText writes and
    // parseClosedAt reads back.
    row.at = QDateTime(at.date(), QTime(at.time().hour(), at.time().minute(), at.time().second()));
    row.clerk = clerk.trimmed();
    row.openingFloat = kept.openingFloat;
    row.received = kept.received;
    row.paidOut = kept.paidOut;
    row.counted = counted;
    // The difference uses the float actually kept, not the float passed in, so the row agrees with
    // itself.
    row.difference = drawerDifference(kept, counted);
    // The row has a value for every column of the table; only the columns put below are filled.
    Store::NewRow values(t.columns.size());
    const auto put = [&](const QString& column, const QString& value) {
        values[static_cast<std::size_t>(t.indexOf(column))] = value;
    };
    put(k::kDay, text::dateText(day));
    put(k::kClosedAt, closedAtText(row.at));
    put(k::kClerk, row.clerk);
    put(k::kFloat, text::numberText(row.openingFloat));
    put(k::kTakenIn, text::numberText(row.received));
    put(k::kPaidOut, text::numberText(row.paidOut));
    put(k::kCounted, text::numberText(row.counted));
    put(k::kDifference, text::numberText(row.difference));
    store.insert(t, values);
    tx.commit();
    return row;
}

Report dayCloseHistory(Store& store, const QDate& from, const QDate& to)
{
    Report report;
    report.title = QStringLiteral("日結記錄");
    // A single day names only that day; otherwise the period is shown as from and to.
    report.period =
        from == to ? text::dateText(from) : QStringLiteral("%1 至 %2").arg(text::dateText(from), text::dateText(to));
    ReportTable list;
    list.columns = {{QStringLiteral("日期"), Align::Left},      {QStringLiteral("結帳時間"), Align::Left},
                    {QStringLiteral("員工"), Align::Left},      {QStringLiteral("零用金"), Align::Right},
                    {QStringLiteral("收到"), Align::Right},     {QStringLiteral("支出"), Align::Right},
                    {QStringLiteral("點算金額"), Align::Right}, {QStringLiteral("差額"), Align::Right}};
    // A day closed again (a late entry, a recount) counts by its last close.
    std::map<QDate, double> lastDifference;
    for (const KeptClose& c : readCloses(store, from, to)) {
        list.rows->add({text::dateText(c.day), c.at.isValid() ? closedAtText(c.at) : QString(), c.clerk,
                        text::numberText(c.openingFloat), text::numberText(c.received), text::numberText(c.paidOut),
                        text::numberText(c.counted), text::numberText(c.difference)});
        // Later closes of the same day overwrite earlier ones, so the map keeps each day's last
        // difference, ordered by date.
        lastDifference[c.day] = c.difference;
    }
    report.tables.push_back(std::move(list));
    ReportTable totals;
    totals.caption = QStringLiteral("合計");
    totals.columns = {{QStringLiteral("項目"), Align::Left}, {QStringLiteral("數值"), Align::Right}};
    double sum = 0;
    qint64 short_ = 0, over = 0;
    // A difference of exactly 0 counts as neither short nor over.
    for (const auto& [day, difference] : lastDifference) {
        sum += difference;
        short_ += difference < 0 ? 1 : 0;
        over += difference > 0 ? 1 : 0;
    }
    // The day count is the number of distinct days closed, not the number of closes.
    totals.rows->add({QStringLiteral("結帳天數"), QString::number(lastDifference.size())});
    totals.rows->add({QStringLiteral("短少的天數"), QString::number(short_)});
    totals.rows->add({QStringLiteral("多出的天數"), QString::number(over)});
    // Rounding to the cent removes the dust of summing, and adding 0.0 turns a −0 into 0. Daily
    // differences −0.1 and +0.1 give 0.
    totals.rows->add({QStringLiteral("差額合計"), text::numberText(std::round(sum * 100) / 100 + 0.0)});
    report.tables.push_back(std::move(totals));
    report.notes << QStringLiteral("同一天結帳多次時，以最後一次的差額計入合計。");
    return report;
}

} // namespace osmira::reports
