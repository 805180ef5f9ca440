/*
 * Lists the films table and edits one film at a time in a side form. The list is a PagedTableModel
 * read in pages from the shop's file, filtered either by whole barcode or by a title pattern.
 * Choosing a row reads that film afresh into the form, and m_shownValues keeps what the form
 * showed so mayLeaveForm can ask before typing is lost. Saves, removals and added copies run on a
 * ShopWorker, with setSaving disabling the form and the list until the callback returns. Results
 * go back into the list through showWritten, or through a fresh read of the filter after a
 * removal.
 */
#include "office/pages/FilmsPage.h"

#include "data/Criterion.h"
#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/Copies.h"
#include "jobs/Removals.h"
#include "jobs/RowRules.h"
#include "jobs/ShopTables.h"
#include "office/common/CsvImport.h"
#include "office/common/LabelPrinting.h"
#include "office/common/OwnerJobs.h"
#include "office/common/PagedTableModel.h"
#include "office/common/RefusalLabels.h"
#include "office/common/RowList.h"
#include "office/common/ShopWorker.h"
#include "reports/Labels.h"
#include "shop/ShopText.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <array>

namespace osmira::office {

namespace {

// These column names serve three purposes: they find column indices, caption the form rows and key
// the refusal labels.
const QString kBarcode = QStringLiteral("條碼");
const QString kTitle = QStringLiteral("片名");
const QString kPoints = QStringLiteral("計片點數");
const QString kKind = QStringLiteral("DVD or VCD");
const QString kDays = QStringLiteral("租約天數");
const QString kReleaseDate = QStringLiteral("出片日期");

const schema::Table& films()
{
    return schema::table(QString::fromUtf8(schema::kFilms));
}

// The release date box has no empty state of its own: its lowest day stands for a film without a date.
const QDate kNoDate(1900, 1, 1);

QLabel* refusalLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: #b00020;"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

} // namespace

FilmsPage::FilmsPage(const Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("filmsPage"));
    std::vector<int> columns;
    // Every column is listed in table order, so model columns equal table indices and
    // films().indexOf can address the model directly.
    for (std::size_t i = 0; i < films().columns.size(); ++i)
        columns.push_back(static_cast<int>(i));
    m_model = new PagedTableModel(services.db.path(), films(), columns, this);
    m_model->setFindColumn(films().indexOf(kBarcode));
    // The worker opens the shop by its path; the page's writes go through it rather than through
    // m_services.db.
    m_worker = new ShopWorker(services.db.path(), this);

    // The list and its search.
    const SearchControls search = makeSearchControls(
        QStringLiteral("film"), {QStringLiteral("條碼"), QStringLiteral("片名")}, QStringLiteral("全部影片"), this);
    m_searchKind = search.kind;
    m_searchEdit = search.edit;
    m_searchEdit->setPlaceholderText(QStringLiteral("條碼，或片名的一部分（可用 * ? #）"));
    m_searchButton = search.search;
    m_showAllButton = search.showAll;
    m_table = makeRowList(QStringLiteral("filmsTable"), m_model, this);
    // Widths fixed by the column, not measured from the rows: the list never reads more rows to lay itself out.
    const std::array<int, 6> widths = {120, 0, 70, 80, 70, 90};
    for (std::size_t c = 0; c < widths.size(); ++c)
        if (widths[c] > 0)
            m_table->setColumnWidth(static_cast<int>(c), widths[c]);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("filmsStatusLabel"));
    m_importButton = new QPushButton(QStringLiteral("匯入 CSV"), this);
    m_importButton->setObjectName(QStringLiteral("importCsvButton"));
    // Without a file service the import cannot be started.
    m_importButton->setEnabled(services.files != nullptr);
    // Several films are chosen for their labels at once (Ctrl or Shift with the mouse); the form shows the current.
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_copiesButton = new QPushButton(QStringLiteral("新增拷貝…"), this);
    m_copiesButton->setObjectName(QStringLiteral("newCopiesButton"));
    m_copiesButton->setToolTip(QStringLiteral("為表單中的影片新增幾份拷貝，條碼依本店的字首和流水號接下去編"));
    m_labelsButton = new QPushButton(QStringLiteral("列印條碼標籤…"), this);
    m_labelsButton->setObjectName(QStringLiteral("printLabelsButton"));

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchKind);
    searchRow->addWidget(m_searchEdit, 1);
    searchRow->addWidget(m_searchButton);
    searchRow->addWidget(m_showAllButton);
    auto* listSide = new QVBoxLayout;
    listSide->addLayout(searchRow);
    listSide->addWidget(m_table, 1);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_statusLabel, 1);
    statusRow->addWidget(m_copiesButton);
    statusRow->addWidget(m_labelsButton);
    statusRow->addWidget(m_importButton);
    listSide->addLayout(statusRow);

    // The form.
    m_formCaption = new QLabel(this);
    m_formCaption->setObjectName(QStringLiteral("filmFormCaption"));
    QFont captionFont = m_formCaption->font();
    captionFont.setBold(true);
    m_formCaption->setFont(captionFont);
    m_barcodeEdit = new QLineEdit(this);
    m_barcodeEdit->setObjectName(QStringLiteral("filmBarcodeEdit"));
    m_barcodeEdit->setPlaceholderText(QStringLiteral("用條碼機掃描，或打字後按 Enter"));
    m_titleEdit = new QLineEdit(this);
    m_titleEdit->setObjectName(QStringLiteral("filmTitleEdit"));
    m_pointsEdit = new QLineEdit(this);
    m_pointsEdit->setObjectName(QStringLiteral("filmPointsEdit"));
    m_kindCombo = new QComboBox(this);
    m_kindCombo->setObjectName(QStringLiteral("filmKindCombo"));
    // The box is editable, so a kind other than DVD or VCD can be typed or kept.
    m_kindCombo->setEditable(true);
    m_kindCombo->addItems({QStringLiteral("DVD"), QStringLiteral("VCD")});
    m_daysEdit = new QLineEdit(this);
    m_daysEdit->setObjectName(QStringLiteral("filmDaysEdit"));
    m_releaseDateEdit = new QDateEdit(this);
    m_releaseDateEdit->setObjectName(QStringLiteral("filmReleaseDateEdit"));
    m_releaseDateEdit->setCalendarPopup(true);
    m_releaseDateEdit->setDisplayFormat(QStringLiteral("yyyy/M/d"));
    // With the minimum set to kNoDate, the special value text is shown whenever the box holds that
    // date.
    m_releaseDateEdit->setMinimumDate(kNoDate);
    m_releaseDateEdit->setSpecialValueText(QStringLiteral("（沒有日期）"));

    auto* form = new QFormLayout;
    // Each form row is captioned with its column name and gets a refusal label stored under that
    // name. showRefusals uses that name to place each refusal.
    const auto addField = [&](const QString& column, QWidget* box, const QString& errorName) {
        auto* label = refusalLabel(errorName, this);
        m_refusalLabels.insert(column, label);
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        cell->addWidget(box);
        cell->addWidget(label);
        form->addRow(column, cell);
    };
    addField(kBarcode, m_barcodeEdit, QStringLiteral("filmBarcodeError"));
    addField(kTitle, m_titleEdit, QStringLiteral("filmTitleError"));
    addField(kPoints, m_pointsEdit, QStringLiteral("filmPointsError"));
    addField(kKind, m_kindCombo, QStringLiteral("filmKindError"));
    addField(kDays, m_daysEdit, QStringLiteral("filmDaysError"));
    addField(kReleaseDate, m_releaseDateEdit, QStringLiteral("filmReleaseDateError"));
    auto* rowRefusal = refusalLabel(QStringLiteral("filmFormError"), this);
    // The empty key takes refusals that concern the whole row rather than one column.
    m_refusalLabels.insert(QString(), rowRefusal);

    m_newButton = new QPushButton(QStringLiteral("新增影片"), this);
    m_newButton->setObjectName(QStringLiteral("newFilmButton"));
    m_saveButton = new QPushButton(QStringLiteral("儲存"), this);
    m_saveButton->setObjectName(QStringLiteral("saveFilmButton"));
    m_formStatus = new QLabel(this);
    m_formStatus->setObjectName(QStringLiteral("filmFormStatus"));
    m_formStatus->setWordWrap(true);
    m_removeButton = new QPushButton(QStringLiteral("刪除…"), this);
    m_removeButton->setObjectName(QStringLiteral("removeFilmButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_newButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    buttons->addWidget(m_saveButton);

    auto* formBox = new QGroupBox(QStringLiteral("影片資料"), this);
    m_formBox = formBox;
    formBox->setObjectName(QStringLiteral("filmForm"));
    auto* formSide = new QVBoxLayout(formBox);
    formSide->addWidget(m_formCaption);
    formSide->addLayout(form);
    formSide->addWidget(rowRefusal);
    formSide->addLayout(buttons);
    formSide->addWidget(m_formStatus);
    formSide->addStretch();
    formBox->setMinimumWidth(340);
    formBox->setMaximumWidth(420);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(listSide, 1);
    layout->addWidget(formBox);

    connect(m_searchButton, &QPushButton::clicked, this, &FilmsPage::search);
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &FilmsPage::search);
    connect(m_showAllButton, &QPushButton::clicked, this, &FilmsPage::showAll);
    connect(m_model, &PagedTableModel::readingChanged, this, &FilmsPage::showReading);
    connect(m_model, &PagedTableModel::failed, this,
            [this](const QString& message) { m_statusLabel->setText(message); });
    // Only the current row drives the form, so a selection of several rows still loads one film.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &FilmsPage::loadChosenFilm);
    connect(m_newButton, &QPushButton::clicked, this, &FilmsPage::startNewFilm);
    connect(m_saveButton, &QPushButton::clicked, this, &FilmsPage::saveFilm);
    connect(m_removeButton, &QPushButton::clicked, this, &FilmsPage::removeFilm);
    connect(m_barcodeEdit, &QLineEdit::returnPressed, this, &FilmsPage::barcodeEntered);
    connect(m_importButton, &QPushButton::clicked, this, &FilmsPage::importCsv);
    connect(m_copiesButton, &QPushButton::clicked, this, &FilmsPage::addCopiesOfFilm);
    connect(m_labelsButton, &QPushButton::clicked, this, &FilmsPage::printChosenLabels);

    // The form starts as a new film, and an empty filter lists every film.
    showFilm(std::nullopt);
    m_model->setFilter({});
}

FilmsPage::~FilmsPage()
{
    // An import still running is told to stop (it writes nothing then) before the worker waits for its thread.
    delete m_importDialog;
}

void FilmsPage::search()
{
    // Searching for nothing is the same as showing all.
    const QString typed = text::trimSpaces(m_searchEdit->text());
    if (typed.isEmpty()) {
        showAll();
        return;
    }
    RowFilter filter;
    // Index 0 is the first entry given to makeSearchControls, the barcode.
    if (m_searchKind->currentIndex() == 0) {
        // As the desk finds a scanned film: the whole barcode, letter case ignored.
        filter.kind = RowFilter::Kind::Equal;
        filter.column = films().indexOf(kBarcode);
        filter.value = typed;
    } else {
        // A title is found by a part of it, or by a pattern of the desk's kind when one is typed.
        filter.kind = RowFilter::Kind::Pattern;
        filter.column = films().indexOf(kTitle);
        // Text without wildcards is passed through literalPattern and wrapped in *, so typing war
        // finds any title containing war. Typing war* is used as typed and finds titles starting
        // with war.
        filter.value = hasWildcards(typed) ? typed : QStringLiteral("*%1*").arg(literalPattern(typed));
    }
    m_model->setFilter(filter);
}

void FilmsPage::showAll()
{
    m_searchEdit->clear();
    m_model->setFilter({});
}

void FilmsPage::showReading(bool reading, qint64 scanned)
{
    // While reading, a pattern search shows how many films it has looked at so far; other reads
    // show a plain message.
    if (reading) {
        m_statusLabel->setText(m_model->filter().kind == RowFilter::Kind::Pattern
                                   ? QStringLiteral("搜尋中…已看過 %1 部影片").arg(scanned)
                                   : QStringLiteral("讀取影片中…"));
        return;
    }
    // Films chooseFilms could not find yet are selected when a read ends. exchange empties
    // m_toChoose first, so ids still absent are dropped, not retried.
    if (!m_toChoose.empty()) {
        const std::vector<Store::RowId> waiting = std::exchange(m_toChoose, {});
        for (const Store::RowId id : waiting)
            if (const int at = m_model->rowOf(id); at >= 0)
                m_table->selectionModel()->select(m_model->index(at, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    const int shown = m_model->rowCount();
    // The empty message depends on whether any filter is in force.
    if (shown == 0)
        m_statusLabel->setText(m_model->filter().kind == RowFilter::Kind::All ? QStringLiteral("本店還沒有影片。")
                                                                              : QStringLiteral("找不到符合的影片。"));
    else if (m_model->atEnd())
        m_statusLabel->setText(QStringLiteral("共 %1 部").arg(shown));
    else
        m_statusLabel->setText(QStringLiteral("已列出 %1 部，往下捲動看更多").arg(shown));
}

bool FilmsPage::mayLeaveForm()
{
    // The whole form is compared, column by column, with what showFilm put there. Typing that
    // returns every box to what was shown counts as no change.
    if (typedValues() == m_shownValues)
        return true;
    // The default answer is No, so the typing is kept unless the owner chooses to drop it.
    return m_services.messages.askYesNo(QStringLiteral("影片資料還沒有儲存，要放棄剛才輸入的內容嗎？"),
                                        MessageBox::Icon::Question, MessageBox::Answer::No) == MessageBox::Answer::Yes;
}

void FilmsPage::loadChosenFilm()
{
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid())
        return;
    // m_restoringChoice is set while the page moves the current row itself, so the signal that
    // move raises neither asks nor loads.
    if (m_restoringChoice || (m_film && m_model->rowOf(m_film->id) == current.row()))
        return; // the film the form shows already
    if (!mayLeaveForm()) {
        // The typing stays in the form, and the list goes back to the film it belongs to.
        const int back = m_film ? m_model->rowOf(m_film->id) : -1;
        m_restoringChoice = true;
        // With no saved film to go back to, such as a new film being typed, the list is left with
        // no current row and no selection.
        m_table->setCurrentIndex(back >= 0 ? m_model->index(back, 0) : QModelIndex());
        if (back < 0)
            m_table->clearSelection();
        m_restoringChoice = false;
        return;
    }
    try {
        // Read afresh: the form starts from what the shop holds now, and a save compares with that.
        const auto film = m_services.db.store().row(films(), m_model->rowId(current.row()));
        showFilm(film);
        if (!film)
            m_formStatus->setText(QStringLiteral("這部影片已經不在資料表中。"));
    } catch (const DataError& e) {
        m_services.messages.inform(e.message());
    }
}

void FilmsPage::startNewFilm()
{
    if (!mayLeaveForm())
        return;
    // Guarded like the restore above, so clearing the current row does not call loadChosenFilm.
    m_restoringChoice = true;
    m_table->setCurrentIndex(QModelIndex());
    m_table->clearSelection();
    m_restoringChoice = false;
    showFilm(std::nullopt);
    m_barcodeEdit->setFocus();
}

void FilmsPage::showFilm(const std::optional<Store::Row>& film)
{
    // m_film is nullopt for a new film. saveFilm, removeFilm and addCopiesOfFilm take it as the
    // row the form was read from.
    m_film = film;
    clearRefusals();
    m_formStatus->clear();
    const auto text = [&](const QString& column) {
        return film ? film->texts.value(films().indexOf(column)) : QString();
    };
    m_barcodeEdit->setText(text(kBarcode));
    m_titleEdit->setText(text(kTitle));
    m_pointsEdit->setText(text(kPoints));
    // A new film defaults to DVD. An existing film shows its stored kind, even one outside the two
    // items, because the box is editable.
    m_kindCombo->setCurrentText(film ? text(kKind) : QStringLiteral("DVD"));
    m_daysEdit->setText(text(kDays));
    if (film) {
        const auto date = text::parseDate(text(kReleaseDate));
        // A missing or unreadable release date shows as kNoDate, which typedValues turns back into
        // empty text.
        m_releaseDateEdit->setDate(date ? *date : kNoDate);
    } else {
        m_releaseDateEdit->setDate(m_services.clock.today()); // a new film comes out today, as a rule
    }
    updateFormCaption();
    // Only a film read from the shop can be removed.
    m_removeButton->setEnabled(film.has_value());
    // This is taken after every box is filled, so mayLeaveForm compares with exactly what is
    // shown, including today's date for a new film.
    m_shownValues = typedValues();
}

void FilmsPage::updateFormCaption()
{
    m_formCaption->setText(m_film ? QStringLiteral("修改影片「%1」").arg(m_film->texts.value(films().indexOf(kTitle)))
                                  : QStringLiteral("新增一部影片"));
}

void FilmsPage::barcodeEntered()
{
    // A barcode reader types the code and Enter: the code is taken as the desk takes it, and the next box is
    // the title's, so the owner goes on typing.
    m_barcodeEdit->setText(text::trimSpaces(m_barcodeEdit->text()));
    m_titleEdit->setFocus();
    m_titleEdit->selectAll();
}

QStringList FilmsPage::typedValues() const
{
    // The list is as long as the table's columns and filled by index, so it lines up with a row's
    // texts. Columns without a box stay empty.
    QStringList values(static_cast<qsizetype>(films().columns.size()));
    values[films().indexOf(kBarcode)] = m_barcodeEdit->text();
    values[films().indexOf(kTitle)] = m_titleEdit->text();
    values[films().indexOf(kPoints)] = m_pointsEdit->text();
    values[films().indexOf(kKind)] = m_kindCombo->currentText();
    values[films().indexOf(kDays)] = m_daysEdit->text();
    const QDate date = m_releaseDateEdit->date();
    // The lowest date stands for no date and becomes empty text; any other date is written as the
    // shop's date text.
    values[films().indexOf(kReleaseDate)] = date == kNoDate ? QString() : text::dateText(date);
    return values;
}

void FilmsPage::clearRefusals()
{
    office::clearRefusals(m_refusalLabels);
}

void FilmsPage::showRefusals(const jobs::Refusals& refusals)
{
    office::showRefusals(m_refusalLabels, refusals);
    m_formStatus->setText(QStringLiteral("沒有儲存：請改正紅字說明的欄位。"));
}

// A save as the worker does it, and what it found: the row written, or the refusals, or what the shop holds now.
struct FilmSave {
    // The rule check's result: its row is the film as it would be written, and its refusals apply
    // when it is not ok.
    jobs::TypedRow checked;
    // Set when the checked row matches the film as read in every column, so nothing was written.
    bool unchanged = false;
    std::optional<Store::Row> saved; // the film as written
    bool reread = false;             // after a refusal of the store: the film as the shop holds it now
    std::optional<Store::Row> now;
    std::optional<DataError> rereadError;
};

namespace {

// On the worker's thread: the import's rules, then the changes written only where the film still holds what the
// form read (was), in one transaction.
void saveOnWorker(Shop& db, const QStringList& values, const std::optional<Store::Row>& was, FilmSave& out)
{
    Store& store = db.store();
    try {
        // A new film is checked and added by one job call; its row, if any, is what was written.
        if (!was) {
            out.checked = jobs::addTypedRow(db, jobs::ShopTable::Films, values);
            out.saved = out.checked.row;
            return;
        }
        out.checked =
            jobs::checkTypedRow(db, jobs::ShopTable::Films, values, was->texts.value(films().indexOf(kBarcode)));
        if (!out.checked.ok())
            return;
        // Only differing columns are sent, each with the text the form read and the new text. For
        // example, a title edit alone gives one change, for the title column.
        std::vector<Store::Change> changes;
        for (int c = 0; c < static_cast<int>(films().columns.size()); ++c) {
            const QString& before = was->texts.at(c);
            const QString& now = out.checked.row->texts.at(c);
            if (before != now)
                changes.push_back({c, before, now});
        }
        if (changes.empty()) {
            out.unchanged = true;
            return;
        }
        {
            Transaction tx(store);
            store.update(films(), was->id, changes);
            tx.commit();
        }
        // Read back after the commit, so the form shows the row as stored.
        out.saved = store.row(films(), was->id);
    } catch (const DataError& e) {
        // Only an update of an existing film rereads. Errors from adding a film, and other kinds
        // of error, pass on without a reread.
        if (was && (e.kind() == DataError::Kind::ChangedElsewhere || e.kind() == DataError::Kind::Gone)) {
            // What the other writer left is what the owner sees next; the form's changes are not written.
            out.reread = true;
            try {
                out.now = store.row(films(), was->id);
            } catch (const DataError& again) {
                out.rereadError = again;
            }
        }
        // Rethrown in every case, so the page's callback receives the error along with whatever
        // reread this filled in.
        throw;
    }
}

} // namespace

void FilmsPage::saveFilm()
{
    // A click while a write is running is ignored.
    if (m_saving)
        return;
    clearRefusals();
    m_formStatus->clear();
    const QStringList values = typedValues();
    const std::optional<Store::Row> was = m_film;
    // The shared FilmSave outlives this call. The worker lambda fills it and the callback reads
    // it, each holding its own copy of the pointer.
    auto save = std::make_shared<FilmSave>();
    setSaving(true);
    m_worker->run([values, was, save](Shop& db) { saveOnWorker(db, values, was, *save); }, this,
                  [this, save](const std::optional<DataError>& error) {
                      setSaving(false);
                      showSaved(*save, error);
                  });
}

void FilmsPage::setSaving(bool saving)
{
    // The form and the list wait for the shop together: the film in the form is the one being saved.
    // Disabling them takes the keyboard focus away with nowhere to go, so it is given back where it was.
    m_saving = saving;
    // Focus is remembered before disabling. Afterwards it is given back only if nothing else has
    // taken focus meanwhile.
    if (saving)
        m_focusBeforeSave = focusWidget();
    m_formBox->setEnabled(!saving);
    m_table->setEnabled(!saving);
    if (saving) {
        m_formStatus->setText(QStringLiteral("儲存中…"));
    } else {
        m_formStatus->clear();
        if (m_focusBeforeSave && !QApplication::focusWidget())
            m_focusBeforeSave->setFocus();
        m_focusBeforeSave = nullptr;
    }
}

void FilmsPage::showSaved(const FilmSave& save, const std::optional<DataError>& error)
{
    // The error is shown first. After a conflict the form then shows the film as the shop now
    // holds it, or a new-film form when it is gone, and the typing is dropped.
    if (error) {
        m_services.messages.inform(error->message());
        if (save.reread) {
            if (save.rereadError) {
                m_services.messages.inform(save.rereadError->message());
                return;
            }
            showFilm(save.now);
            if (save.now)
                m_model->showWritten(*save.now);
        }
        return;
    }
    // Refusals leave the typing in the form so it can be corrected.
    if (!save.checked.ok()) {
        showRefusals(save.checked.refusals);
        return;
    }
    if (save.unchanged) {
        m_formStatus->setText(QStringLiteral("沒有變更，不必儲存。"));
        return;
    }
    // Whether this was an add is read from m_film before showFilm replaces it with the saved row.
    const bool added = !m_film;
    showFilm(save.saved);
    // The list is updated in place, so the film appears without reading the list again.
    if (save.saved)
        m_model->showWritten(*save.saved);
    m_formStatus->setText(added ? QStringLiteral("已新增影片。") : QStringLiteral("已儲存。"));
}

void FilmsPage::removeFilm()
{
    // There is nothing to remove for a new film, and no removal starts while another write runs.
    if (m_saving || !m_film)
        return;
    if (m_services.messages.askYesNo(jobs::filmRemovalQuestion(*m_film), MessageBox::Icon::Question,
                                     MessageBox::Answer::No) != MessageBox::Answer::Yes)
        return;
    // The film as the form read it: the removal takes it only if it still holds that, and no member has it out.
    const Store::Row film = *m_film;
    setSaving(true);
    m_worker->run([film](Shop& db) { jobs::removeFilm(db, film); }, this,
                  [this, film](const std::optional<DataError>& error) {
                      setSaving(false);
                      if (error) {
                          // After a conflict the form shows what the shop now holds. If that
                          // reread fails, the form keeps what it had; the error message is shown
                          // either way.
                          if (error->kind() == DataError::Kind::ChangedElsewhere) {
                              // What the other desk wrote is what the owner decides on next.
                              try {
                                  showFilm(m_services.db.store().row(films(), film.id));
                              } catch (const DataError&) {
                              }
                          }
                          m_formStatus->setText(error->message());
                          return;
                      }
                      showFilm(std::nullopt);
                      // Setting the same filter again makes the model read the list afresh.
                      m_model->setFilter(m_model->filter()); // the list read again, without the film
                      m_formStatus->setText(jobs::filmRemovedText(film));
                  });
}

void FilmsPage::addCopiesOfFilm()
{
    if (m_saving)
        return;
    if (!m_film) {
        m_services.messages.inform(QStringLiteral("請先在清單選一部影片，再為它新增拷貝。"));
        return;
    }
    const QString title = m_film->texts.value(films().indexOf(kTitle));
    const QString typed =
        text::trimSpaces(m_services.input.ask(QStringLiteral("要新增幾份「%1」的拷貝？（1 到 999）").arg(title),
                                              QStringLiteral("新增拷貝"), QStringLiteral("1")));
    // A blank answer ends without a message.
    if (typed.isEmpty())
        return;
    bool ok = false;
    const int count = typed.toInt(&ok);
    // Anything other than a whole number from 1 to 999 is refused, for example 0, 1000 or 3份.
    if (!ok || count < 1 || count > 999) {
        m_services.messages.inform(QStringLiteral("拷貝數量必須是 1 到 999，不是「%1」。").arg(typed));
        return;
    }
    const Store::Row film = *m_film;
    auto added = std::make_shared<std::vector<Store::Row>>();
    setSaving(true);
    m_worker->run([film, count, added](Shop& db) { *added = jobs::addCopies(db, film, count); }, this,
                  [this, added](const std::optional<DataError>& error) {
                      setSaving(false);
                      if (error) {
                          m_services.messages.inform(error->message());
                          return;
                      }
                      // The new copies come into the list chosen, so their labels are one click away.
                      std::vector<Store::RowId> ids;
                      // Each new copy is put into the list as written before the copies are
                      // chosen, so chooseFilms finds most of them already there.
                      for (const Store::Row& row : *added) {
                          m_model->showWritten(row);
                          ids.push_back(row.id);
                      }
                      chooseFilms(ids);
                      const int barcode = films().indexOf(kBarcode);
                      // The first and last rows returned give the range of barcodes; three new
                      // copies report the first new barcode and the third.
                      m_formStatus->setText(
                          QStringLiteral("已新增 %1 份拷貝，條碼 %2 到 %3；已選好，可按「列印條碼標籤」。")
                              .arg(added->size())
                              .arg(added->front().texts.at(barcode), added->back().texts.at(barcode)));
                  });
}

// Rows already in the list are selected at once. Ids not yet read into the list wait in m_toChoose
// until showReading sees a read end.
void FilmsPage::chooseFilms(const std::vector<Store::RowId>& ids)
{
    // An earlier wait list and selection are replaced, not added to.
    m_toChoose.clear();
    m_table->clearSelection();
    for (const Store::RowId id : ids) {
        const int at = m_model->rowOf(id);
        if (at < 0)
            m_toChoose.push_back(id);
        else
            m_table->selectionModel()->select(m_model->index(at, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

std::vector<reports::Label> FilmsPage::chosenLabels() const
{
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // selectedRows is not in list order, so the rows are sorted and the labels come out from top
    // to bottom.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList barcodes;
    for (const QModelIndex& row : rows)
        barcodes << m_model->index(row.row(), films().indexOf(kBarcode)).data().toString();
    if (barcodes.isEmpty())
        return {};
    // filmLabels may throw DataError; printChosenLabels catches it and shows the message.
    return reports::filmLabels(m_services.db, barcodes);
}

void FilmsPage::printChosenLabels()
{
    try {
        const std::vector<reports::Label> labels = chosenLabels();
        if (labels.empty()) {
            m_services.messages.inform(QStringLiteral("請先在清單選擇要印標籤的影片（按住 Ctrl 或 Shift 可以多選）。"));
            return;
        }
        const QString failure = printLabelsWithDialogs(labels, m_services.db, this);
        if (!failure.isEmpty())
            m_services.messages.inform(QStringLiteral("標籤沒有印出：%1").arg(failure));
    } catch (const DataError& e) {
        m_services.messages.inform(e.message());
    }
}

void FilmsPage::importCsv()
{
    // While m_importDialog is set, a click opens no second dialog.
    if (!m_importDialog)
        m_importDialog = CsvImportDialog::chooseAndOpen(ImportTable::Films, m_services, *m_worker, *m_model, this);
}

} // namespace osmira::office
