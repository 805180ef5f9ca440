#include "desk/Form22.h"

#include "data/FindWithRestore.h"
#include "data/RecordCursor.h"
#include "shop/ShopText.h"
#include "desk/DeskDesign.h"
#include "shop/CustomerLogs.h"
#include "widgets/BoundFields.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace osmira {

namespace {

const QString kCustomerNumber = QStringLiteral("客戶");
const QString kTelephone = QStringLiteral("電話");
const QString kLookupTitle = QStringLiteral("查詢");
const QColor kBlack(0x00, 0x00, 0x00);

// A log without a space gets one in front; the box is only touched when that changes it, so a log that
// already has its space does not become a pending change. The log is read from the row the box shows, which
// costs nothing however long the log is. The space is the desk's own tidying, not the clerk's change: should
// another desk write the member first, it is dropped without a word.
void ensureLeadSpace(RecordCursor& customers, const QString& column, QPlainTextEdit* log)
{
    const QString old = customers.text(column);
    const QString withSpace = logs::ensureLeadSpace(old);
    if (withSpace == old)
        return;
    setPlainText(log, withSpace);
    customers.markTidying(customers.columnIndex(column));
}

} // namespace

void Form22::lookUpByNumber()
{
    auto& ui = m_ui;
    FindWithRestore customer(*ui.customers);
    FindWithRestore daily(*ui.dailySheet);

    const QString number = text::trimSpaces(m_services.input.ask(QStringLiteral("請輸入客戶號碼"), kLookupTitle));
    const Criterion criterion = Criterion::equal(kCustomerNumber, number);
    ui.customers->findFirst(criterion);
    ui.dailySheet->findLast(criterion); // the customer's newest daily-sheet entry

    setTextColour(ui.entryMemberEdit, kBlack);

    if (customer.settle()) {
        printLine(ui.memberNumberEdit->text());
        ensureLeadSpace(*ui.customers, QStringLiteral("租片"), ui.rentalsLogEdit);
        ensureLeadSpace(*ui.customers, QStringLiteral("還片"), ui.returnsLogEdit);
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
    const Criterion criterion = Criterion::equal(kTelephone, telephone);
    ui.customers->findFirst(criterion);
    ui.dailySheet->findFirst(criterion);

    if (customer.settle())
        printLine(ui.telephoneEdit->text());

    daily.settle();
}

void Form22::saveCustomer()
{
    auto& ui = m_ui;
    const QString number = ui.memberNumberEdit->text(); // as shown, the clerk's typing included

    ui.customers->refresh(); // writes the customer's changes and stands on the first customer
    FindWithRestore firstCustomer(*ui.customers);

    // A pattern find: a number holding * ? # or [ stands on the first customer it fits.
    ui.customers->findFirst(Criterion::like(kCustomerNumber, number));
    firstCustomer.settle();

    setTextColour(ui.memberNumberEdit, kSaveMarkColour);
}

void Form22::clearSaveMark()
{
    setTextColour(m_ui.memberNumberEdit, kBlack);
}

} // namespace osmira
