#include "data/DataError.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "data/ShopCopy.h"
#include "data/Store.h"
#include "data/postgres/PostgresStore.h"
#include "data/postgres/Pq.h"
#include "support/LoopbackProxy.h"
#include "support/ScratchDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace osmira;
using osmira::test::ScratchDatabase;
using Kind = DataError::Kind;

// What only the server store does: several connections writing the same rows, a server that goes away in
// the middle, the server's own checks. The behaviour both stores share is tested over both elsewhere.
class TestPgStore : public QObject {
    Q_OBJECT

private slots:
    void init() { OSMIRA_REQUIRE_TEST_SERVER(); }

    void openingChecksTheDatabase();
    void aWriteBasedOnAStaleReadChangesNothing_data();
    void aWriteBasedOnAStaleReadChangesNothing();
    void aRowLockedAtAnotherDeskGivesUpInTime();
    void noStatementWaitsLongerThanItsLimit_data();
    void noStatementWaitsLongerThanItsLimit();
    void aLostConnectionBetweenActionsCostsNothing();
    void aConnectionGoneInTheMiddleOfAScanCostsNothing();
    void aConnectionLostWhileAWriteBecomesFinalIsNotCalledUnwritten_data();
    void aConnectionLostWhileAWriteBecomesFinalIsNotCalledUnwritten();
    void bulkRowsKeepEveryCharacterAndTheirOrder();
    void readOnlyRefusesWrites();
    void copyMovesEveryRowOrNone();
    void aShopThereAndBackKeepsWhatEachColumnHolds_data();
    void aShopThereAndBackKeepsWhatEachColumnHolds();
    void aServerStoppedAndStartedAgain();
    void aScanTakesTwoRoundTripsALookupOne();
    void writesSentWithTheirCommitLandAllOrNone();
};

namespace {

const schema::Table& customers()
{
    return schema::table(QString::fromUtf8(schema::kCustomers));
}

const schema::Table& films()
{
    return schema::table(QString::fromUtf8(schema::kFilms));
}

Store::NewRow customer(const QString& number, const QString& points)
{
    const auto& t = customers();
    Store::NewRow row(t.columns.size());
    row[t.indexOf(QStringLiteral("客戶"))] = number;
    row[t.indexOf(QStringLiteral("片數"))] = points;
    row[t.indexOf(QStringLiteral("租片"))] = QString();
    return row;
}

int col(const schema::Table& t, const char* name)
{
    return t.indexOf(QString::fromUtf8(name));
}

QString pidOf(pq::Connection& c)
{
    return c.exec(QStringLiteral("SELECT pg_backend_pid()")).text(0, 0);
}

// Ends every other connection to the database, as a server restart does.
void dropConnections(ScratchDatabase& db)
{
    db.admin().exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                   "WHERE datname = $1 AND pid <> pg_backend_pid()"),
                    {pq::text(db.name())});
}

// The observer heard of at least one wait, and of the end of every wait it heard of.
bool toldOfAWait(const QList<bool>& waits)
{
    if (waits.isEmpty() || waits.size() % 2 != 0)
        return false;
    for (qsizetype i = 0; i < waits.size(); ++i)
        if (waits[i] != (i % 2 == 0))
            return false;
    return true;
}

QString describe(const QList<bool>& waits)
{
    QStringList out;
    for (const bool w : waits)
        out << (w ? QStringLiteral("true") : QStringLiteral("false"));
    return out.join(u',');
}

} // namespace

void TestPgStore::openingChecksTheDatabase()
{
    ScratchDatabase db;
    try {
        openPostgresStore(db.conninfo(), Store::OpenMode::Desk);
        QFAIL("an empty database is no shop");
    } catch (const DataError& e) {
        QCOMPARE(e.kind(), Kind::NotShopFile);
        QVERIFY2(e.message().contains(db.name()), qPrintable(e.message()));
    }
    openPostgresStore(db.conninfo(), Store::OpenMode::Create);
    try {
        openPostgresStore(db.conninfo(), Store::OpenMode::Create);
        QFAIL("a shop is never made over another one");
    } catch (const DataError& e) {
        QCOMPARE(e.kind(), Kind::Exists);
    }
    QVERIFY(openPostgresStore(db.conninfo(), Store::OpenMode::Desk)->schemaProblems().isEmpty());

    auto c = pq::Connection::open(db.conninfo());
    c->exec(
        QStringLiteral("CREATE FUNCTION nothing() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$"));
    c->exec(
        QStringLiteral("CREATE TRIGGER sneaky BEFORE UPDATE ON \"客戶資料\" FOR EACH ROW EXECUTE FUNCTION nothing()"));
    try {
        openPostgresStore(db.conninfo(), Store::OpenMode::Desk);
        QFAIL("a trigger of someone else's must keep the desk out");
    } catch (const DataError& e) {
        QCOMPARE(e.kind(), Kind::Unsafe);
        QVERIFY(e.message().contains(u"sneaky"));
    }

    try {
        openPostgresStore(db.conninfo() + QStringLiteral(" password=s3cret"), Store::OpenMode::Desk);
        QFAIL("a password in the setting is refused");
    } catch (const DataError& e) {
        QVERIFY(!e.message().contains(u"s3cret"));
    }
}

void TestPgStore::aWriteBasedOnAStaleReadChangesNothing_data()
{
    QTest::addColumn<QString>("otherDesk"); // what the other desk does to the row meanwhile
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pointsAfter");
    QTest::newRow("changed the same column") << "points" << int(Kind::ChangedElsewhere) << "7";
    QTest::newRow("changed another column only") << "name" << -1 << "9";
    QTest::newRow("deleted the row") << "delete" << int(Kind::Gone) << "<gone>";
    QTest::newRow("wrote the same value") << "same" << -1 << "9";
}

// Two desks on one member: the later write of a column the other desk changed after it was read writes
// nothing and says so; columns nobody else touched are written.
void TestPgStore::aWriteBasedOnAStaleReadChangesNothing()
{
    QFETCH(QString, otherDesk);
    QFETCH(int, kind);
    QFETCH(QString, pointsAfter);

    ScratchDatabase db;
    auto desk1 = openPostgresStore(db.conninfo(), Store::OpenMode::Create);
    auto desk2 = openPostgresStore(db.conninfo(), Store::OpenMode::Desk);
    const auto& t = customers();
    const auto id = desk1->insert(t, customer(QStringLiteral("M1"), QStringLiteral("10")));

    const auto seen = desk1->row(t, id);
    QCOMPARE(seen->texts[col(t, "片數")], QStringLiteral("10"));
    if (otherDesk == u"points")
        desk2->update(t, id, {{col(t, "片數"), QStringLiteral("10"), QStringLiteral("7")}});
    else if (otherDesk == u"name")
        desk2->update(t, id, {{col(t, "姓名"), QString(), QStringLiteral("王小明")}});
    else if (otherDesk == u"same")
        desk2->update(t, id, {{col(t, "片數"), QStringLiteral("10"), QStringLiteral("10")}});
    else
        pq::Connection::open(db.conninfo())
            ->exec(QStringLiteral("DELETE FROM \"客戶資料\" WHERE id = $1"), {QByteArray::number(id)});

    const std::vector<Store::Change> mine{{col(t, "片數"), QStringLiteral("10"), QStringLiteral("9")},
                                          {col(t, "租片"), QString(), QStringLiteral("F1 片名 2000/8/2")}};
    try {
        desk1->update(t, id, mine);
        QCOMPARE(kind, -1);
    } catch (const DataError& e) {
        QCOMPARE(int(e.kind()), kind);
        QVERIFY2(!e.message().isEmpty(), "the clerk is told");
    }
    const auto after = desk2->row(t, id);
    QCOMPARE(after ? after->texts[col(t, "片數")] : QStringLiteral("<gone>"), pointsAfter);
    if (after)
        QCOMPARE(after->texts[col(t, "租片")].isEmpty(), kind != -1); // both columns or neither
}

// A row another desk is writing holds the clerk's save no longer than the busy wait: the desk is told it waits
// (the wait cursor) and when the wait ends, the clerk is told the row is in use, and the change stays pending
// on the screen until the other desk is done; then the same save goes through once.
void TestPgStore::aRowLockedAtAnotherDeskGivesUpInTime()
{
    ScratchDatabase db;
    const auto& t = customers();
    const auto id = openPostgresStore(db.conninfo(), Store::OpenMode::Create)
                        ->insert(t, customer(QStringLiteral("M1"), QStringLiteral("10")));
    const auto shop = Shop::openExisting(db.conninfo());
    QList<bool> waits;
    shop->store().setWaitObserver([&](bool waiting) { waits << waiting; });
    shop->store().setBusyWait(std::chrono::milliseconds(400));
    RecordCursor cursor(*shop, t.name);
    cursor.open();
    cursor.findFirst(Criterion::equal(QStringLiteral("客戶"), QStringLiteral("M1")));
    const int points = col(t, "片數");
    cursor.setText(points, QStringLiteral("9"));

    auto other = pq::Connection::open(db.conninfo());
    pq::Transaction holding(*other);
    other->exec(QStringLiteral("SELECT 1 FROM \"客戶資料\" WHERE id = $1 FOR UPDATE"), {QByteArray::number(id)});

    QElapsedTimer clock;
    clock.start();
    try {
        cursor.writePending();
        QFAIL("the row is held at another desk");
    } catch (const DataError& e) {
        QCOMPARE(e.kind(), Kind::Busy);
        QVERIFY2(e.message().contains(u"使用中") && e.message().contains(db.name()), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(u"lock"), qPrintable(e.message())); // no words of the server's own
    }
    const qint64 waited = clock.elapsed();
    QVERIFY2(waited >= 400 && waited < 1400, qPrintable(QString::number(waited)));
    QVERIFY2(toldOfAWait(waits), qPrintable(describe(waits)));
    QCOMPARE(cursor.text(points), QStringLiteral("9"));
    QVERIFY(cursor.isMarked(points));
    QCOMPARE(other->exec(QStringLiteral("SELECT \"片數\" FROM \"客戶資料\"")).text(0, 0), QStringLiteral("10"));

    holding.commit();
    cursor.writePending();
    QVERIFY(!cursor.hasMarks());
    QCOMPARE(other->exec(QStringLiteral("SELECT \"片數\" FROM \"客戶資料\"")).text(0, 0), QStringLiteral("9"));
}

void TestPgStore::noStatementWaitsLongerThanItsLimit_data()
{
    QTest::addColumn<bool>("silent");
    // The server itself ends a statement that runs too long, a moment before the desk would give up: the
    // connection stays.
    QTest::newRow("a statement running too long") << false;
    // A server that says nothing at all (here: its process for this connection stopped) is given up at the
    // limit; the next connection works.
    QTest::newRow("a server that does not answer") << true;
}

void TestPgStore::noStatementWaitsLongerThanItsLimit()
{
    QFETCH(bool, silent);
    ScratchDatabase db;
    pq::Connection::Limits limits;
    limits.statementMs = 1600;
    limits.lockMs = 300;
    auto conn = pq::Connection::open(db.conninfo(), limits);
    QList<bool> waits;
    conn->setWaitObserver([&](bool waiting) { waits << waiting; });
    const pid_t backend = pidOf(*conn).toInt();
    if (silent) {
        // Only a server process of this machine is stopped: the connection goes through a Unix socket and the
        // process of that number is the server's.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(backend));
        const bool local = conn->exec(QStringLiteral("SELECT inet_server_addr() IS NULL")).text(0, 0) == u"t" &&
                           comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("postgres");
        if (!local || ::kill(backend, SIGSTOP) != 0)
            QSKIP("the test server's processes cannot be stopped from here");
    }
    auto wakeUp = qScopeGuard([&] {
        if (silent)
            ::kill(backend, SIGCONT);
    });

    QElapsedTimer clock;
    clock.start();
    try {
        conn->exec(QStringLiteral("SELECT pg_sleep(5)"));
        QFAIL("the statement outlasted its limit");
    } catch (const pq::Error& e) {
        QCOMPARE(e.unanswered(), silent);
        QCOMPARE(e.connectionLost(), silent);
        QCOMPARE(e.timedOut(), !silent);
    }
    const qint64 waited = clock.elapsed();
    QVERIFY2(waited >= 1000 && waited < 1600 + 500, qPrintable(QString::number(waited)));
    QVERIFY2(toldOfAWait(waits), qPrintable(describe(waits)));
    QCOMPARE(conn->isBroken(), silent);

    if (silent)
        conn->reconnect();
    QCOMPARE(conn->exec(QStringLiteral("SELECT 41 + 1")).text(0, 0), QStringLiteral("42"));
}

// A server restarted between two actions: the next action connects anew and simply works.
void TestPgStore::aLostConnectionBetweenActionsCostsNothing()
{
    ScratchDatabase db;
    auto desk = openPostgresStore(db.conninfo(), Store::OpenMode::Create);
    const auto& t = customers();
    const auto id = desk->insert(t, customer(QStringLiteral("M1"), QStringLiteral("10")));

    dropConnections(db);
    const auto found = desk->find(t, Criterion::equal(QStringLiteral("客戶"), QStringLiteral("m1")), false);
    QVERIFY(found);
    QCOMPARE(found->id, id);

    dropConnections(db);
    Transaction tx(*desk); // a scan begins on a connection that is gone
    desk->update(t, id, {{col(t, "片數"), QStringLiteral("10"), QStringLiteral("8")}});
    tx.commit();
    QCOMPARE(desk->row(t, id)->texts[col(t, "片數")], QStringLiteral("8"));
}

void TestPgStore::aConnectionLostWhileAWriteBecomesFinalIsNotCalledUnwritten_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("at the commit of a scan") << "transaction";
    QTest::newRow("a write on its own") << "single";
    QTest::newRow("a desk's save") << "cursor";
}

// The connection goes while the server is making the write final (here: a check deferred to the commit ends
// its own server process). The reply is lost, so the desk cannot know whether the write landed and must not
// tell the clerk it did not.
void TestPgStore::aConnectionLostWhileAWriteBecomesFinalIsNotCalledUnwritten()
{
    QFETCH(QString, how);
    ScratchDatabase db;
    auto desk = openPostgresStore(db.conninfo(), Store::OpenMode::Create);
    const auto& c = customers();
    const auto member = desk->insert(c, customer(QStringLiteral("M1"), QStringLiteral("10")));
    // The desk opens first: it would refuse a shop carrying a trigger of its own.
    const auto shop = Shop::openExisting(db.conninfo());
    RecordCursor cursor(*shop, c.name);
    cursor.open();
    {
        auto owner = pq::Connection::open(db.conninfo());
        owner->exec(QStringLiteral("CREATE FUNCTION end_at_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                   "PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); "
                                   "RETURN NULL; END $$"));
        owner->exec(QStringLiteral("CREATE CONSTRAINT TRIGGER end_at_commit AFTER UPDATE ON \"客戶資料\" "
                                   "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION end_at_commit()"));
    }

    QString message;
    try {
        if (how == u"transaction") {
            Transaction tx(*desk);
            desk->update(c, member, {{col(c, "片數"), QStringLiteral("10"), QStringLiteral("9")}});
            tx.commit();
        } else if (how == u"single") {
            desk->update(c, member, {{col(c, "片數"), QStringLiteral("10"), QStringLiteral("9")}});
        } else {
            cursor.setText(col(c, "片數"), QStringLiteral("9"));
            cursor.writePending();
        }
        QFAIL("the connection ended at the commit");
    } catch (const DataError& e) {
        QCOMPARE(e.kind(), DataError::Kind::Unreachable);
        QVERIFY(e.mayHaveLanded());
        message = e.message();
    }
    QVERIFY2(message.contains(db.name()) && message.contains(u"無法確定"), qPrintable(message));
    QVERIFY2(!message.contains(u"沒有寫入") && !message.contains(u"沒有存入"), qPrintable(message));
    // The change stays on the screen to be saved again; the next action connects again.
    if (how == u"cursor")
        QVERIFY(cursor.hasMarks());
    QVERIFY(desk->row(c, member));
}

// The connection ends (a server restarted) between the scan's steps: nothing of the scan had left the desk,
// since its writes go with its commit, so the scan is sent on a connection made anew and lands whole, once.
void TestPgStore::aConnectionGoneInTheMiddleOfAScanCostsNothing()
{
    ScratchDatabase db;
    auto desk = openPostgresStore(db.conninfo(), Store::OpenMode::Create);
    const auto& c = customers();
    const auto& f = films();
    const auto member = desk->insert(c, customer(QStringLiteral("M1"), QStringLiteral("10")));
    Store::NewRow film(f.columns.size());
    film[col(f, "條碼")] = QStringLiteral("F1");
    film[col(f, "租約天數")] = QStringLiteral("2");
    const auto filmId = desk->insert(f, film);

    {
        Transaction tx(*desk);
        desk->update(f, filmId, {{col(f, "租約天數"), QStringLiteral("2"), QStringLiteral("3")}});
        dropConnections(db);
        desk->update(c, member, {{col(c, "片數"), QStringLiteral("10"), QStringLiteral("9")}});
        tx.commit();
    }
    auto look = pq::Connection::open(db.conninfo());
    QCOMPARE(look->exec(QStringLiteral("SELECT \"租約天數\" FROM \"VCD-影片記錄\"")).text(0, 0), QStringLiteral("3"));
    QCOMPARE(look->exec(QStringLiteral("SELECT \"片數\" FROM \"客戶資料\"")).text(0, 0), QStringLiteral("9"));

    // The same scan again was based on what it read before: it finds the rows changed and writes nothing.
    try {
        Transaction again(*desk);
        desk->update(f, filmId, {{col(f, "租約天數"), QStringLiteral("2"), QStringLiteral("3")}});
        desk->update(c, member, {{col(c, "片數"), QStringLiteral("10"), QStringLiteral("9")}});
        again.commit();
        QFAIL("a scan based on a stale read was written");
    } catch (const DataError& e) {
        QCOMPARE(e.kind(), Kind::ChangedElsewhere);
    }
    QCOMPARE(look->exec(QStringLiteral("SELECT \"片數\" FROM \"客戶資料\"")).text(0, 0), QStringLiteral("9"));
}

void TestPgStore::bulkRowsKeepEveryCharacterAndTheirOrder()
{
    ScratchDatabase db;
    auto store = openPostgresStore(db.conninfo(), Store::OpenMode::Create);
    const auto& c = customers();
    const QString awkward = QStringLiteral("a\tb\\N\nc\r\\d 王\\");
    const int n = 4321;
    {
        Transaction tx(*store);
        auto bulk = store->bulkInsert(c);
        Store::RowId last = 0;
        for (int i = 0; i < n; ++i) {
            auto row = customer(QStringLiteral("B%1").arg(i), i % 2 ? QString() : QStringLiteral("5"));
            row[col(c, "附註")] = awkward + QString::number(i);
            const auto id = bulk->add(row);
            QVERIFY(id > last);
            last = id;
        }
        tx.commit();
    }
    {
        Transaction tx(*store);
        auto bulk = store->bulkInsert(c);
        bulk->add(customer(QStringLiteral("never"), QStringLiteral("1")));
    } // rolled back: all or none

    int seen = 0;
    bool inOrder = true;
    store->forEachRow(c, {col(c, "客戶"), col(c, "附註"), col(c, "片數")}, [&](Store::RowId, const Store::Values& v) {
        inOrder = inOrder && v[0] == QStringLiteral("B%1").arg(seen) && v[1] == awkward + QString::number(seen) &&
                  v[2] == (seen % 2 ? std::optional<QString>() : u"5"_qs);
        ++seen;
        return true;
    });
    QCOMPARE(seen, n);
    QVERIFY(inOrder);
    // An empty number is stored as no value: it matches nothing, not even the empty text.
    auto look = pq::Connection::open(db.conninfo());
    QCOMPARE(look->exec(QStringLiteral("SELECT count(*) FROM \"客戶資料\" WHERE \"片數\" IS NULL")).text(0, 0),
             QString::number(n / 2));
    QCOMPARE(store->find(c, Criterion::equal(QStringLiteral("客戶"), QStringLiteral("b4320")), true)->id,
             store->lastRowId(c));
}

void TestPgStore::readOnlyRefusesWrites()
{
    ScratchDatabase db;
    const auto id = openPostgresStore(db.conninfo(), Store::OpenMode::Create)
                        ->insert(customers(), customer(QStringLiteral("M1"), QStringLiteral("1")));
    auto reader = openPostgresStore(db.conninfo(), Store::OpenMode::ReadOnly);
    QVERIFY(reader->row(customers(), id));
    try {
        reader->insert(customers(), customer(QStringLiteral("M2"), QStringLiteral("1")));
        QFAIL("read-only");
    } catch (const DataError& e) {
        QCOMPARE(e.kind(), Kind::ReadOnly);
    }
}

namespace {

// Every table's rows as texts, in row order, a column without a value marked apart from the empty text.
QStringList everything(Store& store)
{
    QStringList out;
    for (const auto& t : schema::tables()) {
        std::vector<int> all(t.columns.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = int(i);
        store.forEachRow(t, all, [&](Store::RowId, const Store::Values& values) {
            QStringList shown;
            for (const auto& v : values)
                shown << (v ? u'"' + *v + u'"' : u"<no value>"_qs);
            out << t.name + u':' + shown.join(u'|');
            return true;
        });
    }
    return out;
}

} // namespace

void TestPgStore::copyMovesEveryRowOrNone()
{
    ScratchDatabase a, b;
    auto from = openPostgresStore(a.conninfo(), Store::OpenMode::Create);
    const auto& options = schema::table(QString::fromUtf8(schema::kOptions));
    Store::NewRow staff(options.columns.size());
    staff[col(options, "員工姓名")] = QStringLiteral("小美");
    staff[col(options, "員工密碼")] = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA");
    from->insert(options, staff);
    for (int i = 0; i < 2500; ++i)
        from->insert(customers(), customer(QStringLiteral("C%1").arg(i), QString::number(i)));
    auto film = Store::NewRow(films().columns.size());
    film[col(films(), "片名")] = QStringLiteral("多行\n\t片名");
    from->insert(films(), film);

    auto source = openPostgresStore(a.conninfo(), Store::OpenMode::ReadOnly);
    auto to = openPostgresStore(b.conninfo(), Store::OpenMode::Create);
    TableCounts counts;
    try {
        counts = copyShop(*source, *to);
    } catch (const DataError& e) {
        QFAIL(qPrintable(e.message() + u' ' + e.detail()));
    }
    QCOMPARE(counts, (TableCounts{1, 1, 2500, 0}));
    QCOMPARE(everything(*to), everything(*from));

    // A target that is not empty ends with a count that does not add up: nothing of the copy stays.
    const QStringList before = everything(*to);
    try {
        copyShop(*source, *to);
        QFAIL("the counts cannot match");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(u"筆數不符"), qPrintable(e.message()));
    }
    QCOMPARE(everything(*to), before);
}

void TestPgStore::aShopThereAndBackKeepsWhatEachColumnHolds_data()
{
    QTest::addColumn<QString>("column"); // of the films
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<bool>("pattern");
    QTest::addColumn<QString>("sought");
    QTest::addColumn<bool>("found");

    const std::optional<QString> none;
    const auto text = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
    QTest::newRow("a text without a value") << "片名" << none << true << "*" << false;
    QTest::newRow("the empty text") << "片名" << text("") << true << "*" << true;
    QTest::newRow("a text") << "片名" << text("山城故事") << true << "山城*" << true;
    QTest::newRow("a number without a value") << "計片點數" << none << true << "*" << false;
    QTest::newRow("a number of sixteen digits")
        << "計片點數" << text("0.30000000000000004") << false << "0.30000000000000004" << true;
    QTest::newRow("a date without a value") << "出片日期" << none << true << "*" << false;
    QTest::newRow("a date") << "出片日期" << text("2000/8/2") << false << "2000/8/2" << true;
}

// A shop copied from its file onto a server (osmira-admin copy) and backed up from there into a file again
// (osmira-admin backup): each column holds what it held, and a find that tells no value from the empty text,
// or one number from a nearby one, answers the same on all three.
void TestPgStore::aShopThereAndBackKeepsWhatEachColumnHolds()
{
    QFETCH(QString, column);
    QFETCH(std::optional<QString>, stored);
    QFETCH(bool, pattern);
    QFETCH(QString, sought);
    QFETCH(bool, found);

    QTemporaryDir dir;
    const QString before = dir.filePath(QStringLiteral("before.mdb"));
    const QString after = dir.filePath(QStringLiteral("after.mdb"));
    const auto& f = films();
    const int c = f.indexOf(column);
    {
        Store::NewRow film(f.columns.size());
        film[col(f, "條碼")] = QStringLiteral("F1");
        film[c] = stored;
        openStore(before, Store::OpenMode::Create)->insert(f, film);
    }
    ScratchDatabase db;
    auto file = openStore(before, Store::OpenMode::ReadOnly);
    auto server = openPostgresStore(db.conninfo(), Store::OpenMode::Create);
    try {
        QCOMPARE(copyShop(*file, *server), (TableCounts{0, 1, 0, 0}));
        server->backupTo(after);
    } catch (const DataError& e) {
        QFAIL(qPrintable(e.message() + u' ' + e.detail()));
    }
    auto back = openStore(after, Store::OpenMode::ReadOnly);

    const Criterion criterion = pattern ? Criterion::like(column, sought) : Criterion::equal(column, sought);
    for (Store* store : {file.get(), server.get(), back.get()}) {
        std::optional<QString> held = QStringLiteral("<no row>");
        store->forEachRow(f, {c}, [&](Store::RowId, const Store::Values& v) {
            held = v.at(0);
            return true;
        });
        const auto shown = [](const std::optional<QString>& v) { return v ? u'"' + *v + u'"' : u"<no value>"_qs; };
        QCOMPARE(shown(held), shown(stored));
        QCOMPARE(store->find(f, criterion, false).has_value(), found);
    }
}

// A server of its own, stopped at once in the middle of a scan and started again: the scan writes nothing,
// the desk is told without waiting longer than it says, and the first action after the restart works.
void TestPgStore::aServerStoppedAndStartedAgain()
{
    QTemporaryDir folder; // straight under the temporary folder, where the server's own user can reach it
    const QString dir = folder.path();
    const auto script = [&](const QString& action) {
        QProcess p;
        p.start(QStringLiteral(OSMIRA_PG_SCRIPT), {action, dir});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            qWarning("%s", p.readAllStandardError().constData());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    const QString conninfo = script(QStringLiteral("start"));
    QVERIFY2(conninfo.startsWith(u"host="), "the private server did not start");
    auto stopAtTheEnd = qScopeGuard([&] { script(QStringLiteral("stop")); });

    const auto& c = customers();
    const auto& f = films();
    qint64 member = 0, filmId = 0;
    {
        auto creating = openPostgresStore(conninfo, Store::OpenMode::Create);
        member = creating->insert(c, customer(QStringLiteral("M1"), QStringLiteral("10")));
        Store::NewRow film(f.columns.size());
        film[col(f, "條碼")] = QStringLiteral("F1");
        film[col(f, "租約天數")] = QStringLiteral("2");
        filmId = creating->insert(f, film);
    }
    const auto shop = Shop::openExisting(conninfo);
    Store& desk = shop->store();
    // The clerk has typed a new address and not saved it yet.
    RecordCursor cursor(*shop, c.name);
    cursor.open();
    cursor.findFirst(Criterion::equal(QStringLiteral("客戶"), QStringLiteral("M1")));
    const int address = col(c, "地址");
    cursor.setText(address, QStringLiteral("新竹市光復路"));

    const auto toldOfTheServer = [&](const DataError& e, const char16_t* says) {
        QCOMPARE(e.kind(), Kind::Unreachable);
        QVERIFY2(e.message().contains(says) && e.message().contains(dir), qPrintable(e.message()));
        for (const char16_t* libpq : {u"server", u"socket", u"connection"}) // libpq's words stay in the log
            QVERIFY2(!e.message().contains(libpq), qPrintable(e.message()));
    };
    QElapsedTimer clock;
    try {
        Transaction tx(desk);
        desk.update(f, filmId, {{col(f, "租約天數"), QStringLiteral("2"), QStringLiteral("3")}});
        script(QStringLiteral("halt"));
        clock.start();
        desk.update(c, member, {{col(c, "片數"), QStringLiteral("10"), QStringLiteral("9")}});
        tx.commit();
        QFAIL("the server is gone");
    } catch (const DataError& e) {
        toldOfTheServer(e, u"沒有寫入");
    }
    try {
        cursor.writePending();
        QFAIL("the server is still gone");
    } catch (const DataError& e) {
        toldOfTheServer(e, u"無法連線");
        QVERIFY2(e.message().contains(u"還留在畫面上"), qPrintable(e.message()));
    }
    QCOMPARE(cursor.text(address), QStringLiteral("新竹市光復路"));
    QVERIFY(cursor.isMarked(address));
    try {
        desk.find(c, Criterion::equal(QStringLiteral("客戶"), QStringLiteral("M1")), false);
        QFAIL("the server is still gone");
    } catch (const DataError& e) {
        toldOfTheServer(e, u"無法連線");
    }
    QVERIFY2(clock.elapsed() < 7000, qPrintable(QString::number(clock.elapsed())));

    // Started again: the next action connects anew. Nothing of the broken scan was written, the clerk's
    // address is saved once.
    script(QStringLiteral("resume"));
    cursor.writePending();
    QVERIFY(!cursor.hasMarks());
    const auto row = desk.find(c, Criterion::equal(QStringLiteral("客戶"), QStringLiteral("M1")), false);
    QVERIFY(row);
    QCOMPARE(row->texts[col(c, "片數")], QStringLiteral("10"));
    QCOMPARE(row->texts[address], QStringLiteral("新竹市光復路"));
    QCOMPARE(desk.row(f, filmId)->texts[col(f, "租約天數")], QStringLiteral("2"));
}

// Round trips counted on the wire, through a proxy between the desk and the server: between two branches
// each one costs the time there and back.
void TestPgStore::aScanTakesTwoRoundTripsALookupOne()
{
    ScratchDatabase db;
    const auto& c = customers();
    const auto& f = films();
    {
        auto creating = openPostgresStore(db.conninfo(), Store::OpenMode::Create);
        creating->insert(c, customer(QStringLiteral("M1"), QStringLiteral("10")));
        for (const char* barcode : {"F1", "F2"}) {
            Store::NewRow film(f.columns.size());
            film[col(f, "條碼")] = QString::fromLatin1(barcode);
            film[col(f, "租約天數")] = QStringLiteral("2");
            creating->insert(f, film);
        }
    }
    const auto server = pq::parseTarget(ScratchDatabase::serverSetting(), nullptr);
    QVERIFY(server && server->host.startsWith(u'/'));
    QTemporaryDir folder;
    const int port = server->port.isEmpty() ? 5432 : server->port.toInt();
    test::LoopbackProxy proxy(server->host, port, folder.path());
    QVERIFY(proxy.listening());

    const auto shop = Shop::openExisting(db.conninfo() + QStringLiteral(" host=") + folder.path());
    RecordCursor members(*shop, c.name);
    RecordCursor filmRows(*shop, f.name);
    members.open();
    filmRows.open();
    const auto lookUp = [&] { members.findFirst(Criterion::equal(QStringLiteral("客戶"), QStringLiteral("M1"))); };
    // A scan as the desk makes it: the film found by its barcode, film and member written together.
    const auto scan = [&](const char* barcode, const QString& points) {
        filmRows.findFirst(Criterion::equal(QStringLiteral("條碼"), QString::fromLatin1(barcode)));
        filmRows.setText(col(f, "租約天數"), QStringLiteral("3"));
        members.setText(col(c, "片數"), points);
        members.setText(col(c, "租片"), members.text(col(c, "租片")) + QString::fromLatin1(barcode));
        RecordCursor::writeTogether({&filmRows, &members});
    };
    // Once through, so that every statement has been prepared on the connection.
    lookUp();
    scan("F1", QStringLiteral("9"));

    long before = proxy.roundTrips();
    lookUp();
    QVERIFY2(proxy.roundTrips() - before <= 1, qPrintable(QString::number(proxy.roundTrips() - before)));
    QCOMPARE(members.text(col(c, "片數")), QStringLiteral("9"));

    before = proxy.roundTrips();
    scan("F2", QStringLiteral("8"));
    QVERIFY2(proxy.roundTrips() - before <= 2, qPrintable(QString::number(proxy.roundTrips() - before)));
    auto look = pq::Connection::open(db.conninfo());
    QCOMPARE(look->exec(QStringLiteral("SELECT \"片數\", \"租片\" FROM \"客戶資料\"")).text(0, 0), QStringLiteral("8"));
    QCOMPARE(look->exec(QStringLiteral("SELECT \"租片\" FROM \"客戶資料\"")).text(0, 0), QStringLiteral("F1F2"));
}

// A scan's writes go to the server with its commit: when the second finds its row changed elsewhere, the
// first is not written either, and the desk hears which row it was.
void TestPgStore::writesSentWithTheirCommitLandAllOrNone()
{
    ScratchDatabase db;
    auto desk = openPostgresStore(db.conninfo(), Store::OpenMode::Create);
    auto other = openPostgresStore(db.conninfo(), Store::OpenMode::Desk);
    const auto& c = customers();
    const auto& f = films();
    const auto member = desk->insert(c, customer(QStringLiteral("M1"), QStringLiteral("10")));
    Store::NewRow film(f.columns.size());
    film[col(f, "條碼")] = QStringLiteral("F1");
    film[col(f, "租約天數")] = QStringLiteral("2");
    const auto filmId = desk->insert(f, film);

    other->update(c, member, {{col(c, "片數"), QStringLiteral("10"), QStringLiteral("7")}});
    try {
        Transaction tx(*desk);
        desk->update(f, filmId, {{col(f, "租約天數"), QStringLiteral("2"), QStringLiteral("3")}});
        desk->update(c, member, {{col(c, "片數"), QStringLiteral("10"), QStringLiteral("9")}});
        tx.commit();
        QFAIL("the member was changed at the other desk");
    } catch (const DataError& e) {
        QCOMPARE(e.kind(), Kind::ChangedElsewhere);
        QVERIFY2(e.message().contains(c.name), qPrintable(e.message()));
    }
    QCOMPARE(desk->row(f, filmId)->texts[col(f, "租約天數")], QStringLiteral("2"));
    QCOMPARE(desk->row(c, member)->texts[col(c, "片數")], QStringLiteral("7"));
    // The store goes on as before: the next scan, based on what is there now, is written.
    {
        Transaction tx(*desk);
        desk->update(f, filmId, {{col(f, "租約天數"), QStringLiteral("2"), QStringLiteral("3")}});
        desk->update(c, member, {{col(c, "片數"), QStringLiteral("7"), QStringLiteral("6")}});
        tx.commit();
    }
    QCOMPARE(other->row(c, member)->texts[col(c, "片數")], QStringLiteral("6"));
    QCOMPARE(other->row(f, filmId)->texts[col(f, "租約天數")], QStringLiteral("3"));
}

QTEST_GUILESS_MAIN(TestPgStore)
#include "tst_pgstore.moc"
