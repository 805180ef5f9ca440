// The points calculator through its real window: a card's fee becomes points, the plan's limits become
// a remark, and the last result outlives the window for the whole run.
#include "account/Form33.h"
#include "account/PointsMemory.h"
#include "data/RecordCursor.h"
#include "support/DesignNames.h"
#include "support/TestShop.h"
#include "widgets/BoundFields.h"
#include "widgets/NavigationBar.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace osmira;
using osmira::test::TestShop;

namespace {

// The options table the calculator walks: card types, one row without a card, and plan values. The
// card rows are in this order; each index is how far the clerk scrolls from the first row.
enum CardRow { Card25, Card30, NegativeFee, ZeroPrice, StaffRow, PriceInWords };

// The rows go into the table in call order, which the CardRow enum relies on: the staff row added
// between option rows is the fifth row (StaffRow), the one without a card fee.
void fillOptions(TestShop& shop)
{
    shop.addOption(
        {{"(卡別)繳費", "1000"}, {"每支", "25"}, {"加片", "5"}, {"限期", "30"}, {"每天最多", "5"}, {"每次最多", "3"}});
    shop.addOption(
        {{"(卡別)繳費", "1000"}, {"每支", "30"}, {"加片", "2"}, {"限期", "60"}, {"每天最多", "4"}, {"每次最多", "2"}});
    // This row and the two after it leave the plan columns out, so the period and limit combos
    // list only the first two rows' values while the bonus combo lists 5, 2 and 0.
    shop.addOption({{"(卡別)繳費", "-50"}, {"每支", "100"}, {"加片", "0"}});
    shop.addOption({{"(卡別)繳費", "500"}, {"每支", "0"}});
    shop.addStaff(QStringLiteral("阿明"), QStringLiteral("ming-pw"));
    // A price written in words, so the calculator has to refuse it as not a number.
    shop.addOption({{"(卡別)繳費", "500"}, {"每支", "一百"}});
}

// One opening of the calculator. The window deletes itself when closed; whatever is left goes with the
// test, before the shop's file does.
struct Calculator {
    // The window gets no parent; the QPointer turns null when the window deletes itself after
    // closing, so the tests can see that it went.
    Calculator(TestShop& shop, PointsMemory& memory) : form(new Form33(shop.services(), memory)) { form->show(); }
    // If the window already deleted itself the QPointer gives null and delete does nothing;
    // otherwise the window goes here, before the TestShop declared earlier in each test is
    // destroyed.
    ~Calculator() { delete form.data(); }
    Form33* operator->() const { return form.data(); }
    Form33& operator*() const { return *form; }

    // Starts from the first row every time, so the result does not depend on where the last scroll
    // ended: Card30 (1) is First then one Next.
    void scrollTo(int row) const
    {
        test::form33Controls(*form).Data1Bar->firstButton()->click();
        for (int i = 0; i < row; ++i)
            test::form33Controls(*form).Data1Bar->nextButton()->click();
    }
    // Scrolls to the card, types the bonus into the bonus combo and presses Command1, the compute
    // button.
    void compute(int row, const QString& bonus) const
    {
        scrollTo(row);
        test::form33Controls(*form).DBCombo3->setText(bonus);
        test::form33Controls(*form).Command1->click();
    }

    QPointer<Form33> form;
};

// What the event loop does after a window closed itself.
void settle()
{
    // Runs only the pending deleteLater calls, without the rest of the event loop, so a window
    // that closed itself is gone and its QPointer null right after.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList items(const QComboBox* combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

} // namespace

class TstForm33 : public QObject {
    Q_OBJECT

private slots:
    void opensOnFirstCardWithNothingPicked();
    void compute_data();
    void compute();
    void refusedInputChangesNothing_data();
    void refusedInputChangesNothing();
    void planRemark_data();
    void planRemark();
    void confirmBeforeAnyComputeIsRefused();
    void resultSurvivesReopeningAndCloseBoxSaysNothing();
    void numberTypedIntoText1IsIgnored();
};

void TstForm33::opensOnFirstCardWithNothingPicked()
{
    TestShop shop;
    fillOptions(shop);
    PointsMemory memory;
    Calculator calc(shop, memory);
    // Looks the designed controls up by name; the same lookup is repeated after window changes in
    // later tests.
    const auto ui = test::form33Controls(*calc);

    QCOMPARE(calc->windowTitle(), QStringLiteral("點數計算"));
    QVERIFY(ui.Data1Bar->isVisible());
    QCOMPARE(ui.Data1Bar->caption(), QStringLiteral("Data1"));
    // The first row's fee (1000) and price per film (25) are shown read-only as soon as the window
    // opens.
    QCOMPARE(ui.Text2->text(), QStringLiteral("1000"));
    QCOMPARE(ui.Text3->text(), QStringLiteral("25"));
    QVERIFY(ui.Text2->isReadOnly());
    QVERIFY(ui.Text3->isReadOnly());
    QVERIFY(ui.Text1->text().isEmpty());
    QCOMPARE(calc->focusWidget(), ui.Text1);

    // Each combo lists its column over the whole table, in row order, and starts with nothing picked.
    QCOMPARE(items(ui.DBCombo3), QStringList({"5", "2", "0"}));
    // Rows without the column add no empty item: only the two card rows have a period, so the list
    // is 30 and 60.
    QCOMPARE(items(ui.DBCombo4), QStringList({"30", "60"}));
    QCOMPARE(items(ui.DBCombo5), QStringList({"5", "4"}));
    QCOMPARE(items(ui.DBCombo6), QStringList({"3", "2"}));
    for (ListCombo* combo : {ui.DBCombo3, ui.DBCombo4, ui.DBCombo5, ui.DBCombo6}) {
        QVERIFY(combo->text().isEmpty());
        QVERIFY(!combo->isLocked());
    }

    // The fee follows the row scrolled to; the combos do not.
    calc.scrollTo(Card30);
    QCOMPARE(ui.Text3->text(), QStringLiteral("30"));
    QVERIFY(ui.DBCombo4->text().isEmpty());

    // Tab visits the controls in the designed order.
    const QList<QWidget*> order = {ui.Text1,    ui.Command1, ui.Command2, ui.DBCombo3, ui.DBCombo4,
                                   ui.DBCombo5, ui.DBCombo6, ui.Text2,    ui.Text3};
    QList<QWidget*> visited;
    QWidget* w = ui.Text1;
    // The focus chain also holds widgets that are not designed controls, so only those in order
    // are collected; the walk ends when the chain comes back round to Text1.
    do {
        if (order.contains(w))
            visited << w;
        w = w->nextInFocusChain();
    } while (w != ui.Text1);
    QCOMPARE(visited, order);
}

void TstForm33::compute_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("bonus");
    QTest::addColumn<QString>("points");
    // 1000 / 25 = 40, plus 5 gives exactly 45.
    QTest::newRow("1000 / 25 + 5 is exactly 45") << int(Card25) << "5"
                                                 << "45";
    // 1000 / 30 = 33.33, plus 2 gives 35.33, shown as 35.
    QTest::newRow("1000 / 30 + 2 is 35.33...") << int(Card30) << "2"
                                               << "35";
    // −50 / 100 = −0.5 with no bonus, and the result must be −1.
    QTest::newRow("-50 / 100 + 0 is -0.5, down to -1") << int(NegativeFee) << "0"
                                                       << "-1";
    // −0.5 + 0.5 = 0 must show as "0", with no minus sign.
    QTest::newRow("-50 / 100 + 0.5 is 0, not -0") << int(NegativeFee) << "0.5"
                                                  << "0";
    // With the bonus combo empty only 1000 / 30 = 33.33 counts, shown as 33.
    QTest::newRow("no bonus picked counts as 0") << int(Card30) << ""
                                                 << "33";
}

void TstForm33::compute()
{
    QFETCH(int, row);
    QFETCH(QString, bonus);
    QFETCH(QString, points);
    TestShop shop;
    fillOptions(shop);
    PointsMemory memory;
    Calculator calc(shop, memory);

    calc.compute(row, bonus);

    QCOMPARE(test::form33Controls(*calc).Text1->text(), points);
    // The memory keeps the same text that Text1 shows.
    QCOMPARE(memory.result, std::optional<QString>(points));
    QVERIFY(shop.messages.informed.isEmpty());
}

void TstForm33::refusedInputChangesNothing_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("bonus");
    QTest::newRow("price per film 0") << int(ZeroPrice) << "5";
    QTest::newRow("a row without a card fee") << int(StaffRow) << "5";
    QTest::newRow("price per film not a number") << int(PriceInWords) << "5";
    QTest::newRow("bonus not a number") << int(Card25) << "五";
}

void TstForm33::refusedInputChangesNothing()
{
    QFETCH(int, row);
    QFETCH(QString, bonus);
    TestShop shop;
    fillOptions(shop);
    PointsMemory memory;
    Calculator calc(shop, memory);
    // A good result comes first, so the refused compute can be shown to leave both Text1 and the
    // memory at 45.
    calc.compute(Card25, QStringLiteral("5"));
    QCOMPARE(test::form33Controls(*calc).Text1->text(), QStringLiteral("45"));

    calc.compute(row, bonus);

    // Exactly one notice per refused input, and it has some text.
    QCOMPARE(shop.messages.informed.size(), 1);
    QVERIFY(!shop.messages.informed.first().isEmpty());
    QCOMPARE(test::form33Controls(*calc).Text1->text(), QStringLiteral("45"));
    QCOMPARE(memory.result, std::optional<QString>(QStringLiteral("45")));
    // A refusal keeps the window open for the clerk to correct the input.
    QVERIFY(calc->isVisible());
}

void TstForm33::planRemark_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("daily");
    QTest::addColumn<QString>("perVisit");
    QTest::addColumn<QString>("remark");
    QTest::newRow("limits picked from the lists") << "30"
                                                  << "5"
                                                  << "3"
                                                  << "每天限片5片每次限片3限期30天";
    QTest::newRow("other picks land in their own places") << "60"
                                                          << "4"
                                                          << "2"
                                                          << "每天限片4片每次限片2限期60天";
    QTest::newRow("nothing picked: the fixed texts alone") << ""
                                                           << ""
                                                           << ""
                                                           << "每天限片片每次限片限期天";
}

void TstForm33::planRemark()
{
    QFETCH(QString, period);
    QFETCH(QString, daily);
    QFETCH(QString, perVisit);
    QFETCH(QString, remark);
    TestShop shop;
    fillOptions(shop);
    PointsMemory memory;
    Calculator calc(shop, memory);
    // Each confirmed emission carries the points text first and the remark second.
    QSignalSpy confirmed(calc.operator->(), &Form33::confirmed);
    const auto ui = test::form33Controls(*calc);

    // The clerk picks from the lists, the way the drop-downs set them.
    auto pick = [](ListCombo* combo, const QString& value) {
        if (!value.isEmpty())
            combo->setCurrentIndex(combo->findText(value));
    };
    pick(ui.DBCombo4, period);
    pick(ui.DBCombo5, daily);
    pick(ui.DBCombo6, perVisit);
    calc.compute(Card25, QStringLiteral("5"));
    // Command2 is the confirm button.
    ui.Command2->click();

    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed.first().at(0).toString(), QStringLiteral("45"));
    // The remark puts the picks into fixed text in the order daily limit, per-visit limit, period:
    // 5, 3 and 30 make 每天限片5片每次限片3限期30天.
    QCOMPARE(confirmed.first().at(1).toString(), remark);
    // Confirming hides the window and closes its cursor; the window is deleted only once the
    // deferred deletes run.
    QVERIFY(!calc->isVisible());
    QVERIFY(!test::form33Controls(*calc).Data1->isOpen());
    settle();
    QVERIFY(calc.form.isNull());
}

void TstForm33::confirmBeforeAnyComputeIsRefused()
{
    TestShop shop;
    fillOptions(shop);
    PointsMemory memory;
    Calculator calc(shop, memory);
    QSignalSpy confirmed(calc.operator->(), &Form33::confirmed);
    // A number typed over Text1 is no result either.
    QTest::keyClicks(test::form33Controls(*calc).Text1, QStringLiteral("99"));

    test::form33Controls(*calc).Command2->click();

    // Nothing is announced, so the desk keeps the member's points; the clerk is told what to press.
    QVERIFY(confirmed.isEmpty());
    // The exact notice text, and exactly one notice.
    QCOMPARE(shop.messages.informed, QStringList({QStringLiteral("請先按「計算」算出點數，再按「確定」。")}));
    QVERIFY(!memory.result.has_value());
    QVERIFY(calc->isVisible());
    QVERIFY(test::form33Controls(*calc).Data1->isOpen());

    // After "計算" the same dialog confirms as usual.
    calc.compute(Card25, QStringLiteral("5"));
    test::form33Controls(*calc).Command2->click();
    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed.first().at(0).toString(), QStringLiteral("45"));
    // The second confirm raises no further notice, so the count stays at one.
    QCOMPARE(shop.messages.informed.size(), 1);
}

void TstForm33::resultSurvivesReopeningAndCloseBoxSaysNothing()
{
    TestShop shop;
    fillOptions(shop);
    PointsMemory memory;
    {
        Calculator first(shop, memory);
        QSignalSpy confirmed(first.operator->(), &Form33::confirmed);
        first.compute(Card30, QStringLiteral("2"));
        // Closing with the close box must not emit confirmed, yet it still closes the cursor.
        first->close(); // the close box
        QVERIFY(confirmed.isEmpty());
        QVERIFY(!test::form33Controls(*first).Data1->isOpen());
        settle();
        QVERIFY(first.form.isNull());
    }

    // A fresh opening starts afresh, but "確定" still gives the earlier result.
    Calculator second(shop, memory);
    QSignalSpy confirmed(second.operator->(), &Form33::confirmed);
    QVERIFY(test::form33Controls(*second).Text1->text().isEmpty());
    QCOMPARE(test::form33Controls(*second).Text3->text(), QStringLiteral("25"));
    test::form33Controls(*second).Command2->click();

    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed.first().at(0).toString(), QStringLiteral("35"));
}

void TstForm33::numberTypedIntoText1IsIgnored()
{
    TestShop shop;
    fillOptions(shop);
    PointsMemory memory;
    Calculator calc(shop, memory);
    QSignalSpy confirmed(calc.operator->(), &Form33::confirmed);
    calc.compute(Card25, QStringLiteral("5"));

    // Text1 is cleared and overtyped after a real compute; confirm must still send the computed
    // 45, not the typed 99.
    test::form33Controls(*calc).Text1->clear();
    QTest::keyClicks(test::form33Controls(*calc).Text1, QStringLiteral("99"));
    QCOMPARE(test::form33Controls(*calc).Text1->text(), QStringLiteral("99"));
    test::form33Controls(*calc).Command2->click();

    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed.first().at(0).toString(), QStringLiteral("45"));
}

QTEST_MAIN(TstForm33)
#include "tst_form33.moc"
