// The copy record the desk's scans keep beside the members' rows, driven through the real desk window with the
// clerk's answers scripted, then read back as the back office reads it: where each copy is, and the exceptions.
#include "data/Criterion.h"
#include "data/Schema.h"
#include "desk/Form22.h"
#include "jobs/CopyWhereabouts.h"
#include "support/DesignNames.h"
#include "support/TestShop.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>

using namespace osmira;
using osmira::test::TestShop;

namespace {

const QString kCustomers = QString::fromUtf8(schema::kCustomers);
const QString kRecord = QString::fromUtf8(schema::kCopyRecord);

// Two copies of 海角七號, one of 星河 and of 夏日; four members, A4 with one point only.
void stockShop(TestShop& shop, const QString& rentalsOfA1 = QStringLiteral(" "))
{
    const auto film = [&](const char* barcode, const char* title, const char* points) {
        shop.addFilm({{"條碼", QString::fromUtf8(barcode)},
                      {"片名", QString::fromUtf8(title)},
                      {"計片點數", QString::fromUtf8(points)},
                      {"租約天數", "3"},
                      {"出片日期", "2000/1/1"}});
    };
    film("B001", "海角七號", "1");
    film("B002", "海角七號", "1");
    film("C001", "星河", "1");
    film("D001", "夏日", "2");
    shop.addCustomer(
        {{"客戶", "A1"}, {"姓名", "王大明"}, {"電話", "0911"}, {"片數", "10"}, {"租片", rentalsOfA1}, {"還片", " "}});
    shop.addCustomer(
        {{"客戶", "A2"}, {"姓名", "李小華"}, {"電話", "0922"}, {"片數", "10"}, {"租片", " "}, {"還片", " "}});
    shop.addCustomer({{"客戶", "A3"}, {"姓名", "陳"}, {"電話", "0933"}, {"片數", "10"}, {"租片", " "}, {"還片", " "}});
    shop.addCustomer({{"客戶", "A4"}, {"姓名", "林"}, {"電話", "0944"}, {"片數", "1"}, {"租片", " "}, {"還片", " "}});
}

// One step at the desk: "A1 rent B001 B002" serves A1 and scans the barcodes in one chain; "A1 return B001" likewise.
void runStep(Form22& desk, TestShop& shop, const QString& step)
{
    const QStringList words = step.split(u' ');
    QVERIFY2(words.size() >= 3, qPrintable(step));
    const auto ui = test::controls(desk);
    shop.input.answers = {words[0]};
    ui.Command2->click();
    QCOMPARE(ui.Text3->text(), words[0]);
    shop.input.answers = words.mid(2);
    (words[1] == u"rent" ? ui.Command1 : ui.Command6)->click();
    QVERIFY2(shop.input.answers.isEmpty(), qPrintable(step + QStringLiteral(": the chain ended early")));
}

// Where a copy is, in short: "架上" or the member it is out with.
QString whereText(Store& store, const QString& barcode)
{
    const auto where = copies::whereIs(store, barcode, QDate(2000, 8, 2));
    if (!where)
        return QStringLiteral("<no film>");
    return where->state.out ? where->state.member : QStringLiteral("架上");
}

QStringList exceptionTexts(Store& store)
{
    QStringList out;
    for (const auto& open : copies::openExceptions(store)) {
        const auto& e = open.exception;
        out << QStringLiteral("%1 %2 %3%4")
                   .arg(copyrecord::kindName(e.kind), e.entry.member, e.entry.barcode,
                        e.otherMember.isEmpty() ? QString() : u' ' + e.otherMember);
    }
    return out;
}

} // namespace

class TestDeskCopyRecord : public QObject {
    Q_OBJECT

private slots:
    void scansKeepWhereEachCopyIs_data();
    void scansKeepWhereEachCopyIs();
    void aRowHoldsTheScanItsClerkDeskAndTime();
    void aRefusedWriteLeavesNoRecord();
    void anOlderShopGetsTheTableAtItsFirstScan();
    void anOlderShopIsDerivedFromItsLogsOnce();
    void aSettledExceptionIsNoLongerOpen();
};

void TestDeskCopyRecord::scansKeepWhereEachCopyIs_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("where");      // barcode=where after the steps
    QTest::addColumn<QStringList>("exceptions"); // kind member barcode [other member]
    QTest::addColumn<QString>("rentalsOfA1");    // A1's rentals log afterwards, as the desk left it

    QTest::newRow("a chain of scans, one back")
        << QStringList{"A1 rent B001 C001", "A1 return B001"} << QStringList{"B001=架上", "B002=架上", "C001=A1"}
        << QStringList{} << QStringLiteral(" ~星河2000/8/2");
    QTest::newRow("a double scan in one chain")
        << QStringList{"A1 rent B001 B001"} << QStringList{"B001=A1", "B002=架上"} << QStringList{"重複掃描 A1 B001"}
        << QStringLiteral(" ~海角七號2000/8/2~海角七號2000/8/2");
    QTest::newRow("rented while out with someone else")
        << QStringList{"A1 rent B001", "A2 rent B001"} << QStringList{"B001=A2"}
        << QStringList{"租出時在別的客戶處 A2 B001 A1"} << QStringLiteral(" ~海角七號2000/8/2");
    QTest::newRow("a title with two copies out, each back from its member")
        << QStringList{"A1 rent B001", "A2 rent B002", "A2 return B002"} << QStringList{"B001=A1", "B002=架上"}
        << QStringList{} << QStringLiteral(" ~海角七號2000/8/2");
    QTest::newRow("a title with two copies out, the other member's copy brought back")
        << QStringList{"A1 rent B001", "A2 rent B002", "A1 return B002"} << QStringList{"B001=A1", "B002=架上"}
        << QStringList{"還片無法確定是哪一支 A1 B002 A2"} << QStringLiteral(" ");
    QTest::newRow("points below zero through a rental, once")
        << QStringList{"A4 rent D001 C001"} << QStringList{"D001=A4", "C001=A4"} << QStringList{"片數變為負數 A4 D001"}
        << QStringLiteral(" ");
}

void TestDeskCopyRecord::scansKeepWhereEachCopyIs()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, where);
    QFETCH(QStringList, exceptions);
    QFETCH(QString, rentalsOfA1);
    TestShop shop;
    stockShop(shop);
    Form22 desk(shop.services());
    for (const QString& step : steps) {
        runStep(desk, shop, step);
        if (QTest::currentTestFailed())
            return;
    }
    // The desk behaves as designed: nothing refused aloud, the logs as the two-entries rule leaves them.
    QCOMPARE(shop.messages.informed, QStringList());
    const auto a1 = shop.db().store().find(schema::table(kCustomers), Criterion::equal("客戶", "A1"), false);
    QVERIFY(a1);
    QCOMPARE(shop.value(kCustomers, a1->id, "租片"), std::optional<QString>(rentalsOfA1));

    Store& store = shop.db().store();
    QStringList whereNow;
    for (const QString& expected : where)
        whereNow << expected.section(u'=', 0, 0) + u'=' + whereText(store, expected.section(u'=', 0, 0));
    QCOMPARE(whereNow, where);
    QCOMPARE(exceptionTexts(store), exceptions);
}

void TestDeskCopyRecord::aRowHoldsTheScanItsClerkDeskAndTime()
{
    TestShop shop;
    stockShop(shop);
    Form22 desk(shop.services());
    desk.unlockAfterSignIn(QStringLiteral("小美"));
    // The barcode as typed may differ in letter case; the record keeps the film's own.
    shop.addFilm({{"條碼", "E001x"}, {"片名", "海風"}, {"計片點數", "1"}, {"租約天數", "3"}});
    runStep(desk, shop, QStringLiteral("A1 rent e001X"));
    shop.clock.day = QDate(2000, 8, 9);
    runStep(desk, shop, QStringLiteral("A1 return E001X"));

    Store& store = shop.db().store();
    // The return's points after it are what the member's row holds: the overdue charge taken.
    const auto a1 = store.find(schema::table(kCustomers), Criterion::equal("客戶", "A1"), false);
    QVERIFY(a1);
    const QString pointsAfterReturn = shop.value(kCustomers, a1->id, "片數").value_or(QString());
    QVERIFY(pointsAfterReturn.toDouble() < 9);
    const auto rows = copies::readRecord(store);
    QCOMPARE(rows.size(), std::size_t(2));
    QCOMPARE(shop.count(kRecord), qint64(2));
    const QString deskName = QSysInfo::machineHostName();
    const QStringList expected[] = {
        {"E001x", "海風", "A1", "rent", "2000/08/02", "小美", deskName, "10", "9", "scan"},
        {"E001x", "海風", "A1", "return", "2000/08/09", "小美", deskName, "9", pointsAfterReturn, "scan"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        QCOMPARE(QStringList({r.barcode, r.title, r.member,
                              r.move == copyrecord::Move::Rented ? QStringLiteral("rent") : QStringLiteral("return"),
                              r.time.left(10), r.clerk, r.desk, r.pointsBefore, r.pointsAfter,
                              r.derived ? QStringLiteral("derived") : QStringLiteral("scan")}),
                 expected[i]);
        QVERIFY2(QDateTime::fromString(r.time, QStringLiteral("yyyy/MM/dd HH:mm:ss")).isValid(), qPrintable(r.time));
    }

    // The back office's answer for the copy: on the shelf, its two rows; out, with whom and how late.
    auto where = copies::whereIs(store, QStringLiteral("e001x"), QDate(2000, 8, 9));
    QVERIFY(where && !where->state.out);
    QCOMPARE(where->history.size(), std::size_t(2));
    runStep(desk, shop, QStringLiteral("A2 rent E001x"));
    where = copies::whereIs(store, QStringLiteral("E001X"), QDate(2000, 8, 14));
    QVERIFY(where && where->state.out);
    QCOMPARE(where->holder.name, QStringLiteral("李小華"));
    QCOMPARE(where->holder.telephone, QStringLiteral("0922"));
    QCOMPARE(copyrecord::dayOf(where->state.since), QStringLiteral("2000/8/9"));
    QCOMPARE(where->daysOver, qint64(2)); // 3 contract days from 8/9, the last entry charged from the day after 8/12
    QVERIFY(!copies::whereIs(store, QStringLiteral("Z999"), QDate(2000, 8, 14)));

    const auto title = copies::whereIsTitle(store, QStringLiteral("海角七號"), QDate(2000, 8, 14));
    QCOMPARE(title.copies.size(), std::size_t(2));
    QVERIFY(!title.copies[0].state.out && !title.copies[1].state.out);
}

// The member changed elsewhere between the desk's read and its write: the scan is not saved, nor its record.
void TestDeskCopyRecord::aRefusedWriteLeavesNoRecord()
{
    TestShop shop;
    stockShop(shop);
    Form22 desk(shop.services());
    const auto ui = test::controls(desk);
    shop.input.answers = {QStringLiteral("A1")};
    ui.Command2->click();
    shop.writeElsewhere(QStringLiteral("UPDATE %1 SET %2 = '7' WHERE %3 = 'A1'")
                            .arg(schema::quoted(kCustomers), schema::quoted("片數"), schema::quoted("客戶")),
                        {});
    shop.input.answers = {QStringLiteral("B001")};
    ui.Command1->click();
    QCOMPARE(shop.messages.informed.size(), 1);
    QCOMPARE(shop.count(kRecord), qint64(0));
    runStep(desk, shop, QStringLiteral("A1 rent B001"));
    QCOMPARE(shop.count(kRecord), qint64(1));
}

// A shop made before the record: the first scan makes the table inside its own write.
void TestDeskCopyRecord::anOlderShopGetsTheTableAtItsFirstScan()
{
    TestShop shop;
    stockShop(shop);
    shop.writeElsewhere(QStringLiteral("DROP TABLE %1").arg(schema::quoted(kRecord)), {});
    shop.reopen();
    Store& store = shop.db().store();
    QVERIFY(!store.hasTable(schema::table(kRecord)));
    QCOMPARE(store.schemaProblems(), QStringList());
    Form22 desk(shop.services());
    runStep(desk, shop, QStringLiteral("A1 rent B001 C001"));
    QVERIFY(store.hasTable(schema::table(kRecord)));
    QCOMPARE(shop.count(kRecord), qint64(2));
    QCOMPARE(whereText(store, QStringLiteral("C001")), QStringLiteral("A1"));
    QCOMPARE(store.schemaProblems(), QStringList());
}

// An older shop's logs: A1 has 海角七號 (two copies: which one is not known) and 星河 (one copy: C001) from before the
// record, then scans go on. Derived once; a return of a 海角七號 copy tells which one A1 had.
void TestDeskCopyRecord::anOlderShopIsDerivedFromItsLogsOnce()
{
    TestShop shop;
    stockShop(shop, QStringLiteral(" ~海角七號2000/7/30~星河2000/7/31"));
    shop.writeElsewhere(QStringLiteral("DROP TABLE %1").arg(schema::quoted(kRecord)), {});
    shop.reopen();
    Form22 desk(shop.services());
    // A scan before the first derivation: A1 rents B002, which the record then knows of, and the log holds three.
    runStep(desk, shop, QStringLiteral("A1 rent B002"));
    Store& store = shop.db().store();
    QVERIFY(!copies::derivedAlready(store));
    QCOMPARE(copies::deriveFromLogs(store, QStringLiteral("2000/08/02 10:00:00")), 2);
    QVERIFY(copies::derivedAlready(store));
    QCOMPARE(copies::deriveFromLogs(store, QStringLiteral("2000/08/02 10:01:00")), 0);

    const auto rows = copies::readRecord(store);
    QStringList derived;
    for (const auto& r : rows)
        if (r.derived)
            derived << r.member + u' ' + r.title + u' ' + (r.barcode.isEmpty() ? QStringLiteral("?") : r.barcode) +
                           u' ' + r.time;
    QCOMPARE(derived, QStringList({"A1 海角七號 ? 2000/7/30", "A1 星河 C001 2000/7/31"}));
    QCOMPARE(whereText(store, QStringLiteral("C001")), QStringLiteral("A1"));
    QCOMPARE(whereText(store, QStringLiteral("B001")), QStringLiteral("架上"));
    auto title = copies::whereIsTitle(store, QStringLiteral("海角七號"), QDate(2000, 8, 2));
    QCOMPARE(title.untold.size(), std::size_t(1));
    QCOMPARE(title.untold[0].second.name, QStringLiteral("王大明"));

    // A1 brings back B001: that was the untold copy; nothing to settle.
    runStep(desk, shop, QStringLiteral("A1 return B001"));
    title = copies::whereIsTitle(store, QStringLiteral("海角七號"), QDate(2000, 8, 2));
    QCOMPARE(title.untold.size(), std::size_t(0));
    QCOMPARE(whereText(store, QStringLiteral("B002")), QStringLiteral("A1"));
    QCOMPARE(exceptionTexts(store), QStringList());
}

void TestDeskCopyRecord::aSettledExceptionIsNoLongerOpen()
{
    TestShop shop;
    stockShop(shop);
    Form22 desk(shop.services());
    runStep(desk, shop, QStringLiteral("A1 rent B001 B001 C001 C001"));
    Store& store = shop.db().store();
    const auto open = copies::openExceptions(store);
    QCOMPARE(open.size(), std::size_t(2));
    QCOMPARE(open[0].holder.telephone, QStringLiteral("0911"));
    copies::markSettled(store, open[0].exception, QDate(2000, 8, 3), QStringLiteral("老闆"));
    QCOMPARE(exceptionTexts(store), QStringList({"重複掃描 A1 C001"}));
    // Settled twice (another back office first): refused, nothing added.
    QVERIFY_THROWS_EXCEPTION(DataError, copies::markSettled(store, open[0].exception, QDate(2000, 8, 3), "老闆"));
    QCOMPARE(shop.count(QString::fromUtf8(schema::kCopySettled)), qint64(1));
}

QTEST_MAIN(TestDeskCopyRecord)
#include "tst_deskcopyrecord.moc"
