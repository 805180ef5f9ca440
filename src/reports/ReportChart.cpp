#include "reports/ReportChart.h"

#include "jobs/Reports.h"
#include "reports/ReportFonts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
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
    // The films rented, a count and not money, as a line over the bars on an axis of its own at the right.
    auto* rentals = new QLineSeries;
    rentals->setName(QStringLiteral("租出片數"));
    qint64 mostRentals = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        rentals->append(static_cast<double>(i), static_cast<double>(days[i].rentals));
        mostRentals = std::max(mostRentals, days[i].rentals);
    }
    chart->addSeries(rentals);
    auto* filmsAxis = new QValueAxis;
    filmsAxis->setLabelFormat(QStringLiteral("%.0f"));
    filmsAxis->setTitleText(QStringLiteral("片數"));
    chart->addAxis(filmsAxis, Qt::AlignRight);
    rentals->attachAxis(dayAxis);
    rentals->attachAxis(filmsAxis);
    filmsAxis->setRange(0, mostRentals > 0 ? std::ceil(mostRentals * 1.1) : 10);
    filmsAxis->applyNiceNumbers();
    // Set after the series is attached, which would otherwise fit the axis to the highest bar again; the nice
    // numbers (0, 500, 1000 rather than steps of 440) only ever raise the top.
    amountAxis->setRange(0, takingsAxisTop(days));
    amountAxis->applyNiceNumbers();
    chart->setTitle(QStringLiteral("%1　每日收到、支出與租出片數").arg(period));
    chart->setTitleFont(shopFont(13, true));
    chart->legend()->setFont(shopFont(10));
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(dayAxis), static_cast<QAbstractAxis*>(amountAxis),
                                static_cast<QAbstractAxis*>(filmsAxis)}) {
        axis->setLabelsFont(shopFont(8));
        axis->setTitleFont(shopFont(10));
    }
    received->setColor(QColor(0x2E, 0x7D, 0x32));
    paidOut->setColor(QColor(0xC6, 0x28, 0x28));
    QPen line(QColor(0x15, 0x65, 0xC0));
    line.setWidth(2);
    rentals->setPen(line);
    return chart;
}

} // namespace osmira::reports
