#pragma once

#include <QString>

#include <vector>

class QChart;

// The month's takings as a bar chart, one for the page on screen and the printed page alike.
namespace osmira::jobs {

struct DayTakings;

// A bar chart of each day's received and paid-out amounts, titled with the period. The caller owns the chart.
QChart* takingsChart(const std::vector<DayTakings>& days, const QString& period);

// The top of the amount axis: above the highest bar by a tenth at least, rounded up to a step a reader counts in
// (a bar that reaches the frame's top cannot be told from one cut off).
double takingsAxisTop(const std::vector<DayTakings>& days);

} // namespace osmira::jobs
