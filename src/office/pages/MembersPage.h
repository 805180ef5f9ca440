#pragma once

#include "widgets/Platform.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace osmira::jobs {
struct Label;
}

namespace osmira::office {

class CsvImportDialog;
class PagedTableModel;
class ShopWorker;

// The members, to look through and find: by member number or telephone as the desk finds them, or by a part of
// the name. Members are served at the desk; the only write here brings new members in from a CSV file, as the
// command line's import does.
class MembersPage : public QWidget {
    Q_OBJECT

public:
    explicit MembersPage(const Services& services, QWidget* parent = nullptr);
    ~MembersPage() override;

    PagedTableModel* model() const { return m_model; }
    // The member cards of the members chosen in the list, in its order (what 「列印會員卡」 prints). Throws DataError
    // when the shop cannot be read.
    std::vector<jobs::Label> chosenCards() const;

private:
    void search();
    void showAll();
    void showReading(bool reading, qint64 scanned);
    void showChosenMember();
    void importCsv();
    void printChosenCards();

    Services m_services;
    PagedTableModel* m_model = nullptr;
    ShopWorker* m_worker = nullptr;
    QPointer<CsvImportDialog> m_importDialog;
    QComboBox* m_searchKind = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_showAllButton = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_cardsButton = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPlainTextEdit* m_rentalsLog = nullptr;
    QPlainTextEdit* m_returnsLog = nullptr;
};

} // namespace osmira::office
