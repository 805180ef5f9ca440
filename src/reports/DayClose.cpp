#include "reports/DayClose.h"

#include "jobs/Reports.h"
#include "shop/ShopText.h"

#include <cmath>

namespace osmira::reports {

// The report, its tables and the listener are the jobs' own; these only draw and write them.
using namespace jobs;

namespace {

const QString kTotals = QStringLiteral("合計");
const QString kByDescription = QStringLiteral("依說明小計");
const QString kByClerk = QStringLiteral("依員工小計");

// The day report writes every figure with the desk's number text, which reads back to the same value.
double figure(const QString& text)
{
    return text::parseNumber(text).value_or(0);
}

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
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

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
    if (difference > 0)
        return QStringLiteral("抽屜現金比應有的多 %1。").arg(text::numberText(difference));
    return QStringLiteral("抽屜現金比應有的少 %1。").arg(text::numberText(-difference));
}

Report dayCloseSlip(const DayClose& close, std::optional<double> counted)
{
    Report slip;
    slip.title = QStringLiteral("日結");
    slip.period = close.day;
    ReportTable drawer;
    drawer.columns = {{QStringLiteral("項目"), Align::Left}, {QStringLiteral("金額"), Align::Right}};
    drawer.rows->add({QStringLiteral("收到合計"), text::numberText(close.received)});
    drawer.rows->add({QStringLiteral("支出合計"), text::numberText(close.paidOut)});
    drawer.rows->add({QStringLiteral("抽屜應有"), text::numberText(close.expected())});
    if (counted) {
        drawer.rows->add({QStringLiteral("點算金額"), text::numberText(*counted)});
        drawer.rows->add({QStringLiteral("差額"), text::numberText(drawerDifference(close, *counted))});
    }
    slip.tables.push_back(std::move(drawer));
    slip.tables.push_back(lineTable(QStringLiteral("依說明"), QStringLiteral("說明"), close.byDescription));
    slip.tables.push_back(lineTable(QStringLiteral("依員工"), QStringLiteral("員工"), close.byClerk));
    if (counted)
        slip.notes << differenceText(drawerDifference(close, *counted));
    else
        slip.notes << QStringLiteral("尚未填入點算金額。");
    slip.notes << close.notes;
    slip.notes << QStringLiteral("點算金額只印在這張單上，不會存進日計表。");
    return slip;
}

} // namespace osmira::reports
