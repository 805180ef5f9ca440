// 「本店設定」 and 「收支登記」 driven by their controls' names over a real shop (and the test server's, *_server): a
// refused row marked where it is wrong with nothing written, a save told of another back office's change, the name
// in the window's title, an expense booked under the name signed in.
#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/ShopOptions.h"
#include "office/OfficeWindow.h"
#include "office/pages/CashBookPage.h"
#include "office/pages/ShopPage.h"
#include "support/DesignNames.h"
#include "support/TestShop.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace osmira;
using osmira::test::control;
using osmira::test::TestShop;

namespace {

// Table names held once as QString, so each count and value lookup below names the same tables the
// pages write.
const QString kOptions = QString::fromUtf8(schema::kOptions);
const QString kDaily = QString::fromUtf8(schema::kDaily);

} // namespace

// Each slot starts from its own TestShop, so what one slot writes never reaches another.
class TestOfficeShop : public QObject {
    Q_OBJECT

private slots:
    void theShopsNameAndAPlanAreSaved()
    {
        TestShop shop;
        // The settings person and the changed option row are set up before the window is built, so
        // the page reads row 1 as its one list row (入會, 500, 25), which the row count of 1
        // confirms.
        shop.setSettingsPerson(u"店長"_qs, u"boss"_qs);
        shop.writeElsewhere(
            u"UPDATE \"說明選項\" SET \"選項\" = ?, \"(卡別)繳費\" = ?, \"每支\" = ? WHERE rowid = 1"_qs,
            {u"入會"_qs, u"500"_qs, u"25"_qs});
        office::OfficeWindow window(shop.services(), shop.folder(),
                                    {office_access::Role::SettingsPerson, u"店長"_qs});
        auto& page = *window.shopPage();
        auto* lists = control<QTableWidget>(page, u"optionListsTable"_qs);
        QCOMPARE(lists->rowCount(), 1);
        // The shop name is typed in the same save as the bad row; the checks after the click show
        // it is refused with that row.
        control<QLineEdit>(page, u"shopNameEdit"_qs)->setText(u"好萊塢影視"_qs);
        // A price per film of nothing: the calculator would divide by it.
        lists->item(0, 4)->setText(u"0"_qs);
        // This save must fail: the status names the row (第 1 列), the cell's tooltip gives the
        // reason, 每支 stays 25 in the store, no shop name is written and the title does not take
        // the typed name.
        control<QPushButton>(page, u"saveShopButton"_qs)->click();
        QVERIFY(control<QLabel>(page, u"shopStatusLabel"_qs)->text().contains(u"第 1 列"_qs));
        QCOMPARE(lists->item(0, 4)->toolTip(), u"「每支」要大於 0：「0」"_qs);
        QCOMPARE(shop.value(kOptions, 1, u"每支"_qs), TestShop::Value(u"25"_qs));
        QVERIFY(!jobs::readShopSettings(shop.db().store()).has(jobs::setting::kShopName));
        QVERIFY(!window.windowTitle().contains(u"好萊塢影視"_qs));

        // With 每支 mended to 20 and a second row given only its 選項, the same save now succeeds.
        lists->item(0, 4)->setText(u"20"_qs);
        control<QPushButton>(page, u"addOptionRowButton"_qs)->click();
        lists->item(1, 0)->setText(u"文具"_qs);
        control<QPushButton>(page, u"saveShopButton"_qs)->click();
        QVERIFY2(control<QLabel>(page, u"shopStatusLabel"_qs)->text().startsWith(u"已儲存"_qs),
                 qPrintable(control<QLabel>(page, u"shopStatusLabel"_qs)->text()));
        QCOMPARE(shop.value(kOptions, 1, u"每支"_qs), TestShop::Value(u"20"_qs));
        // 設定人員 on row 1 takes the name the window was signed in under.
        QCOMPARE(shop.value(kOptions, 1, u"設定人員"_qs), TestShop::Value(u"店長"_qs));
        // Two rows now: the added row was inserted beside the changed first one.
        QCOMPARE(shop.count(kOptions), qint64(2));
        // The title starts with the saved shop name and still shows who signed in.
        QVERIFY2(window.windowTitle().startsWith(u"好萊塢影視"_qs), qPrintable(window.windowTitle()));
        QVERIFY2(window.windowTitle().contains(u"店長"_qs), qPrintable(window.windowTitle()));
        // The expense page offers the new description at once.
        QVERIFY(control<QComboBox>(*window.cashBookPage(), u"cashDescriptionBox"_qs)->findText(u"文具"_qs) >= 0);
    }

    // The page reads row 1 as 入會 before another back office writes 續卡 over it; the page's own edit
    // of that row must then be refused, the other change kept in the store, and the table reloaded
    // from it.
    void aSaveOverAnotherBackOfficesChangeIsTold()
    {
        TestShop shop;
        shop.addOption({{u"選項"_qs, u"入會"_qs}});
        // Built before the outside write, so the page holds the old value that the save has to
        // notice is stale.
        office::ShopPage page(shop.services());
        shop.writeElsewhere(u"UPDATE \"說明選項\" SET \"選項\" = ? WHERE rowid = 1"_qs, {u"續卡"_qs});
        auto* lists = control<QTableWidget>(page, u"optionListsTable"_qs);
        lists->item(0, 0)->setText(u"新卡"_qs);
        control<QPushButton>(page, u"saveShopButton"_qs)->click();
        QVERIFY2(control<QLabel>(page, u"shopStatusLabel"_qs)->text().contains(u"已在別處"_qs),
                 qPrintable(control<QLabel>(page, u"shopStatusLabel"_qs)->text()));
        QCOMPARE(shop.value(kOptions, 1, u"選項"_qs), TestShop::Value(u"續卡"_qs));
        QCOMPARE(lists->item(0, 0)->text(), u"續卡"_qs); // shown afresh
    }

    void anExpenseIsBookedUnderWhoSignedIn()
    {
        TestShop shop;
        // The test clock's day is fixed so the stored 日期 can be compared as text: 5 March 2024 is
        // written as 2024/3/5, with no leading zeros.
        shop.clock.day = QDate(2024, 3, 5);
        shop.addOption({{u"選項"_qs, u"入會"_qs}});
        shop.addOption({{u"選項"_qs, u"文具"_qs}});
        office::CashBookPage page(shop.services());
        // 員工姓名 on the booked row comes from this name, not from any option row.
        page.setClerk(u"小美"_qs);
        control<QComboBox>(page, u"cashDescriptionBox"_qs)->setCurrentText(u"文具"_qs);
        control<QLineEdit>(page, u"cashPaidOutEdit"_qs)->setText(u"80"_qs);
        // Both paid out and received are filled, which is refused: the paid-out field's error
        // shows and the daily table gets no row.
        control<QLineEdit>(page, u"cashReceivedEdit"_qs)->setText(u"10"_qs);
        control<QPushButton>(page, u"cashBookButton"_qs)->click();
        QVERIFY(control<QLabel>(page, u"cashPaidOutError"_qs)->isVisibleTo(&page));
        QCOMPARE(shop.count(kDaily), qint64(0));

        // With received cleared only the paid-out amount is left, and the same click now books one
        // row.
        control<QLineEdit>(page, u"cashReceivedEdit"_qs)->clear();
        control<QPushButton>(page, u"cashBookButton"_qs)->click();
        QCOMPARE(shop.count(kDaily), qint64(1));
        const qint64 row = shop.lastRowId(kDaily);
        QCOMPARE(shop.value(kDaily, row, u"說明"_qs), TestShop::Value(u"文具"_qs));
        QCOMPARE(shop.value(kDaily, row, u"員工姓名"_qs), TestShop::Value(u"小美"_qs));
        QCOMPARE(shop.value(kDaily, row, u"日期"_qs), TestShop::Value(u"2024/3/5"_qs));
        // An empty Value: an expense carries no customer.
        QCOMPARE(shop.value(kDaily, row, u"客戶"_qs), TestShop::Value());
    }
};

QTEST_MAIN(TestOfficeShop)
#include "tst_officeshop.moc"
