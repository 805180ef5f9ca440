#pragma once

#include "data/Store.h"
#include "widgets/Platform.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace osmira::jobs {
struct MemberSave;
struct Refusal;
} // namespace osmira::jobs

namespace osmira::reports {
struct Label;
} // namespace osmira::reports

namespace osmira::office {

class CsvImportDialog;
class PagedTableModel;
class ShopWorker;

// The members, to look through and find: by member number or telephone as the desk finds them, or by a part of
// the name; a walk-in member registered and a member's number, telephone, name and address changed in a form, by
// the import's row rules, each refusal under its box, and written only where the member still holds what the form
// read; a member with no film out removed after a question that shows the points and logs going with them. Points,
// logs and remarks are served at the desk. New members also come in from a CSV file, as the command
// line's import brings them.
class MembersPage : public QWidget {
    Q_OBJECT

public:
    explicit MembersPage(const Services& services, QWidget* parent = nullptr);
    ~MembersPage() override;

    PagedTableModel* model() const { return m_model; }
    // Whether a save is on its way to the shop (the form is disabled meanwhile).
    bool saving() const { return m_saving; }
    // Whether 「刪除」 is offered (the settings person's; a clerk signed in does not remove members).
    void setMayRemove(bool may);
    // The member cards of the members chosen in the list, in its order (what 「列印會員卡」 prints). Throws DataError
    // when the shop cannot be read.
    std::vector<reports::Label> chosenCards() const;

private:
    void search();
    void showAll();
    void showReading(bool reading, qint64 scanned);
    void showChosenMember();
    void importCsv();
    void startNewMember();
    void saveMember();
    void removeMember();

    void showMember(const std::optional<Store::Row>& member);
    bool mayLeaveForm();
    QStringList typedTexts() const;
    void clearRefusals();
    void showRefusals(const std::vector<jobs::Refusal>& refusals);
    void setSaving(bool saving);
    void showSaved(const jobs::MemberSave& save, const std::optional<Store::Row>& now,
                   const std::optional<DataError>& error);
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

    std::optional<Store::Row> m_member; // the member in the form as read from the shop; none for a new member
    QStringList m_shownTexts;           // the boxes as showMember filled them
    bool m_restoringChoice = false;     // the list's current row set back by the page itself
    bool m_saving = false;
    QLabel* m_formCaption = nullptr;
    QLineEdit* m_numberEdit = nullptr;
    QLineEdit* m_telephoneEdit = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_addressEdit = nullptr;
    QHash<QString, QLabel*> m_refusalLabels; // by the customer table's column name; "" for the row as a whole
    QWidget* m_formBox = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    bool m_mayRemove = true;
    QLabel* m_formStatus = nullptr;
};

} // namespace osmira::office
