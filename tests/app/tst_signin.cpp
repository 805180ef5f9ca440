// The start of a run: the sign-in over the options table, and what the desk looks like after it.
#include "access/PasswordDialog.h"
#include "app/StartUp.h"
#include "data/RecordCursor.h"
#include "desk/Form22.h"
#include "jobs/ShopSettings.h"
#include "support/DesignNames.h"
#include "support/TestShop.h"
#include "widgets/BoundFields.h"
#include "widgets/NavigationBar.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace osmira;
using osmira::test::TestShop;

class TestSignIn : public QObject {
    Q_OBJECT

private:
    // Options table: the settings person on row 1 with the first clerk, another clerk, the first
    // clerk's name again with another password, a clerk without password, and a list-only row.
    void fill(TestShop& shop)
    {
        shop.addStaff(QStringLiteral("小美"), QStringLiteral("1234"));
        shop.setSettingsPerson(QStringLiteral("店長"), QStringLiteral("boss"));
        shop.addStaff(QStringLiteral("阿明"), QStringLiteral("Pass word"));
        shop.addStaff(QStringLiteral("小美"), QStringLiteral("other"));
        shop.addStaff(QStringLiteral("無密碼"), std::nullopt);
        shop.addOption({{QStringLiteral("選項"), QStringLiteral("入會")}});
    }

    // The next widget the Tab key reaches: the focus chain holds every widget, Tab stops only at
    // visible, enabled ones that take Tab focus.
    static QWidget* nextTabStop(QWidget* from)
    {
        QWidget* w = from->nextInFocusChain();
        while (w != from && !((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(w->window()) && w->isEnabled()))
            w = w->nextInFocusChain();
        return w;
    }

    static void moveTo(const PasswordDialog& dialog, int row)
    {
        test::passwordDialogControls(dialog).Data1Bar->firstButton()->click();
        for (int i = 1; i < row; ++i)
            test::passwordDialogControls(dialog).Data1Bar->nextButton()->click();
    }

private slots:
    void startsOnFirstRowWithFocusOnSignIn()
    {
        TestShop shop;
        fill(shop);
        StartUp run(shop.services());
        run.start();
        PasswordDialog* form11 = run.form11();
        QVERIFY(form11);
        QCOMPARE(form11->windowTitle(), QStringLiteral("登入"));
        QCOMPARE(test::passwordDialogControls(*form11).Text3->text(), QStringLiteral("小美"));
        QVERIFY(test::passwordDialogControls(*form11).Text3->isReadOnly());
        QVERIFY(test::passwordDialogControls(*form11).Text2->isHidden());
        QVERIFY(test::passwordDialogControls(*form11).Data1Bar->isVisibleTo(form11));
        QCOMPARE(test::passwordDialogControls(*form11).Data1Bar->caption(), QStringLiteral("Data1"));
        QCOMPARE(test::passwordDialogControls(*form11).Text1->echoMode(), QLineEdit::Password);
        QVERIFY(!test::passwordDialogControls(*form11).Text1->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(!test::passwordDialogControls(*form11).Command1->isDefault() &&
                !test::passwordDialogControls(*form11).Command1->autoDefault());
        QVERIFY(!test::passwordDialogControls(*form11).Command2->isDefault() &&
                !test::passwordDialogControls(*form11).Command2->autoDefault());
        QCOMPARE(form11->focusWidget(), test::passwordDialogControls(*form11).Command1);
        // Tab goes Command1, Command2, Text1, Text3 and round again.
        const QList<QWidget*> expected = {
            test::passwordDialogControls(*form11).Command2, test::passwordDialogControls(*form11).Text1,
            test::passwordDialogControls(*form11).Text3, test::passwordDialogControls(*form11).Command1};
        QWidget* at = test::passwordDialogControls(*form11).Command1;
        for (QWidget* next : expected) {
            at = nextTabStop(at);
            QCOMPARE(at, next);
        }
        QVERIFY(!run.desk());
    }

    void signIn_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("signsIn");
        QTest::addColumn<int>("rowAfter");

        QTest::newRow("right password, first row") << 1 << "1234" << true << 1;
        QTest::newRow("right password, later row") << 2 << "Pass word" << true << 2;
        QTest::newRow("wrong password") << 1 << "4321" << false << 1;
        QTest::newRow("other letter case") << 2 << "pass word" << false << 2;
        QTest::newRow("trailing space") << 1 << "1234 " << false << 1;
        QTest::newRow("leading space") << 1 << " 1234" << false << 1;
        // The same name on a later row: its own password signs in there; a failed attempt leaves the
        // dialog on the first row with that name.
        QTest::newRow("duplicate name, own password") << 3 << "other" << true << 3;
        QTest::newRow("duplicate name, wrong password") << 3 << "1234" << false << 1;
        // Rows without a stored password or without a name never sign anyone in.
        QTest::newRow("name without password, empty typed") << 4 << "" << false << 4;
        QTest::newRow("list-only row, empty typed") << 5 << "" << false << 5;
        QTest::newRow("settings password on a staff row") << 1 << "boss" << false << 1;
        QTest::newRow("the stored hash typed in") << 2 << "" << false << 2;
    }

    void signIn()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(bool, signsIn);
        QFETCH(int, rowAfter);

        TestShop shop;
        fill(shop);
        StartUp run(shop.services());
        run.start();
        QPointer<PasswordDialog> form11 = run.form11();
        moveTo(*form11, row);
        if (QTest::currentDataTag() == QByteArray("the stored hash typed in"))
            typed = test::passwordDialogControls(*form11).Text2->text();
        test::passwordDialogControls(*form11).Text1->setText(typed);
        QSignalSpy opened(&run, &StartUp::deskOpened);

        test::passwordDialogControls(*form11).Command1->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(opened.count(), signsIn ? 1 : 0);
        QCOMPARE(bool(run.desk()), signsIn);
        if (signsIn) {
            QVERIFY(form11.isNull()); // closed and gone
            QVERIFY(run.desk()->isVisible());
            return;
        }
        QVERIFY(form11 && form11->isVisible());
        QCOMPARE(test::passwordDialogControls(*form11).Text1->text(), typed); // the clerk corrects what they typed
        QCOMPARE(*test::passwordDialogControls(*form11).Data1->rowId(), qint64(rowAfter));
        QVERIFY(shop.messages.informed.isEmpty()); // refusals are silent
    }

    // The desk's own sign-in keeps no count of wrong passwords (only the back office's door does): after many wrong
    // ones the right one signs in at once.
    void theDeskTakesEveryTryAtOnce()
    {
        TestShop shop;
        fill(shop);
        StartUp run(shop.services());
        run.start();
        const auto controls = test::passwordDialogControls(*run.form11());
        for (int i = 0; i < 12; ++i) {
            controls.Text1->setText(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
            QVERIFY(controls.Command1->isEnabled());
            controls.Command1->click();
            QVERIFY(!run.desk());
        }
        controls.Text1->setText(QStringLiteral("1234"));
        QVERIFY(controls.Command1->isEnabled());
        controls.Command1->click();
        QVERIFY(run.desk());
    }

    void signInUnlocksTheDesk()
    {
        TestShop shop;
        fill(shop);
        shop.addDaily({{QStringLiteral("客戶"), QStringLiteral("A001")}});
        StartUp run(shop.services());
        run.start();
        test::passwordDialogControls(*run.form11()).Text1->setText(QStringLiteral("1234"));
        test::passwordDialogControls(*run.form11()).Command1->click();
        Form22* desk = run.desk();
        QVERIFY(desk);
        QVERIFY(desk->isMaximized() || desk->windowState().testFlag(Qt::WindowMaximized));
        const auto ui = test::controls(*desk);
        QVERIFY(!ui.Text24->isReadOnly());
        for (ListCombo* combo : {ui.DBCombo1, ui.DBCombo2, ui.DBCombo3, ui.DBCombo4})
            QVERIFY(!combo->isLocked());
        // Only those five: the rest stays as designed.
        for (QLineEdit* box : {ui.Text7, ui.Text9, ui.Text14, ui.Text21, ui.Text22, ui.Text19})
            QVERIFY(box->isReadOnly());
        // The unlocked combo takes what the clerk types, as a pending change of the daily-sheet row.
        QTest::keyClicks(ui.DBCombo1->lineEdit(), QStringLiteral("abc"));
        QCOMPARE(ui.DBCombo1->text(), QStringLiteral("abc"));
        QVERIFY(ui.Data3->isMarked(ui.Data3->columnIndex(QStringLiteral("說明"))));
    }

    // The shop's name in the desk's title, and the rental periods 本店設定 saved in its boxes from the start (one
    // left unset keeps the desk's own).
    void theDeskStartsWithTheShopsSettings()
    {
        TestShop shop;
        fill(shop);
        namespace setting = jobs::setting;
        jobs::saveShopSettings(shop.db().store(), {{setting::kShopName, {}, QStringLiteral("好萊塢影視")},
                                                   {setting::kNewFilmDays, {}, QStringLiteral("1")},
                                                   {setting::kOldFilmDays, {}, QStringLiteral("5")}});
        StartUp run(shop.services());
        run.start();
        test::passwordDialogControls(*run.form11()).Text1->setText(QStringLiteral("1234"));
        test::passwordDialogControls(*run.form11()).Command1->click();
        Form22* desk = run.desk();
        QVERIFY(desk);
        QCOMPARE(desk->windowTitle(), QStringLiteral("VCD條碼-->片名 — 好萊塢影視"));
        const auto ui = test::controls(*desk);
        QCOMPARE(ui.Text14->text(), QStringLiteral("30"));
        QCOMPARE(ui.Text21->text(), QStringLiteral("1"));
        QCOMPARE(ui.Text22->text(), QStringLiteral("5"));
    }

    void cancelEndsWithoutDesk_data()
    {
        QTest::addColumn<bool>("byCloseBox");
        QTest::newRow("取消") << false;
        QTest::newRow("close box") << true;
    }

    void cancelEndsWithoutDesk()
    {
        QFETCH(bool, byCloseBox);
        TestShop shop;
        fill(shop);
        StartUp run(shop.services());
        run.start();
        QPointer<PasswordDialog> form11 = run.form11();
        test::passwordDialogControls(*form11).Text1->setText(QStringLiteral("1234"));
        if (byCloseBox)
            form11->close();
        else
            test::passwordDialogControls(*form11).Command2->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(form11.isNull());
        QVERIFY(!run.desk());
        // With no window left, the run ends.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    }

    void signInChangesNoRow()
    {
        TestShop shop;
        fill(shop);
        const auto before = shop.value(QStringLiteral("說明選項"), 1, QStringLiteral("員工密碼"));
        StartUp run(shop.services());
        run.start();
        moveTo(*run.form11(), 3);
        test::passwordDialogControls(*run.form11()).Text1->setText(QStringLiteral("wrong"));
        test::passwordDialogControls(*run.form11()).Command1->click();
        test::passwordDialogControls(*run.form11()).Text1->setText(QStringLiteral("1234"));
        test::passwordDialogControls(*run.form11()).Command1->click();
        QVERIFY(run.desk());
        QCOMPARE(shop.value(QStringLiteral("說明選項"), 1, QStringLiteral("員工密碼")), before);
        QCOMPARE(shop.value(QStringLiteral("說明選項"), 3, QStringLiteral("員工姓名")), QStringLiteral("小美"));
        QCOMPARE(shop.count(QStringLiteral("說明選項")), qint64(5));
    }
};

QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
