/*
 * Tests the shop's tables on a PostgreSQL server and the connection code around them. Tables are
 * created from pgschema's statements and checked by `problems`. The server's `osmira_fold` and
 * `likeRegex` are compared row by row with the file's `likeMatch`, and a barcode find is checked
 * for using its index. The server setting is read from the environment and a conf file, and
 * locations are described for messages. Connection behaviour is covered for a timeout, a lost or
 * unreachable server and an uncommitted transaction. Three data-driven slots keep a function-local
 * static database and connection, built on their first row and shared by every later row.
 */
#include "data/Criterion.h"
#include "data/DataError.h"
#include "data/Schema.h"
#include "data/ShopLocation.h"
#include "data/postgres/PgSchema.h"
#include "data/postgres/Pq.h"
#include "data/postgres/ServerSetting.h"
#include "support/ScratchDatabase.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

using namespace osmira;
using osmira::test::ScratchDatabase;

// The shop's tables on the server, the comparisons a find makes there, the setting that names the server,
// and how the connection behaves when the server is slow or goes away.
class TestPgSchema : public QObject {
    Q_OBJECT

private slots:
    void init();

    void createsTheShopOnAnEmptyDatabase();
    void reportsAMissingColumn();

    void foldsAsTheFileDoes_data();
    void foldsAsTheFileDoes();
    void patternsMatchAsOnTheFile_data();
    void patternsMatchAsOnTheFile();
    void findsByBarcodeTakeTheIndex_data();
    void findsByBarcodeTakeTheIndex();

    void setting_data();
    void setting();
    void locations_data();
    void locations();

    void statementGivesUpAfterTheTimeout();
    void lostConnectionIsReportedAndReconnects();
    void unreachableServerFailsWithinTheConnectTimeout();
    void uncommittedTransactionRollsBack();
};

void TestPgSchema::init()
{
    // `setting` and `locations` use only the environment, temporary files and strings, so only
    // they skip `OSMIRA_REQUIRE_TEST_SERVER`; every other slot goes through it first.
    const QByteArray name = QTest::currentTestFunction();
    if (name != "setting" && name != "locations")
        OSMIRA_REQUIRE_TEST_SERVER();
}

namespace {

// Runs each of pgschema's create statements on the connection, in the order `createStatements`
// returns them, with no parameters.
void createShop(pq::Connection& c)
{
    for (const QString& s : pgschema::createStatements())
        c.exec(s);
}

} // namespace

void TestPgSchema::createsTheShopOnAnEmptyDatabase()
{
    ScratchDatabase db;
    auto c = pq::Connection::open(db.conninfo());
    // A fresh scratch database has none of the shop's tables, so `problems` names all four missing
    // tables in one string, joined by full-width semicolons.
    QVERIFY(!pgschema::hasAnyTable(*c));
    QCOMPARE(pgschema::problems(*c), QStringLiteral("缺少資料表「說明選項」；缺少資料表「VCD-影片記錄」；"
                                                    "缺少資料表「客戶資料」；缺少資料表「日計表」"));
    createShop(*c);
    // After creation `hasAnyTable` turns true, and an empty string from `problems` is how no
    // complaint is expressed.
    QVERIFY(pgschema::hasAnyTable(*c));
    QCOMPARE(pgschema::problems(*c), QString());

    // Rows keep the order they were added in, by the identity column.
    const auto films = schema::quoted(QString::fromUtf8(schema::kFilms));
    // The codes go in out of alphabetical order, so reading back by `id` gives "Z9A1M5" only if
    // `id` follows insertion order, not the barcode.
    for (const char* code : {"Z9", "A1", "M5"})
        c->exec(QStringLiteral("INSERT INTO %1 (\"條碼\") VALUES ($1)").arg(films), {QByteArray(code)});
    const auto r = c->exec(QStringLiteral("SELECT \"條碼\" FROM %1 ORDER BY id").arg(films));
    QCOMPARE(r.rows(), 3);
    QCOMPARE(r.text(0, 0) + r.text(1, 0) + r.text(2, 0), QStringLiteral("Z9A1M5"));
}

void TestPgSchema::reportsAMissingColumn()
{
    ScratchDatabase db;
    auto c = pq::Connection::open(db.conninfo());
    createShop(*c);
    // With the tables present and one column dropped, `problems` names just that table and column
    // and nothing else.
    c->exec(QStringLiteral("ALTER TABLE \"客戶資料\" DROP COLUMN \"還片\""));
    QCOMPARE(pgschema::problems(*c), QStringLiteral("資料表「客戶資料」缺少欄位「還片」"));
}

void TestPgSchema::foldsAsTheFileDoes_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("sought");
    QTest::newRow("ASCII capitals") << "AB12"
                                    << "ab12";
    QTest::newRow("ASCII small letters") << "xyz"
                                         << "XYZ";
    QTest::newRow("same text") << "M001"
                               << "M001";
    QTest::newRow("different text") << "M001"
                                    << "M002";
    QTest::newRow("accented capital") << "École"
                                      << "école";
    QTest::newRow("Greek capital") << "Σ"
                                   << "σ";
    QTest::newRow("full-width letters") << "ＡＢ"
                                        << "ａｂ";
    QTest::newRow("German sharp s") << "STRASSE"
                                    << "straße";
    QTest::newRow("Turkish dotted I") << "İ"
                                      << "i";
    QTest::newRow("Chinese") << "王小明"
                             << "王小明";
    QTest::newRow("trailing space counts") << "A1 "
                                           << "a1";
    QTest::newRow("empty text") << ""
                                << "";
}

// Whatever the desk's matcher says of two texts, letter case ignored in every alphabet, the server's fold says
// the same, so a member found at one desk is found at every desk.
void TestPgSchema::foldsAsTheFileDoes()
{
    QFETCH(QString, stored);
    QFETCH(QString, sought);

    // `literalPattern` makes `sought` a pattern that matches only itself, so this is the file's
    // case-insensitive equality of the two texts.
    const bool fileSays = likeMatch(literalPattern(sought), stored);

    // Static, so the database and connection are made once, on the first data row, and the later
    // rows reuse them. `createShop` runs before any query calls `osmira_fold`.
    static ScratchDatabase db;
    static auto c = [] {
        auto conn = pq::Connection::open(db.conninfo());
        createShop(*conn);
        return conn;
    }();
    // Both texts are sent as parameters, never spliced into the SQL. The server folds both and
    // compares them, and "t" is PostgreSQL's text for true.
    const auto r =
        c->exec(QStringLiteral("SELECT osmira_fold($1) = osmira_fold($2)"), {pq::text(stored), pq::text(sought)});
    QCOMPARE(r.text(0, 0) == u"t", fileSays);
}

void TestPgSchema::patternsMatchAsOnTheFile_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("value");
    // Each pair is a pattern and a value, and the row is named "pattern ~ value". The pairs cover
    // `*`, `?`, `#`, bracket sets with `!` and ranges, unclosed or empty brackets, and characters
    // that are syntax in a regex, in LIKE (`%`, `_`) or in SQL (quote, comment).
    const char* const cases[][2] = {
        {"A1*", "a100"},  {"A1*", "BA100"},  {"*00", "A100"},   {"a*c", "abbbc"},   {"*ana", "banana"},
        {"?200", "B200"}, {"?200", "200"},   {"A#00", "A500"},  {"A#00", "AB00"},   {"#", "５"},
        {"[abc]1", "B1"}, {"[!abc]1", "d1"}, {"[!abc]1", "C1"}, {"[A-C]x", "bX"},   {"[z-a]", "m"},
        {"[a-]", "-"},    {"A[*]", "A*"},    {"A[*]", "AB"},    {"[]a", "a"},       {"[!]a", "ba"},
        {"[ab", "[ab"},   {"[ab", "a"},      {"a]", "a]"},      {"王*", "王小明"},  {"*明", "王小明"},
        {"a.c", "abc"},   {"a.c", "a.c"},    {"(a|b)", "a"},    {"(a|b)", "(a|b)"}, {"a{2}", "aa"},
        {"a{2}", "a{2}"}, {"^a$", "^a$"},    {"\\d", "\\d"},    {"\\d", "5"},       {"[\\]]", "\\]"},
        {"[^a]", "^"},    {"[^a]", "b"},     {"x'y", "x'y"},    {"'; --", "'; --"}, {"a+", "aaa"},
        {"a*", "a\nb"},   {"?", "\n"},       {"É*", "école"},   {"", ""},           {"*", ""},
        {"[a-cx]", "x"},  {"[[]", "["},      {"[%_]", "%"},     {"%", "abc"},       {"_", "a"},
    };
    for (const auto& [pattern, value] : cases)
        QTest::addRow("%s ~ %s", pattern, value) << QString::fromUtf8(pattern) << QString::fromUtf8(value);
}

// The server's pattern comparison gives what likeMatch gives on the file, for every wildcard and for every
// character that is syntax in a regular expression, LIKE or SQL.
void TestPgSchema::patternsMatchAsOnTheFile()
{
    QFETCH(QString, pattern);
    QFETCH(QString, value);

    static ScratchDatabase db;
    static auto c = [] {
        auto conn = pq::Connection::open(db.conninfo());
        createShop(*conn);
        return conn;
    }();
    // When `likeRegex` gives no regex, the server is not asked and `serverSays` stays false, so
    // `likeMatch` must also say no for that pattern.
    const auto regex = pgschema::likeRegex(pattern);
    bool serverSays = false;
    if (regex) {
        // Only the value goes through `osmira_fold`; the regex is used exactly as `likeRegex`
        // built it.
        const auto r = c->exec(QStringLiteral("SELECT osmira_fold($2) ~ $1"), {pq::text(*regex), pq::text(value)});
        serverSays = r.text(0, 0) == u"t";
    }
    QCOMPARE(serverSays, likeMatch(pattern, value));
}

void TestPgSchema::findsByBarcodeTakeTheIndex_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("first by barcode") << "ASC";
    QTest::newRow("last by barcode") << "DESC";
}

// A find by barcode over many films reads the index, never the whole table.
void TestPgSchema::findsByBarcodeTakeTheIndex()
{
    QFETCH(QString, order);
    // False asks `findCondition` for an exact-match condition rather than a pattern one; the
    // sought code is its single parameter `$1`.
    const bool pattern = false;

    static ScratchDatabase db;
    static auto c = [] {
        auto conn = pq::Connection::open(db.conninfo());
        createShop(*conn);
        // Builds 100000 films, F1 to F100000, in one statement on the server. `ANALYZE` then gives
        // the planner statistics for that size, so the chosen plan reflects a large table.
        conn->exec(QStringLiteral("INSERT INTO \"VCD-影片記錄\" (\"條碼\", \"片名\") "
                                  "SELECT 'F' || g, 'Film ' || g FROM generate_series(1, 100000) g"));
        conn->exec(QStringLiteral("ANALYZE"));
        return conn;
    }();
    // `EXPLAIN` shows the plan without running it. Both ascending and descending order by `id`
    // must still go through the barcode index.
    const QString sql = QStringLiteral("EXPLAIN SELECT id FROM \"VCD-影片記錄\" WHERE %1 ORDER BY id %2 LIMIT 1")
                            .arg(pgschema::findCondition(QStringLiteral("條碼"), pattern), order);
    // The sought "f4711" is lower case while the stored code is "F4711", so the condition must
    // fold case and still be served by `idx_VCD-影片記錄_條碼` with no sequential scan.
    const auto r = c->exec(sql, {QByteArray("f4711")});
    QString plan;
    for (int i = 0; i < r.rows(); ++i)
        plan += r.text(i, 0) + u'\n';
    QVERIFY2(plan.contains(u"idx_VCD-影片記錄_條碼") && !plan.contains(u"Seq Scan"), qPrintable(plan));

    // The same condition, run for real, finds exactly the one film, F4711, titled "Film 4711".
    const auto found = c->exec(QStringLiteral("SELECT \"片名\" FROM \"VCD-影片記錄\" WHERE %1 ORDER BY id LIMIT 1")
                                   .arg(pgschema::findCondition(QStringLiteral("條碼"), pattern)),
                               {QByteArray("f4711")});
    QCOMPARE(found.rows(), 1);
    QCOMPARE(found.text(0, 0), QStringLiteral("Film 4711"));
}

void TestPgSchema::setting_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("confFile"); // "-": no file
    QTest::addColumn<QString>("expected"); // "-": the shop file; "!": refused
    QTest::newRow("nothing set: the file") << ""
                                           << "-"
                                           << "-";
    QTest::newRow("the variable") << "host=db.shop dbname=osmira"
                                  << "-"
                                  << "host=db.shop dbname=osmira";
    QTest::newRow("the variable before the file") << "dbname=a"
                                                  << "dbname=b"
                                                  << "dbname=a";
    QTest::newRow("the file, comments skipped") << ""
                                                << "# the shop's server\n\n  host=/run/pg dbname=shop  \n"
                                                << "host=/run/pg dbname=shop";
    QTest::newRow("a file of comments only") << ""
                                             << "# nothing yet\n"
                                             << "-";
    QTest::newRow("an address") << "postgresql://clerk@db.shop/osmira"
                                << "-"
                                << "postgresql://clerk@db.shop/osmira";
    QTest::newRow("password in the variable") << "host=db dbname=x password=s3cret"
                                              << "-"
                                              << "!";
    QTest::newRow("password in the file") << ""
                                          << "dbname=x password='s3cret'"
                                          << "!";
    QTest::newRow("password in an address") << "postgresql://clerk:s3cret@db/osmira"
                                            << "-"
                                            << "!";
    QTest::newRow("unreadable setting") << "host=db dbname='x"
                                        << "-"
                                        << "!";
}

void TestPgSchema::setting()
{
    QFETCH(QString, environment);
    QFETCH(QString, confFile);
    QFETCH(QString, expected);

    QTemporaryDir folder;
    if (confFile != u"-") {
        // The conf file goes into the temporary folder under `server::kConfFile`, and `setting` is
        // given that folder, so it reads this file.
        QFile f(folder.filePath(QString::fromLatin1(server::kConfFile)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(confFile.toUtf8());
    }
    // The variable's old value is saved, and the scope guard puts it back on every exit, including
    // `QFAIL` and the early return.
    const QByteArray before = qgetenv(server::kVariable);
    qputenv(server::kVariable, environment.toUtf8());
    auto restore = qScopeGuard([&] { qputenv(server::kVariable, before); });

    // A refused setting must throw `DataError`. Its message must not echo the password and must
    // name the source: `osmira.conf` when the variable is empty, `OSMIRA_DATABASE` otherwise. For
    // example, "password in the file" has an empty variable, so the message must name
    // `osmira.conf`.
    if (expected == u"!") {
        try {
            server::setting(folder.path());
            QFAIL("a password or an unreadable setting must be refused");
        } catch (const DataError& e) {
            QVERIFY2(!e.message().contains(u"s3cret"), qPrintable(e.message()));
            QVERIFY2(e.message().contains(environment.isEmpty() ? u"osmira.conf" : u"OSMIRA_DATABASE"),
                     qPrintable(e.message()));
        }
        return;
    }
    const auto got = server::setting(folder.path());
    // No setting comes back as an empty optional, shown here as "-", meaning the shop stays on its
    // file.
    QCOMPARE(got.value_or(QStringLiteral("-")), expected);
}

void TestPgSchema::locations_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("described");
    QTest::newRow("the shop file") << "/srv/shop/Osmira影片資料庫.mdb" << false << "資料庫檔案「Osmira影片資料庫.mdb」";
    QTest::newRow("a file beside") << "backup 2000-8-2.mdb" << false << "資料庫檔案「backup 2000-8-2.mdb」";
    QTest::newRow("key=value") << "host=db.shop port=5433 dbname=osmira user=clerk" << true
                               << "伺服器 db.shop:5433 的資料庫「osmira」";
    QTest::newRow("spaces before the key") << "  dbname=osmira" << true << "伺服器 本機 的資料庫「osmira」";
    QTest::newRow("an address") << "postgresql://clerk@db.shop/osmira" << true << "伺服器 db.shop 的資料庫「osmira」";
    QTest::newRow("a service") << "service=shop" << true << "服務「shop」的資料庫";
}

// A location names a file or a server, and messages name it without the user or anything secret.
void TestPgSchema::locations()
{
    QFETCH(QString, location);
    QFETCH(bool, server);
    QFETCH(QString, described);
    // `isConnectionString` tells a file from a server. Per the rows, the description names the
    // file by its name alone, the host and port (本機 with no host), the database, or the service,
    // and never the user "clerk".
    QCOMPARE(server::isConnectionString(location), server);
    QCOMPARE(describeLocation(location), described);
}

void TestPgSchema::statementGivesUpAfterTheTimeout()
{
    ScratchDatabase db;
    // With the options given at open, a five-second sleep must end in an error marked `timedOut`,
    // not `connectionLost`, within three seconds.
    auto c = pq::Connection::open(db.conninfo(), {5, 300});
    QElapsedTimer clock;
    clock.start();
    try {
        c->exec(QStringLiteral("SELECT pg_sleep(5)"));
        QFAIL("the statement must be cancelled");
    } catch (const pq::Error& e) {
        QVERIFY(e.timedOut());
        QVERIFY(!e.connectionLost());
    }
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    // The cancel leaves the connection usable: the next statement on it returns 1.
    QCOMPARE(c->exec(QStringLiteral("SELECT 1")).text(0, 0), QStringLiteral("1"));
}

void TestPgSchema::lostConnectionIsReportedAndReconnects()
{
    ScratchDatabase db;
    auto c = pq::Connection::open(db.conninfo());
    // The backend pid names this connection's server process, so the admin connection can end that
    // one session only.
    const QString pid = c->exec(QStringLiteral("SELECT pg_backend_pid()")).text(0, 0);
    const pq::Statement one{"one", QStringLiteral("SELECT $1::int + 1")};
    // The named statement is run once before the break, adding 1 to 1 to give 2.
    QCOMPARE(c->run(one, {QByteArray("1")}).text(0, 0), QStringLiteral("2"));

    // As when the server restarts: the server side of this connection ends.
    db.admin().exec(QStringLiteral("SELECT pg_terminate_backend($1::int)"), {pid.toUtf8()});
    try {
        c->run(one, {QByteArray("1")});
        QFAIL("a statement on a lost connection must fail");
    } catch (const pq::Error& e) {
        QVERIFY2(e.connectionLost(), e.what());
    }
    // After the failure the connection reports itself broken. `reconnect` opens a new session, and
    // running `one` again still works there, giving 42 for 41.
    QVERIFY(c->isBroken());
    c->reconnect();
    QCOMPARE(c->run(one, {QByteArray("41")}).text(0, 0), QStringLiteral("42")); // prepared again
}

void TestPgSchema::unreachableServerFailsWithinTheConnectTimeout()
{
    QTemporaryDir nowhere; // a socket folder without a server
    QElapsedTimer clock;
    clock.start();
    try {
        // A socket folder with no server in it: opening must fail as a lost connection, and within
        // three seconds given the options passed.
        pq::Connection::open(QStringLiteral("host=%1 dbname=shop").arg(nowhere.path()), {2, 1000});
        QFAIL("nobody listens there");
    } catch (const pq::Error& e) {
        QVERIFY(e.connectionLost());
    }
    QVERIFY(clock.elapsed() < 3000);
}

void TestPgSchema::uncommittedTransactionRollsBack()
{
    ScratchDatabase db;
    auto c = pq::Connection::open(db.conninfo());
    createShop(*c);
    const QString insert = QStringLiteral("INSERT INTO \"日計表\" (\"客戶\") VALUES ($1)");
    {
        // This transaction leaves scope without `commit`, so M1 is rolled back, while the next
        // commits M2. `string_agg` over all rows therefore gives only "M2", and `inTransaction`
        // being false shows neither scope left a transaction open.
        pq::Transaction tx(*c);
        c->exec(insert, {QByteArray("M1")});
    }
    {
        pq::Transaction tx(*c);
        c->exec(insert, {QByteArray("M2")});
        tx.commit();
    }
    QVERIFY(!c->inTransaction());
    const auto r = c->exec(QStringLiteral("SELECT string_agg(\"客戶\", ',') FROM \"日計表\""));
    QCOMPARE(r.text(0, 0), QStringLiteral("M2"));
}

QTEST_GUILESS_MAIN(TestPgSchema)
#include "tst_pgschema.moc"
