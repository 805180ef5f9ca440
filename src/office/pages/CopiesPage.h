#pragma once

#include "jobs/CopyWhereabouts.h"
#include "widgets/Platform.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace osmira::office {

// 「影片去向」: where a copy is now and what the copy record holds of it, or every copy of a title and its state; and
// the record's exceptions the owner has not settled (a copy recorded out twice, a return whose copy cannot be told,
// points gone below zero), each marked settled by a row added to the shop. The first time the page is shown in a shop
// whose record was never derived from the members' rentals logs, it is derived then.
class CopiesPage : public QWidget {
    Q_OBJECT

public:
    explicit CopiesPage(const Services& services, QWidget* parent = nullptr);
    ~CopiesPage() override;

    // A barcode (as the desk finds it, letter case aside) or else a title; what was found is shown.
    void lookUp(const QString& query);
    // The open exceptions read afresh.
    void reloadExceptions();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showCopy(const copies::CopyWhere& where);
    void showTitle(const QString& title, const copies::TitleWhere& found);
    void settleChosen();
    QString settingsPerson() const;

    Services m_services;
    bool m_shownOnce = false;
    std::vector<copies::OpenException> m_exceptions; // as the exceptions list shows them

    QLineEdit* m_queryEdit = nullptr;
    QPushButton* m_findButton = nullptr;
    QLabel* m_whereLabel = nullptr;
    QStandardItemModel* m_found = nullptr;
    QTableView* m_foundTable = nullptr;
    QStandardItemModel* m_open = nullptr;
    QTableView* m_openTable = nullptr;
    QPushButton* m_settleButton = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QLabel* m_statusLabel = nullptr;
};

} // namespace osmira::office
