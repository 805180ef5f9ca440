#include "desk/Form22.h"

#include "data/RecordCursor.h"
#include "data/ShopText.h"
#include "logs/CustomerLogs.h"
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
const QColor kSaveMark(0xE8, 0x03, 0x00); // the shop's colour 1000

// A log without a space gets one in front; the box is only touched when that changes it, so a log that
// already has its space does not become a pending change.
void ensureLeadSpace(QPlainTextEdit* log)
{
    const QString old = plainText(log);
    const QString withSpace = logs::ensureLeadSpace(old);
    if (withSpace != old)
        log->setPlainText(withSpace);
}

} // namespace

void Form22::lookUpByNumber()
{
    auto& ui = m_ui;
    const RecordCursor::Bookmark customerMark = ui.Data2->bookmark();
    const RecordCursor::Bookmark dailyMark = ui.Data3->bookmark();

    const QString number = text::trimSpaces(m_services.input.ask(QStringLiteral("請輸入客戶號碼"), kLookupTitle));
    const Criterion criterion = Criterion::equal(kCustomerNumber, number);
    ui.Data2->findFirst(criterion);
    ui.Data3->findLast(criterion); // the customer's newest daily-sheet entry

    setTextColour(ui.Text19, kBlack);

    if (ui.Data2->noMatch()) {
        ui.Data2->setBookmark(customerMark);
    } else {
        printLine(ui.Text3->text());
        ensureLeadSpace(ui.Text6);
        ensureLeadSpace(ui.Text8);
        ui.Command1->setFocus(); // the next Enter starts a rental scan
    }

    if (ui.Data3->noMatch())
        ui.Data3->setBookmark(dailyMark);
}

void Form22::lookUpByTelephone()
{
    auto& ui = m_ui;
    const RecordCursor::Bookmark customerMark = ui.Data2->bookmark();
    const RecordCursor::Bookmark dailyMark = ui.Data3->bookmark();

    const QString telephone = text::trimSpaces(m_services.input.ask(QStringLiteral("請輸入電號號碼"), kLookupTitle));
    const Criterion criterion = Criterion::equal(kTelephone, telephone);
    ui.Data2->findFirst(criterion);
    ui.Data3->findFirst(criterion);

    if (ui.Data2->noMatch())
        ui.Data2->setBookmark(customerMark);
    else
        printLine(ui.Text4->text());

    if (ui.Data3->noMatch())
        ui.Data3->setBookmark(dailyMark);
}

void Form22::saveCustomer()
{
    auto& ui = m_ui;
    const QString number = ui.Text3->text(); // as shown, the clerk's typing included

    ui.Data2->refresh(); // writes the customer's changes and stands on the first customer
    const RecordCursor::Bookmark firstCustomer = ui.Data2->bookmark();

    // A pattern find: a number holding * ? # or [ stands on the first customer it fits.
    ui.Data2->findFirst(Criterion::like(kCustomerNumber, number));
    if (ui.Data2->noMatch())
        ui.Data2->setBookmark(firstCustomer);

    setTextColour(ui.Text3, kSaveMark);
}

void Form22::clearSaveMark()
{
    setTextColour(m_ui.Text3, kBlack);
}

} // namespace osmira
