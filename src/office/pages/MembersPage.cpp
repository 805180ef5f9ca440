/*
 * Shows the shop's customer table as a paged list, searchable by member number, telephone or name,
 * beside a form for a member's four owner-kept columns and read-only boxes for the chosen member's
 * rental and return logs. Choosing a row reads that member afresh through showChosenMember into
 * showMember. showMember also records the boxes' texts, so mayLeaveForm can tell whether anything
 * typed would be lost. Saves and removals run on a ShopWorker while setSaving disables the form
 * and list, and their results come back on the page's thread. The selected rows also feed
 * member-card printing, and the CSV import dialog shares the same worker and model.
 */
#include "office/pages/MembersPage.h"

#include "data/Criterion.h"
#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/Members.h"
#include "jobs/Removals.h"
#include "office/common/CsvImport.h"
#include "office/common/LabelPrinting.h"
#include "office/common/PagedTableModel.h"
#include "office/common/RefusalLabels.h"
#include "office/common/RowList.h"
#include "office/common/ShopWorker.h"
#include "reports/Labels.h"
#include "shop/ShopText.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace osmira::office {

namespace {

// Every column index on this page is taken from this schema of the customer table, looked up by
// its name.
const schema::Table& customers()
{
    return schema::table(QString::fromUtf8(schema::kCustomers));
}

// Takes a UTF-16 literal so the Chinese column names can be written as they stand in the schema.
int column(const char16_t* name)
{
    return customers().indexOf(QString::fromUtf16(name));
}

QPlainTextEdit* logBox(const QString& name, QWidget* parent)
{
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    return box;
}

// Starts hidden, so a box with no refusal takes no room under its field until a refusal is shown
// there.
QLabel* refusalLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: #b00020;"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

QLineEdit* lineBox(const QString& name, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

namespace c = schema::customers;

} // namespace

MembersPage::MembersPage(const Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("membersPage"));
    // The long logs stay out of the list; the chosen member's are read on their own.
    m_model = new PagedTableModel(services.db.path(), customers(),
                                  {column(u"客戶"), column(u"電話"), column(u"姓名"), column(u"地址"), column(u"片數"),
                                   column(u"扣取片數"), column(u"天數"), column(u"租片日期")},
                                  this);
    // The worker opens the same database path, so writes happen away from the window's connection.
    m_worker = new ShopWorker(services.db.path(), this);

    // The kinds' order matters: search() maps index 0 to member number, 1 to telephone and
    // anything else to name.
    const SearchControls search = makeSearchControls(
        QStringLiteral("member"), {QStringLiteral("會員編號"), QStringLiteral("電話"), QStringLiteral("姓名")},
        QStringLiteral("全部會員"), this);
    m_searchKind = search.kind;
    m_searchEdit = search.edit;
    m_searchButton = search.search;
    m_showAllButton = search.showAll;
    m_table = makeRowList(QStringLiteral("membersTable"), m_model, this);
    // Columns 0–2 are number, telephone and name at fixed widths. Column 3, the address, takes the
    // spare room.
    m_table->setColumnWidth(0, 110);
    m_table->setColumnWidth(1, 110);
    m_table->setColumnWidth(2, 100);
    m_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch); // the address
    // Columns 4–6 get 70 pixels. Column 7, the rental date, gets 90.
    for (int c = 4; c < 8; ++c)
        m_table->setColumnWidth(c, c == 7 ? 90 : 70);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("membersStatusLabel"));
    m_importButton = new QPushButton(QStringLiteral("匯入 CSV"), this);
    m_importButton->setObjectName(QStringLiteral("importMembersCsvButton"));
    // Importing needs the file service, so without one the button stays disabled.
    m_importButton->setEnabled(services.files != nullptr);
    // Extended selection lets the owner pick several rows with Ctrl or Shift for card printing.
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection); // several cards at once
    m_cardsButton = new QPushButton(QStringLiteral("列印會員卡…"), this);
    m_cardsButton->setObjectName(QStringLiteral("printCardsButton"));
    m_rentalsLog = logBox(QStringLiteral("memberRentalsLog"), this);
    m_returnsLog = logBox(QStringLiteral("memberReturnsLog"), this);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchKind);
    searchRow->addWidget(m_searchEdit, 1);
    searchRow->addWidget(m_searchButton);
    searchRow->addWidget(m_showAllButton);
    // The form: the owner's four columns; the rest is the desk's.
    m_formCaption = new QLabel(this);
    m_formCaption->setObjectName(QStringLiteral("memberFormCaption"));
    QFont captionFont = m_formCaption->font();
    captionFont.setBold(true);
    m_formCaption->setFont(captionFont);
    m_numberEdit = lineBox(QStringLiteral("memberNumberEdit"), this);
    m_numberEdit->setPlaceholderText(QStringLiteral("會員卡號碼，櫃台用它查詢"));
    m_telephoneEdit = lineBox(QStringLiteral("memberTelephoneEdit"), this);
    m_nameEdit = lineBox(QStringLiteral("memberNameEdit"), this);
    m_addressEdit = lineBox(QStringLiteral("memberAddressEdit"), this);
    auto* form = new QFormLayout;
    // Each box gets its own refusal label underneath it. The label is keyed in m_refusalLabels by
    // column name, so a refusal lands beside the box it concerns.
    const auto addField = [&](const QString& column, const QString& caption, QWidget* box, const QString& errorName) {
        auto* label = refusalLabel(errorName, this);
        m_refusalLabels.insert(column, label);
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        cell->addWidget(box);
        cell->addWidget(label);
        form->addRow(caption, cell);
    };
    addField(c::kMember, QStringLiteral("會員編號"), m_numberEdit, QStringLiteral("memberNumberError"));
    // For these three fields the column name itself serves as the caption.
    addField(c::kTelephone, c::kTelephone, m_telephoneEdit, QStringLiteral("memberTelephoneError"));
    addField(c::kName, c::kName, m_nameEdit, QStringLiteral("memberNameError"));
    addField(c::kAddress, c::kAddress, m_addressEdit, QStringLiteral("memberAddressError"));
    auto* rowRefusal = refusalLabel(QStringLiteral("memberFormError"), this);
    // The empty key holds refusals about the row as a whole, shown below the form rather than
    // beside a box.
    m_refusalLabels.insert(QString(), rowRefusal);
    m_newButton = new QPushButton(QStringLiteral("新增會員"), this);
    m_newButton->setObjectName(QStringLiteral("newMemberButton"));
    m_saveButton = new QPushButton(QStringLiteral("儲存"), this);
    m_saveButton->setObjectName(QStringLiteral("saveMemberButton"));
    m_formStatus = new QLabel(this);
    m_formStatus->setObjectName(QStringLiteral("memberFormStatus"));
    m_formStatus->setWordWrap(true);
    m_removeButton = new QPushButton(QStringLiteral("刪除…"), this);
    m_removeButton->setObjectName(QStringLiteral("removeMemberButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_newButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    // The whole group box is what setSaving disables while a write is under way.
    auto* formBox = new QGroupBox(QStringLiteral("會員資料（點數、記錄和附註在櫃台服務）"), this);
    formBox->setObjectName(QStringLiteral("memberForm"));
    m_formBox = formBox;
    auto* formSide = new QVBoxLayout(formBox);
    formSide->addWidget(m_formCaption);
    formSide->addLayout(form);
    formSide->addWidget(rowRefusal);
    formSide->addLayout(buttons);
    formSide->addWidget(m_formStatus);
    formSide->addStretch();
    formBox->setMinimumWidth(320);
    formBox->setMaximumWidth(400);

    auto* logs = new QGroupBox(QStringLiteral("選到的會員的租還記錄（只供查看）"), this);
    auto* logsLayout = new QHBoxLayout(logs);
    auto* rentals = new QVBoxLayout;
    rentals->addWidget(new QLabel(QStringLiteral("租片"), this));
    rentals->addWidget(m_rentalsLog);
    auto* returns = new QVBoxLayout;
    returns->addWidget(new QLabel(QStringLiteral("還片"), this));
    returns->addWidget(m_returnsLog);
    logsLayout->addLayout(rentals);
    logsLayout->addLayout(returns);
    auto* listSide = new QVBoxLayout;
    listSide->addLayout(searchRow);
    listSide->addWidget(m_table, 3);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_statusLabel, 1);
    statusRow->addWidget(m_cardsButton);
    statusRow->addWidget(m_importButton);
    listSide->addLayout(statusRow);
    listSide->addWidget(logs, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(listSide, 1);
    layout->addWidget(formBox);

    connect(m_searchButton, &QPushButton::clicked, this, &MembersPage::search);
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &MembersPage::search);
    connect(m_showAllButton, &QPushButton::clicked, this, &MembersPage::showAll);
    connect(m_model, &PagedTableModel::readingChanged, this, &MembersPage::showReading);
    connect(m_model, &PagedTableModel::failed, this,
            [this](const QString& message) { m_statusLabel->setText(message); });
    // showChosenMember ignores the signal's arguments and reads the table's current index itself.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &MembersPage::showChosenMember);
    connect(m_importButton, &QPushButton::clicked, this, &MembersPage::importCsv);
    connect(m_newButton, &QPushButton::clicked, this, &MembersPage::startNewMember);
    connect(m_saveButton, &QPushButton::clicked, this, &MembersPage::saveMember);
    connect(m_removeButton, &QPushButton::clicked, this, &MembersPage::removeMember);
    // Puts the form in the new-member state and records its empty texts as shown, so nothing
    // counts as typed yet.
    showMember(std::nullopt);
    connect(m_cardsButton, &QPushButton::clicked, this, &MembersPage::printChosenCards);
    // The empty filter, as in showAll, starts the first read of the whole list.
    m_model->setFilter({});
}

MembersPage::~MembersPage()
{
    // An import still running is told to stop (it writes nothing then) before the worker waits for its thread.
    delete m_importDialog;
}

void MembersPage::search()
{
    // Spaces-only input counts as empty and shows the whole list instead of searching.
    const QString typed = text::trimSpaces(m_searchEdit->text());
    if (typed.isEmpty()) {
        showAll();
        return;
    }
    RowFilter filter;
    switch (m_searchKind->currentIndex()) {
    case 0: // as the desk's lookup by member number and by telephone: the whole text, letter case ignored
        filter = {RowFilter::Kind::Equal, column(u"客戶"), typed};
        break;
    // Telephone uses the same whole-text equality as the member number.
    case 1:
        filter = {RowFilter::Kind::Equal, column(u"電話"), typed};
        break;
    // Typed wildcards are used as given. Otherwise the text is made literal and wrapped in stars,
    // so typing 陳 finds every name containing 陳.
    default:
        filter = {RowFilter::Kind::Pattern, column(u"姓名"),
                  hasWildcards(typed) ? typed : QStringLiteral("*%1*").arg(literalPattern(typed))};
        break;
    }
    m_model->setFilter(filter);
}

void MembersPage::showAll()
{
    m_searchEdit->clear();
    m_model->setFilter({});
}

// While reading, a pattern search reports how many members it has scanned, since it walks the
// table; equality searches just say they are reading. Once reading stops, zero rows get an
// empty-shop or no-match message depending on the filter. Otherwise the label shows the total when
// the list is at its end, or for example 200 rows so far with a hint to scroll.
void MembersPage::showReading(bool reading, qint64 scanned)
{
    const int shown = m_model->rowCount();
    if (reading)
        m_statusLabel->setText(m_model->filter().kind == RowFilter::Kind::Pattern
                                   ? QStringLiteral("搜尋中…已看過 %1 位會員").arg(scanned)
                                   : QStringLiteral("讀取會員中…"));
    else if (shown == 0)
        m_statusLabel->setText(m_model->filter().kind == RowFilter::Kind::All ? QStringLiteral("本店還沒有會員。")
                                                                              : QStringLiteral("找不到符合的會員。"));
    else if (m_model->atEnd())
        m_statusLabel->setText(QStringLiteral("共 %1 位").arg(shown));
    else
        m_statusLabel->setText(QStringLiteral("已列出 %1 位，往下捲動看更多").arg(shown));
}

void MembersPage::showChosenMember()
{
    const QModelIndex current = m_table->currentIndex();
    // A change the page made itself, under m_restoringChoice, must not reload the form or ask
    // about typing.
    if (!current.isValid() || m_restoringChoice)
        return;
    // Comparing by row id keeps any typing when the list re-reports the member already shown.
    if (m_member && m_model->rowOf(m_member->id) == current.row())
        return; // the member the form shows already
    if (!mayLeaveForm()) {
        // The typing stays in the form, and the list goes back to the member it belongs to.
        const int back = m_member ? m_model->rowOf(m_member->id) : -1;
        m_restoringChoice = true;
        m_table->setCurrentIndex(back >= 0 ? m_model->index(back, 0) : QModelIndex());
        if (back < 0)
            m_table->clearSelection();
        m_restoringChoice = false;
        return;
    }
    try {
        // Read afresh: the form starts from what the shop holds now, and a save compares with that.
        const auto member = m_services.db.store().row(customers(), m_model->rowId(current.row()));
        showMember(member);
        // A row that has vanished leaves the form in its new-member state with a note saying so.
        if (!member)
            m_formStatus->setText(QStringLiteral("這位會員已經不在資料表中。"));
    } catch (const DataError& e) {
        // A read failure leaves the form and its typing as they were.
        m_statusLabel->setText(e.message());
    }
}

// m_member becomes the row a later save compares against. Without a member, the boxes and logs are
// emptied.
void MembersPage::showMember(const std::optional<Store::Row>& member)
{
    m_member = member;
    clearRefusals();
    m_formStatus->clear();
    const jobs::MemberDetails details = member ? jobs::memberDetails(*member) : jobs::MemberDetails{};
    m_numberEdit->setText(details.member);
    m_telephoneEdit->setText(details.telephone);
    m_nameEdit->setText(details.name);
    m_addressEdit->setText(details.address);
    m_rentalsLog->setPlainText(member ? member->texts.value(column(u"租片")) : QString());
    m_returnsLog->setPlainText(member ? member->texts.value(column(u"還片")) : QString());
    m_formCaption->setText(member ? QStringLiteral("修改會員「%1」").arg(details.member)
                                  : QStringLiteral("登記一位新會員"));
    m_removeButton->setEnabled(member.has_value());
    // This must come last, after every box is filled, or mayLeaveForm would see the page's own
    // filling as typing.
    m_shownTexts = typedTexts();
}

bool MembersPage::mayLeaveForm()
{
    if (typedTexts() == m_shownTexts)
        return true;
    // The question defaults to No, so an accidental Enter keeps the typing.
    return m_services.messages.askYesNo(QStringLiteral("會員資料還沒有儲存，要放棄剛才輸入的內容嗎？"),
                                        MessageBox::Icon::Question, MessageBox::Answer::No) == MessageBox::Answer::Yes;
}

QStringList MembersPage::typedTexts() const
{
    // The order is number, telephone, name, address; saveMember builds MemberDetails from
    // positions 0–3 in exactly this order.
    return {m_numberEdit->text(), m_telephoneEdit->text(), m_nameEdit->text(), m_addressEdit->text()};
}

void MembersPage::startNewMember()
{
    if (!mayLeaveForm())
        return;
    // Clearing the current row would otherwise reach showChosenMember as if the owner had chosen
    // it.
    m_restoringChoice = true;
    m_table->setCurrentIndex(QModelIndex());
    m_table->clearSelection();
    m_restoringChoice = false;
    showMember(std::nullopt);
    m_numberEdit->setFocus();
}

void MembersPage::clearRefusals()
{
    office::clearRefusals(m_refusalLabels);
}

void MembersPage::showRefusals(const jobs::Refusals& refusals)
{
    office::showRefusals(m_refusalLabels, refusals);
    m_formStatus->setText(QStringLiteral("沒有儲存：請改正紅字說明的欄位。"));
}

// A second click while a save is running is dropped. The lambda below captures only copies, and
// the worker fills the shared save and now objects, which the callback reads back on the page's
// thread.
void MembersPage::saveMember()
{
    if (m_saving)
        return;
    clearRefusals();
    m_formStatus->clear();
    const QStringList typed = typedTexts();
    const jobs::MemberDetails details{typed.at(0), typed.at(1), typed.at(2), typed.at(3)};
    // The row as the form read it goes with the save, so an edit is written only if the shop still
    // holds that.
    const std::optional<Store::Row> was = m_member;
    auto save = std::make_shared<jobs::MemberSave>();
    auto now = std::make_shared<std::optional<Store::Row>>();
    setSaving(true);
    m_worker->run(
        [details, was, save, now](Shop& db) {
            try {
                *save = was ? jobs::editMember(db, *was, details) : jobs::addMember(db, details);
            } catch (const DataError& e) {
                // What the other desk left is what the owner sees next; the form's changes are not written.
                if (was && (e.kind() == DataError::Kind::ChangedElsewhere || e.kind() == DataError::Kind::Gone)) {
                    // On a conflict, the member as the shop now holds them is read back on the
                    // same worker connection, for the form to show.
                    try {
                        *now = db.store().row(customers(), was->id);
                    } catch (const DataError&) {
                        *now = was; // the first refusal is the one told; the form keeps the member as read
                    }
                }
                // Rethrowing hands the error to the completion callback.
                throw;
            }
        },
        this,
        [this, save, now](const std::optional<DataError>& error) {
            // This runs before showSaved because setSaving(false) clears the form status. Done the
            // other way, it would wipe the message showSaved writes.
            setSaving(false);
            showSaved(*save, *now, error);
        });
}

void MembersPage::setSaving(bool saving)
{
    m_saving = saving;
    m_formBox->setEnabled(!saving);
    m_table->setEnabled(!saving);
    m_formStatus->setText(saving ? QStringLiteral("儲存中…") : QString());
}

void MembersPage::showSaved(const jobs::MemberSave& save, const std::optional<Store::Row>& now,
                            const std::optional<DataError>& error)
{
    // After an error nothing was written. Only a conflict or a vanished member replaces the form;
    // other errors leave the typing in place to retry.
    if (error) {
        m_services.messages.inform(error->message());
        if (error->kind() == DataError::Kind::ChangedElsewhere || error->kind() == DataError::Kind::Gone) {
            showMember(now);
            if (now)
                m_model->showWritten(*now);
            else
                m_formStatus->setText(QStringLiteral("這位會員已經不在資料表中。"));
        }
        return;
    }
    // Refused values are shown beside their boxes, and the typing stays in the form.
    if (!save.ok()) {
        showRefusals(save.refusals);
        return;
    }
    if (save.unchanged) {
        m_formStatus->setText(jobs::memberUnchangedText());
        return;
    }
    // Read before showMember replaces m_member, which is what tells an addition from an edit.
    const bool added = !m_member;
    showMember(save.saved);
    if (save.saved)
        m_model->showWritten(*save.saved);
    const QString number = save.saved ? jobs::memberDetails(*save.saved).member : QString();
    m_formStatus->setText(added ? jobs::memberAddedText(number) : jobs::memberSavedText(number));
}

// Without permission the button is hidden, and removeMember also refuses on its own check.
void MembersPage::setMayRemove(bool may)
{
    m_mayRemove = may;
    m_removeButton->setVisible(may);
}

void MembersPage::removeMember()
{
    // Nothing happens during a save, with no member in the form, or without permission.
    if (m_saving || !m_member || !m_mayRemove)
        return;
    std::optional<Store::Row> member;
    try {
        // Read afresh: the question shows the points and logs the desk holds now, and the removal takes only that.
        member = m_services.db.store().row(customers(), m_member->id);
    } catch (const DataError& e) {
        m_formStatus->setText(e.message());
        return;
    }
    // The member is gone already, so the form is reset rather than asking.
    if (!member) {
        showMember(std::nullopt);
        m_formStatus->setText(QStringLiteral("這位會員已經不在資料表中。"));
        return;
    }
    // A non-empty refusal from the jobs layer means the member may not be removed; it is shown in
    // place of the question.
    if (const QString refusal = jobs::memberRemovalRefusal(*member); !refusal.isEmpty()) {
        m_formStatus->setText(refusal);
        return;
    }
    if (m_services.messages.askYesNo(jobs::memberRemovalQuestion(*member), MessageBox::Icon::Question,
                                     MessageBox::Answer::No) != MessageBox::Answer::Yes)
        return;
    // The copy travels to the worker, and the removal is checked against it.
    const Store::Row read = *member;
    setSaving(true);
    m_worker->run([read](Shop& db) { jobs::removeMember(db, read); }, this,
                  [this, read](const std::optional<DataError>& error) {
                      setSaving(false);
                      if (error) {
                          m_formStatus->setText(error->message());
                          return;
                      }
                      showMember(std::nullopt);
                      // Setting the same filter again makes the list read afresh, so the removed
                      // row drops out.
                      m_model->setFilter(m_model->filter()); // the list read again, without the member
                      m_formStatus->setText(jobs::memberRemovedText(read));
                  });
}

void MembersPage::importCsv()
{
    // Only one import dialog is open at a time. The QPointer goes null when the dialog is
    // destroyed, which allows another.
    if (!m_importDialog)
        m_importDialog = CsvImportDialog::chooseAndOpen(ImportTable::Members, m_services, *m_worker, *m_model, this);
}

std::vector<reports::Label> MembersPage::chosenCards() const
{
    // selectedRows comes in the order of selection, so it is sorted to follow the list's order.
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList members;
    for (const QModelIndex& row : rows)
        members << m_model->index(row.row(), 0).data().toString(); // the list's first column: the member number
    // With nothing chosen, the shop is not read at all.
    if (members.isEmpty())
        return {};
    return reports::memberLabels(m_services.db, members);
}

void MembersPage::printChosenCards()
{
    // chosenCards throws DataError when the shop cannot be read; that error is shown as a message,
    // like a failed print.
    try {
        const std::vector<reports::Label> cards = chosenCards();
        if (cards.empty()) {
            m_services.messages.inform(
                QStringLiteral("請先在清單選擇要印會員卡的會員（按住 Ctrl 或 Shift 可以多選）。"));
            return;
        }
        // An empty failure text means the cards were printed or the owner cancelled inside the
        // dialogs.
        const QString failure = printLabelsWithDialogs(cards, m_services.db, this);
        if (!failure.isEmpty())
            m_services.messages.inform(QStringLiteral("會員卡沒有印出：%1").arg(failure));
    } catch (const DataError& e) {
        m_services.messages.inform(e.message());
    }
}

} // namespace osmira::office
