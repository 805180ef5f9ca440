#include "desk/Form22.h"

#include "data/FindWithRestore.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "desk/DeskDesign.h"
#include "shop/CustomerLogs.h"
#include "shop/ShopText.h"
#include "widgets/BoundFields.h"

#include <QLineEdit>
#include <QPushButton>

namespace osmira {

namespace {

namespace member = schema::customers;

const QString kLookupTitle = QStringLiteral("查詢");
const QColor kBlack(0x00, 0x00, 0x00);

// A log without a space gets one in front; the column is only set when that changes it, so a log that already
// has its space does not become a pending change. The log is read from the row the cursor stands on, which costs
// nothing however long the log is. The space is the desk's own tidying, not the clerk's change: should another
// desk write the member first, it is dropped without a word.
void ensureLeadSpace(RecordCursor& customers, const QString& column)
{
    const int index = customers.columnIndex(column);
    const QString old = customers.text(index);
    const QString withSpace = logs::ensureLeadSpace(old);
    if (withSpace == old)
        return;
    customers.setText(index, withSpace);
    customers.markTidying(index);
}

} // namespace

void Form22::lookUpByNumber()
{
    auto& ui = m_ui;
    FindWithRestore customer(*ui.customers);
    FindWithRestore daily(*ui.dailySheet);

    const QString number = text::trimSpaces(m_services.input.ask(QStringLiteral("請輸入客戶號碼"), kLookupTitle));
    const Criterion criterion = Criterion::equal(member::kMember, number);
    // The customer and the customer's newest daily-sheet entry, asked together.
    RecordCursor::findTogether({{ui.customers, criterion}, {ui.dailySheet, criterion, true}});

    setTextColour(ui.entryMemberEdit, kBlack);

    if (customer.settle()) {
        printLine(ui.customers->text(member::kMember));
        ensureLeadSpace(*ui.customers, member::kRentalsLog);
        ensureLeadSpace(*ui.customers, member::kReturnsLog);
        ui.rentalScanButton->setFocus(); // the next Enter starts a rental scan
    }

    daily.settle();
}

void Form22::lookUpByTelephone()
{
    auto& ui = m_ui;
    FindWithRestore customer(*ui.customers);
    FindWithRestore daily(*ui.dailySheet);

    const QString telephone = text::trimSpaces(m_services.input.ask(QStringLiteral("請輸入電號號碼"), kLookupTitle));
    const Criterion criterion = Criterion::equal(member::kTelephone, telephone);
    RecordCursor::findTogether({{ui.customers, criterion}, {ui.dailySheet, criterion}});

    if (customer.settle())
        printLine(ui.customers->text(member::kTelephone));

    daily.settle();
}

void Form22::saveCustomer()
{
    auto& ui = m_ui;
    const QString number = ui.customers->text(member::kMember); // as shown, the clerk's typing included

    ui.customers->refresh(); // writes the customer's changes and stands on the first customer
    FindWithRestore firstCustomer(*ui.customers);

    // A pattern find: a number holding * ? # or [ stands on the first customer it fits.
    ui.customers->findFirst(Criterion::like(member::kMember, number));
    firstCustomer.settle();

    setTextColour(ui.memberNumberEdit, kSaveMarkColour);
}

void Form22::clearSaveMark()
{
    setTextColour(m_ui.memberNumberEdit, kBlack);
}

} // namespace osmira
