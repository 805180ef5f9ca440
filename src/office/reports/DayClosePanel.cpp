#include "office/reports/DayClosePanel.h"

#include "jobs/Reports.h"
#include "shop/ShopText.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace osmira::office {

namespace {

QTableWidget* linesTable(const QString& name, const QString& by, QWidget* parent)
{
    auto* table = new QTableWidget(0, 4, parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels({by, QStringLiteral("筆數"), QStringLiteral("收到"), QStringLiteral("支出")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    // The figures take the width they need and the name the rest: at the default width of every column the two
    // tables side by side left the name a sliver, clipped, behind a sideways scroll bar.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return table;
}

void fill(QTableWidget* table, const std::vector<reports::DayCloseLine>& lines)
{
    table->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const reports::DayCloseLine& line = lines[static_cast<std::size_t>(r)];
        const QStringList cells = {line.name, QString::number(line.entries), text::numberText(line.received),
                                   text::numberText(line.paidOut)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    }
}

} // namespace

DayClosePanel::DayClosePanel(QWidget* parent) : QGroupBox(QStringLiteral("日結"), parent)
{
    setObjectName(QStringLiteral("dayClosePanel"));
    m_byDescription = linesTable(QStringLiteral("dayCloseByDescription"), QStringLiteral("說明"), this);
    m_byClerk = linesTable(QStringLiteral("dayCloseByClerk"), QStringLiteral("員工"), this);
    m_expected = new QLabel(this);
    m_expected->setObjectName(QStringLiteral("dayCloseExpected"));
    m_counted = new QLineEdit(this);
    m_counted->setObjectName(QStringLiteral("dayCloseCountedEdit"));
    m_counted->setPlaceholderText(QStringLiteral("抽屜裡點算到的現金"));
    m_difference = new QLabel(this);
    m_difference->setObjectName(QStringLiteral("dayCloseDifference"));
    m_print = new QPushButton(QStringLiteral("列印日結單…"), this);
    m_print->setObjectName(QStringLiteral("dayClosePrintButton"));

    auto* tables = new QHBoxLayout;
    tables->addWidget(m_byDescription);
    tables->addWidget(m_byClerk);
    auto* drawer = new QFormLayout;
    drawer->addRow(QStringLiteral("抽屜應有"), m_expected);
    drawer->addRow(QStringLiteral("點算金額"), m_counted);
    drawer->addRow(QStringLiteral("差額"), m_difference);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tables, 1);
    layout->addLayout(drawer);
    layout->addWidget(m_print, 0, Qt::AlignRight);

    connect(m_counted, &QLineEdit::textChanged, this, &DayClosePanel::countChanged);
    connect(m_print, &QPushButton::clicked, this, &DayClosePanel::printRequested);
}

void DayClosePanel::showDay(jobs::Report& dayReport)
{
    m_close = reports::dayClose(dayReport);
    setTitle(QStringLiteral("日結　%1").arg(m_close.day));
    fill(m_byDescription, m_close.byDescription);
    fill(m_byClerk, m_close.byClerk);
    m_expected->setText(QStringLiteral("%1（收到 %2 − 支出 %3）")
                            .arg(text::numberText(m_close.expected()), text::numberText(m_close.received),
                                 text::numberText(m_close.paidOut)));
    m_counted->clear();
    countChanged();
}

jobs::Report DayClosePanel::slip() const
{
    return reports::dayCloseSlip(m_close, reports::countedAmount(m_counted->text()));
}

void DayClosePanel::countChanged()
{
    if (m_counted->text().trimmed().isEmpty()) {
        m_difference->setText(QStringLiteral("（請填入點算金額）"));
        return;
    }
    const auto counted = reports::countedAmount(m_counted->text());
    if (!counted) {
        m_difference->setText(QStringLiteral("「%1」不是數字").arg(m_counted->text().trimmed()));
        return;
    }
    const double difference = reports::drawerDifference(m_close, *counted);
    m_difference->setText(
        QStringLiteral("%1　%2").arg(text::numberText(difference), reports::differenceText(difference)));
}

} // namespace osmira::office
