/*
 * Books a shop taking or expense that belongs to no member on today's daily sheet: a description
 * from the options table, an amount received or paid out, and the signed-in clerk. The constructor
 * builds the form, pairing each field with a hidden red label stored under that field's
 * daily-sheet column, then calls setClerk and reload so the clerk label and the description list
 * are filled from the start. book passes the typed entry to jobs::bookCashEntry. Refusals come
 * back per column and appear under the matching field, while a DataError goes to the status line.
 * A successful booking clears the amounts and emits booked.
 */
#include "office/pages/CashBookPage.h"

#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/CashBook.h"
#include "shop/ShopText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace osmira::office {

namespace {

namespace d = schema::daily;

} // namespace

CashBookPage::CashBookPage(const Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("cashBookPage"));
    m_descriptionBox = new QComboBox(this);
    m_descriptionBox->setObjectName(QStringLiteral("cashDescriptionBox"));
    m_receivedEdit = new QLineEdit(this);
    m_receivedEdit->setObjectName(QStringLiteral("cashReceivedEdit"));
    m_receivedEdit->setPlaceholderText(QStringLiteral("店裡收到的錢，例如賣片"));
    m_paidOutEdit = new QLineEdit(this);
    m_paidOutEdit->setObjectName(QStringLiteral("cashPaidOutEdit"));
    m_paidOutEdit->setPlaceholderText(QStringLiteral("店裡付出的錢，例如買文具"));
    m_clerkLabel = new QLabel(this);
    m_clerkLabel->setObjectName(QStringLiteral("cashClerkLabel"));
    m_bookButton = new QPushButton(QStringLiteral("登記"), this);
    m_bookButton->setObjectName(QStringLiteral("cashBookButton"));
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("cashStatusLabel"));
    m_statusLabel->setWordWrap(true);

    auto* box = new QGroupBox(QStringLiteral("收支登記（不屬於任何會員，記在今天的日計表）"), this);
    auto* form = new QFormLayout(box);
    // Each refusal label is stored under its column name. A refusal whose column is not one of
    // these four finds no label and appears only in the status line.
    const auto withRefusal = [&](QWidget* field, const QString& column, const QString& name) {
        auto* refusal = new QLabel(this);
        refusal->setObjectName(name);
        refusal->setStyleSheet(QStringLiteral("color: #b00020;"));
        refusal->hide();
        m_refusalLabels.insert(column, refusal);
        auto* layout = new QVBoxLayout;
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(field);
        layout->addWidget(refusal);
        return layout;
    };
    form->addRow(QStringLiteral("說明"), withRefusal(m_descriptionBox, d::kDescription, "cashDescriptionError"));
    form->addRow(QStringLiteral("收到"), withRefusal(m_receivedEdit, d::kTakenIn, "cashReceivedError"));
    form->addRow(QStringLiteral("支出"), withRefusal(m_paidOutEdit, d::kPaidOut, "cashPaidOutError"));
    form->addRow(QStringLiteral("登記人"), withRefusal(m_clerkLabel, d::kClerk, "cashClerkError"));
    form->addRow(QString(), m_bookButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(m_statusLabel);
    layout->addStretch();

    connect(m_bookButton, &QPushButton::clicked, this, &CashBookPage::book);
    setClerk(QString());
    reload();
}

void CashBookPage::setClerk(const QString& name)
{
    m_clerk = name;
    m_clerkLabel->setText(name.isEmpty() ? QStringLiteral("（沒有登入）") : name);
}

void CashBookPage::reload()
{
    // The current choice is remembered before clearing, so a reload keeps it while that
    // description still exists.
    const QString chosen = m_descriptionBox->currentText();
    m_descriptionBox->clear();
    try {
        const schema::Table& options = schema::table(QString::fromUtf8(schema::kOptions));
        QStringList descriptions =
            m_services.db.store().listColumn(options, options.indexOf(schema::options::kDescription));
        // Several option rows may carry the same description. Each is offered once, in the order
        // first met.
        descriptions.removeDuplicates();
        m_descriptionBox->addItems(descriptions);
    } catch (const DataError& e) {
        // On a read failure the box stays empty and the status line says why.
        tell(e.message(), true);
    }
    // findText gives -1 for a description that is gone, and max turns that into the first item. An
    // empty list leaves nothing chosen.
    m_descriptionBox->setCurrentIndex(std::max(0, m_descriptionBox->findText(chosen)));
}

void CashBookPage::book()
{
    // Labels from the previous attempt are hidden first, so only the fields refused this time show
    // red.
    for (QLabel* label : std::as_const(m_refusalLabels))
        label->hide();
    // The day is the clock's today at the moment of booking, not when the page was opened. The
    // clerk is whatever setClerk last gave, possibly empty.
    const jobs::CashEntry entry{m_descriptionBox->currentText(), m_receivedEdit->text(), m_paidOutEdit->text(), m_clerk,
                                m_services.clock.today()};
    jobs::Refusals refusals;
    try {
        refusals = jobs::bookCashEntry(m_services.db.store(), entry);
    } catch (const DataError& e) {
        tell(e.message(), true);
        // Nothing was booked, so the typed amounts stay for another try.
        return;
    }
    if (!refusals.empty()) {
        for (const jobs::Refusal& r : refusals)
            if (QLabel* label = m_refusalLabels.value(r.column)) {
                label->setText(r.reason);
                label->show();
            }
        tell(QStringLiteral("沒有登記：") + jobs::joinedReasons(refusals), true);
        return;
    }
    // The received amount is reported whenever it is non-blank after trimming, otherwise the
    // paid-out one. For example, received " 50 " with nothing paid out reports 收到 50.
    const bool taking = !entry.received.trimmed().isEmpty();
    tell(QStringLiteral("已登記 %1「%2」%3，%4。")
             .arg(text::dateText(entry.day), entry.description,
                  taking ? QStringLiteral("收到 %1").arg(entry.received.trimmed())
                         : QStringLiteral("支出 %1").arg(entry.paidOut.trimmed()),
                  m_clerk),
         false);
    // The description stays chosen; only the two amounts are cleared.
    m_receivedEdit->clear();
    m_paidOutEdit->clear();
    // Reached only after a booking with neither refusals nor a DataError.
    emit booked();
}

void CashBookPage::tell(const QString& text, bool refused)
{
    // An empty style sheet returns the label to its default colour after an earlier refusal.
    m_statusLabel->setStyleSheet(refused ? QStringLiteral("color: #b00020;") : QString());
    m_statusLabel->setText(text);
}

} // namespace osmira::office
