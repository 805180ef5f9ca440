// The rental desk on a server of its own that stops at the commit of a scan, or a moment after it. Whatever the
// moment, the clerk is never told that a scan which reached the server was not done; after the restart the next
// action shows what the server holds; and a clerk who goes by the screen never makes a landed scan twice.
#include "data/Schema.h"
#include "data/Shop.h"
#include "data/postgres/PgSchema.h"
#include "data/postgres/PostgresStore.h"
#include "data/postgres/Pq.h"
#include "desk/Form22.h"
#include "support/DesignNames.h"
#include "support/ScratchDatabase.h"
#include "support/TestShop.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace osmira;

namespace {

// Each row starts from a database without a shop: the one the row before made is dropped.
void dropShop(const QString& conninfo)
{
    auto conn = pq::Connection::open(conninfo);
    for (const auto* tables : {&schema::tables(), &schema::ownTables()})
        for (const auto& t : *tables)
            conn->exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(schema::quoted(t.name)));
    conn->exec(QStringLiteral("DROP FUNCTION IF EXISTS %1(text)").arg(QString::fromLatin1(pgschema::kFold)));
}

const QString kRented = QStringLiteral("~夏日2000/8/2");

// Runs the test server script on the private server's folder.
QString script(const QString& action, const QString& dir)
{
    QProcess p;
    p.start(QStringLiteral(OSMIRA_PG_SCRIPT), {action, dir});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qWarning("%s", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The clerk's answers; a step may run just before an answer is given (the server stops while a box is open).
class Clerk final : public InputBox {
public:
    QStringList answers;
    std::function<void(int)> beforeAnswer; // told the number of the answer, from 0
    int given = 0;
    QString ask(const QString&, const QString&, const QString&, std::optional<QPoint>) override
    {
        if (beforeAnswer)
            beforeAnswer(given);
        ++given;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

bool saysNotDone(const QString& message)
{
    for (const char16_t* notDone : {u"沒有完成", u"沒有寫入", u"沒有存入"})
        if (message.contains(notDone) && !message.contains(u"已經存入"))
            return true;
    return false;
}

} // namespace

class TestPgDeskStop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aStopAroundTheCommitNeverDoublesAScan_data();
    void aStopAroundTheCommitNeverDoublesAScan();

private:
    QTemporaryDir m_folder; // straight under the temporary folder, where the server's own user can reach it
    QString m_conninfo;
};

void TestPgDeskStop::initTestCase()
{
    OSMIRA_REQUIRE_TEST_SERVER();
    m_conninfo = script(QStringLiteral("start"), m_folder.path());
    QVERIFY2(m_conninfo.startsWith(u"host="), "the private server did not start");
}

void TestPgDeskStop::cleanupTestCase()
{
    if (!m_conninfo.isEmpty())
        script(QStringLiteral("stop"), m_folder.path());
}

void TestPgDeskStop::aStopAroundTheCommitNeverDoublesAScan_data()
{
    // How the server goes: "commit" ends the desk's connection while its COMMIT runs; "next" stops the server
    // while the box for the next barcode is open (the scan's commit has returned); a number stops it that many
    // milliseconds after the barcode is answered, wherever the desk then is.
    QTest::addColumn<QString>("how");
    QTest::newRow("at the commit") << "commit";
    QTest::newRow("right after, at the next barcode") << "next";
    QTest::newRow("0 ms after the barcode") << "0";
    QTest::newRow("15 ms after the barcode") << "15";
    QTest::newRow("40 ms after the barcode") << "40";
}

void TestPgDeskStop::aStopAroundTheCommitNeverDoublesAScan()
{
    QFETCH(QString, how);
    const QString dir = m_folder.path();
    const auto& c = schema::table(QString::fromUtf8(schema::kCustomers));
    const auto& f = schema::table(QString::fromUtf8(schema::kFilms));
    dropShop(m_conninfo);
    {
        auto creating = openPostgresStore(m_conninfo, Store::OpenMode::Create);
        Store::NewRow member(c.columns.size());
        member[c.indexOf(QStringLiteral("客戶"))] = QStringLiteral("M001");
        member[c.indexOf(QStringLiteral("片數"))] = QStringLiteral("10");
        creating->insert(c, member);
        Store::NewRow film(f.columns.size());
        film[f.indexOf(QStringLiteral("條碼"))] = QStringLiteral("S001");
        film[f.indexOf(QStringLiteral("片名"))] = QStringLiteral("夏日");
        film[f.indexOf(QStringLiteral("計片點數"))] = QStringLiteral("1");
        film[f.indexOf(QStringLiteral("租約天數"))] = QStringLiteral("3");
        creating->insert(f, film);
    }
    const auto held = [&](const char* column) {
        auto own = pq::Connection::open(m_conninfo);
        return own
            ->exec(QStringLiteral("SELECT coalesce(%1, '') FROM \"客戶資料\" WHERE \"客戶\" = 'M001'")
                       .arg(schema::quoted(QString::fromUtf8(column))))
            .text(0, 0);
    };

    auto db = Shop::openExisting(m_conninfo);
    test::FixedClock clock;
    Clerk clerk;
    test::ScriptedMessages messages;
    Form22 desk(Services{*db, clock, clerk, messages});
    const auto ui = test::controls(desk);
    clerk.answers = {QStringLiteral("M001")};
    ui.Command2->click();
    QVERIFY(messages.informed.isEmpty());

    if (how == u"commit") {
        // Created after the desk opened, which refuses a shop carrying a trigger of someone else's.
        auto owner = pq::Connection::open(m_conninfo);
        owner->exec(QStringLiteral("CREATE OR REPLACE FUNCTION end_at_commit() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                   "BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); "
                                   "RETURN NULL; END $$"));
        owner->exec(QStringLiteral("CREATE CONSTRAINT TRIGGER end_at_commit AFTER UPDATE ON \"客戶資料\" "
                                   "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION end_at_commit()"));
    }
    QProcess stopping;
    bool halted = false;
    clerk.beforeAnswer = [&](int answer) {
        if (how == u"next" && answer == 2) {
            script(QStringLiteral("halt"), dir);
            halted = true;
        } else if (how != u"commit" && how != u"next" && answer == 1) {
            stopping.start(QStringLiteral("sh"),
                           {QStringLiteral("-c"),
                            QStringLiteral("sleep %1; exec \"$0\" halt \"$1\"").arg(how.toInt() / 1000.0),
                            QStringLiteral(OSMIRA_PG_SCRIPT), dir});
            halted = true;
        }
    };
    clerk.answers = {QStringLiteral("S001"), QString()};
    ui.Command1->click();
    if (stopping.state() != QProcess::NotRunning)
        QVERIFY(stopping.waitForFinished(60000));
    clerk.beforeAnswer = nullptr;
    const QStringList toldAtTheStop = messages.informed;
    messages.informed.clear();

    if (how == u"commit") {
        auto owner = pq::Connection::open(m_conninfo);
        owner->exec(QStringLiteral("DROP TRIGGER end_at_commit ON \"客戶資料\""));
    }
    if (halted)
        script(QStringLiteral("resume"), dir);

    const bool landed = held("租片").contains(kRented);
    for (const QString& message : toldAtTheStop)
        QVERIFY2(!landed || !saysNotDone(message), qPrintable(message));
    if (how == u"commit") {
        QCOMPARE(toldAtTheStop.size(), 1);
        QVERIFY2(toldAtTheStop.first().contains(u"無法確定"), qPrintable(toldAtTheStop.first()));
        QVERIFY(!landed); // the connection ended before the commit was final
    }
    if (how == u"next") {
        // The scan was committed before the stop, and the empty answer that ends the chain needs no server.
        QVERIFY(landed);
        QVERIFY2(toldAtTheStop.isEmpty(), qPrintable(toldAtTheStop.join(u" / ")));
    }
    qInfo("%s: %s; told: %s", qPrintable(how), landed ? "landed" : "not landed",
          qPrintable(toldAtTheStop.join(u" / ")));

    // The server is back. The clerk's next action is a lookup of the member; when the desk first settles a scan
    // it could not confirm, it says so and the clerk presses again.
    clerk.answers = {QStringLiteral("M001")};
    ui.Command2->click();
    if (!messages.informed.isEmpty()) {
        QCOMPARE(messages.informed.size(), 1);
        QVERIFY2(messages.informed.first().contains(landed ? u"已經存入" : u"沒有存入"),
                 qPrintable(messages.informed.first()));
        messages.informed.clear();
        clerk.answers = {QStringLiteral("M001")};
        ui.Command2->click();
    }
    QVERIFY2(messages.informed.isEmpty(), qPrintable(messages.informed.join(u'\n')));
    QCOMPARE(ui.Text3->text(), QStringLiteral("M001"));
    QCOMPARE(ui.Text6->toPlainText().contains(kRented), landed);
    QCOMPARE(ui.Text7->text(), held("片數"));

    // The clerk goes by the screen: a film not in the log is scanned again, one that is there is not.
    if (!ui.Text6->toPlainText().contains(kRented)) {
        clerk.answers = {QStringLiteral("S001"), QString()};
        ui.Command1->click();
        QVERIFY2(messages.informed.isEmpty(), qPrintable(messages.informed.join(u'\n')));
    }
    desk.close();
    QCOMPARE(held("租片").count(kRented), 1);
    QCOMPARE(held("片數"), QStringLiteral("9"));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestPgDeskStop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pgdeskstop.moc"
