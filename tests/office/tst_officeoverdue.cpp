// The overdue list to telephone from: the report's own figures on a shop with awkward data, the 「已聯絡」 marks seen
// by a second back office and the next day, 「只列未聯絡」, and a shop made before the marks had a table.
#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/Reports.h"
#include "office/OfficeWindow.h"
#include "office/pages/OverdueList.h"
#include "office/pages/OverduePage.h"
#include "support/DesignNames.h"
#include "support/TestShop.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace osmira;
using osmira::office::OverdueModel;
using osmira::office::OverduePage;
using osmira::test::control;
using osmira::test::FixedClock;
using osmira::test::TestShop;

namespace {

const QDate kToday(2026, 12, 13);
const QString kMarks = QString::fromUtf8(schema::kContacts);

// Films out with what makes a list hard: a member number with letters beyond ASCII, a member without a telephone,
// a title with two copies, one the film table lacks, a log entry that does not read, a film due today (not late).
void fillAwkwardShop(TestShop& shop)
{
    shop.setSettingsPerson(QStringLiteral("店長"), QStringLiteral("boss"));
    const auto film = [&](const char* barcode, const char* title, const char* days) {
        shop.addFilm({{QStringLiteral("條碼"), QString::fromUtf8(barcode)},
                      {QStringLiteral("片名"), QString::fromUtf8(title)},
                      {QStringLiteral("租約天數"), QString::fromUtf8(days)}});
    };
    film("A001", "夏日", "3");
    film("B001", "星河", "2");
    film("B002", "星河", "2");
    film("C001", "海角", "7");
    const auto member = [&](const char* number, const char* name, const char* phone, const char* rentals) {
        shop.addCustomer({{QStringLiteral("客戶"), QString::fromUtf8(number)},
                          {QStringLiteral("姓名"), QString::fromUtf8(name)},
                          {QStringLiteral("電話"), QString::fromUtf8(phone)},
                          {QStringLiteral("租片"), QString::fromUtf8(rentals)}});
    };
    member("É01", "艾米", "0912-000111", " ~夏日2026/12/1~星河2026/12/5");
    member("M002", "王小明", "", " ~海角2026/12/10~消失的片2026/12/1~壞掉的紀錄~星河2026/12/2");
    member("m003", "林", "02-1234", " ~星河2026/12/11");
    member("A4", "沒租片", "03-1", "");
}

void waitForList(const OverduePage& page)
{
    QTRY_VERIFY(!page.isReading());
}

// A page shown (its list is read when first shown) over services, its list read.
std::unique_ptr<OverduePage> openPage(const Services& services)
{
    auto page = std::make_unique<OverduePage>(services);
    page->resize(1100, 500);
    page->show();
    return page;
}

QString cell(const OverduePage& page, int row, int column)
{
    return page.model()->index(row, column).data().toString();
}

// The row showing a member's film, or -1.
int rowOf(const OverduePage& page, const QString& member, const QString& title)
{
    for (int r = 0; r < page.model()->rowCount(); ++r)
        if (cell(page, r, OverdueModel::Member) == member && cell(page, r, OverdueModel::Title) == title)
            return r;
    return -1;
}

// Chooses the rows as the owner does, with Ctrl held for the second and later, and presses the button.
void press(OverduePage& page, const char* button, const QList<int>& rows)
{
    auto* table = control<QTableView>(page, "overdueTable");
    table->clearSelection();
    for (const int r : rows)
        table->selectionModel()->select(page.model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    control<QPushButton>(page, button)->click();
}

QString status(const OverduePage& page)
{
    return control<QLabel>(page, "overdueStatusLabel")->text();
}

// What the page said an action did, before the list's summary that follows it.
QString said(const OverduePage& page)
{
    const QString all = status(page);
    return all.left(all.indexOf(QStringLiteral("。")) + 1);
}

// Another back office on the same shop: its own connection, clock and dialogs.
struct SecondOffice {
    explicit SecondOffice(const QString& location, const QDate& day) : db(Shop::openExisting(location))
    {
        clock.day = day;
    }
    Services services() { return {*db, clock, input, messages, nullptr}; }

    std::unique_ptr<Shop> db;
    FixedClock clock;
    test::ScriptedInput input;
    test::ScriptedMessages messages;
};

} // namespace

class TestOfficeOverdue : public QObject {
    Q_OBJECT

private slots:
    void listIsTheReportsOwnFigures()
    {
        TestShop shop;
        fillAwkwardShop(shop);
        shop.clock.day = kToday;
        auto page = openPage(shop.services());
        waitForList(*page);

        // Every row of `report out --overdue` for the same day, in its order, with its texts.
        const jobs::Report report = jobs::outReport(shop.db(), kToday, true);
        const jobs::ReportTable& list = report.tables.front();
        const auto at = [&](const char* title) {
            for (std::size_t i = 0; i < list.columns.size(); ++i)
                if (list.columns[i].title == QString::fromUtf8(title))
                    return static_cast<int>(i);
            return -1;
        };
        const std::vector<std::pair<int, int>> same = {
            {OverdueModel::Member, at("客戶")},         {OverdueModel::Name, at("姓名")},
            {OverdueModel::Telephone, at("電話")},      {OverdueModel::Title, at("片名")},
            {OverdueModel::RentalDate, at("租片日期")}, {OverdueModel::Due, at("到期日")},
            {OverdueModel::DaysOver, at("逾期天數")},   {OverdueModel::Note, at("備註")}};
        auto reader = list.rows->read();
        QStringList cells;
        int row = 0;
        while (reader.next(cells)) {
            QVERIFY2(row < page->model()->rowCount(), "the page lists fewer films than the report");
            for (const auto& [shown, reported] : same)
                QCOMPARE(cell(*page, row, shown), cells.at(reported));
            ++row;
        }
        QCOMPARE(page->model()->rowCount(), row);

        // What that means on this shop: most overdue first, the film due today left out, what cannot be judged last.
        QCOMPARE(row, 5);
        QCOMPARE(cell(*page, 0, OverdueModel::Member), QStringLiteral("É01"));
        QCOMPARE(cell(*page, 0, OverdueModel::Title), QStringLiteral("夏日"));
        QCOMPARE(cell(*page, 0, OverdueModel::Due), QStringLiteral("2026/12/3"));
        QCOMPARE(cell(*page, 0, OverdueModel::DaysOver), QStringLiteral("10"));
        QCOMPARE(cell(*page, 0, OverdueModel::Telephone), QStringLiteral("0912-000111"));
        QCOMPARE(cell(*page, 1, OverdueModel::Member), QStringLiteral("M002"));
        QCOMPARE(cell(*page, 1, OverdueModel::DaysOver), QStringLiteral("9")); // 星河 rented 12/2, the last entry
        QCOMPARE(cell(*page, 2, OverdueModel::DaysOver), QStringLiteral("6"));
        QCOMPARE(rowOf(*page, QStringLiteral("m003"), QStringLiteral("星河")), -1);
        QCOMPARE(rowOf(*page, QStringLiteral("M002"), QStringLiteral("海角")), -1);
        QVERIFY(cell(*page, 3, OverdueModel::Note).contains(QStringLiteral("沒有這個片名")));
        QCOMPARE(cell(*page, 4, OverdueModel::Title), QStringLiteral("壞掉的紀錄"));
        QVERIFY(cell(*page, 4, OverdueModel::Note).contains(QStringLiteral("無法解讀")));
        QCOMPARE(cell(*page, 3, OverdueModel::Telephone), QString());

        // The barcode the log does not hold, from the film table: both copies of a title with two.
        QCOMPARE(cell(*page, 0, OverdueModel::Barcode), QStringLiteral("A001"));
        QCOMPARE(cell(*page, 1, OverdueModel::Barcode), QStringLiteral("B001、B002"));
        QCOMPARE(cell(*page, 3, OverdueModel::Barcode), QString());

        QCOMPARE(status(*page), QStringLiteral("逾期 3 部（2 位會員），今天已聯絡 0 部。另有 2 筆租片紀錄無法判斷是否"
                                               "逾期，列在最後，請人工查看。"));
        QCOMPARE(control<QLabel>(*page, "overdueDayLabel")->text(), QStringLiteral("2026/12/13 當天逾期未還的影片"));
    }

    // Where the copy record knows which copy a member took (B002 to M002 on 12/2), the list names it; for a rental
    // it does not know (É01's 星河 of 12/5, from before the record), every copy of the title, as before.
    void theBarcodeIsTheCopyRecordsWhereItKnowsIt()
    {
        TestShop shop;
        fillAwkwardShop(shop);
        const schema::Table& record = schema::table(QString::fromUtf8(schema::kCopyRecord));
        Store::NewRow row(record.columns.size());
        const auto put = [&](const QString& column, const char* text) {
            row[static_cast<std::size_t>(record.indexOf(column))] = QString::fromUtf8(text);
        };
        put(schema::copies::kBarcode, "B002");
        put(schema::copies::kTitle, "星河");
        put(schema::copies::kMember, "M002");
        put(schema::copies::kMove, "租出");
        put(schema::copies::kTime, "2026/12/02 15:04:05");
        {
            Transaction tx(shop.db().store());
            shop.db().store().appendOwnRow(record, row);
            tx.commit();
        }
        shop.clock.day = kToday;
        auto page = openPage(shop.services());
        waitForList(*page);
        QCOMPARE(cell(*page, 1, OverdueModel::Member), QStringLiteral("M002"));
        QCOMPARE(cell(*page, 1, OverdueModel::Barcode), QStringLiteral("B002"));
        QCOMPARE(cell(*page, 2, OverdueModel::Member), QStringLiteral("É01"));
        QCOMPARE(cell(*page, 2, OverdueModel::Barcode), QStringLiteral("B001、B002"));
    }

    void marksAreSeenByAnotherBackOfficeAndTheNextDay()
    {
        TestShop shop;
        fillAwkwardShop(shop);
        shop.clock.day = kToday;
        auto page = openPage(shop.services());
        waitForList(*page);
        const int amelie = rowOf(*page, QStringLiteral("É01"), QStringLiteral("夏日"));
        const int stars = rowOf(*page, QStringLiteral("É01"), QStringLiteral("星河"));
        press(*page, "overdueMarkButton", {amelie, stars});
        QCOMPARE(status(*page),
                 QStringLiteral("已把 2 部標記為已聯絡。逾期 3 部（2 位會員），今天已聯絡 2 部。另有 2 筆租片"
                                "紀錄無法判斷是否逾期，列在最後，請人工查看。"));
        QCOMPARE(cell(*page, amelie, OverdueModel::Contacted), QStringLiteral("已聯絡"));
        QCOMPARE(page->model()->index(amelie, OverdueModel::Contacted).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("2026/12/13 店長"));
        QCOMPARE(shop.count(kMarks), qint64(2));

        // A second back office, on a connection of its own, reads the marks from the shop.
        SecondOffice other(shop.path(), kToday);
        auto second = openPage(other.services());
        waitForList(*second);
        QCOMPARE(cell(*second, rowOf(*second, QStringLiteral("É01"), QStringLiteral("夏日")), OverdueModel::Contacted),
                 QStringLiteral("已聯絡"));
        QCOMPARE(cell(*second, rowOf(*second, QStringLiteral("M002"), QStringLiteral("星河")), OverdueModel::Contacted),
                 QString());
        // It takes one mark back; the first sees that at its next reading.
        press(*second, "overdueUnmarkButton", {rowOf(*second, QStringLiteral("É01"), QStringLiteral("星河"))});
        QCOMPARE(said(*second), QStringLiteral("已取消 1 部的已聯絡標記。"));
        control<QPushButton>(*page, "overdueRefreshButton")->click();
        waitForList(*page);
        QCOMPARE(cell(*page, rowOf(*page, QStringLiteral("É01"), QStringLiteral("星河")), OverdueModel::Contacted),
                 QString());
        QCOMPARE(cell(*page, rowOf(*page, QStringLiteral("É01"), QStringLiteral("夏日")), OverdueModel::Contacted),
                 QStringLiteral("已聯絡"));

        // The next day the mark is yesterday's: said, and the film is to be rung about again.
        shop.clock.day = kToday.addDays(1);
        auto tomorrow = openPage(shop.services());
        waitForList(*tomorrow);
        const int again = rowOf(*tomorrow, QStringLiteral("É01"), QStringLiteral("夏日"));
        QCOMPARE(cell(*tomorrow, again, OverdueModel::Contacted), QStringLiteral("上次聯絡：2026/12/13"));
        QCOMPARE(cell(*tomorrow, again, OverdueModel::DaysOver), QStringLiteral("11"));
        QVERIFY(!tomorrow->model()->contactedToday(again));
        QCOMPARE(
            cell(*tomorrow, rowOf(*tomorrow, QStringLiteral("É01"), QStringLiteral("星河")), OverdueModel::Contacted),
            QString()); // taken back: no earlier call to speak of
        // Marked again today, it says today's call.
        press(*tomorrow, "overdueMarkButton", {again});
        QCOMPARE(cell(*tomorrow, again, OverdueModel::Contacted), QStringLiteral("已聯絡"));

        // Nothing of the members changed: not their logs, not their points.
        const auto found =
            shop.db().store().find(schema::table(QString::fromUtf8(schema::kCustomers)),
                                   Criterion::equal(QStringLiteral("客戶"), QStringLiteral("É01")), false);
        QCOMPARE(found->texts.at(schema::table(QString::fromUtf8(schema::kCustomers)).indexOf(QStringLiteral("租片"))),
                 QStringLiteral(" ~夏日2026/12/1~星河2026/12/5"));
    }

    void aMarkOnAListOutOfDateIsRefusedAndNothingWritten()
    {
        TestShop shop;
        fillAwkwardShop(shop);
        shop.clock.day = kToday;
        auto page = openPage(shop.services());
        SecondOffice other(shop.path(), kToday);
        auto second = openPage(other.services());
        waitForList(*page);
        waitForList(*second);

        press(*second, "overdueMarkButton", {rowOf(*second, QStringLiteral("M002"), QStringLiteral("星河"))});
        // The first page still shows the film as not reached, and the owner there marks it and another film together.
        press(*page, "overdueMarkButton",
              {rowOf(*page, QStringLiteral("É01"), QStringLiteral("夏日")),
               rowOf(*page, QStringLiteral("M002"), QStringLiteral("星河"))});
        QVERIFY2(status(*page).contains(QStringLiteral("已在別處標記為已聯絡")), qPrintable(status(*page)));
        QCOMPARE(shop.count(kMarks), qint64(1)); // the whole action or nothing
        // The page shows the marks as they stand now.
        QCOMPARE(cell(*page, rowOf(*page, QStringLiteral("M002"), QStringLiteral("星河")), OverdueModel::Contacted),
                 QStringLiteral("已聯絡"));
        QCOMPARE(cell(*page, rowOf(*page, QStringLiteral("É01"), QStringLiteral("夏日")), OverdueModel::Contacted),
                 QString());
    }

    void onlyNotContactedLeavesOutThoseReachedToday()
    {
        TestShop shop;
        fillAwkwardShop(shop);
        shop.clock.day = kToday;
        auto page = openPage(shop.services());
        waitForList(*page);
        auto* only = control<QCheckBox>(*page, "overdueOnlyNotContacted");
        QCOMPARE(only->text(), QStringLiteral("只列未聯絡"));
        press(*page, "overdueMarkButton", {rowOf(*page, QStringLiteral("É01"), QStringLiteral("夏日"))});

        only->setChecked(true);
        QCOMPARE(page->model()->rowCount(), 4);
        QCOMPARE(rowOf(*page, QStringLiteral("É01"), QStringLiteral("夏日")), -1);
        QVERIFY(rowOf(*page, QStringLiteral("É01"), QStringLiteral("星河")) >= 0);
        // Marking one more from the limited list takes it out of it at once.
        press(*page, "overdueMarkButton", {rowOf(*page, QStringLiteral("É01"), QStringLiteral("星河"))});
        QCOMPARE(page->model()->rowCount(), 3);
        QCOMPARE(rowOf(*page, QStringLiteral("É01"), QStringLiteral("星河")), -1);

        // A mark of an earlier day does not count as reached today. (m003's film, due today, is late tomorrow.)
        shop.clock.day = kToday.addDays(1);
        control<QPushButton>(*page, "overdueRefreshButton")->click();
        waitForList(*page);
        QCOMPARE(page->model()->rowCount(), 6);
        QVERIFY(rowOf(*page, QStringLiteral("É01"), QStringLiteral("夏日")) >= 0);

        only->setChecked(false);
        QCOMPARE(page->model()->rowCount(), 6);
    }

    void aShopMadeBeforeTheMarksOpensAndGetsTheirTable()
    {
        TestShop shop;
        fillAwkwardShop(shop);
        shop.writeElsewhere(QStringLiteral("DROP TABLE %1").arg(schema::quoted(kMarks)), {});
        shop.clock.day = kToday;
        // The desk's open takes the shop, and so does the back office with its new page.
        shop.reopen();
        office::OfficeWindow window(shop.services(), shop.folder(),
                                    {office_access::Role::SettingsPerson, QStringLiteral("店長")});
        QTabWidget* tabs = window.tabs();
        QCOMPARE(tabs->tabText(tabs->indexOf(window.overduePage())), QStringLiteral("逾期聯絡"));
        tabs->setCurrentWidget(window.overduePage());
        window.show();
        OverduePage& page = *window.overduePage();
        waitForList(page);
        QCOMPARE(page.model()->rowCount(), 5);
        QVERIFY(!shop.db().store().hasTable(schema::table(kMarks)));

        press(page, "overdueMarkButton", {rowOf(page, QStringLiteral("É01"), QStringLiteral("夏日"))});
        QCOMPARE(said(page), QStringLiteral("已把 1 部標記為已聯絡。"));
        QVERIFY(shop.db().store().hasTable(schema::table(kMarks)));
        QCOMPARE(shop.count(kMarks), qint64(1));
        QVERIFY(Shop::openExisting(shop.path()));
    }
};

QTEST_MAIN(TestOfficeOverdue)
#include "tst_officeoverdue.moc"
