#pragma once

#include "data/Store.h"
#include "widgets/Platform.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace osmira::jobs {
struct Refusal;
} // namespace osmira::jobs

namespace osmira::reports {
struct Label;
} // namespace osmira::reports

namespace osmira::office {

class CsvImportDialog;
class PagedTableModel;
class ShopWorker;
struct FilmSave;

// The catalogue: the film table as a list that opens at once however long it is, found by barcode (the desk's
// find) or by title, and a form to add a film or change the one chosen in the list. Every value goes through
// the import's checks, a refusal is shown beside its box, and a change is written only where the film still
// holds what the form read; a film no member has out is removed after a question. Saves, removals and imports run
// off the window's thread, on a connection of the page's own.
class FilmsPage : public QWidget {
    Q_OBJECT

public:
    explicit FilmsPage(const Services& services, QWidget* parent = nullptr);
    ~FilmsPage() override;

    PagedTableModel* model() const { return m_model; }
    // Whether a save is on its way to the shop (the form is disabled meanwhile).
    bool saving() const { return m_saving; }
    // The labels of the films chosen in the list, in the list's order (what 「列印條碼標籤」 prints). Throws DataError
    // when the shop cannot be read.
    std::vector<reports::Label> chosenLabels() const;

private:
    void search();
    void showAll();
    void showReading(bool reading, qint64 scanned);
    void loadChosenFilm();
    void startNewFilm();
    void saveFilm();
    void removeFilm();
    void barcodeEntered();
    void importCsv();
    void addCopiesOfFilm();
    void printChosenLabels();
    // Chooses these films in the list; those the list has not read yet are chosen as it reads them.
    void chooseFilms(const std::vector<Store::RowId>& ids);

    void setSaving(bool saving);
    void showSaved(const FilmSave& save, const std::optional<DataError>& error);

    void showFilm(const std::optional<Store::Row>& film);
    // True when nothing typed would be lost, or the owner agrees to drop it.
    bool mayLeaveForm();
    QStringList typedValues() const;
    void clearRefusals();
    void showRefusals(const std::vector<jobs::Refusal>& refusals);
    void updateFormCaption();

    Services m_services;
    PagedTableModel* m_model = nullptr;
    ShopWorker* m_worker = nullptr;
    QPointer<CsvImportDialog> m_importDialog;
    bool m_saving = false;
    QPointer<QWidget> m_focusBeforeSave;  // where the keys were when a save began, given back when it ends
    std::optional<Store::Row> m_film;     // the film in the form as read from the shop; none for a new film
    bool m_restoringChoice = false;       // the list's current row set back by the page itself
    QStringList m_shownValues;            // the boxes as showFilm filled them, to tell whether anything was typed
    std::vector<Store::RowId> m_toChoose; // new copies to choose once the list has read them

    QLineEdit* m_searchEdit = nullptr;
    QComboBox* m_searchKind = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_showAllButton = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_copiesButton = nullptr;
    QPushButton* m_labelsButton = nullptr;

    QWidget* m_formBox = nullptr;
    QLabel* m_formCaption = nullptr;
    QLineEdit* m_barcodeEdit = nullptr;
    QLineEdit* m_titleEdit = nullptr;
    QLineEdit* m_pointsEdit = nullptr;
    QComboBox* m_kindCombo = nullptr;
    QLineEdit* m_daysEdit = nullptr;
    QDateEdit* m_releaseDateEdit = nullptr;
    QHash<QString, QLabel*> m_refusalLabels; // by the film table's column name; "" for the row as a whole
    QPushButton* m_newButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QLabel* m_formStatus = nullptr;
};

} // namespace osmira::office
