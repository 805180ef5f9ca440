// The shop's own takings and expenses on the daily sheet without a member, and the day close that is kept: what an
// entry must hold, how the day, the month and the close count it, that no member's lookup lands on it, and the
// close's float, difference and history. On a shop file and, run again as *_server, on the test server.
#include "data/Criterion.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "data/Store.h"
#include "jobs/CashBook.h"
#include "reports/DayClose.h"
#include "jobs/Reports.h"
#include "support/TestShop.h"

#include <QTest>

using namespace osmira;

namespace {

const QString kDaily = QString::fromUtf8(schema::kDaily);
const QDate kDay(2024, 3, 5);

QString cell(jobs::Report& report, const QString& caption, const QString& item)
{
    for (jobs::ReportTable& t : report.tables) {
        if (t.caption != caption)
            continue;
        auto reader = t.rows->read();
        QStringList cells;
        while (reader.next(cells))
            if (cells.value(0) == item)
                return cells.value(1);
    }
    return QStringLiteral("<none>");
}

QStringList columnsOf(const jobs::Refusals& refusals)
{
    QStringList out;
    for (const auto& r : refusals)
        out << r.column;
    return out;
}

// A shop whose description list holds 文具 and 賣片, with one member's payment on the day.
void fill(test::TestShop& shop)
{
    shop.addOption({{u"選項"_qs, u"文具"_qs}});
    shop.addOption({{u"選項"_qs, u"賣片"_qs}});
    shop.addCustomer({{u"客戶"_qs, u"A1"_qs}, {u"電話"_qs, u"0911"_qs}});
    shop.addDaily({{u"客戶"_qs, u"A1"_qs},
                   {u"電話"_qs, u"0911"_qs},
                   {u"日期"_qs, u"2024/3/5"_qs},
                   {u"收到"_qs, u"500"_qs},
                   {u"支出"_qs, u"0"_qs},
                   {u"說明"_qs, u"入會"_qs},
                   {u"員工姓名"_qs, u"小美"_qs}});
}

} // namespace

class TestCashBook : public QObject {
    Q_OBJECT

private slots:
    void anEntryIsCheckedBeforeItIsBooked_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("paidOut");
        QTest::addColumn<QString>("clerk");
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("an expense") << u"文具"_qs << QString() << u"80"_qs << u"小美"_qs << QStringList{};
        QTest::newRow("a taking") << u"賣片"_qs << u"350"_qs << QString() << u"小美"_qs << QStringList{};
        QTest::newRow("a description not on the list")
            << u"買文具"_qs << QString() << u"80"_qs << u"小美"_qs << QStringList{u"說明"_qs};
        QTest::newRow("no amount") << u"文具"_qs << QString() << QString() << u"小美"_qs << QStringList{u"收到"_qs};
        QTest::newRow("both amounts") << u"文具"_qs << u"10"_qs << u"80"_qs << u"小美"_qs << QStringList{u"支出"_qs};
        QTest::newRow("zero") << u"文具"_qs << QString() << u"0"_qs << u"小美"_qs << QStringList{u"支出"_qs};
        QTest::newRow("no number") << u"文具"_qs << QString() << u"八十"_qs << u"小美"_qs << QStringList{u"支出"_qs};
        QTest::newRow("nobody signed in")
            << u"文具"_qs << QString() << u"80"_qs << QString() << QStringList{u"員工姓名"_qs};
    }
    void anEntryIsCheckedBeforeItIsBooked()
    {
        QFETCH(QString, description);
        QFETCH(QString, received);
        QFETCH(QString, paidOut);
        QFETCH(QString, clerk);
        QFETCH(QStringList, refused);
        test::TestShop shop;
        fill(shop);
        const qint64 before = shop.count(kDaily);
        const jobs::Refusals refusals =
            jobs::bookCashEntry(shop.db().store(), {description, received, paidOut, clerk, kDay});
        QCOMPARE(columnsOf(refusals), refused);
        QCOMPARE(shop.count(kDaily), before + (refused.isEmpty() ? 1 : 0));
        if (!refused.isEmpty())
            return;
        const qint64 row = shop.lastRowId(kDaily);
        QCOMPARE(shop.value(kDaily, row, u"客戶"_qs), test::TestShop::Value());
        QCOMPARE(shop.value(kDaily, row, u"電話"_qs), test::TestShop::Value());
        QCOMPARE(shop.value(kDaily, row, u"員工姓名"_qs), test::TestShop::Value(clerk));
        QCOMPARE(shop.value(kDaily, row, u"說明"_qs), test::TestShop::Value(description));
    }

    // An entry without a member counts in the day, the month and the close, never as a member; and neither a
    // member's lookup nor one left empty lands on it (the desk finds a member's newest entry by the number).
    void anEntryWithoutAMemberCountsEverywhereButAMembers()
    {
        test::TestShop shop;
        fill(shop);
        QVERIFY(jobs::bookCashEntry(shop.db().store(), {u"文具"_qs, {}, u"80"_qs, u"小美"_qs, kDay}).empty());

        jobs::Report day = jobs::dayReport(shop.db(), kDay);
        QCOMPARE(cell(day, u"合計"_qs, u"收到合計"_qs), u"500"_qs);
        QCOMPARE(cell(day, u"合計"_qs, u"支出合計"_qs), u"80"_qs);
        QCOMPARE(cell(day, u"依說明小計"_qs, u"文具"_qs), u"1"_qs);
        jobs::Report month = jobs::monthReport(shop.db(), 2024, 3);
        QCOMPARE(cell(month, u"合計"_qs, u"淨額"_qs), u"420"_qs);
        QCOMPARE(cell(month, u"合計"_qs, u"新客戶"_qs), u"1"_qs);
        jobs::Report again = jobs::dayReport(shop.db(), kDay);
        QCOMPARE(reports::dayClose(again).expected(), 420.0);

        Store& store = shop.db().store();
        const schema::Table& daily = schema::table(kDaily);
        const auto member = store.find(daily, Criterion::equal(u"客戶"_qs, u"A1"_qs), true);
        QVERIFY(member);
        QCOMPARE(member->texts.at(daily.indexOf(u"說明"_qs)), u"入會"_qs);
        QVERIFY(!store.find(daily, Criterion::equal(u"客戶"_qs, QString()), true));
        QVERIFY(!store.find(daily, Criterion::equal(u"電話"_qs, QString()), false));
    }

    // The day's first close fixes its float; a later close of the day keeps it, and the next day is offered it.
    void aKeptCloseCountsTheFloat_data()
    {
        QTest::addColumn<double>("counted");
        QTest::addColumn<double>("difference");
        QTest::newRow("as expected") << 2420.0 << 0.0;
        QTest::newRow("short") << 2390.0 << -30.0;
        QTest::newRow("over") << 2425.5 << 5.5;
    }
    void aKeptCloseCountsTheFloat()
    {
        QFETCH(double, counted);
        QFETCH(double, difference);
        test::TestShop shop;
        fill(shop);
        Store& store = shop.db().store();
        QVERIFY(jobs::bookCashEntry(store, {u"文具"_qs, {}, u"80"_qs, u"小美"_qs, kDay}).empty());
        QCOMPARE(reports::offeredFloat(store, kDay), 0.0);
        jobs::Report day = jobs::dayReport(shop.db(), kDay);
        const reports::DayClose close = reports::dayClose(day);
        const QDateTime at(kDay, QTime(21, 30, 5));
        const reports::KeptClose kept = reports::keepDayClose(store, kDay, close, 2000, counted, u"店長"_qs, at);
        QCOMPARE(kept.difference, difference);

        // Closed again after a recount: the float stays the day's first, whatever is typed.
        const reports::KeptClose again = reports::keepDayClose(store, kDay, close, 999, 2420, u"小美"_qs, at.addSecs(60));
        QCOMPARE(again.openingFloat, 2000.0);
        QCOMPARE(again.difference, 0.0);

        shop.close();
        shop.reopen();
        Store& other = shop.db().store();
        const auto closes = reports::keptCloses(other, kDay, kDay);
        QCOMPARE(closes.size(), std::size_t(2));
        QCOMPARE(closes[0].clerk, u"店長"_qs);
        QCOMPARE(closes[0].at, at);
        QCOMPARE(closes[0].counted, counted);
        QCOMPARE(closes[0].difference, difference);
        QCOMPARE(closes[0].received, 500.0);
        QCOMPARE(closes[0].paidOut, 80.0);
        QCOMPARE(reports::offeredFloat(other, kDay.addDays(1)), 2000.0);
        QCOMPARE(reports::offeredFloat(other, kDay.addDays(-1)), 0.0);
    }

    // The month's history counts each day by its last close.
    void theHistoryCountsEachDayByItsLastClose()
    {
        test::TestShop shop;
        Store& store = shop.db().store();
        reports::DayClose close;
        close.received = 100;
        const QDateTime at(kDay, QTime(22, 0));
        reports::keepDayClose(store, kDay, close, 1000, 1070, u"店長"_qs, at);                       // short 30
        reports::keepDayClose(store, kDay, close, 1000, 1100, u"店長"_qs, at.addSecs(5));            // recounted: right
        reports::keepDayClose(store, kDay.addDays(1), close, 1000, 1090, u"小美"_qs, at.addDays(1)); // short 10
        reports::keepDayClose(store, kDay.addMonths(1), close, 1000, 900, u"小美"_qs, at.addMonths(1));
        jobs::Report history = reports::dayCloseHistory(store, QDate(2024, 3, 1), QDate(2024, 3, 31));
        QCOMPARE(history.tables.front().rows->size(), qint64(3));
        QCOMPARE(cell(history, u"合計"_qs, u"結帳天數"_qs), u"2"_qs);
        QCOMPARE(cell(history, u"合計"_qs, u"短少的天數"_qs), u"1"_qs);
        QCOMPARE(cell(history, u"合計"_qs, u"差額合計"_qs), u"-10"_qs);
    }

    // The slip says whose shop, who closed and when, and has a line to sign.
    void theSlipSaysWhoClosedAndWhen()
    {
        reports::DayClose close;
        close.day = u"2024/3/5"_qs;
        close.openingFloat = 2000;
        close.received = 500;
        const jobs::Report slip = reports::dayCloseSlip(
            close, 2500, {u"好萊塢影視　02-2345-6789"_qs, u"店長"_qs, QDateTime(kDay, QTime(21, 30, 5))});
        QCOMPARE(slip.shop, u"好萊塢影視　02-2345-6789"_qs);
        QCOMPARE(slip.lines, (QStringList{u"結帳：店長"_qs, u"時間：2024/3/5 21:30:05"_qs}));
        QVERIFY(!slip.signature.isEmpty());
        QVERIFY2(slip.notes.contains(u"抽屜現金與應有的相符。"_qs), qPrintable(slip.notes.join(u'|')));
    }
};

QTEST_GUILESS_MAIN(TestCashBook)
#include "tst_cashbook.moc"
