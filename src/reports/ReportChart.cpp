#include "reports/ReportChart.h"

#include "jobs/Reports.h"
#include "reports/ReportFonts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace osmira::reports {

// The report, its tables and the listener are the jobs' own; these only draw and write them.
using namespace jobs;

double takingsAxisTop(const std::vector<DayTakings>& days)
{
    double highest = 0;
    for (const DayTakings& day : days)
        highest = std::max({highest, day.received, day.paidOut});
    if (!(highest > 0) || !std::isfinite(highest))
        return 100;
    return highest * 1.1;
}

QChart* takingsChart(const std::vector<DayTakings>& days, const QString& period)
{
    auto* received = new QBarSet(QStringLiteral("收到"));
    auto* paidOut = new QBarSet(QStringLiteral("支出"));
    QStringList categories;
    for (const DayTakings& day : days) {
        *received << day.received;
        *paidOut << day.paidOut;
        categories << QString::number(day.day.day());
    }
    auto* series = new QBarSeries;
    series->append(received);
    series->append(paidOut);
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->addSeries(series);
    auto* dayAxis = new QBarCategoryAxis;
    dayAxis->append(categories);
    dayAxis->setTitleText(QStringLiteral("日"));
    auto* amountAxis = new QValueAxis;
    amountAxis->setLabelFormat(QStringLiteral("%.0f"));
    amountAxis->setTitleText(QStringLiteral("金額"));
    chart->addAxis(dayAxis, Qt::AlignBottom);
    chart->addAxis(amountAxis, Qt::AlignLeft);
    series->attachAxis(dayAxis);
    series->attachAxis(amountAxis);
    series->setBarWidth(0.8);
    // Set after the series is attached, which would otherwise fit the axis to the highest bar again; the nice
    // numbers (0, 500, 1000 rather than steps of 440) only ever raise the top.
    amountAxis->setRange(0, takingsAxisTop(days));
    amountAxis->applyNiceNumbers();
    chart->setTitle(QStringLiteral("%1　每日收到與支出").arg(period));
    chart->setTitleFont(shopFont(13, true));
    chart->legend()->setFont(shopFont(10));
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(dayAxis), static_cast<QAbstractAxis*>(amountAxis)}) {
        axis->setLabelsFont(shopFont(8));
        axis->setTitleFont(shopFont(10));
    }
    received->setColor(QColor(0x2E, 0x7D, 0x32));
    paidOut->setColor(QColor(0xC6, 0x28, 0x28));
    return chart;
}

} // namespace osmira::reports
