// The tables of the program's own beside the shop's four (the back office's marks on the overdue list): made by every
// new shop, added to an older shop at its first write, accepted by every check and open, and carried by every copy.
// On a shop file and, run again as *_server, on the test server.
#include "data/DataError.h"
#include "data/NewShop.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "data/Store.h"
#include "support/Programs.h"
#include "support/ScratchDatabase.h"
#include "support/TestShop.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace osmira;
using osmira::test::onServer;
using osmira::test::ProgramRun;
using osmira::test::runAdmin;
using osmira::test::ScratchDatabase;
using osmira::test::TestShop;
using Kind = DataError::Kind;

namespace {

const QString kMarks = QString::fromUtf8(schema::kContacts);

const schema::Table& marks()
{
    return schema::table(kMarks);
}

// A few marks as any writer of them would add them: letters beyond ASCII, a column without a value and one holding
// the empty text, which a copy must keep apart.
void addMarks(Store& store)
{
    store.insert(marks(), {QStringLiteral("É01"), QStringLiteral("夏日"), QStringLiteral("2026/12/1"),
                           QStringLiteral("2026/12/13"), QStringLiteral("店長"), QStringLiteral("已聯絡")});
    store.insert(marks(), {QStringLiteral("M002"), QStringLiteral("星河"), QString(), QStringLiteral("2026/12/13"),
                           std::nullopt, QStringLiteral("取消")});
}

// Every row of the marks table as texts, a column without a value told apart from the empty text.
QStringList marksOf(Store& store)
{
    QStringList out;
    std::vector<int> all(marks().columns.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    store.forEachRow(marks(), all, [&](Store::RowId, const Store::Values& values) {
        QStringList shown;
        for (const auto& v : values)
            shown << (v ? QLatin1Char('"') + *v + QLatin1Char('"') : QStringLiteral("<no value>"));
        out << shown.join(QLatin1Char('|'));
        return true;
    });
    return out;
}

// The shop as an earlier version made it: the four tables only.
void dropMarksTable(const TestShop& shop)
{
    shop.writeElsewhere(QStringLiteral("DROP TABLE %1").arg(schema::quoted(kMarks)), {});
}

ProgramRun check(const QString& location)
{
    return runAdmin({QStringLiteral("check"), QStringLiteral("--file"), location});
}

} // namespace

class TestOwnTables : public QObject {
    Q_OBJECT

private slots:
    void everyNewShopHasTheMarksTable_data()
    {
        QTest::addColumn<QStringList>("command"); // empty: a new shop made through the store
        QTest::addColumn<QByteArray>("answers");
        QTest::newRow("a new shop") << QStringList{} << QByteArray();
        // The owner's tool writes files only: its new shops on a server come by copy (below).
        if (!onServer()) {
            QTest::newRow("osmira-admin init") << QStringList{"init"} << QByteArray("老闆\npw\npw\n小美\npw\npw\n");
            QTest::newRow("osmira-admin demo") << QStringList{"demo"} << QByteArray();
        }
    }

    void everyNewShopHasTheMarksTable()
    {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, answers);
        std::unique_ptr<TestShop> shop;
        QTemporaryDir dir;
        QString location;
        if (command.isEmpty()) {
            shop = std::make_unique<TestShop>();
            location = shop->path();
        } else {
            QCOMPARE(runAdmin(command, {dir.path(), answers}).code, 0);
            location = QDir(dir.path()).filePath(QString::fromUtf8(schema::kFileName));
        }
        auto store = openStore(location, Store::OpenMode::Desk);
        QVERIFY(store->hasTable(marks()));
        QCOMPARE(store->schemaProblems(), QStringList());
        QCOMPARE(marksOf(*store), QStringList());
        store.reset();
        const ProgramRun checked = check(location);
        QVERIFY2(checked.code == 0, qPrintable(checked.output()));
    }

    void aShopWithoutTheMarksTableIsWholeAndGetsItAtItsFirstWrite()
    {
        TestShop shop;
        dropMarksTable(shop);
        // The desk's open, the check and the tool's check take it as it is.
        shop.reopen();
        Store& store = shop.db().store();
        QVERIFY(!store.hasTable(marks()));
        QCOMPARE(store.schemaProblems(), QStringList());
        QCOMPARE(store.integrityProblems(Store::Check::Full), QStringList());
        const ProgramRun checked = check(shop.path());
        QVERIFY2(checked.code == 0, qPrintable(checked.output()));

        // A desk has the shop open while the back office adds the table and a mark through a connection of its own.
        const QString kCustomers = QString::fromUtf8(schema::kCustomers);
        shop.addCustomer(
            {{QStringLiteral("客戶"), QStringLiteral("A1")}, {QStringLiteral("姓名"), QStringLiteral("王")}});
        auto desk = shop.openCursor(kCustomers);
        auto office = Shop::openExisting(shop.path());
        {
            // The table comes with the write that needs it, or not at all.
            Transaction tx(office->store());
            office->store().addOwnTable(marks());
            addMarks(office->store());
            tx.rollback();
        }
        QVERIFY(!store.hasTable(marks()));
        {
            Transaction tx(office->store());
            office->store().addOwnTable(marks());
            addMarks(office->store());
            tx.commit();
        }
        QVERIFY(store.hasTable(marks()));
        QCOMPARE(shop.count(kMarks), qint64(2));
        // Asked again, it is there already: nothing is made anew and nothing is lost.
        office->store().addOwnTable(marks());
        QCOMPARE(marksOf(store).size(), 2);
        QCOMPARE(store.schemaProblems(), QStringList());

        // The desk goes on: finds and saves on the connection it opened before.
        desk->findFirst(Criterion::equal(QStringLiteral("客戶"), QStringLiteral("a1")));
        QVERIFY(!desk->noMatch());
        desk->setText(QStringLiteral("姓名"), QStringLiteral("王大明"));
        desk->writePending();
        QCOMPARE(shop.value(kCustomers, *desk->rowId(), QStringLiteral("姓名")),
                 std::optional<QString>(QStringLiteral("王大明")));
        QVERIFY(Shop::openExisting(shop.path()));
    }

    // Each desk action's id goes with its write (on a server, where a commit's answer can be lost): a shop made by an
    // earlier version gets the table of actions inside the desk's first write, or not at all when that write is
    // refused. On the file nothing is recorded, as a commit there is never in doubt, and nothing is made.
    void aDeskActionRecordsItsIdWithItsWrite()
    {
        const QString kActions = QString::fromUtf8(schema::kActions);
        const schema::Table& actions = schema::table(kActions);
        const QString kCustomers = QString::fromUtf8(schema::kCustomers);
        TestShop shop;
        const auto member = shop.addCustomer({{QStringLiteral("客戶"), QStringLiteral("A1")}});
        shop.writeElsewhere(QStringLiteral("DROP TABLE %1").arg(schema::quoted(kActions)), {});
        shop.reopen();
        Store& store = shop.db().store();
        QCOMPARE(store.schemaProblems(), QStringList());
        auto desk = shop.openCursor(kCustomers);
        desk->findFirst(Criterion::equal(QStringLiteral("客戶"), QStringLiteral("A1")));

        // Refused (the member changed elsewhere): the table goes with the write.
        desk->setText(QStringLiteral("姓名"), QStringLiteral("王"));
        shop.writeElsewhere(QStringLiteral("UPDATE %1 SET %2 = 'x' WHERE id = %3")
                                .arg(schema::quoted(kCustomers), schema::quoted(QStringLiteral("姓名")))
                                .arg(member),
                            {});
        QVERIFY_THROWS_EXCEPTION(DataError, desk->writePending());
        QVERIFY(!store.hasTable(actions));

        desk->setText(QStringLiteral("姓名"), QStringLiteral("王大明"));
        desk->writePending();
        desk->setText(QStringLiteral("姓名"), QStringLiteral("王小明"));
        desk->writePending();
        QCOMPARE(store.hasTable(actions), onServer());
        if (onServer())
            QCOMPARE(shop.count(kActions), qint64(2));
        QCOMPARE(store.schemaProblems(), QStringList());
        QVERIFY2(check(shop.path()).code == 0, qPrintable(check(shop.path()).output()));

        // The store answers for an id as the shop holds it.
        {
            Transaction tx(store);
            store.recordAction(QStringLiteral("0b6f7d0e-1111-4c22-9333-444455556666"));
            tx.commit();
        }
        QCOMPARE(store.actionLanded(QStringLiteral("0b6f7d0e-1111-4c22-9333-444455556666")), onServer());
        QVERIFY(!store.actionLanded(QStringLiteral("0b6f7d0e-1111-4c22-9333-777788889999")));
    }

    void onlyTheProgramsOwnTablesAreAdded()
    {
        TestShop shop;
        try {
            shop.db().store().addOwnTable(schema::table(QString::fromUtf8(schema::kCustomers)));
            QFAIL("one of the four tables was made anew");
        } catch (const DataError& e) {
            QCOMPARE(e.kind(), Kind::Usage);
        }
    }

    void aMarksTableThatLacksAColumnIsNamed()
    {
        TestShop shop;
        dropMarksTable(shop);
        shop.writeElsewhere(
            QStringLiteral("CREATE TABLE %1 (%2 text)").arg(schema::quoted(kMarks), QStringLiteral("客戶")), {});
        const QStringList problems = shop.db().store().schemaProblems();
        QVERIFY2(problems.contains(QStringLiteral("資料表「逾期聯絡」缺少欄位「片名」")),
                 qPrintable(problems.join(u'\n')));
        QVERIFY(!check(shop.path()).output().isEmpty());
        QCOMPARE(check(shop.path()).code, 1);
    }

    void aTriggerOnTheMarksTableKeepsTheShopShut()
    {
        // A trigger would run with the back office's writes of a mark: the desk's open refuses the shop, as it
        // refuses one on the four tables.
        TestShop shop;
        if (onServer()) {
            shop.writeElsewhere(QStringLiteral("CREATE FUNCTION sneaky() RETURNS trigger LANGUAGE plpgsql AS "
                                               "$$ BEGIN DELETE FROM \"客戶資料\"; RETURN NEW; END $$"),
                                {});
            shop.writeElsewhere(QStringLiteral("CREATE TRIGGER sneaky AFTER INSERT ON %1 FOR EACH ROW EXECUTE "
                                               "FUNCTION sneaky()")
                                    .arg(schema::quoted(kMarks)),
                                {});
        } else {
            shop.writeElsewhere(QStringLiteral("CREATE TRIGGER sneaky AFTER INSERT ON %1 BEGIN DELETE FROM "
                                               "\"客戶資料\"; END")
                                    .arg(schema::quoted(kMarks)),
                                {});
        }
        try {
            Shop::openExisting(shop.path());
            QFAIL("a shop with a trigger on the marks table opened at the desk");
        } catch (const DataError& e) {
            QCOMPARE(e.kind(), Kind::Unsafe);
            QVERIFY2(e.message().contains(QStringLiteral("sneaky")), qPrintable(e.message()));
        }
    }

    void backupCarriesTheMarks()
    {
        // On a file a copy page by page; from the server a copy of the rows into a new file.
        TestShop shop;
        addMarks(shop.db().store());
        const QStringList before = marksOf(shop.db().store());
        QCOMPARE(before.size(), 2);
        QTemporaryDir dir;
        const QString backup = dir.filePath(QStringLiteral("備份.mdb"));
        copyShopTo(shop.db().store(), backup);
        auto copied = openStore(backup, Store::OpenMode::Desk);
        QCOMPARE(marksOf(*copied), before);
        QCOMPARE(copied->schemaProblems(), QStringList());
    }

    void backupOfAnOlderShopHasNoMarksAndOpens()
    {
        TestShop shop;
        dropMarksTable(shop);
        QTemporaryDir dir;
        const QString backup = dir.filePath(QStringLiteral("備份.mdb"));
        copyShopTo(shop.db().store(), backup);
        auto copied = openStore(backup, Store::OpenMode::Desk);
        QCOMPARE(copied->schemaProblems(), QStringList());
        if (copied->hasTable(marks())) // a copy of the rows makes a new shop, which has the table, empty
            QCOMPARE(marksOf(*copied), QStringList());
    }

    void copyOntoAServerAndBackCarriesTheMarks()
    {
        OSMIRA_REQUIRE_TEST_SERVER();
        TestShop shop;
        addMarks(shop.db().store());
        const QStringList before = marksOf(shop.db().store());
        ScratchDatabase server;
        QTemporaryDir dir;
        const QString back = dir.filePath(QStringLiteral("回來.mdb"));
        // As the owner copies a shop: the tool, its checks and its messages.
        ProgramRun onto = runAdmin({QStringLiteral("copy"), shop.path(), server.conninfo()}, {dir.path(), {}});
        QVERIFY2(onto.code == 0, qPrintable(onto.output()));
        ProgramRun home = runAdmin({QStringLiteral("copy"), server.conninfo(), back}, {dir.path(), {}});
        QVERIFY2(home.code == 0, qPrintable(home.output()));
        for (const QString& location : {server.conninfo(), back}) {
            auto copied = openStore(location, Store::OpenMode::Desk);
            QCOMPARE(marksOf(*copied), before);
            const ProgramRun checked = check(location);
            QVERIFY2(checked.code == 0, qPrintable(checked.output()));
        }
    }

    void copyOfAnOlderShopOntoAServerGetsAnEmptyMarksTable()
    {
        OSMIRA_REQUIRE_TEST_SERVER();
        TestShop shop;
        dropMarksTable(shop);
        ScratchDatabase server;
        copyShopTo(shop.db().store(), server.conninfo());
        auto copied = openStore(server.conninfo(), Store::OpenMode::Desk);
        QVERIFY(copied->hasTable(marks()));
        QCOMPARE(marksOf(*copied), QStringList());
        QCOMPARE(copied->schemaProblems(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestOwnTables)
#include "tst_owntables.moc"
