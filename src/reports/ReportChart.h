#pragma once

#include <QString>

#include <vector>

class QChart;

namespace osmira::jobs {
struct DayTakings;
} // namespace osmira::jobs

// The month's takings as a bar chart, one for the page on screen and the printed page alike.
namespace osmira::reports {

// A bar chart of each day's received and paid-out amounts, titled with the period. The caller owns the chart.
QChart* takingsChart(const std::vector<jobs::DayTakings>& days, const QString& period);

// The lowest the amount axis may end: a tenth above the highest bar (a bar that reaches the frame's top cannot be
// told from one cut off); the chart rounds it up to a step a reader counts in.
double takingsAxisTop(const std::vector<jobs::DayTakings>& days);

} // namespace osmira::reports
