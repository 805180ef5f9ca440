#pragma once

#include "jobs/Background.h"
#include "widgets/Platform.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace osmira::office {

class OverdueModel;
struct OverdueReading;

// The overdue list to telephone from: every film overdue today, most overdue first as the report sorts them, with
// the member's number, name and telephone and the film's barcode. The owner marks the films whose member was
// reached 「已聯絡」 for today (or takes a mark back); the marks are kept in the shop, so another back office and
// the next day see them, and an earlier day's shows as 「上次聯絡：…」. 「只列未聯絡」 leaves out those reached today.
// The list is read on a thread of its own, the first time the page is shown and at 「重新整理」.
class OverduePage : public QWidget {
    Q_OBJECT

public:
    explicit OverduePage(const Services& services, QWidget* parent = nullptr);
    ~OverduePage() override;

    OverdueModel* model() const { return m_model; }
    bool isReading() const { return m_background.running(); }

    // Reads the list afresh as of the clock's today; nothing while a reading is under way.
    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void takeReading(OverdueReading reading);
    void markChosen(bool contacted);
    void showSummary();
    // How many films are late, for how many members, and how many of them were reached today.
    QString summary() const;
    QString settingsPerson() const;

    Services m_services;
    OverdueModel* m_model = nullptr;
    jobs::Background m_background;
    bool m_readOnce = false;

    QLabel* m_dayLabel = nullptr;
    QCheckBox* m_onlyNotContacted = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_markButton = nullptr;
    QPushButton* m_unmarkButton = nullptr;
    QLabel* m_statusLabel = nullptr;
};

} // namespace osmira::office
