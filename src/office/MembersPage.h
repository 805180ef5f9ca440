#pragma once

#include "widgets/Platform.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace osmira::office {

class PagedTableModel;

// The members, to look through and find: by member number or telephone as the desk finds them, or by a part of
// the name. Nothing here writes: members are served at the desk.
class MembersPage : public QWidget {
    Q_OBJECT

public:
    explicit MembersPage(const Services& services, QWidget* parent = nullptr);
    ~MembersPage() override;

    PagedTableModel* model() const { return m_model; }

private:
    void search();
    void showAll();
    void showReading(bool reading, qint64 scanned);
    void showChosenMember();

    Services m_services;
    PagedTableModel* m_model = nullptr;
    QComboBox* m_searchKind = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_showAllButton = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPlainTextEdit* m_rentalsLog = nullptr;
    QPlainTextEdit* m_returnsLog = nullptr;
};

} // namespace osmira::office
