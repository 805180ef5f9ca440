#pragma once

#include "reports/DayClose.h"
#include "widgets/Platform.h"

#include <QDate>
#include <QGroupBox>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace osmira::jobs {
struct Report;
}

namespace osmira::office {

// 「日結」: the day report seen from the cash drawer. Takings and payments by description and by clerk, the opening
// float (typed at the day's first close, offered as the last day's), what the drawer should hold, a box for what
// the owner counted and the difference. 「存入日結記錄」 keeps the close with its time and who closed; the month's
// kept closes are listed below with their differences. The slip says whose shop, who closed and when, on the paper
// 本店設定 names.
class DayClosePanel : public QGroupBox {
    Q_OBJECT

public:
    explicit DayClosePanel(const Services& services, QWidget* parent = nullptr);

    // Who is signed in: the one who closes.
    void setClerk(const QString& name) { m_clerk = name; }

    // The day report to close; its figures are read once, here, the day's float and the month's closes with them.
    void showDay(jobs::Report& dayReport);
    // The slip as it stands: the counted amount in it when one that reads is typed, and the time and who once kept.
    jobs::Report slip() const;
    // Keeps the close as it stands; false (and says why) when the float or the count does not read.
    bool keep();

signals:
    void printRequested();

private:
    void countChanged();
    void showHistory();

    Services m_services;
    QString m_clerk;
    QDate m_day;
    std::optional<reports::KeptClose> m_kept; // the close kept from this panel for the day shown
    reports::DayClose m_close;
    QLineEdit* m_float = nullptr;
    QPushButton* m_keep = nullptr;
    QTableWidget* m_history = nullptr;
    QLabel* m_historyTotals = nullptr;
    QTableWidget* m_byDescription = nullptr;
    QTableWidget* m_byClerk = nullptr;
    QLabel* m_expected = nullptr;
    QLineEdit* m_counted = nullptr;
    QLabel* m_difference = nullptr;
    QPushButton* m_print = nullptr;
};

} // namespace osmira::office
