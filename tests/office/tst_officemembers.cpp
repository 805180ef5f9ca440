// The members page's form: a walk-in member registered, a member changed, each by the import's row rules with the
// refusal under its box, and a change written only where the member still holds what the form read.
#include "data/Criterion.h"
#include "data/Schema.h"
#include "office/common/PagedTableModel.h"
#include "office/pages/MembersPage.h"
#include "support/DesignNames.h"
#include "support/TestShop.h"
#include "widgets/Platform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace osmira;
using osmira::office::MembersPage;
using osmira::test::control;
using osmira::test::TestShop;

namespace {

// The customers table's name as a QString, built once from the schema constant; every lookup,
// value and count below names the table through it.
const QString kCustomers = QString::fromUtf8(schema::kCustomers);

void waitForList(const MembersPage& page)
{
    // Waits until the page's model has finished reading, so row counts and index(0, 0) refer to
    // the loaded list; QTRY_VERIFY fails the test if reading does not stop within its timeout.
    QTRY_VERIFY(!page.model()->isReading());
}

// Presses 「儲存」 and waits for the page's thread to write or refuse the member; false when it never ends.
bool saved(MembersPage& page)
{
    control<QPushButton>(page, "saveMemberButton")->click();
    // Polls for up to 30000 ms; qWaitFor returns false if saving() still holds by then, and each
    // caller turns that into a failed QVERIFY.
    return QTest::qWaitFor([&] { return !page.saving(); }, 30000);
}

// Fills the four owner's boxes by object name, in number, telephone, name and address order;
// passing an empty QString clears that box.
void type(MembersPage& page, const QString& number, const QString& telephone, const QString& name,
          const QString& address)
{
    control<QLineEdit>(page, "memberNumberEdit")->setText(number);
    control<QLineEdit>(page, "memberTelephoneEdit")->setText(telephone);
    control<QLineEdit>(page, "memberNameEdit")->setText(name);
    control<QLineEdit>(page, "memberAddressEdit")->setText(address);
}

// A member the desk has served: points, a day count, a film out and a remark of the desk's.
qint64 addServedMember(TestShop& shop)
{
    // The nine columns include 片數 12 and 附註 常客, which the removal question must quote, and a 租片
    // entry the edit test checks stays as added; the returned row id is used for later reads.
    return shop.addCustomer({{QStringLiteral("客戶"), QStringLiteral("A100")},
                             {QStringLiteral("電話"), QStringLiteral("0912345678")},
                             {QStringLiteral("姓名"), QStringLiteral("王小明")},
                             {QStringLiteral("地址"), QStringLiteral("台北市")},
                             {QStringLiteral("片數"), QStringLiteral("12")},
                             {QStringLiteral("天數"), QStringLiteral("3")},
                             {QStringLiteral("租片日期"), QStringLiteral("2000/8/1")},
                             {QStringLiteral("租片"), QStringLiteral(" ~星際大戰2000/8/1")},
                             {QStringLiteral("附註"), QStringLiteral("常客")}});
}

} // namespace

// Each slot builds its own TestShop and MembersPage, so no state carries from one test to the
// next; the page is built after the shop's rows are in place, so its first read sees them.
class TestOfficeMembers : public QObject {
    Q_OBJECT

private slots:
    void aWalkInMemberIsFoundAtTheDesksNextLookup()
    {
        TestShop shop;
        MembersPage page(shop.services());
        waitForList(page);
        // New member clears the form so the save registers rather than edits; the shop starts
        // empty, so the list should end with exactly one row.
        control<QPushButton>(page, "newMemberButton")->click();
        type(page, QStringLiteral(" B7 "), QStringLiteral("0922000111"), QStringLiteral("陳美"),
             QStringLiteral("新竹"));
        QVERIFY(saved(page));

        QCOMPARE(control<QLabel>(page, "memberFormStatus")->text(),
                 QStringLiteral("已新增會員「B7」，櫃台下次查詢就找得到。"));
        // A successful add raises no message box; its result shows only in the status label.
        QVERIFY(shop.messages.informed.isEmpty());
        // Found as the desk's lookup finds a member: the number's whole text, letter case ignored, spaces trimmed.
        const auto found = shop.db().store().find(
            schema::table(kCustomers), Criterion::equal(QStringLiteral("客戶"), QStringLiteral("b7")), false);
        QVERIFY(found.has_value());
        QCOMPARE(shop.value(kCustomers, found->id, QStringLiteral("電話")), QStringLiteral("0922000111"));
        QCOMPARE(shop.value(kCustomers, found->id, QStringLiteral("姓名")), QStringLiteral("陳美"));
        QCOMPARE(shop.value(kCustomers, found->id, QStringLiteral("地址")), QStringLiteral("新竹"));
        // The desk's columns start with nothing: no points are given by hand.
        QCOMPARE(shop.value(kCustomers, found->id, QStringLiteral("片數")), TestShop::Value());
        // 租片 reads back as an empty string while 片數 reads back as no value at all, so the two desk
        // columns start in different states.
        QCOMPARE(shop.value(kCustomers, found->id, QStringLiteral("租片")), QStringLiteral(""));
        // The list shows the new member, and the form now edits it.
        QTRY_COMPARE(page.model()->rowCount(), 1);
        // The caption switches to editing and shows the trimmed number.
        QCOMPARE(control<QLabel>(page, "memberFormCaption")->text(), QStringLiteral("修改會員「B7」"));
    }

    // Each row types a number the row rules refuse; errorLabel names the label expected to show
    // the reason, and reason need only begin that label's text.
    void refusalsStandUnderTheirBoxAndNothingIsWritten_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("errorLabel");
        QTest::addColumn<QString>("reason");

        QTest::newRow("no number") << QStringLiteral("  ") << QStringLiteral("memberNumberError")
                                   << QStringLiteral("「客戶」是空的");
        // "a100" clashes with the served member's "A100" because numbers compare without letter
        // case.
        QTest::newRow("a number the shop holds, in the other case")
            << QStringLiteral("a100") << QStringLiteral("memberNumberError")
            << QStringLiteral("客戶「a100」已在資料表中");
        // The tab is a control character, so the number is refused even though the box is not
        // empty.
        QTest::newRow("a number no barcode reader can type")
            << QStringLiteral("A\t1") << QStringLiteral("memberNumberError")
            << QStringLiteral("「客戶」含有看不見的控制字元");
    }

    void refusalsStandUnderTheirBoxAndNothingIsWritten()
    {
        QFETCH(QString, number);
        QFETCH(QString, errorLabel);
        QFETCH(QString, reason);
        TestShop shop;
        addServedMember(shop);
        MembersPage page(shop.services());
        waitForList(page);
        // A non-empty name is typed so that memberNameError staying hidden shows only the number's
        // box is faulted.
        type(page, number, QStringLiteral("02"), QStringLiteral("林"), QString());
        QVERIFY(saved(page));

        auto* label = control<QLabel>(page, qPrintable(errorLabel));
        QVERIFY(!label->isHidden());
        // startsWith allows the page to add more after the reason; the label's text is printed on
        // failure.
        QVERIFY2(label->text().startsWith(reason), qPrintable(label->text()));
        QVERIFY(control<QLabel>(page, "memberNameError")->isHidden());
        QCOMPARE(control<QLabel>(page, "memberFormStatus")->text(), QStringLiteral("沒有儲存：請改正紅字說明的欄位。"));
        // Only the served member remains: a refused save writes no row.
        QCOMPARE(shop.count(kCustomers), 1);
        // The typing stays for the owner to mend.
        QCOMPARE(control<QLineEdit>(page, "memberNumberEdit")->text(), number);
    }

    // Only number and telephone change; every other column of the served member must come back as
    // it was added.
    void anEditWritesTheOwnersColumnsAndLeavesTheDesksAlone()
    {
        TestShop shop;
        const qint64 id = addServedMember(shop);
        MembersPage page(shop.services());
        waitForList(page);
        // Selecting row 0 loads the served member into the form, which the name check confirms
        // before editing.
        control<QTableView>(page, "membersTable")->setCurrentIndex(page.model()->index(0, 0));
        QCOMPARE(control<QLineEdit>(page, "memberNameEdit")->text(), QStringLiteral("王小明"));
        control<QLineEdit>(page, "memberNumberEdit")->setText(QStringLiteral("A101"));
        control<QLineEdit>(page, "memberTelephoneEdit")->setText(QStringLiteral("0988777666"));
        QVERIFY(saved(page));

        QCOMPARE(control<QLabel>(page, "memberFormStatus")->text(), QStringLiteral("已儲存會員「A101」的資料。"));
        // The new number lands on the same row id rather than in a new member, as the later count
        // of one confirms.
        QCOMPARE(shop.value(kCustomers, id, QStringLiteral("客戶")), QStringLiteral("A101"));
        QCOMPARE(shop.value(kCustomers, id, QStringLiteral("電話")), QStringLiteral("0988777666"));
        QCOMPARE(shop.value(kCustomers, id, QStringLiteral("姓名")), QStringLiteral("王小明"));
        QCOMPARE(shop.value(kCustomers, id, QStringLiteral("片數")), QStringLiteral("12"));
        QCOMPARE(shop.value(kCustomers, id, QStringLiteral("租片")), QStringLiteral(" ~星際大戰2000/8/1"));
        QCOMPARE(shop.value(kCustomers, id, QStringLiteral("附註")), QStringLiteral("常客"));
        QCOMPARE(shop.count(kCustomers), 1);

        // Saving again what the shop holds writes nothing.
        QVERIFY(saved(page));
        // The second save compares the form with what the shop holds and, finding them equal,
        // reports no change instead of writing.
        QCOMPARE(control<QLabel>(page, "memberFormStatus")->text(), QStringLiteral("沒有變更，不必儲存。"));
    }

    // The page reads the member when its row is selected; writeElsewhere then changes the
    // telephone behind the page, so the form's read no longer matches the row.
    void anotherDesksChangeMeanwhileIsToldNotOverwritten()
    {
        TestShop shop;
        const qint64 id = addServedMember(shop);
        MembersPage page(shop.services());
        waitForList(page);
        control<QTableView>(page, "membersTable")->setCurrentIndex(page.model()->index(0, 0));
        // Builds an UPDATE with both names quoted through schema::quoted, binding the new
        // telephone and the row id as text.
        shop.writeElsewhere(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                                .arg(schema::quoted(kCustomers), schema::quoted(QStringLiteral("電話"))),
                            {QStringLiteral("0900111222"), QString::number(id)});
        // Both telephone and address are edited, yet neither is written: the whole save is
        // refused, not only the clashing column.
        control<QLineEdit>(page, "memberTelephoneEdit")->setText(QStringLiteral("0911000000"));
        control<QLineEdit>(page, "memberAddressEdit")->setText(QStringLiteral("高雄市"));
        QVERIFY(saved(page));

        // The clash is told through exactly one informed message.
        QCOMPARE(shop.messages.informed.size(), 1);
        QVERIFY2(shop.messages.informed.first().startsWith(QStringLiteral("這筆資料已在別處變更")),
                 qPrintable(shop.messages.informed.first()));
        // The other desk's telephone survives, and the address keeps its old value.
        QCOMPARE(shop.value(kCustomers, id, QStringLiteral("電話")), QStringLiteral("0900111222"));
        QCOMPARE(shop.value(kCustomers, id, QStringLiteral("地址")), QStringLiteral("台北市"));
        // The form shows what the shop holds now.
        QCOMPARE(control<QLineEdit>(page, "memberTelephoneEdit")->text(), QStringLiteral("0900111222"));
        QCOMPARE(control<QLineEdit>(page, "memberAddressEdit")->text(), QStringLiteral("台北市"));
    }

    // The owner reads what goes with the member before agreeing; a member with films out is refused without asking.
    void aMemberIsRemovedOnlyAfterTheQuestion_data()
    {
        // rentalsLog is written to 租片 before the page opens; agrees is the answer queued for the
        // question; asked and removed are the expected outcomes.
        QTest::addColumn<QString>("rentalsLog");
        QTest::addColumn<bool>("agrees");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("removed");

        // A single space stands for a rentals log with nothing out.
        QTest::newRow("nothing out, the owner agrees") << QStringLiteral(" ") << true << true << true;
        QTest::newRow("nothing out, the owner declines") << QStringLiteral(" ") << false << true << false;
        // The served member's own film entry, so the page must refuse before asking.
        QTest::newRow("a film out") << QStringLiteral(" ~星際大戰2000/8/1") << true << false << false;
    }

    void aMemberIsRemovedOnlyAfterTheQuestion()
    {
        QFETCH(QString, rentalsLog);
        QFETCH(bool, agrees);
        QFETCH(bool, asked);
        QFETCH(bool, removed);
        TestShop shop;
        const qint64 id = addServedMember(shop);
        // Overwrites the member's 租片 from outside the page, before the page is built, so its first
        // read sees this row's log.
        shop.writeElsewhere(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                                .arg(schema::quoted(kCustomers), schema::quoted(QStringLiteral("租片"))),
                            {rentalsLog, QString::number(id)});
        MembersPage page(shop.services());
        waitForList(page);
        control<QTableView>(page, "membersTable")->setCurrentIndex(page.model()->index(0, 0));
        // Queues the one answer the shop's message box gives when the page asks.
        shop.messages.answers = {agrees ? MessageBox::Answer::Yes : MessageBox::Answer::No};
        control<QPushButton>(page, "removeMemberButton")->click();
        // Removal finishes on the page's thread too, so the test waits for saving() to end as
        // saved() does.
        QVERIFY(QTest::qWaitFor([&] { return !page.saving(); }, 30000));

        QCOMPARE(shop.messages.asked.size(), asked ? 1 : 0);
        if (asked) {
            const QString question = shop.messages.asked.first().text;
            // The question must quote the member's 片數 and 附註 so the owner sees what goes with the
            // member before agreeing.
            QVERIFY2(question.contains(QStringLiteral("片數：12")) && question.contains(QStringLiteral("附註：常客")),
                     qPrintable(question));
        } else {
            // The refusal names the member number, counts one film out and quotes the title taken
            // from the log.
            QCOMPARE(control<QLabel>(page, "memberFormStatus")->text(),
                     QStringLiteral("會員「A100」還有 1 部影片未還（「星際大戰」），不能刪除。"));
        }
        QCOMPARE(shop.count(kCustomers), removed ? 0 : 1);
        if (removed) {
            QCOMPARE(control<QLabel>(page, "memberFormStatus")->text(), QStringLiteral("已刪除會員「A100」。"));
            // After removal the list reloads to empty; QTRY_COMPARE waits for that read.
            QTRY_COMPARE(page.model()->rowCount(), 0);
        }
    }
};

// QTEST_MAIN supplies main, which creates the application object and runs every slot, each _data
// function feeding rows to its test; the moc include is needed because Q_OBJECT sits in this .cpp.
QTEST_MAIN(TestOfficeMembers)
#include "tst_officemembers.moc"
