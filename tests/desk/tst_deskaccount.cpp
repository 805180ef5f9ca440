// Account entries at the desk (re-verification, the daily-sheet row, the remark, the points calculator)
// and the settings sign-in, through the real desk window offscreen with the clerk's answers and the day
// scripted.
#include "access/PasswordDialog.h"
#include "account/Form33.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "desk/Form22.h"
#include "support/DesignNames.h"
#include "support/TestShop.h"
#include "widgets/BoundFields.h"
#include "widgets/NavigationBar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>

using namespace osmira;
using osmira::test::TestShop;
using Answer = MessageBox::Answer;

// Registers std::optional<QString> with Qt's meta-type system, which QTest needs before
// settingsSignIn_data can declare a column of that type and settingsSignIn can QFETCH it.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The text colour Text19 takes when Command8 saves an entry; Untouched::verify requires it to be
// absent after a refused press.
const QColor kSaveMark(0xE8, 0x03, 0x00);
// 阿明's password; startEntry and the re-verification tests type it. The comparison is exact, so
// "MING-PW" fails in wrongPasswordStartsNoRow.
const QString kMingPassword = QStringLiteral("ming-pw");

// Table names are kept as UTF-8 byte constants in the schema; these three helpers turn them into
// the QString that TestShop's count and value lookups take.
QString daily()
{
    return QString::fromUtf8(schema::kDaily);
}

QString customers()
{
    return QString::fromUtf8(schema::kCustomers);
}

QString films()
{
    return QString::fromUtf8(schema::kFilms);
}

// The shop of these tests. 阿明 stands on the options table's first row, which also names the settings
// person; the desk opens on customer A001 and on the daily sheet's B002 row.
struct Rows {
    // Each field holds the row id that TestShop returned when the row was added.
    qint64 a001 = 0;
    qint64 b002 = 0;
    // The daily-sheet row Data3 stands on when the desk opens. Tests compare against it to show
    // that a refused or unconfirmed step left the cursor where it was.
    qint64 dayB002 = 0;
    qint64 dayA001Old = 0; // an earlier entry of A001: the save must show the new one, not this
};

Rows fill(TestShop& shop)
{
    // 小華 is added after 阿明, so one press of the re-verification dialog's next button moves from 阿明
    // to 小華, as reverificationOpensModelessAndComesForward shows.
    shop.addStaff(QStringLiteral("阿明"), kMingPassword);
    shop.setSettingsPerson(QStringLiteral("老闆"), QStringLiteral("boss-pw"));
    shop.addStaff(QStringLiteral("小華"), QStringLiteral("hua-pw"));
    shop.addOption({{"選項", "入會"}, {"收到", "500"}, {"支出", "0"}});
    shop.addOption({{"選項", "退費"}, {"收到", "0"}, {"支出", "200"}});
    // The card row is the last option row. The calculator reaches it with its last button, and the
    // tests then read 1000 in Text2 and 25 in Text3.
    shop.addOption(
        {{"(卡別)繳費", "1000"}, {"每支", "25"}, {"加片", "5"}, {"限期", "30"}, {"每天最多", "5"}, {"每次最多", "3"}});

    Rows r;
    // A001 starts at 3 in 片數. Tests that must leave the points alone compare against this 3.
    r.a001 = shop.addCustomer({{"客戶", "A001"}, {"電話", "0912345678"}, {"姓名", "王大同"}, {"片數", "3"}});
    r.b002 = shop.addCustomer({{"客戶", "B002"}, {"電話", "0287654321"}, {"姓名", "李四"}, {"片數", "8"}});
    // B002's 收到 of 100 and date of 2000/8/1 are what guardsIgnoreWhetherOkWasPressed finds in the
    // remark "$100~2000/8/1" when this row is the one written.
    r.dayB002 = shop.addDaily({{"客戶", "B002"}, {"電話", "0287654321"}, {"日期", "2000/8/1"}, {"收到", "100"}});
    // Ids rise in the order rows are added, so an entry saved later always gets an id above this
    // one. fullEntryThenPlan relies on that to tell the new A001 entry from this one.
    r.dayA001Old = shop.addDaily({{"客戶", "A001"}, {"電話", "0912345678"}, {"日期", "2000/7/1"}});
    return r;
}

// The desk after a clerk signed in. Dialogs it left open go before the shop's file does.
struct Desk {
    // The window is shown first and then unlocked as after a clerk's sign-in, so every test starts
    // with the controls a signed-in clerk would have.
    explicit Desk(TestShop& shop) : form(shop.services())
    {
        form.show();
        form.unlockAfterSignIn();
    }
    ~Desk()
    {
        // The casts give the initializer list a single element type. Deleting a null pointer does
        // nothing in C++, so a dialog that was never opened, or has already been deleted, is
        // harmless here.
        for (QWidget* dialog : {static_cast<QWidget*>(form.form44()), static_cast<QWidget*>(form.form55()),
                                static_cast<QWidget*>(form.form33())})
            delete dialog;
    }
    // Looks the desk's controls up by name on each call rather than keeping them, so callers
    // always get the controls the form has at that moment.
    test::Form22Controls ui() const { return test::controls(form); }

    Form22 form;
};

// What the event loop does after a window closed itself.
void settle()
{
    // Handles only posted deferred-delete events, so windows that scheduled their own deletion are
    // really destroyed. Afterwards the desk's form33, form44 and form55 pointers can be checked
    // for null, as closingDeskClosesDialogsAndWritesPending does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool isOpen(const QWidget* window)
{
    // A null pointer counts as closed, so a dialog that was never created, or has been deleted,
    // passes a !isOpen check.
    return window && window->isVisible();
}

// "該帳新增", answered Yes.
PasswordDialog* askNewEntry(TestShop& shop, Desk& desk)
{
    // The Yes answer must be queued before the click, because the confirmation is asked inside the
    // click itself. Whatever form44 holds afterwards is returned; when the dialog was already
    // open, that is the same window.
    shop.messages.answers << Answer::Yes;
    desk.ui().Command7->click();
    return desk.form.form44();
}

void typeInto(QLineEdit* box, const QString& text)
{
    // Clearing first makes the typed text replace what was there. keyClicks sends real key events,
    // so the box goes through its own key handling as it would for a clerk, unlike setText.
    box->clear();
    QTest::keyClicks(box, text);
}

// The clerk re-verifies on the row the dialog shows.
void signIn(PasswordDialog* dialog, const QString& password)
{
    // Command1 is the dialog's "登入" button, and pressing it is what checks the password against
    // the clerk the dialog shows.
    typeInto(test::passwordDialogControls(*dialog).Text1, password);
    test::passwordDialogControls(*dialog).Command1->click();
}

// A started entry as 阿明, with the description and amounts picked.
void startEntry(TestShop& shop, Desk& desk, const QString& description, const QString& paid, const QString& taken)
{
    // After the pass, the desk holds a new pending row prefilled for 阿明 and A001. The combos are
    // then filled with setText: DBCombo1 takes the description, DBCombo2 支出 and DBCombo3 收到,
    // matching the paid and taken columns of amounts_data.
    signIn(askNewEntry(shop, desk), kMingPassword);
    desk.ui().DBCombo1->setText(description);
    desk.ui().DBCombo2->setText(paid);
    desk.ui().DBCombo3->setText(taken);
}

// Everything Command8 would change, to show that a refused press changed none of it.
struct Untouched {
    // Takes the snapshot at construction, so tests build it after their setup and just before the
    // Command8 press that should change nothing.
    explicit Untouched(const TestShop& shop, const Desk& desk)
        : dailyRows(shop.count(daily())), printed(desk.form.printedLines()), remarks(desk.ui().Text18->toPlainText()),
          position(desk.ui().Data3->position()), row(desk.ui().Data3->rowId())
    {
    }
    // Beyond comparing with the snapshot, this also requires the two visible marks of a save to be
    // absent: Text19 in the save colour and an open calculator. Neither has a before value to
    // compare.
    void verify(const TestShop& shop, const Desk& desk) const
    {
        QCOMPARE(shop.count(daily()), dailyRows);
        QCOMPARE(desk.form.printedLines(), printed);
        QCOMPARE(desk.ui().Text18->toPlainText(), remarks);
        QCOMPARE(desk.ui().Data3->position(), position);
        QCOMPARE(desk.ui().Data3->rowId(), row);
        QVERIFY(textColour(desk.ui().Text19) != kSaveMark);
        QVERIFY(!isOpen(desk.form.form33()));
    }

    qint64 dailyRows;
    QStringList printed;
    QString remarks;
    RecordCursor::Position position;
    std::optional<qint64> row;
};

// Which of the desk's controls take input and which are shown, by name.
QMap<QString, QString> editState(const Form22& desk)
{
    // Only the desk's direct children are looked at. Separate windows and unnamed widgets are
    // skipped, so opening a dialog never counts as a change. The value reads, for example,
    // "Text14: unlocked shown", with "-" for widgets that have no edit lock, such as labels.
    QMap<QString, QString> state;
    for (QWidget* w : desk.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || w->objectName().isEmpty())
            continue;
        QString locked = QStringLiteral("-");
        if (auto* line = qobject_cast<QLineEdit*>(w))
            locked = line->isReadOnly() ? QStringLiteral("locked") : QStringLiteral("unlocked");
        else if (auto* text = qobject_cast<QPlainTextEdit*>(w))
            locked = text->isReadOnly() ? QStringLiteral("locked") : QStringLiteral("unlocked");
        else if (auto* combo = qobject_cast<ListCombo*>(w))
            locked = combo->isLocked() ? QStringLiteral("locked") : QStringLiteral("unlocked");
        // isHidden reports the widget's own hidden flag, so the result does not depend on whether
        // its parents are visible.
        state[w->objectName()] = locked + (w->isHidden() ? QStringLiteral(" hidden") : QStringLiteral(" shown"));
    }
    return state;
}

// Only after's keys are walked. A key missing from before compares against an empty string and is
// reported, while a widget present only in before is not.
QStringList changes(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value())
            changed << it.key() + QStringLiteral(": ") + it.value();
    return changed;
}

} // namespace

// QTest runs each private slot as a test, feeding every *_data slot's rows one at a time to the
// slot of the same name. Each test builds its own TestShop and Desk, so none depends on another's
// state.
class TstDeskAccount : public QObject {
    Q_OBJECT

private slots:
    // Account entry.
    void noAtTheConfirmationOpensNothing();
    void reverificationOpensModelessAndComesForward();
    void wrongPasswordStartsNoRow();
    void passStartsPrefilledRowAndNextPassStoresIt();
    void fullEntryThenPlan();
    void amounts_data();
    void amounts();
    void amountNotANumberIsRefused_data();
    void amountNotANumberIsRefused();
    void guards_data();
    void guards();
    void saveWithoutOpenDialogDoesNothing_data();
    void saveWithoutOpenDialogDoesNothing();
    void guardsIgnoreWhetherOkWasPressed();
    void openCalculatorIsBroughtForwardUnchanged();
    void calculatorCloseBoxAndConfirmWithoutComputeChangeNothing();

    // Settings sign-in.
    void settingsDialogOpensModelessAndComesForward();
    void settingsSignIn_data();
    void settingsSignIn();
    void changedSettingsSteerNextRentalScan();

    // The desk closing.
    void closingDeskClosesDialogsAndWritesPending();
    void closingDeskWhileTheFileIsHeldKeepsEverything();
};

// With No, exactly one question is asked and nothing opens. The daily cursor stays on B002's
// stored row.
void TstDeskAccount::noAtTheConfirmationOpensNothing()
{
    TestShop shop;
    const Rows rows = fill(shop);
    Desk desk(shop);
    shop.messages.answers << Answer::No;

    desk.ui().Command7->click();

    // A single question shows that No stops the press before any re-verification starts.
    QCOMPARE(shop.messages.asked.size(), 1);
    QCOMPARE(shop.messages.asked.first().text, QStringLiteral("是否確定新筆入帳!"));
    QCOMPARE(shop.messages.asked.first().icon, MessageBox::Icon::None);
    QVERIFY(desk.form.form44() == nullptr);
    QCOMPARE(desk.ui().Data3->rowId(), std::optional<qint64>(rows.dayB002));
    QCOMPARE(desk.ui().Data3->position(), RecordCursor::Position::Stored);
}

// The dialog is modeless and no modal widget is active, so the desk keeps taking input. The dialog
// shows the first option row's clerk, 阿明, with its navigation bar visible and focus on Text3.
void TstDeskAccount::reverificationOpensModelessAndComesForward()
{
    TestShop shop;
    fill(shop);
    Desk desk(shop);

    PasswordDialog* dialog = askNewEntry(shop, desk);

    QVERIFY(isOpen(dialog));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("再次驗証密碼"));
    QVERIFY(!dialog->isModal());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(test::passwordDialogControls(*dialog).Text3->text(), QStringLiteral("阿明"));
    QVERIFY(test::passwordDialogControls(*dialog).Data1Bar->isVisible());
    QCOMPARE(test::passwordDialogControls(*dialog).Data1Bar->caption(), QStringLiteral("Data1"));
    QCOMPARE(dialog->focusWidget(), test::passwordDialogControls(*dialog).Text3);

    // The desk stays usable; a second "該帳新增" brings the same dialog forward as the clerk left it.
    test::passwordDialogControls(*dialog).Data1Bar->nextButton()->click();
    typeInto(test::passwordDialogControls(*dialog).Text1, QStringLiteral("half"));
    QCOMPARE(askNewEntry(shop, desk), dialog);
    QVERIFY(isOpen(dialog));
    QCOMPARE(test::passwordDialogControls(*dialog).Text1->text(), QStringLiteral("half"));
    QCOMPARE(test::passwordDialogControls(*dialog).Text3->text(), QStringLiteral("小華"));
}

// A case-changed password fails. The dialog stays open with the typed text, Data3 is still on
// B002's stored row with DBCombo4 empty, and no notice is shown, so the refusal is silent.
void TstDeskAccount::wrongPasswordStartsNoRow()
{
    TestShop shop;
    const Rows rows = fill(shop);
    Desk desk(shop);
    PasswordDialog* dialog = askNewEntry(shop, desk);

    signIn(dialog, QStringLiteral("MING-PW"));

    QVERIFY(isOpen(dialog));
    QCOMPARE(test::passwordDialogControls(*dialog).Text1->text(), QStringLiteral("MING-PW"));
    QCOMPARE(desk.ui().Data3->position(), RecordCursor::Position::Stored);
    QCOMPARE(desk.ui().Data3->rowId(), std::optional<qint64>(rows.dayB002));
    QCOMPARE(desk.ui().Text19->text(), QStringLiteral("B002"));
    QVERIFY(desk.ui().DBCombo4->text().isEmpty());
    QVERIFY(shop.messages.informed.isEmpty());
}

void TstDeskAccount::passStartsPrefilledRowAndNextPassStoresIt()
{
    TestShop shop;
    fill(shop);
    // The day is set before the desk is built, and the date is written without leading zeros:
    // 2001-02-03 shows as "2001/2/3" in Text17 and in the file.
    shop.clock.day = QDate(2001, 2, 3);
    Desk desk(shop);
    PasswordDialog* dialog = askNewEntry(shop, desk);
    const qint64 rowsBefore = shop.count(daily());

    signIn(dialog, kMingPassword);

    QVERIFY(isOpen(dialog)); // it stays open for "儲存+點數"
    QCOMPARE(desk.ui().Data3->position(), RecordCursor::Position::New);
    QCOMPARE(desk.ui().DBCombo4->text(), QStringLiteral("阿明"));
    QCOMPARE(desk.ui().Text15->text(), QStringLiteral("0912345678"));
    QCOMPARE(desk.ui().Text19->text(), QStringLiteral("A001"));
    QCOMPARE(desk.ui().Text17->text(), QStringLiteral("2001/2/3"));
    // After the pass, focus moves to DBCombo2 (支出), the first amount the clerk fills in.
    QCOMPARE(desk.form.focusWidget(), static_cast<QWidget*>(desk.ui().DBCombo2));
    QCOMPARE(shop.count(daily()), rowsBefore); // pending, not written

    // A second press of the same dialog's Command1 writes the pending row. The desk then starts
    // another new row, clearing DBCombo3 but keeping 阿明 in DBCombo4.
    desk.ui().DBCombo3->setText(QStringLiteral("500"));
    test::passwordDialogControls(*dialog).Command1->click();

    QCOMPARE(shop.count(daily()), rowsBefore + 1);
    const qint64 first = rowsBefore + 1; // rows are numbered in the order they are added
    QCOMPARE(shop.value(daily(), first, "員工姓名"), std::optional<QString>("阿明"));
    QCOMPARE(shop.value(daily(), first, "客戶"), std::optional<QString>("A001"));
    QCOMPARE(shop.value(daily(), first, "電話"), std::optional<QString>("0912345678"));
    QCOMPARE(shop.value(daily(), first, "日期"), std::optional<QString>("2001/2/3"));
    QCOMPARE(shop.value(daily(), first, "收到"), std::optional<QString>("500"));
    QCOMPARE(desk.ui().Data3->position(), RecordCursor::Position::New);
    QVERIFY(desk.ui().DBCombo3->text().isEmpty());
    QCOMPARE(desk.ui().DBCombo4->text(), QStringLiteral("阿明"));
}

void TstDeskAccount::fullEntryThenPlan()
{
    TestShop shop;
    const Rows rows = fill(shop);
    shop.clock.day = QDate(2000, 8, 2);
    Desk desk(shop);
    const auto& ui = desk.ui();
    const int printedBefore = desk.form.printedLines().size();
    startEntry(shop, desk, QStringLiteral("入會"), QStringLiteral("0"), QStringLiteral("500"));

    // Command8 saves the entry, closes the re-verification dialog (form44 becomes null), opens the
    // calculator, adds one empty printed line, writes the remark and marks Text19.
    ui.Command8->click();

    QVERIFY(desk.form.form44() == nullptr);
    QVERIFY(isOpen(desk.form.form33()));
    QCOMPARE(desk.form.printedLines().size(), printedBefore + 1);
    QCOMPARE(desk.form.printedLines().last(), QString());
    // The remark is built as description, "$", amount, "~", date. Here 入會 with 收到 500 on 2000/8/2
    // gives "入會$500~2000/8/2".
    QCOMPARE(ui.Text18->toPlainText(), QStringLiteral("入會$500~2000/8/2"));
    QCOMPARE(textColour(ui.Text19), kSaveMark);

    // The row is in the file and in view: the customer's newest entry, not the older one.
    const auto saved = ui.Data3->rowId();
    QVERIFY(saved.has_value());
    QVERIFY(*saved > rows.dayA001Old);
    QCOMPARE(ui.Text19->text(), QStringLiteral("A001"));
    QCOMPARE(shop.value(daily(), *saved, "說明"), std::optional<QString>("入會"));
    QCOMPARE(shop.value(daily(), *saved, "收到"), std::optional<QString>("500"));
    QCOMPARE(shop.value(daily(), *saved, "支出"), std::optional<QString>("0"));
    QCOMPARE(shop.value(daily(), *saved, "員工姓名"), std::optional<QString>("阿明"));
    QCOMPARE(shop.value(daily(), *saved, "日期"), std::optional<QString>("2000/8/2"));
    // The remark is in the customer's row at once.
    QCOMPARE(shop.value(customers(), rows.a001, "附註"), std::optional<QString>("入會$500~2000/8/2"));

    // The points calculator: the card on its last row, 5 a day, 3 a visit, 30 days.
    Form33* calc = desk.form.form33();
    // The last row is the card option, shown by 1000 in Text2. DBCombo3 is set before Command1
    // computes, and the three limits are set before Command2 confirms and closes the calculator.
    test::form33Controls(*calc).Data1Bar->lastButton()->click();
    QCOMPARE(test::form33Controls(*calc).Text2->text(), QStringLiteral("1000"));
    test::form33Controls(*calc).DBCombo3->setText(QStringLiteral("5"));
    test::form33Controls(*calc).Command1->click();
    test::form33Controls(*calc).DBCombo5->setText(QStringLiteral("5"));
    test::form33Controls(*calc).DBCombo6->setText(QStringLiteral("3"));
    test::form33Controls(*calc).DBCombo4->setText(QStringLiteral("30"));
    test::form33Controls(*calc).Command2->click();

    QVERIFY(!isOpen(desk.form.form33()));
    // Confirming writes 45 to Text7 and to 片數, replacing the customer's earlier 3. It also appends
    // the limits to the remark in the order per day, per visit, days.
    QCOMPARE(ui.Text7->text(), QStringLiteral("45"));
    QCOMPARE(ui.Text18->toPlainText(), QStringLiteral("入會$500~2000/8/2每天限片5片每次限片3限期30天"));
    QCOMPARE(shop.value(customers(), rows.a001, "片數"), std::optional<QString>("45"));
    QCOMPARE(shop.value(customers(), rows.a001, "附註"),
             std::optional<QString>("入會$500~2000/8/2每天限片5片每次限片3限期30天"));
}

void TstDeskAccount::amounts_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("remarks");
    // Which amount the remark names is the rule's (tst_counterrules); here the remark reaches the box and the
    // file, and the entry is written with or without one.
    QTest::newRow("支出 0, 收到 500") << "入會"
                                      << "0"
                                      << "500"
                                      << "入會$500~2000/8/2";
    // With both amounts 0 no remark is written, yet the entry is still saved. amounts checks that
    // with the same assertions as the other rows.
    QTest::newRow("both 0: no remark") << "入會"
                                       << "0"
                                       << "0"
                                       << "";
    // With both amounts set, the remark names 支出: 退費 with 200 gives "退費$200~2000/8/2".
    QTest::newRow("both not 0: 支出 wins") << "退費"
                                           << "200"
                                           << "500"
                                           << "退費$200~2000/8/2";
}

void TstDeskAccount::amounts()
{
    QFETCH(QString, description);
    QFETCH(QString, paid);
    QFETCH(QString, taken);
    QFETCH(QString, remarks);
    TestShop shop;
    const Rows rows = fill(shop);
    Desk desk(shop);
    const qint64 rowsBefore = shop.count(daily());
    const int printedBefore = desk.form.printedLines().size();
    startEntry(shop, desk, description, paid, taken);

    desk.ui().Command8->click();

    QVERIFY(shop.messages.informed.isEmpty());
    QCOMPARE(desk.ui().Text18->toPlainText(), remarks);
    // value_or lets an absent 附註 match the empty expectation of the "both 0" row.
    QCOMPARE(shop.value(customers(), rows.a001, "附註").value_or(QString()), remarks);
    // With or without a remark the entry is written and shown, and the calculator opens.
    QCOMPARE(shop.count(daily()), rowsBefore + 1);
    // The new entry takes the next id, one above the row count before the press, and the desk's
    // cursor stands on it.
    QCOMPARE(desk.ui().Data3->rowId(), std::optional<qint64>(rowsBefore + 1));
    QCOMPARE(shop.value(daily(), rowsBefore + 1, "員工姓名"), std::optional<QString>("阿明"));
    QCOMPARE(desk.form.printedLines().size(), printedBefore + 1);
    QCOMPARE(textColour(desk.ui().Text19), kSaveMark);
    QVERIFY(isOpen(desk.form.form33()));
    QVERIFY(desk.form.form44() == nullptr);
}

void TstDeskAccount::amountNotANumberIsRefused_data()
{
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("taken");
    // Amounts written in Chinese numerals are not numbers. The first row fails on 支出; the second
    // sets 支出 to 0 so that only 收到 can fail, showing that both fields are checked.
    QTest::newRow("支出 in words") << "五十"
                                   << "500";
    QTest::newRow("收到 in words after 支出 0") << "0"
                                                << "五百";
}

void TstDeskAccount::amountNotANumberIsRefused()
{
    QFETCH(QString, paid);
    QFETCH(QString, taken);
    TestShop shop;
    const Rows rows = fill(shop);
    Desk desk(shop);
    startEntry(shop, desk, QStringLiteral("入會"), paid, taken);
    const Untouched before(shop, desk);

    desk.ui().Command8->click();

    // Exactly one notice is shown. The dialog stays open, the row stays pending, and A001 never
    // gets a 附註 value.
    QCOMPARE(shop.messages.informed.size(), 1);
    before.verify(shop, desk);
    QVERIFY(isOpen(desk.form.form44()));
    QCOMPARE(desk.ui().Data3->position(), RecordCursor::Position::New);
    QVERIFY(!shop.value(customers(), rows.a001, "附註").has_value());
}

void TstDeskAccount::guards_data()
{
    // scroll is how many times the dialog's next button is pressed, clerk is what DBCombo4 is set
    // to, retyped is a password typed into the dialog after the pass (empty leaves it alone), and
    // saved says whether Command8 writes the entry.
    QTest::addColumn<int>("scroll");
    QTest::addColumn<QString>("clerk");
    QTest::addColumn<QString>("retyped");
    QTest::addColumn<bool>("saved");
    QTest::newRow("DBCombo4 changed to another clerk") << 0 << "小華"
                                                       << "" << false;
    // Even a trailing space in DBCombo4 stops the save, so the name must equal the dialog's clerk
    // exactly.
    QTest::newRow("DBCombo4 with a trailing space") << 0 << "阿明 "
                                                    << "" << false;
    QTest::newRow("dialog scrolled to another clerk") << 1 << "阿明"
                                                      << "" << false;
    QTest::newRow("password retyped wrong after the pass") << 0 << "阿明"
                                                           << "ming" << false;
    // All three follow 小華 here: the dialog's row, DBCombo4 and the password. So the save passes
    // and the entry is written under 小華.
    QTest::newRow("scrolled, and DBCombo4 and password follow") << 1 << "小華"
                                                                << "hua-pw" << true;
}

void TstDeskAccount::guards()
{
    QFETCH(int, scroll);
    QFETCH(QString, clerk);
    QFETCH(QString, retyped);
    QFETCH(bool, saved);
    TestShop shop;
    fill(shop);
    Desk desk(shop);
    startEntry(shop, desk, QStringLiteral("入會"), QStringLiteral("0"), QStringLiteral("500"));
    PasswordDialog* dialog = desk.form.form44();
    // The changes come in order after a pass as 阿明: DBCombo4, then the dialog's row, then the
    // password. The snapshot is taken only after all of them.
    desk.ui().DBCombo4->setText(clerk);
    for (int i = 0; i < scroll; ++i)
        test::passwordDialogControls(*dialog).Data1Bar->nextButton()->click();
    if (!retyped.isEmpty())
        typeInto(test::passwordDialogControls(*dialog).Text1, retyped);
    const Untouched before(shop, desk);

    desk.ui().Command8->click();

    // None of the rows shows a notice, so a failed guard is silent, unlike a non-numeric amount.
    QVERIFY(shop.messages.informed.isEmpty());
    if (saved) {
        QCOMPARE(shop.count(daily()), before.dailyRows + 1);
        QCOMPARE(shop.value(daily(), before.dailyRows + 1, "員工姓名"), std::optional<QString>(clerk));
        QVERIFY(isOpen(desk.form.form33()));
        return;
    }
    before.verify(shop, desk);
    QVERIFY(isOpen(dialog));
    QCOMPARE(desk.ui().Data3->position(), RecordCursor::Position::New);
}

void TstDeskAccount::saveWithoutOpenDialogDoesNothing_data()
{
    // The four ways form44 can be missing when Command8 is pressed: never opened, cancelled,
    // closed by its close box, or closed by an earlier save.
    QTest::addColumn<QString>("how");
    QTest::newRow("never opened") << "never";
    QTest::newRow("cancelled after the pass") << "cancelled";
    QTest::newRow("closed by its close box after the pass") << "closeBox";
    QTest::newRow("closed by the previous save") << "saved";
}

void TstDeskAccount::saveWithoutOpenDialogDoesNothing()
{
    QFETCH(QString, how);
    TestShop shop;
    fill(shop);
    Desk desk(shop);
    // The first options row's clerk in DBCombo4: the dialog's starting state would name the same clerk.
    if (how == QLatin1String("never")) {
        // The combos are made to look like a started entry, which shows that Command8 checks for
        // the open dialog and not for what the combos hold.
        desk.ui().DBCombo4->setText(QStringLiteral("阿明"));
        desk.ui().DBCombo3->setText(QStringLiteral("500"));
    } else {
        startEntry(shop, desk, QStringLiteral("入會"), QStringLiteral("0"), QStringLiteral("500"));
        PasswordDialog* dialog = desk.form.form44();
        if (how == QLatin1String("cancelled"))
            test::passwordDialogControls(*dialog).Command2->click();
        else if (how == QLatin1String("closeBox"))
            dialog->close();
        else
            desk.ui().Command8->click();
    }
    const bool cancelled = how == QLatin1String("cancelled") || how == QLatin1String("closeBox");
    const Untouched before(shop, desk);
    // In the "saved" row the calculator is already open. The same pointer afterwards shows the
    // refused press did not replace it.
    const QWidget* calculator = desk.form.form33();

    desk.ui().Command8->click();
    QCOMPARE(shop.count(daily()), before.dailyRows);
    QCOMPARE(desk.form.printedLines(), before.printed);
    QCOMPARE(desk.ui().Text18->toPlainText(), before.remarks);
    QCOMPARE(desk.ui().Data3->position(), before.position);
    QCOMPARE(desk.form.form33(), calculator);
    if (cancelled) // a started row stays pending on the desk
        QCOMPARE(desk.ui().Data3->position(), RecordCursor::Position::New);

    // The same once the closed dialog is gone for good.
    settle();
    desk.ui().Command8->click();
    QCOMPARE(shop.count(daily()), before.dailyRows);
    QCOMPARE(desk.form.printedLines(), before.printed);
}

void TstDeskAccount::guardsIgnoreWhetherOkWasPressed()
{
    // Name and password match in the dialog, but "登入" was never pressed: the daily sheet's current row
    // is the one written, and the remark comes from what the combos show.
    TestShop shop;
    const Rows rows = fill(shop);
    Desk desk(shop);
    PasswordDialog* dialog = askNewEntry(shop, desk);
    typeInto(test::passwordDialogControls(*dialog).Text1, kMingPassword);
    desk.ui().DBCombo4->setText(QStringLiteral("阿明"));
    const qint64 rowsBefore = shop.count(daily());

    desk.ui().Command8->click();

    QVERIFY(isOpen(desk.form.form33()));
    QCOMPARE(shop.count(daily()), rowsBefore);
    QCOMPARE(shop.value(daily(), rows.dayB002, "員工姓名"), std::optional<QString>("阿明"));
    QCOMPARE(desk.ui().Data3->rowId(), std::optional<qint64>(rows.dayB002));
    // B002's row has no description, so the remark starts at "$".
    QCOMPARE(desk.ui().Text18->toPlainText(), QStringLiteral("$100~2000/8/1"));
}

void TstDeskAccount::openCalculatorIsBroughtForwardUnchanged()
{
    TestShop shop;
    const Rows rows = fill(shop);
    Desk desk(shop);
    startEntry(shop, desk, QStringLiteral("入會"), QStringLiteral("0"), QStringLiteral("500"));
    desk.ui().Command8->click();
    Form33* calc = desk.form.form33();
    // A value typed into Text1 and a move to the last row, made before the next save, show what a
    // second Command8 does to a calculator that is already open.
    typeInto(test::form33Controls(*calc).Text1, QStringLiteral("7"));
    test::form33Controls(*calc).Data1Bar->lastButton()->click();

    startEntry(shop, desk, QStringLiteral("退費"), QStringLiteral("200"), QStringLiteral("0"));
    desk.ui().Command8->click();

    // The same calculator comes forward with Text1 still 7 and Text3 still 25, the card row's 每支.
    QCOMPARE(desk.form.form33(), calc);
    QVERIFY(isOpen(calc));
    QCOMPARE(test::form33Controls(*calc).Text1->text(), QStringLiteral("7"));
    QCOMPARE(test::form33Controls(*calc).Text3->text(), QStringLiteral("25"));
    // Each save appends its remark to the customer's 附註, so the second entry's text follows the
    // first.
    QCOMPARE(shop.value(customers(), rows.a001, "附註"), std::optional<QString>("入會$500~2000/8/2退費$200~2000/8/2"));
}

void TstDeskAccount::calculatorCloseBoxAndConfirmWithoutComputeChangeNothing()
{
    TestShop shop;
    const Rows rows = fill(shop);
    Desk desk(shop);
    // Both amounts are 0, so this save writes no remark, and closing the calculator by its close
    // box leaves points and remarks as they were.
    startEntry(shop, desk, QStringLiteral("入會"), QStringLiteral("0"), QStringLiteral("0"));
    desk.ui().Command8->click();
    const Form33* closed = desk.form.form33();
    desk.form.form33()->close();

    QCOMPARE(desk.ui().Text7->text(), QStringLiteral("3"));
    QVERIFY(desk.ui().Text18->toPlainText().isEmpty());
    QCOMPARE(shop.value(customers(), rows.a001, "片數"), std::optional<QString>("3"));

    // Next entry, before the closed window is gone: a fresh calculator opens, and its "確定" with
    // nothing computed in this run keeps the member's points and remarks, on screen and in the file,
    // and tells the clerk to compute first; the calculator stays open.
    startEntry(shop, desk, QStringLiteral("入會"), QStringLiteral("0"), QStringLiteral("0"));
    desk.ui().Command8->click();
    Form33* fresh = desk.form.form33();
    QVERIFY(fresh != closed);
    QVERIFY(isOpen(fresh));
    QVERIFY(test::form33Controls(*fresh).Data1->isOpen());
    const qsizetype noticesBefore = shop.messages.informed.size();
    // Command2 is pressed with no Command1 in this calculator. That brings one notice, and the
    // calculator stays open with nothing changed.
    test::form33Controls(*fresh).Command2->click();

    QCOMPARE(shop.messages.informed.size(), noticesBefore + 1);
    QCOMPARE(shop.messages.informed.last(), QStringLiteral("請先按「計算」算出點數，再按「確定」。"));
    QVERIFY(isOpen(desk.form.form33()));
    QCOMPARE(desk.ui().Text7->text(), QStringLiteral("3"));
    QVERIFY(desk.ui().Text18->toPlainText().isEmpty());
    QCOMPARE(shop.value(customers(), rows.a001, "片數"), std::optional<QString>("3"));
    QVERIFY(shop.value(customers(), rows.a001, "附註").value_or(QString()).isEmpty());
}

void TstDeskAccount::settingsDialogOpensModelessAndComesForward()
{
    TestShop shop;
    fill(shop);
    Desk desk(shop);

    desk.ui().Command10->click();

    // The settings dialog shows the settings person, 老闆, and hides its navigation bar, so it
    // cannot move to another person.
    PasswordDialog* dialog = desk.form.form55();
    QVERIFY(isOpen(dialog));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("設定登入"));
    QVERIFY(!dialog->isModal());
    QCOMPARE(test::passwordDialogControls(*dialog).Text3->text(), QStringLiteral("老闆"));
    QVERIFY(!test::passwordDialogControls(*dialog).Data1Bar->isVisible());

    // A second Command10 brings the same dialog forward with the typed text kept, just as the
    // re-verification dialog does.
    typeInto(test::passwordDialogControls(*dialog).Text1, QStringLiteral("boss"));
    desk.ui().Command10->click();
    QCOMPARE(desk.form.form55(), dialog);
    QVERIFY(isOpen(dialog));
    QCOMPARE(test::passwordDialogControls(*dialog).Text1->text(), QStringLiteral("boss"));
}

void TstDeskAccount::settingsSignIn_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("unlocks");
    // Only an exact match unlocks. Letter case and a trailing space both fail, and when no
    // settings password is stored, typing nothing fails too.
    QTest::newRow("right password") << std::optional<QString>("boss-pw") << "boss-pw" << true;
    QTest::newRow("wrong password") << std::optional<QString>("boss-pw") << "boss" << false;
    QTest::newRow("other letter case") << std::optional<QString>("boss-pw") << "BOSS-PW" << false;
    QTest::newRow("trailing space") << std::optional<QString>("boss-pw") << "boss-pw " << false;
    QTest::newRow("no settings password, nothing typed") << std::optional<QString>() << "" << false;
}

void TstDeskAccount::settingsSignIn()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, typed);
    QFETCH(bool, unlocks);
    TestShop shop;
    fill(shop);
    // Set again after fill, with this row's stored password, and before the desk is built.
    shop.setSettingsPerson(QStringLiteral("老闆"), stored);
    Desk desk(shop);
    // The snapshot is taken before Command10, but the dialog is a window and editState skips
    // windows, so only the desk's own controls can differ.
    const auto before = editState(desk.form);
    desk.ui().Command10->click();
    PasswordDialog* dialog = desk.form.form55();

    signIn(dialog, typed);

    const QStringList changed = changes(before, editState(desk.form));
    // A failed sign-in changes no control, and the dialog stays open with what was typed.
    if (!unlocks) {
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(", ")));
        QVERIFY(isOpen(dialog));
        QCOMPARE(test::passwordDialogControls(*dialog).Text1->text(), typed);
        return;
    }
    QVERIFY(!isOpen(desk.form.form55()));
    // A pass closes the dialog and changes exactly six controls: Text9, Text14, Text21 and Text22
    // become editable and shown, and Label14 and Label23_1 are shown.
    QCOMPARE(QSet<QString>(changed.cbegin(), changed.cend()),
             QSet<QString>({"Text9: unlocked shown", "Text14: unlocked shown", "Label14: - shown", "Label23_1: - shown",
                            "Text21: unlocked shown", "Text22: unlocked shown"}));
    QCOMPARE(desk.ui().Text14->text(), QStringLiteral("30"));
    QVERIFY(shop.messages.informed.isEmpty());
}

void TstDeskAccount::changedSettingsSteerNextRentalScan()
{
    TestShop shop;
    fill(shop);
    shop.clock.day = QDate(2000, 8, 2);
    // Films 6 and 14 days old (the release day is day 1): both new under the 30 days a run starts with.
    shop.addFilm({{"條碼", "X0"}, {"片名", "片頭"}, {"計片點數", "1"}});
    // Counting the release day as day 1, 2000/7/28 to 2000/8/2 is 6 days and 2000/7/20 to 2000/8/2
    // is 14.
    const qint64 newer = shop.addFilm(
        {{"條碼", "N1"}, {"片名", "新片"}, {"計片點數", "1"}, {"出片日期", "2000/7/28"}, {"租約天數", "0"}});
    const qint64 older = shop.addFilm(
        {{"條碼", "O1"}, {"片名", "舊片"}, {"計片點數", "1"}, {"出片日期", "2000/7/20"}, {"租約天數", "0"}});
    Desk desk(shop);
    desk.ui().Command10->click();
    signIn(desk.form.form55(), QStringLiteral("boss-pw"));
    // Text14 lowers the limit from 30 to 10, so the 14-day film falls past it while the 6-day film
    // stays under. Text21 and Text22 give 7 and 9 as the values to write.
    typeInto(desk.ui().Text14, QStringLiteral("10"));
    typeInto(desk.ui().Text21, QStringLiteral("7"));
    typeInto(desk.ui().Text22, QStringLiteral("9"));

    shop.input.answers << QStringLiteral("N1") << QStringLiteral("O1"); // then Cancel ends the chain
    desk.ui().Command1->click();

    // The 6-day film gets Text21's 7 and the 14-day film gets Text22's 9, so the scan used the
    // edited settings and not the 30 days it started with.
    QCOMPARE(shop.value(films(), newer, "租約天數"), std::optional<QString>("7"));
    QCOMPARE(shop.value(films(), older, "租約天數"), std::optional<QString>("9"));
}

void TstDeskAccount::closingDeskClosesDialogsAndWritesPending()
{
    TestShop shop;
    const Rows rows = fill(shop);
    Desk desk(shop);
    // The calculator open from a saved entry, the re-verification open on a further started entry, the
    // settings sign-in open, and a customer change still pending.
    startEntry(shop, desk, QStringLiteral("入會"), QStringLiteral("0"), QStringLiteral("500"));
    // rowsBefore is counted after this first save, so the one new row expected after close is the
    // pending 退費 entry.
    desk.ui().Command8->click();
    startEntry(shop, desk, QStringLiteral("退費"), QStringLiteral("200"), QStringLiteral("0"));
    desk.ui().Command10->click();
    desk.ui().Text5->setText(QStringLiteral("王小同")); // typed through the input method
    const qint64 rowsBefore = shop.count(daily());
    QVERIFY(isOpen(desk.form.form33()) && isOpen(desk.form.form44()) && isOpen(desk.form.form55()));

    // close returns true and hides all three dialogs, writes the changed name and the pending
    // entry, and leaves 片數 at 3 because the calculator was never confirmed.
    QVERIFY(desk.form.close());

    QVERIFY(!isOpen(desk.form.form33()));
    QVERIFY(!isOpen(desk.form.form44()));
    QVERIFY(!isOpen(desk.form.form55()));
    QCOMPARE(shop.value(customers(), rows.a001, "姓名"), std::optional<QString>("王小同"));
    QCOMPARE(shop.count(daily()), rowsBefore + 1);
    QCOMPARE(shop.value(daily(), rowsBefore + 1, "說明"), std::optional<QString>("退費"));
    QCOMPARE(shop.value(customers(), rows.a001, "片數"), std::optional<QString>("3")); // the calculator said nothing
    // Once the deferred deletes run, the desk's three dialog pointers are null.
    settle();
    QVERIFY(desk.form.form33() == nullptr && desk.form.form44() == nullptr && desk.form.form55() == nullptr);
}

// Another program holds the file when the clerk closes the desk: the desk says so and stays as it was (its
// dialog, the typed change, the started entry, every cursor on its row), and it must not end the program by
// reading the file again. Once the file is free, closing writes everything.
void TstDeskAccount::closingDeskWhileTheFileIsHeldKeepsEverything()
{
    OSMIRA_FILE_ONLY(); // another program holds the file through SQLite
    TestShop shop;
    const Rows rows = fill(shop);
    const qint64 film = shop.addFilm({{"條碼", "A1"}, {"片名", "夏日"}});
    Desk desk(shop);
    startEntry(shop, desk, QStringLiteral("入會"), QStringLiteral("0"), QStringLiteral("500"));
    desk.ui().Text5->setText(QStringLiteral("王小同"));
    const qint64 rowsBefore = shop.count(daily());
    // Set before the lock is taken, so the desk's close meets the locked file with this wait in
    // force.
    shop.db().store().setBusyWait(std::chrono::milliseconds(50));

    bool closed = true;
    {
        // A second connection to the same file takes SQLite's exclusive lock, so the desk cannot
        // write while it is held. ROLLBACK releases the lock and the block ends the connection
        // before the second close.
        SQLite::Database other(shop.path().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        closed = desk.form.close();
        other.exec("ROLLBACK");
    }

    // The refused close shows one notice and keeps everything: the desk, its dialog, the typed
    // name, the cursors on the film, on A001 and on the pending row. The file still has the old
    // name and no new daily row.
    QVERIFY(!closed);
    QCOMPARE(shop.messages.informed.size(), 1);
    QVERIFY(isOpen(&desk.form));
    QVERIFY(isOpen(desk.form.form44()));
    QCOMPARE(desk.ui().Text5->text(), QStringLiteral("王小同"));
    QCOMPARE(desk.ui().Data1->rowId(), std::optional<qint64>(film));
    QCOMPARE(desk.ui().Data2->rowId(), std::optional<qint64>(rows.a001));
    QCOMPARE(desk.ui().Data3->position(), RecordCursor::Position::New);
    QCOMPARE(desk.ui().DBCombo1->text(), QStringLiteral("入會"));
    QCOMPARE(shop.value(customers(), rows.a001, "姓名"), std::optional<QString>("王大同"));
    QCOMPARE(shop.count(daily()), rowsBefore);

    // With the file free, the same close writes both the name change and the pending 入會 entry.
    QVERIFY(desk.form.close());
    QCOMPARE(shop.value(customers(), rows.a001, "姓名"), std::optional<QString>("王小同"));
    QCOMPARE(shop.count(daily()), rowsBefore + 1);
    QCOMPARE(shop.value(daily(), rowsBefore + 1, "說明"), std::optional<QString>("入會"));
}

QTEST_MAIN(TstDeskAccount)
#include "tst_deskaccount.moc"
