#pragma once

#include "reports/DayClose.h"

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

// 「日結」: the day report seen from the cash drawer. Takings and payments by description and by clerk, what the
// drawer should hold, a box for what the owner counted and the difference. The count is not written anywhere:
// it is printed on the slip and forgotten.
class DayClosePanel : public QGroupBox {
    Q_OBJECT

public:
    explicit DayClosePanel(QWidget* parent = nullptr);

    // The day report to close; its figures are read once, here.
    void showDay(jobs::Report& dayReport);
    // The slip as it stands: the counted amount in it when one that reads is typed.
    jobs::Report slip() const;

signals:
    void printRequested();

private:
    void countChanged();

    reports::DayClose m_close;
    QTableWidget* m_byDescription = nullptr;
    QTableWidget* m_byClerk = nullptr;
    QLabel* m_expected = nullptr;
    QLineEdit* m_counted = nullptr;
    QLabel* m_difference = nullptr;
    QPushButton* m_print = nullptr;
};

} // namespace osmira::office
