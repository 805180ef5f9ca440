// The back office's 「影片去向」 page over a shop the desk scanned in: two copies of one title out with two members,
// one back; a copy scanned twice in a chain found among the exceptions and settled; an older shop derived when first
// shown.
#include "data/Schema.h"
#include "desk/Form22.h"
#include "office/pages/CopiesPage.h"
#include "support/DesignNames.h"
#include "support/TestShop.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace osmira;
using osmira::office::CopiesPage;
using osmira::test::control;
using osmira::test::TestShop;

namespace {

void stockShop(TestShop& shop, const QString& rentalsOfA1 = QStringLiteral(" "))
{
    shop.setSettingsPerson(QStringLiteral("店長"), QStringLiteral("boss"));
    for (const char* barcode : {"B001", "B002"})
        shop.addFilm(
            {{"條碼", QString::fromUtf8(barcode)}, {"片名", "海角七號"}, {"計片點數", "1"}, {"租約天數", "3"}});
    shop.addCustomer(
        {{"客戶", "A1"}, {"姓名", "王大明"}, {"電話", "0911"}, {"片數", "10"}, {"租片", rentalsOfA1}, {"還片", " "}});
    shop.addCustomer(
        {{"客戶", "A2"}, {"姓名", "李小華"}, {"電話", "0922"}, {"片數", "10"}, {"租片", " "}, {"還片", " "}});
}

// The clerk serves a member and scans the barcodes in one chain.
void scan(Form22& desk, TestShop& shop, const char* member, bool rental, const QStringList& barcodes)
{
    const auto ui = test::controls(desk);
    shop.input.answers = {QString::fromUtf8(member)};
    ui.Command2->click();
    shop.input.answers = barcodes;
    (rental ? ui.Command1 : ui.Command6)->click();
}

// The owner scans or types into the page's box and presses Enter, as a barcode reader does.
QString ask(CopiesPage& page, const QString& query)
{
    auto* box = control<QLineEdit>(page, "copiesQueryEdit");
    box->setText(query);
    QTest::keyClick(box, Qt::Key_Return);
    return control<QLabel>(page, "copiesWhereLabel")->text();
}

QStringList column(const QTableView& table, int c)
{
    QStringList out;
    for (int r = 0; r < table.model()->rowCount(); ++r)
        out << table.model()->index(r, c).data().toString();
    return out;
}

} // namespace

class TestOfficeCopies : public QObject {
    Q_OBJECT

private slots:
    void whereEachCopyIsAndTheDoubleScan()
    {
        TestShop shop;
        stockShop(shop);
        Form22 desk(shop.services());
        scan(desk, shop, "A1", true, {"B001"});
        scan(desk, shop, "A2", true, {"B002", "B002"}); // one copy scanned twice in a chain
        shop.clock.day = QDate(2000, 8, 4);
        scan(desk, shop, "A1", false, {"B001"});

        CopiesPage page(shop.services());
        page.show();
        QCOMPARE(ask(page, "B001"), QStringLiteral("B001「海角七號」：在架上"));
        const auto* found = control<QTableView>(page, "copiesFoundTable");
        QCOMPARE(column(*found, 1), QStringList({"租出", "歸還"}));
        QVERIFY2(ask(page, "b002")
                     .startsWith(QStringLiteral("B002「海角七號」：租給 A2 李小華（電話 0922），自 2000/08/02")),
                 qPrintable(ask(page, "B002")));
        QCOMPARE(ask(page, "海角七號"), QStringLiteral("「海角七號」共 2 支，租出 1 支。"));
        QCOMPARE(column(*found, 0), QStringList({"B001", "B002"}));
        QCOMPARE(ask(page, "Z9"), QStringLiteral("沒有條碼或片名是「Z9」的影片。"));

        auto* exceptions = control<QTableView>(page, "copiesExceptionsTable");
        QCOMPARE(column(*exceptions, 0), QStringList({"重複掃描"}));
        QCOMPARE(column(*exceptions, 1), QStringList({"A2"}));
        QCOMPARE(column(*exceptions, 3), QStringList({"0922"}));
        exceptions->selectionModel()->select(exceptions->model()->index(0, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        control<QPushButton>(page, "copiesSettleButton")->click();
        QCOMPARE(exceptions->model()->rowCount(), 0);
        QCOMPARE(shop.count(QString::fromUtf8(schema::kCopySettled)), qint64(1));

        // Another look later (another back office, the next day) finds it settled.
        CopiesPage again(shop.services());
        again.show();
        QCOMPARE(control<QTableView>(again, "copiesExceptionsTable")->model()->rowCount(), 0);
    }

    // A shop whose logs hold films from before the record: derived once, when the page is first shown.
    void anOlderShopIsDerivedWhenFirstShown()
    {
        TestShop shop;
        stockShop(shop, QStringLiteral(" ~海角七號2000/7/30"));
        shop.writeElsewhere(QStringLiteral("DROP TABLE %1").arg(schema::quoted(QString::fromUtf8(schema::kCopyRecord))),
                            {});
        shop.reopen();
        CopiesPage page(shop.services());
        page.show();
        QCOMPARE(control<QLabel>(page, "copiesStatusLabel")->text(),
                 QStringLiteral("已由會員的租片紀錄推算出 1 部租出中的影片（標為「推算」）。"));
        QCOMPARE(ask(page, "海角七號"),
                 QStringLiteral("「海角七號」共 2 支，租出 0 支；另有 1 支租出但不知是哪一支。"));
        const auto* found = control<QTableView>(page, "copiesFoundTable");
        QCOMPARE(column(*found, 1).last(),
                 QStringLiteral("租給 A1 王大明（電話 0911），自 2000/7/30 起（由租片紀錄推算）"));
    }
};

QTEST_MAIN(TestOfficeCopies)
#include "tst_officecopies.moc"
