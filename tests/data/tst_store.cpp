// The store under the cursors and the admin tool, on a temporary shop file: writes that check what they read,
// the one rule for empty numbers, transactions, and what the file itself may carry.
#include "data/DataError.h"
#include "data/RecordCursor.h"
#include "data/Store.h"
#include "support/TestShop.h"

#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

using osmira::Criterion;
using osmira::DataError;
using osmira::RecordCursor;
using osmira::Store;
using osmira::test::TestShop;
using Kind = osmira::DataError::Kind;

Q_DECLARE_METATYPE(osmira::DataError::Kind)

namespace {

const char kCustomers[] = "客戶資料";
const char kFilms[] = "VCD-影片記錄";
const QString kMember = QStringLiteral("客戶");
const QString kPoints = QStringLiteral("片數");
const QString kAddress = QStringLiteral("地址");
const QString kRentals = QStringLiteral("租片");

const osmira::schema::Table& table(const char* name)
{
    return osmira::schema::table(QString::fromUtf8(name));
}

int columnOf(const char* tableName, const QString& name)
{
    return table(tableName).indexOf(name);
}

// Another program's write, through a connection of its own.
void writeElsewhere(const TestShop& file, const QString& sql, const std::optional<QString>& value, qint64 rowId)
{
    file.writeElsewhere(sql, {value, QString::number(rowId)});
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT

private slots:
    void writeOnlyWhatStillHoldsWhatWasRead_data();
    void writeOnlyWhatStillHoldsWhatWasRead();
    void aNumberReadIsTheNumberStored_data();
    void aNumberReadIsTheNumberStored();
    void emptyNumbersAndDatesAreNoValue();
    void transactionsNest();
    void bulkRowsAreNumberedAndSeenBeforeTheCommit();
    void bulkRowsNeverTakeAnIdGivenBefore();
    void unknownColumnThrowsInEveryBuild();
    void streamsRowsInOrder();
    void streamsOnlyRowsAboveAnId_data();
    void streamsOnlyRowsAboveAnId();
    void aWholeTableScanSeesEveryRowOnceAndLeavesTheStoreReady_data();
    void aWholeTableScanSeesEveryRowOnceAndLeavesTheStoreReady();
    void firstOfEachFindsWhatEachFindFinds();
    void letterCaseIgnoredInEveryAlphabet_data();
    void letterCaseIgnoredInEveryAlphabet();
    void fileCarryingSqlIsNamedAndNeverRuns();
    void busyFileIsToldAndTheWaitIsSeen();
    void cursorRefusesToOverwriteAnotherDesk();
    void oneActionIsAllOrNothing();
    void backupIsAWholeCopy();
};

void TestStore::writeOnlyWhatStillHoldsWhatWasRead_data()
{
    QTest::addColumn<QString>("column");                   // the column both programs change
    QTest::addColumn<std::optional<QString>>("before");    // what the file holds when the store reads
    QTest::addColumn<QString>("read");                     // what the writer read and compares
    QTest::addColumn<std::optional<QString>>("elsewhere"); // another program's write in between (nullopt: none)
    QTest::addColumn<bool>("written");
    QTest::addColumn<Kind>("refusal");
    QTest::addColumn<bool>("oneAction"); // written in a transaction of its own, as a scan writes (on a server: with
                                         // its commit)

    const std::optional<QString> none;
    const auto text = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
    QTest::newRow("nobody else wrote") << kAddress << text("台北") << "台北" << none << true << Kind::Other << false;
    QTest::newRow("the same column written elsewhere")
        << kAddress << text("台北") << "台北" << text("高雄") << false << Kind::ChangedElsewhere << false;
    QTest::newRow("points written elsewhere")
        << kPoints << text("10") << "10" << text("9") << false << Kind::ChangedElsewhere << false;
    QTest::newRow("the same number in another form")
        << kPoints << text("6.5") << "6.50" << none << true << Kind::Other << false;
    QTest::newRow("read empty, no value stored") << kAddress << none << "" << none << true << Kind::Other << false;
    QTest::newRow("read empty, empty text stored")
        << kAddress << text("") << "" << none << true << Kind::Other << false;
    QTest::newRow("read empty, a value written elsewhere")
        << kAddress << none << "" << text("新竹") << false << Kind::ChangedElsewhere << false;
    QTest::newRow("letter case changed elsewhere")
        << kMember << text("A100") << "A100" << text("a100") << false << Kind::ChangedElsewhere << false;
    QTest::newRow("log grew elsewhere") << kRentals << text(" ~夏日2000/8/1") << " ~夏日2000/8/1"
                                        << text(" ~夏日2000/8/1~山城2000/8/2") << false << Kind::ChangedElsewhere
                                        << false;

    // A returns log of 10,000 entries: a server compares so long a text by its digest, which must tell a single
    // character apart and must agree with what the server holds when nobody else wrote.
    QString log = QStringLiteral(" ");
    for (int i = 0; i < 10000; ++i)
        log += QStringLiteral("~舊片%1 2000/7/1[2000/7/4]#1000").arg(i);
    QString oneCharacter = log;
    oneCharacter[oneCharacter.size() / 2] = oneCharacter[oneCharacter.size() / 2] == u'1' ? u'2' : u'1';
    for (const bool oneAction : {false, true}) {
        const char* how = oneAction ? ", in one action" : "";
        QTest::addRow("long log, nobody else wrote%s", how)
            << kRentals << std::optional<QString>(log) << log << none << true << Kind::Other << oneAction;
        QTest::addRow("long log changed elsewhere by one character%s", how)
            << kRentals << std::optional<QString>(log) << log << std::optional<QString>(oneCharacter) << false
            << Kind::ChangedElsewhere << oneAction;
        QTest::addRow("long log read, cut short elsewhere%s", how)
            << kRentals << std::optional<QString>(log) << log << text(" ~夏日2000/8/1") << false
            << Kind::ChangedElsewhere << oneAction;
        QTest::addRow("short log read, grown long elsewhere%s", how)
            << kRentals << text(" ~夏日2000/8/1") << " ~夏日2000/8/1" << std::optional<QString>(log) << false
            << Kind::ChangedElsewhere << oneAction;
    }
}

void TestStore::writeOnlyWhatStillHoldsWhatWasRead()
{
    QFETCH(QString, column);
    QFETCH(std::optional<QString>, before);
    QFETCH(QString, read);
    QFETCH(std::optional<QString>, elsewhere);
    QFETCH(bool, written);
    QFETCH(Kind, refusal);
    QFETCH(bool, oneAction);

    TestShop file;
    const qint64 id = file.insert(kCustomers, {{column, before}, {QStringLiteral("姓名"), QStringLiteral("王")}});
    if (elsewhere)
        writeElsewhere(
            file, QStringLiteral("UPDATE \"客戶資料\" SET %1 = ? WHERE rowid = ?").arg(osmira::schema::quoted(column)),
            elsewhere, id);

    const QString mine = QStringLiteral("這裡寫的");
    const int name = columnOf(kCustomers, QStringLiteral("姓名"));
    Store& store = file.db().store();
    try {
        // The name too: nobody else wrote it, and yet it goes in only with the rest.
        const std::vector<Store::Change> changes{{columnOf(kCustomers, column), read, mine},
                                                 {name, QStringLiteral("王"), QStringLiteral("李")}};
        if (oneAction) {
            osmira::Transaction tx(store);
            store.update(table(kCustomers), id, changes);
            tx.commit();
        } else {
            store.update(table(kCustomers), id, changes);
        }
        QVERIFY2(written, "written over another program's change");
    } catch (const DataError& e) {
        QVERIFY2(!written, qPrintable(e.message()));
        QCOMPARE(e.kind(), refusal);
        QVERIFY2(e.message().contains(QStringLiteral("別處變更")), qPrintable(e.message()));
    }
    QCOMPARE(file.value(kCustomers, id, column), written ? std::optional<QString>(mine) : elsewhere);
    QCOMPARE(file.value(kCustomers, id, QStringLiteral("姓名")),
             std::optional<QString>(written ? QStringLiteral("李") : QStringLiteral("王")));
}

void TestStore::aNumberReadIsTheNumberStored_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("a short fraction") << "6.5";
    QTest::newRow("sixteen digits") << "0.30000000000000004"; // 0.1 + 0.2, as a desk's sum may make it
    QTest::newRow("seventeen digits") << "1.2345678901234567e+19";
    QTest::newRow("a whole number of eighteen digits") << "123456789012345678";
    QTest::newRow("a text in a number column") << "三點";
}

// What a desk reads is what it compares when it writes: a number read back as another, nearby one would make
// every save of that row fail as changed elsewhere, and a copy of the shop would change it.
void TestStore::aNumberReadIsTheNumberStored()
{
    QFETCH(QString, stored);
    TestShop file;
    const qint64 id = file.insert(kCustomers, {{kPoints, stored}});
    Store& store = file.db().store();
    const int points = columnOf(kCustomers, kPoints);
    const QString read = store.row(table(kCustomers), id)->texts.at(points);
    bool number = false;
    const double value = stored.toDouble(&number);
    if (number)
        QVERIFY2(read.toDouble() == value, qPrintable(read)); // exactly, not within QCOMPARE's margin
    else
        QCOMPARE(read, stored);
    try {
        store.update(table(kCustomers), id, {{points, read, QStringLiteral("1")}});
    } catch (const DataError& e) {
        QFAIL(qPrintable(QStringLiteral("read %1: %2").arg(read, e.message())));
    }
    QCOMPARE(file.value(kCustomers, id, kPoints), std::optional<QString>(QStringLiteral("1")));
}

void TestStore::emptyNumbersAndDatesAreNoValue()
{
    TestShop file;
    const auto& films = table(kFilms);
    Store::NewRow row(films.columns.size());
    for (const QString& c :
         {QStringLiteral("條碼"), QStringLiteral("片名"), QStringLiteral("計片點數"), QStringLiteral("出片日期")})
        row[films.indexOf(c)] = QString();
    Store& store = file.db().store();
    const qint64 viaInsert = store.insert(films, row);
    const qint64 viaBulk = store.bulkInsert(films)->add(row);
    const qint64 viaUpdate = file.insert(kFilms, {{QStringLiteral("計片點數"), QStringLiteral("2")}});
    store.update(films, viaUpdate, {{films.indexOf(QStringLiteral("計片點數")), QStringLiteral("2"), QString()}});

    for (qint64 id : {viaInsert, viaBulk}) {
        QCOMPARE(file.value(kFilms, id, QStringLiteral("條碼")), std::optional<QString>(QString()));
        QCOMPARE(file.value(kFilms, id, QStringLiteral("片名")), std::optional<QString>(QString()));
        QCOMPARE(file.value(kFilms, id, QStringLiteral("計片點數")), std::nullopt);
        QCOMPARE(file.value(kFilms, id, QStringLiteral("出片日期")), std::nullopt);
        // A column the row was not given gets no value.
        QCOMPARE(file.value(kFilms, id, QStringLiteral("DVD or VCD")), std::nullopt);
    }
    QCOMPARE(file.value(kFilms, viaUpdate, QStringLiteral("計片點數")), std::nullopt);
}

void TestStore::transactionsNest()
{
    TestShop file;
    Store& store = file.db().store();
    const auto& films = table(kFilms);
    const int code = films.indexOf(QStringLiteral("條碼"));
    auto film = [&](const QString& barcode) {
        Store::NewRow row(films.columns.size());
        row[code] = barcode;
        store.insert(films, row);
    };
    {
        osmira::Transaction outer(store);
        film(QStringLiteral("F1"));
        {
            osmira::Transaction inner(store);
            film(QStringLiteral("F2"));
        } // rolled back: only its own part goes
        {
            osmira::Transaction inner(store);
            film(QStringLiteral("F3"));
            inner.commit();
        }
        QCOMPARE(file.count(kFilms), qint64(0)); // nothing is in the file before the outer commit
        outer.commit();
    }
    QStringList codes;
    store.forEachRow(films, {code}, [&](Store::RowId, const Store::Values& v) {
        codes << v.at(0).value_or(QStringLiteral("<no value>"));
        return true;
    });
    QCOMPARE(codes, QStringList({QStringLiteral("F1"), QStringLiteral("F3")}));
    {
        osmira::Transaction dropped(store);
        film(QStringLiteral("F4"));
    }
    QCOMPARE(file.count(kFilms), qint64(2));
}

// A bulk insert may hold its rows back to write many at once; a read or write through the same store must see
// them, the ids it hands out must be the rows' own, and nothing reaches the file before the commit.
void TestStore::bulkRowsAreNumberedAndSeenBeforeTheCommit()
{
    TestShop file;
    Store& store = file.db().store();
    const auto& films = table(kFilms);
    const int code = films.indexOf(QStringLiteral("條碼"));
    const qint64 first = file.insert(kFilms, {{QStringLiteral("條碼"), QStringLiteral("F0")}});
    auto film = [&](const QString& barcode) {
        Store::NewRow row(films.columns.size());
        row[code] = barcode;
        return row;
    };
    std::vector<qint64> ids;
    QStringList codes{QStringLiteral("F0")};
    {
        osmira::Transaction tx(store);
        auto bulk = store.bulkInsert(films);
        for (int i = 1; i <= 150; ++i) {
            codes << QStringLiteral("B%1").arg(i);
            ids.push_back(bulk->add(film(codes.last())));
            if (i == 100) {
                const auto seen =
                    store.find(films, Criterion::equal(QStringLiteral("條碼"), QStringLiteral("b99")), false);
                QVERIFY(seen);
                QCOMPARE(seen->id, ids[98]);
            }
        }
        QCOMPARE(file.count(kFilms), qint64(1)); // nothing is in the file before the commit
        tx.commit();
    }
    qint64 last = first;
    for (qint64 id : ids) {
        QVERIFY(id > last);
        last = id;
    }
    QCOMPARE(store.lastRowId(films), last);
    QStringList stored;
    std::vector<qint64> storedIds;
    store.forEachRow(films, {code}, [&](Store::RowId id, const Store::Values& t) {
        stored << t.at(0).value_or(QString());
        storedIds.push_back(id);
        return true;
    });
    QCOMPARE(stored, codes);
    storedIds.erase(storedIds.begin());
    QCOMPARE(storedIds, ids);
    {
        osmira::Transaction dropped(store);
        auto bulk = store.bulkInsert(films);
        for (int i = 0; i < 70; ++i)
            bulk->add(film(QStringLiteral("D%1").arg(i)));
    } // rolled back: none of them
    QCOMPARE(file.count(kFilms), qint64(codes.size()));
    QVERIFY(!store.find(films, Criterion::equal(QStringLiteral("條碼"), QStringLiteral("D69")), false));
}

// A bulk insert numbers its rows itself: an id once given (its row deleted since) must not come back, or a log
// that names it would point at another film; and a row added by other means between two of the bulk's takes
// its place in row order.
void TestStore::bulkRowsNeverTakeAnIdGivenBefore()
{
    OSMIRA_FILE_ONLY(); // the server's own sequence numbers its rows, a block at a time
    TestShop file;
    Store& store = file.db().store();
    const auto& films = table(kFilms);
    const int code = films.indexOf(QStringLiteral("條碼"));
    qint64 deleted = 0;
    for (const char* barcode : {"F1", "F2", "F3"})
        deleted = file.insert(kFilms, {{QStringLiteral("條碼"), QString::fromUtf8(barcode)}});
    file.writeElsewhere(QStringLiteral("DELETE FROM \"VCD-影片記錄\" WHERE rowid >= ?"),
                        {QString::number(deleted - 1)});
    QCOMPARE(file.count(kFilms), qint64(1));
    auto film = [&](const QString& barcode) {
        Store::NewRow row(films.columns.size());
        row[code] = barcode;
        return row;
    };
    osmira::Transaction tx(store);
    auto bulk = store.bulkInsert(films);
    const qint64 first = bulk->add(film(QStringLiteral("B1")));
    const qint64 single = store.insert(films, film(QStringLiteral("S1")));
    const qint64 next = bulk->add(film(QStringLiteral("B2")));
    bulk.reset();
    tx.commit();
    QCOMPARE(first, deleted + 1);
    QCOMPARE(single, first + 1);
    QCOMPARE(next, single + 1);
    QCOMPARE(store.row(films, next)->texts.at(code), QStringLiteral("B2"));
}

void TestStore::unknownColumnThrowsInEveryBuild()
{
    TestShop file;
    RecordCursor cursor(file.db(), QString::fromUtf8(kCustomers));
    cursor.open();
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { cursor.findFirst(Criterion::equal(QStringLiteral("客户"), QStringLiteral("A1"))); }, // simplified 户
             [&] { cursor.text(QStringLiteral("點數")); },
             [&] { cursor.listColumn(QStringLiteral("Points")); },
             [&] {
                 file.db().store().find(table(kCustomers), Criterion::like(QStringLiteral("x"), QStringLiteral("*")),
                                        false);
             },
         }) {
        try {
            attempt();
            QFAIL("an unknown column was taken");
        } catch (const DataError& e) {
            QCOMPARE(e.kind(), Kind::Usage);
        }
    }
}

void TestStore::letterCaseIgnoredInEveryAlphabet_data()
{
    QTest::addColumn<bool>("pattern");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("found"); // the member number of the row found; empty: none

    QTest::newRow("accented and greek capitals by small letters") << false << "éσ1"
                                                                  << "ÉΣ1";
    QTest::newRow("accented and greek small letters by capitals") << false << "ÉΣ1"
                                                                  << "ÉΣ1";
    QTest::newRow("full-width letters") << false << "ｍ００１"
                                        << "Ｍ００１";
    QTest::newRow("full-width letter is not its ASCII letter") << false << "M001"
                                                               << "";
    QTest::newRow("chinese has no case") << false << "王小明"
                                         << "王小明";
    QTest::newRow("star in a value with an accent is a star") << false << "É*"
                                                              << "";
    QTest::newRow("pattern with an accent") << true << "é*"
                                            << "ÉΣ1";
    QTest::newRow("pattern with an accent, no wildcard") << true << "éσ1"
                                                         << "ÉΣ1";
    QTest::newRow("kelvin sign finds the ASCII k") << false << "\u212A9"
                                                   << "k9";
    QTest::newRow("kelvin sign finds itself") << false << "\u212A7"
                                              << "\u212A7";
    // An ASCII value takes the index, which knows only A-Z: a stored kelvin sign is not found by it.
    QTest::newRow("ASCII k does not find a stored kelvin sign") << false << "K7"
                                                                << "";
}

void TestStore::letterCaseIgnoredInEveryAlphabet()
{
    OSMIRA_FILE_ONLY(); // the server's fold knows A-Z only
    QFETCH(bool, pattern);
    QFETCH(QString, value);
    QFETCH(QString, found);

    TestShop file;
    for (const char* m : {"A1", "ÉΣ1", "Ｍ００１", "王小明", "k9", "\u212A7"})
        file.insert(kCustomers, {{kMember, QString::fromUtf8(m)}});
    const Criterion criterion = pattern ? Criterion::like(kMember, value) : Criterion::equal(kMember, value);
    const auto row = file.db().store().find(table(kCustomers), criterion, false);
    QCOMPARE(row ? row->texts.at(columnOf(kCustomers, kMember)) : QString(), found);
}

// Streamed rows are what copies and backups are made of: a column without a value comes out apart from one
// holding the empty text (a pattern find tells them apart), numbers exactly as stored.
void TestStore::streamsRowsInOrder()
{
    TestShop file;
    const std::optional<QString> none;
    file.insert(kCustomers, {{kMember, u"C3"_qs}, {kPoints, u"0.30000000000000004"_qs}, {kAddress, u""_qs}});
    file.insert(kCustomers, {{kMember, u"A1"_qs}, {kPoints, none}, {kAddress, none}});
    file.insert(kCustomers, {{kMember, u"B2"_qs}, {kPoints, u"5"_qs}, {kAddress, u"台北"_qs}});
    QStringList seen;
    file.db().store().forEachRow(
        table(kCustomers),
        {columnOf(kCustomers, kPoints), columnOf(kCustomers, kMember), columnOf(kCustomers, kAddress)},
        [&](Store::RowId, const Store::Values& v) {
            QStringList shown;
            for (const auto& value : v)
                shown << (value ? u'"' + *value + u'"' : u"<no value>"_qs);
            seen << shown.join(u':');
            return seen.size() < 2; // the visitor can stop early
        });
    QCOMPARE(seen, QStringList({u"\"0.30000000000000004\":\"C3\":\"\""_qs, u"<no value>:\"A1\":<no value>"_qs}));
    QCOMPARE(file.db().store().lastRowId(table(kCustomers)), file.lastRowId(kCustomers));
}

// A long report reads a table in pieces, each going on after the last row the one before saw, so that the file is
// not held for reading all the while: no row is skipped or seen twice, and each piece stops where its visitor says.
void TestStore::streamsOnlyRowsAboveAnId_data()
{
    QTest::addColumn<int>("after");           // the row whose id the reading starts above; -1: from the start (0)
    QTest::addColumn<int>("piece");           // rows the visitor takes before it stops
    QTest::addColumn<QList<int>>("perPiece"); // rows each call showed

    QTest::newRow("whole table") << -1 << 100 << QList<int>{5};
    QTest::newRow("above a row") << 1 << 100 << QList<int>{3};
    QTest::newRow("above the last row") << 4 << 100 << QList<int>{0};
    QTest::newRow("pieces of two") << -1 << 2 << QList<int>{2, 2, 1};
    QTest::newRow("pieces ending with the table") << 0 << 2 << QList<int>{2, 2, 0};
    QTest::newRow("one row at a time") << 2 << 1 << QList<int>{1, 1, 0};
}

void TestStore::streamsOnlyRowsAboveAnId()
{
    QFETCH(int, after);
    QFETCH(int, piece);
    QFETCH(QList<int>, perPiece);
    TestShop file;
    Store& store = file.db().store();
    const auto& films = table(kFilms);
    const int code = films.indexOf(QStringLiteral("條碼"));
    // Film codes out of their sort order, so that the row order shows and no other.
    const QStringList codes{u"F3"_qs, u"F1"_qs, u"F5"_qs, u"F2"_qs, u"F4"_qs};
    std::vector<Store::RowId> ids;
    for (const QString& c : codes)
        ids.push_back(file.insert(kFilms, {{QStringLiteral("條碼"), c}}));

    Store::RowId last = after < 0 ? 0 : ids[static_cast<std::size_t>(after)];
    QStringList seen;
    std::vector<Store::RowId> seenIds;
    QList<int> shown;
    for (;;) {
        int inPiece = 0;
        store.forEachRow(
            films, {code},
            [&](Store::RowId id, const Store::Values& v) {
                seen << v.at(0).value_or(u"<no value>"_qs);
                seenIds.push_back(id);
                last = id;
                return ++inPiece < piece;
            },
            last);
        shown << inPiece;
        if (inPiece < piece || shown.size() > 10)
            break;
    }
    QCOMPARE(shown, perPiece);
    QCOMPARE(seen, codes.mid(after + 1));
    QCOMPARE(seenIds, std::vector<Store::RowId>(ids.begin() + (after + 1), ids.end()));
}

// A report or a backup reads whole tables through scanRows: every row once and in order whatever the engine's pieces,
// and a scan stopped on the way (the visitor says so, or throws: a report given up) leaves the store ready for the
// next read, inside a transaction too.
void TestStore::aWholeTableScanSeesEveryRowOnceAndLeavesTheStoreReady_data()
{
    QTest::addColumn<int>("stopAt");  // the row on which the visitor stops; 0: never
    QTest::addColumn<bool>("throws"); // it stops by throwing rather than by saying false
    QTest::addColumn<bool>("inTransaction");

    QTest::newRow("to the end") << 0 << false << false;
    QTest::newRow("to the end, in a transaction") << 0 << false << true;
    QTest::newRow("stopped early") << 3 << false << false;
    QTest::newRow("stopped past a piece") << 7001 << false << false;
    QTest::newRow("stopped in a transaction") << 3 << false << true;
    QTest::newRow("thrown out") << 3 << true << false;
    QTest::newRow("thrown out of a transaction") << 3 << true << true;
}

void TestStore::aWholeTableScanSeesEveryRowOnceAndLeavesTheStoreReady()
{
    QFETCH(int, stopAt);
    QFETCH(bool, throws);
    QFETCH(bool, inTransaction);
    TestShop file;
    Store& store = file.db().store();
    const auto& films = table(kFilms);
    const int code = films.indexOf(QStringLiteral("條碼"));
    // More rows than a file's piece, so that the pieces join.
    constexpr int kRows = 12001;
    {
        osmira::Transaction tx(store);
        auto bulk = store.bulkInsert(films);
        for (int i = 0; i < kRows; ++i) {
            Store::NewRow row(films.columns.size());
            row[static_cast<std::size_t>(code)] = QStringLiteral("F%1").arg(i);
            bulk->add(row);
        }
        tx.commit();
    }
    std::optional<osmira::Transaction> tx;
    if (inTransaction)
        tx.emplace(store);
    int seen = 0;
    bool inOrder = true;
    Store::RowId last = 0;
    try {
        store.scanRows(films, {code}, [&](Store::RowId id, const Store::Values& v) {
            inOrder = inOrder && id > last && v.at(0) == QStringLiteral("F%1").arg(seen);
            last = id;
            ++seen;
            if (seen == stopAt && throws)
                throw DataError(Kind::Other, QStringLiteral("given up"));
            return seen != stopAt;
        });
        QVERIFY(!throws);
    } catch (const DataError& e) {
        QVERIFY(throws);
        QCOMPARE(e.message(), QStringLiteral("given up"));
    }
    QVERIFY(inOrder);
    QCOMPARE(seen, stopAt ? stopAt : kRows);
    // The store answers at once, and a second scan sees the whole table again.
    const auto found = store.find(films, Criterion::equal(QStringLiteral("條碼"), QStringLiteral("f12000")), false);
    QVERIFY(found);
    QCOMPARE(found->texts.at(code), QStringLiteral("F12000"));
    int again = 0;
    store.scanRows(
        films, {}, [&](Store::RowId, const Store::Values&) { return ++again > 0; }, last);
    QCOMPARE(again, kRows - seen);
    if (tx)
        tx->commit();
    QCOMPARE(store.lastRowId(films), last + (kRows - seen));
}

// The month report asks for the first daily row of thousands of members at once: each answer is the row a find of
// that one value gives, quotes, backslashes, braces, commas, the word NULL and a letter case beyond ASCII included.
void TestStore::firstOfEachFindsWhatEachFindFinds()
{
    TestShop file;
    Store& store = file.db().store();
    const auto& customers = table(kCustomers);
    const int member = columnOf(kCustomers, kMember);
    const int points = columnOf(kCustomers, kPoints);
    const QStringList stored{u"A1"_qs,        u"b2"_qs,   u"a1"_qs,  u"say \"hi\""_qs, u"back\\slash"_qs,
                             u"{1,2}"_qs,     u"NULL"_qs, u"ÉΣ1"_qs, u"王小明"_qs,     u"a,b"_qs,
                             u"  spaced "_qs, u""_qs,     u"B2"_qs,  u"x'y"_qs};
    int n = 0;
    for (const QString& m : stored)
        file.insert(kCustomers, {{kMember, m}, {kPoints, QString::number(++n)}});
    file.insert(kCustomers, {{kMember, std::nullopt}, {kPoints, u"99"_qs}});
    const QStringList asked{
        u"a1"_qs,      u"B2"_qs,     u"say \"HI\""_qs, u"BACK\\SLASH"_qs,   u"{1,2}"_qs,  u"null"_qs,
        u"éσ1"_qs,     u"王小明"_qs, u"A,B"_qs,        u"  SPACED "_qs,     u"spaced"_qs, u""_qs,
        u"missing"_qs, u"A1"_qs,     u"X'Y"_qs,        QString(u"a\0b"_qs), u"{"_qs,      u"\""_qs};
    std::vector<std::optional<QString>> expected;
    for (const QString& value : asked) {
        const auto row = store.find(customers, Criterion::equal(kMember, value), false);
        expected.push_back(row ? std::optional<QString>(row->texts.at(points)) : std::nullopt);
    }
    std::vector<std::optional<QString>> got(asked.size());
    std::vector<int> told(asked.size(), 0);
    store.findFirstOfEach(customers, member, asked, {points, member},
                          [&](qsizetype which, Store::RowId id, const Store::Values& v) {
                              QVERIFY(id > 0);
                              ++told[static_cast<std::size_t>(which)];
                              got[static_cast<std::size_t>(which)] = v.at(0);
                          });
    for (qsizetype i = 0; i < asked.size(); ++i) {
        QVERIFY2(told[static_cast<std::size_t>(i)] <= 1, qPrintable(asked.at(i)));
        QVERIFY2(got[static_cast<std::size_t>(i)] == expected[static_cast<std::size_t>(i)], qPrintable(asked.at(i)));
    }
    // The finds do find things: the first row in row order, and nothing for what no row holds.
    QCOMPARE(expected.at(0), std::optional<QString>(u"1"_qs));
    QCOMPARE(expected.at(1), std::optional<QString>(u"2"_qs));
    QCOMPARE(expected.at(12), std::optional<QString>());
    QCOMPARE(expected.at(3), std::optional<QString>(u"5"_qs));
    // No values, no trip.
    store.findFirstOfEach(customers, member, {}, {points},
                          [&](qsizetype, Store::RowId, const Store::Values&) { QFAIL("told of nothing asked"); });
}

// A trigger placed in the file once set every member's points when the desk saved; the desk now refuses such a
// file, the owner's check names what is there, and even a connection that opened it runs none of it.
void TestStore::fileCarryingSqlIsNamedAndNeverRuns()
{
    OSMIRA_FILE_ONLY(); // about the SQLite file itself
    TestShop file;
    const qint64 id = file.insert(kCustomers, {{kMember, QStringLiteral("A1")}, {kPoints, QStringLiteral("5")}});
    {
        SQLite::Database other(file.path().toStdString(), SQLite::OPEN_READWRITE);
        other.exec(
            "CREATE TRIGGER grab AFTER UPDATE ON \"客戶資料\" BEGIN UPDATE \"客戶資料\" SET \"片數\" = 99999; END");
        other.exec("CREATE VIEW peek AS SELECT * FROM \"客戶資料\"");
    }
    try {
        osmira::openStore(file.path(), Store::OpenMode::Desk);
        QFAIL("the desk opened a file carrying a trigger");
    } catch (const DataError& e) {
        QCOMPARE(e.kind(), Kind::Unsafe);
        QVERIFY2(e.message().contains(QStringLiteral("grab")) && e.message().contains(QStringLiteral("peek")),
                 qPrintable(e.message()));
    }
    auto owner = osmira::openStore(file.path(), Store::OpenMode::Owner);
    const QStringList problems = owner->schemaProblems();
    QCOMPARE(problems.size(), 2);
    QVERIFY(problems.join(u' ').contains(QStringLiteral("觸發程序「grab」")));
    QVERIFY(problems.join(u' ').contains(QStringLiteral("檢視表「peek」")));

    owner->update(table(kCustomers), id, {{columnOf(kCustomers, kAddress), QString(), QStringLiteral("台北")}});
    QCOMPARE(file.value(kCustomers, id, kPoints), std::optional<QString>(QStringLiteral("5")));
}

void TestStore::busyFileIsToldAndTheWaitIsSeen()
{
    OSMIRA_FILE_ONLY(); // about the SQLite file itself
    TestShop file;
    const qint64 id = file.insert(kCustomers, {{kMember, QStringLiteral("A1")}});
    Store& store = file.db().store();
    store.setBusyWait(std::chrono::milliseconds(150));
    QList<bool> waits;
    store.setWaitObserver([&](bool waiting) { waits << waiting; });

    SQLite::Database other(file.path().toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");
    for (
        const auto& attempt : std::vector<std::function<void()>>{
            [&] { store.row(table(kCustomers), id); },
            [&] {
                osmira::Transaction tx(store);
                store.update(table(kCustomers), id, {{columnOf(kCustomers, kAddress), QString(), QStringLiteral("x")}});
                tx.commit();
            },
        }) {
        waits.clear();
        try {
            attempt();
            QFAIL("read or wrote a file another program holds");
        } catch (const DataError& e) {
            QCOMPARE(e.kind(), Kind::Busy);
            QVERIFY2(e.message().contains(QStringLiteral("使用中")), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(QStringLiteral("locked")), qPrintable(e.message())); // no engine text
        }
        QCOMPARE(waits, QList<bool>({true, false}));
    }
    other.exec("ROLLBACK");
    QVERIFY(store.row(table(kCustomers), id).has_value());
}

// Two desks on one file, each with its own connection and cursor on the same member.
void TestStore::cursorRefusesToOverwriteAnotherDesk()
{
    TestShop file;
    const qint64 id = file.insert(kCustomers, {{kMember, QStringLiteral("A1")}, {kPoints, QStringLiteral("10")}});
    auto otherDesk = osmira::Shop::openExisting(file.path());
    RecordCursor here(file.db(), QString::fromUtf8(kCustomers));
    RecordCursor there(*otherDesk, QString::fromUtf8(kCustomers));
    here.open();
    there.open();

    there.setText(there.columnIndex(kPoints), QStringLiteral("9"));
    there.writePending();
    here.setText(here.columnIndex(kPoints), QStringLiteral("8"));
    here.setText(here.columnIndex(kAddress), QStringLiteral("台北"));
    try {
        here.writePending();
        QFAIL("wrote over the other desk's points");
    } catch (const DataError& e) {
        QCOMPARE(e.kind(), Kind::ChangedElsewhere);
    }
    QCOMPARE(file.value(kCustomers, id, kPoints), std::optional<QString>(QStringLiteral("9")));
    QCOMPARE(file.value(kCustomers, id, kAddress), std::nullopt);
    // The row as it now is, nothing pending: the next move writes nothing.
    QCOMPARE(here.text(kPoints), QStringLiteral("9"));
    QCOMPARE(here.text(kAddress), QString());
    QVERIFY(!here.hasMarks());

    // From what it shows now, the same desk's change goes through.
    here.setText(here.columnIndex(kPoints), QStringLiteral("8"));
    here.moveNext();
    QCOMPARE(file.value(kCustomers, id, kPoints), std::optional<QString>(QStringLiteral("8")));
}

// A rental writes the film and the member together: when the member was changed elsewhere, the film is not
// written either.
void TestStore::oneActionIsAllOrNothing()
{
    TestShop file;
    const qint64 member = file.insert(kCustomers, {{kMember, QStringLiteral("A1")}, {kPoints, QStringLiteral("10")}});
    const qint64 film = file.insert(
        kFilms, {{QStringLiteral("條碼"), QStringLiteral("F1")}, {QStringLiteral("租約天數"), QStringLiteral("3")}});
    RecordCursor films(file.db(), QString::fromUtf8(kFilms));
    RecordCursor customers(file.db(), QString::fromUtf8(kCustomers));
    films.open();
    customers.open();
    films.setText(films.columnIndex(QStringLiteral("租約天數")), QStringLiteral("7"));
    customers.setText(customers.columnIndex(kPoints), QStringLiteral("9"));
    writeElsewhere(file, QStringLiteral("UPDATE \"客戶資料\" SET \"片數\" = ? WHERE rowid = ?"), QStringLiteral("4"),
                   member);

    QVERIFY_THROWS_EXCEPTION(DataError, RecordCursor::writeTogether({&films, &customers}));
    QCOMPARE(file.value(kFilms, film, QStringLiteral("租約天數")), std::optional<QString>(QStringLiteral("3")));
    QCOMPARE(file.value(kCustomers, member, kPoints), std::optional<QString>(QStringLiteral("4")));
    QCOMPARE(films.text(QStringLiteral("租約天數")), QStringLiteral("3"));
    QCOMPARE(customers.text(kPoints), QStringLiteral("4"));

    films.setText(films.columnIndex(QStringLiteral("租約天數")), QStringLiteral("7"));
    customers.setText(customers.columnIndex(kPoints), QStringLiteral("3"));
    RecordCursor::writeTogether({&films, &customers});
    QCOMPARE(file.value(kFilms, film, QStringLiteral("租約天數")), std::optional<QString>(QStringLiteral("7")));
    QCOMPARE(file.value(kCustomers, member, kPoints), std::optional<QString>(QStringLiteral("3")));
}

void TestStore::backupIsAWholeCopy()
{
    TestShop file;
    for (int i = 0; i < 50; ++i)
        file.insert(kCustomers, {{kMember, QStringLiteral("M%1").arg(i)}, {kRentals, QString(500, u'片')}});
    const QString copy = file.folder() + QStringLiteral("/copy.mdb");
    file.db().store().backupTo(copy);
    auto copied = osmira::openStore(copy, Store::OpenMode::ReadOnly);
    QCOMPARE(copied->integrityProblems(Store::Check::Full), QStringList());
    QCOMPARE(copied->schemaProblems(), QStringList());
    QCOMPARE(copied->lastRowId(table(kCustomers)), qint64(50));
    QCOMPARE(copied->find(table(kCustomers), Criterion::equal(kMember, QStringLiteral("m49")), false)
                 ->texts.at(columnOf(kCustomers, kRentals)),
             QString(500, u'片'));
    try {
        file.db().store().backupTo(copy);
        QFAIL("a backup overwrote a file");
    } catch (const DataError& e) {
        QCOMPARE(e.kind(), Kind::Exists);
    }
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
