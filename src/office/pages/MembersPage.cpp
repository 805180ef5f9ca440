#include "office/pages/MembersPage.h"

#include "data/Criterion.h"
#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/Labels.h"
#include "office/common/CsvImport.h"
#include "office/common/LabelPrinting.h"
#include "office/common/PagedTableModel.h"
#include "office/common/RowList.h"
#include "office/common/ShopWorker.h"
#include "shop/ShopText.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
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

const schema::Table& customers()
{
    return schema::table(QString::fromUtf8(schema::kCustomers));
}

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

} // namespace

MembersPage::MembersPage(const Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("membersPage"));
    // The long logs stay out of the list; the chosen member's are read on their own.
    m_model = new PagedTableModel(services.db.path(), customers(),
                                  {column(u"客戶"), column(u"電話"), column(u"姓名"), column(u"地址"), column(u"片數"),
                                   column(u"扣取片數"), column(u"天數"), column(u"租片日期")},
                                  this);
    m_worker = new ShopWorker(services.db.path(), this);

    const SearchControls search = makeSearchControls(
        QStringLiteral("member"), {QStringLiteral("會員編號"), QStringLiteral("電話"), QStringLiteral("姓名")},
        QStringLiteral("全部會員"), this);
    m_searchKind = search.kind;
    m_searchEdit = search.edit;
    m_searchButton = search.search;
    m_showAllButton = search.showAll;
    m_table = makeRowList(QStringLiteral("membersTable"), m_model, this);
    m_table->setColumnWidth(0, 110);
    m_table->setColumnWidth(1, 110);
    m_table->setColumnWidth(2, 100);
    m_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch); // the address
    for (int c = 4; c < 8; ++c)
        m_table->setColumnWidth(c, c == 7 ? 90 : 70);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("membersStatusLabel"));
    m_importButton = new QPushButton(QStringLiteral("匯入 CSV"), this);
    m_importButton->setObjectName(QStringLiteral("importMembersCsvButton"));
    m_importButton->setEnabled(services.files != nullptr);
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
    auto* logs = new QGroupBox(QStringLiteral("選到的會員（只供查看，會員在櫃台服務）"), this);
    auto* logsLayout = new QHBoxLayout(logs);
    auto* rentals = new QVBoxLayout;
    rentals->addWidget(new QLabel(QStringLiteral("租片"), this));
    rentals->addWidget(m_rentalsLog);
    auto* returns = new QVBoxLayout;
    returns->addWidget(new QLabel(QStringLiteral("還片"), this));
    returns->addWidget(m_returnsLog);
    logsLayout->addLayout(rentals);
    logsLayout->addLayout(returns);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(m_table, 3);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_statusLabel, 1);
    statusRow->addWidget(m_cardsButton);
    statusRow->addWidget(m_importButton);
    layout->addLayout(statusRow);
    layout->addWidget(logs, 1);

    connect(m_searchButton, &QPushButton::clicked, this, &MembersPage::search);
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &MembersPage::search);
    connect(m_showAllButton, &QPushButton::clicked, this, &MembersPage::showAll);
    connect(m_model, &PagedTableModel::readingChanged, this, &MembersPage::showReading);
    connect(m_model, &PagedTableModel::failed, this,
            [this](const QString& message) { m_statusLabel->setText(message); });
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &MembersPage::showChosenMember);
    connect(m_importButton, &QPushButton::clicked, this, &MembersPage::importCsv);
    connect(m_cardsButton, &QPushButton::clicked, this, &MembersPage::printChosenCards);
    m_model->setFilter({});
}

MembersPage::~MembersPage()
{
    // An import still running is told to stop (it writes nothing then) before the worker waits for its thread.
    delete m_importDialog;
}

void MembersPage::search()
{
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
    case 1:
        filter = {RowFilter::Kind::Equal, column(u"電話"), typed};
        break;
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
    m_rentalsLog->clear();
    m_returnsLog->clear();
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid())
        return;
    try {
        const auto member = m_services.db.store().row(customers(), m_model->rowId(current.row()));
        if (!member)
            return;
        m_rentalsLog->setPlainText(member->texts.value(column(u"租片")));
        m_returnsLog->setPlainText(member->texts.value(column(u"還片")));
    } catch (const DataError& e) {
        m_statusLabel->setText(e.message());
    }
}

void MembersPage::importCsv()
{
    if (!m_importDialog)
        m_importDialog = CsvImportDialog::chooseAndOpen(ImportTable::Members, m_services, *m_worker, *m_model, this);
}

std::vector<jobs::Label> MembersPage::chosenCards() const
{
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList members;
    for (const QModelIndex& row : rows)
        members << m_model->index(row.row(), 0).data().toString(); // the list's first column: the member number
    if (members.isEmpty())
        return {};
    return jobs::memberLabels(m_services.db, members);
}

void MembersPage::printChosenCards()
{
    try {
        const std::vector<jobs::Label> cards = chosenCards();
        if (cards.empty()) {
            m_services.messages.inform(
                QStringLiteral("請先在清單選擇要印會員卡的會員（按住 Ctrl 或 Shift 可以多選）。"));
            return;
        }
        const QString failure = printLabelsWithDialogs(cards, m_services.db, this);
        if (!failure.isEmpty())
            m_services.messages.inform(QStringLiteral("會員卡沒有印出：%1").arg(failure));
    } catch (const DataError& e) {
        m_services.messages.inform(e.message());
    }
}

} // namespace osmira::office
