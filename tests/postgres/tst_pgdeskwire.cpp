// The rental desk on a server of its own, through a proxy on the wire that counts the round trips of the desk's
// actions and fails as a network or a server does at a chosen moment: the answer to a scan's commit lost after the
// server made it (the server left up, or stopped at that instant), and a server gone at the end of a scan chain.
#include "data/Schema.h"
#include "data/Shop.h"
#include "data/postgres/PgSchema.h"
#include "data/postgres/PostgresStore.h"
#include "data/postgres/Pq.h"
#include "desk/Form22.h"
#include "support/DesignNames.h"
#include "support/LoopbackProxy.h"
#include "support/ScratchDatabase.h"
#include "support/TestShop.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <functional>

using namespace osmira;

namespace {

const int kFilms = 60;
const QString kDay = QStringLiteral("2000/8/2");

QString filmBarcode(int n)
{
    return QStringLiteral("S%1").arg(n, 3, 10, QLatin1Char('0'));
}

// The entry a rental of film n leaves in the member's rentals log.
QString rentalEntry(int n)
{
    return QStringLiteral("~片%1%2").arg(n, 3, 10, QLatin1Char('0')).arg(kDay);
}

QString script(const QString& action, const QString& dir)
{
    QProcess p;
    p.start(QStringLiteral(OSMIRA_PG_SCRIPT), {action, dir});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qWarning("%s", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The clerk's answers; a step may run just before an answer is given.
class Clerk final : public InputBox {
public:
    QStringList answers;
    std::function<void(int)> beforeAnswer; // told the number of the answer, from 0 at each press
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

class TestPgDeskWire : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void aLookupTakesOneRoundTripAScanTwoTheChainsEndNone();
    void aCommitWhoseAnswerIsLostIsToldSavedOnceTheServerIsAsked_data();
    void aCommitWhoseAnswerIsLostIsToldSavedOnceTheServerIsAsked();
    void aServerGoneAtTheChainsEndLeavesTheFilmsScannable();

private:
    // What the server holds in the member's column, read on a connection of its own.
    QString held(const QString& column) const;
    // The clerk's actions on the desk: the member looked up, films scanned (the chain ended with an empty answer).
    void lookUp();
    void rent(int film);

    QTemporaryDir m_folder; // straight under the temporary folder, where the server's own user can reach it
    QTemporaryDir m_proxyFolder;
    QString m_conninfo;
    std::unique_ptr<test::LoopbackProxy> m_proxy;
    std::unique_ptr<Shop> m_db;
    test::FixedClock m_clock;
    Clerk m_clerk;
    test::ScriptedMessages m_messages;
    std::unique_ptr<Form22> m_desk;
    std::atomic<bool> m_halted{false}; // stopped by a test, to be started again whatever became of the test
};

void TestPgDeskWire::initTestCase()
{
    OSMIRA_REQUIRE_TEST_SERVER();
    m_conninfo = script(QStringLiteral("start"), m_folder.path());
    QVERIFY2(m_conninfo.startsWith(u"host="), "the private server did not start");
}

void TestPgDeskWire::cleanupTestCase()
{
    m_desk.reset();
    m_db.reset();
    m_proxy.reset();
    if (!m_conninfo.isEmpty())
        script(QStringLiteral("stop"), m_folder.path()); // a halted server too
}

// Each test starts from a shop of its own: one member with points to spare, and films enough for every scan.
void TestPgDeskWire::init()
{
    m_desk.reset();
    m_db.reset();
    m_proxy.reset();
    if (m_halted.exchange(false))
        script(QStringLiteral("resume"), m_folder.path());
    {
        auto conn = pq::Connection::open(m_conninfo);
        for (const auto* tables : {&schema::tables(), &schema::ownTables()})
            for (const auto& t : *tables)
                conn->exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(schema::quoted(t.name)));
        conn->exec(QStringLiteral("DROP FUNCTION IF EXISTS %1(text)").arg(QString::fromLatin1(pgschema::kFold)));
    }
    const auto& c = schema::table(QString::fromUtf8(schema::kCustomers));
    const auto& f = schema::table(QString::fromUtf8(schema::kFilms));
    auto creating = openPostgresStore(m_conninfo, Store::OpenMode::Create);
    Store::NewRow member(c.columns.size());
    member[c.indexOf(QStringLiteral("客戶"))] = QStringLiteral("M001");
    member[c.indexOf(QStringLiteral("片數"))] = QStringLiteral("100");
    // The logs start with their lead space, so that no lookup has the desk's tidying to write.
    member[c.indexOf(QStringLiteral("租片"))] = QStringLiteral(" ");
    member[c.indexOf(QStringLiteral("還片"))] = QStringLiteral(" ");
    creating->insert(c, member);
    for (int n = 1; n <= kFilms; ++n) {
        Store::NewRow film(f.columns.size());
        film[f.indexOf(QStringLiteral("條碼"))] = filmBarcode(n);
        film[f.indexOf(QStringLiteral("片名"))] = QStringLiteral("片%1").arg(n, 3, 10, QLatin1Char('0'));
        film[f.indexOf(QStringLiteral("計片點數"))] = QStringLiteral("1");
        // An old film whose contract days the scan sets (to the old-film days, 3): a scan writes its film and its
        // member together.
        film[f.indexOf(QStringLiteral("租約天數"))] = QStringLiteral("2");
        film[f.indexOf(QStringLiteral("出片日期"))] = QStringLiteral("2000/1/1");
        creating->insert(f, film);
    }
    creating.reset();

    const auto server = pq::parseTarget(m_conninfo, nullptr);
    QVERIFY(server && server->host.startsWith(u'/'));
    m_proxy = std::make_unique<test::LoopbackProxy>(server->host, 5432, m_proxyFolder.path());
    QVERIFY(m_proxy->listening());
    m_db = Shop::openExisting(m_conninfo + QStringLiteral(" host=") + m_proxyFolder.path());
    m_clerk.beforeAnswer = nullptr;
    m_messages.informed.clear();
    m_desk = std::make_unique<Form22>(Services{*m_db, m_clock, m_clerk, m_messages});
}

QString TestPgDeskWire::held(const QString& column) const
{
    auto own = pq::Connection::open(m_conninfo);
    return own
        ->exec(QStringLiteral("SELECT coalesce(%1, '') FROM \"客戶資料\" WHERE \"客戶\" = 'M001'")
                   .arg(schema::quoted(column)))
        .text(0, 0);
}

void TestPgDeskWire::lookUp()
{
    m_clerk.given = 0;
    m_clerk.answers = {QStringLiteral("M001")};
    test::controls(*m_desk).Command2->click();
}

void TestPgDeskWire::rent(int film)
{
    m_clerk.given = 0;
    m_clerk.answers = {filmBarcode(film), QString()};
    test::controls(*m_desk).Command1->click();
}

// Counted on the wire through the desk's own handlers, as the clerk presses the buttons: the member's find and the
// daily sheet's last entry go together; a scan is its film's find and its commit; the empty answer that ends the
// chain, and the film cursor going back to where it stood, need nothing from the server.
void TestPgDeskWire::aLookupTakesOneRoundTripAScanTwoTheChainsEndNone()
{
    const auto ui = test::controls(*m_desk);
    // Once through, so that every statement has been prepared on the connection.
    lookUp();
    rent(1);
    QVERIFY2(m_messages.informed.isEmpty(), qPrintable(m_messages.informed.join(u'\n')));

    long before = m_proxy->roundTrips();
    lookUp();
    const long lookup = m_proxy->roundTrips() - before;
    QCOMPARE(ui.Text3->text(), QStringLiteral("M001"));

    long atTheEmptyAnswer = -1;
    m_clerk.beforeAnswer = [&](int answer) {
        if (answer == 1)
            atTheEmptyAnswer = m_proxy->roundTrips();
    };
    before = m_proxy->roundTrips();
    rent(2);
    const long scan = atTheEmptyAnswer - before;
    const long chainEnd = m_proxy->roundTrips() - atTheEmptyAnswer;
    qInfo("round trips through the desk: lookup %ld, one-film scan %ld, the chain's end %ld", lookup, scan, chainEnd);
    QVERIFY2(m_messages.informed.isEmpty(), qPrintable(m_messages.informed.join(u'\n')));
    QVERIFY(ui.Text6->toPlainText().contains(rentalEntry(2)));
    QCOMPARE(held(QStringLiteral("片數")), QStringLiteral("98"));
    // The copy record's row of each scan went with the scan's writes, in the same round trip.
    QCOMPARE(pq::Connection::open(m_conninfo)
                 ->exec(QStringLiteral("SELECT string_agg(%1 || ' ' || %2, ',' ORDER BY id) FROM %3")
                            .arg(schema::quoted(schema::copies::kBarcode), schema::quoted(schema::copies::kMove),
                                 schema::quoted(QString::fromUtf8(schema::kCopyRecord))))
                 .text(0, 0),
             filmBarcode(1) + QStringLiteral(" 租出,") + filmBarcode(2) + QStringLiteral(" 租出"));
    QCOMPARE(lookup, 1L);
    QCOMPARE(scan, 2L);
    QCOMPARE(chainEnd, 0L);
}

void TestPgDeskWire::aCommitWhoseAnswerIsLostIsToldSavedOnceTheServerIsAsked_data()
{
    QTest::addColumn<bool>("stopped");   // the server stops (-m immediate) at the instant the answer is lost
    QTest::addColumn<bool>("elsewhere"); // the member and the film are written elsewhere before this desk asks
    QTest::newRow("server left up") << false << false;
    QTest::newRow("server stopped at that instant") << true << false;
    QTest::newRow("server left up, member and film written elsewhere meanwhile") << false << true;
}

// The server made the scan's commit and answered; the answer never reached the desk. Trial after trial the clerk is
// told that it is not known, never that it was not written; the desk asks the server at the next action (and, while
// the server is away, says that it still does not know), then says it was saved and shows the member as stored,
// whatever another desk wrote to the member meanwhile. A clerk who goes by the screen never scans the film again:
// no rental is made twice.
void TestPgDeskWire::aCommitWhoseAnswerIsLostIsToldSavedOnceTheServerIsAsked()
{
    QFETCH(bool, stopped);
    QFETCH(bool, elsewhere);
    const int trials = 20;
    const auto ui = test::controls(*m_desk);
    const QString dir = m_folder.path();
    const QByteArray halt = QStringLiteral("'%1' halt '%2'").arg(QStringLiteral(OSMIRA_PG_SCRIPT), dir).toLocal8Bit();
    int doubled = 0, toldNotWritten = 0, toldSaved = 0, toldStillUnknown = 0;
    std::atomic<bool> haltFailed{false};
    lookUp();
    for (int trial = 1; trial <= trials; ++trial) {
        m_messages.informed.clear();
        m_proxy->reopen();
        m_proxy->loseNextCommitReply([&] {
            if (!stopped)
                return;
            m_halted = true;
            if (std::system(halt.constData()) != 0)
                haltFailed = true;
        });
        rent(trial);
        QVERIFY2(m_proxy->commitReplyLost(), qPrintable(m_messages.informed.join(u'\n')));
        QVERIFY(!haltFailed);
        const QStringList toldAtTheBreak = m_messages.informed;
        m_messages.informed.clear();
        QCOMPARE(toldAtTheBreak.size(), 1);
        QVERIFY2(toldAtTheBreak.first().contains(u"無法確定"), qPrintable(toldAtTheBreak.first()));
        toldNotWritten += saysNotDone(toldAtTheBreak.first()) ? 1 : 0;

        if (stopped) {
            // Nobody to ask: the desk says it still does not know, and does nothing else.
            lookUp();
            QCOMPARE(m_messages.informed.size(), 1);
            const QString unknown = m_messages.informed.takeFirst();
            QVERIFY2(unknown.contains(u"無法確定"), qPrintable(unknown));
            toldNotWritten += saysNotDone(unknown) ? 1 : 0;
            toldStillUnknown += 1;
            script(QStringLiteral("resume"), dir);
            m_halted = false;
        }
        if (elsewhere) {
            auto other = pq::Connection::open(m_conninfo);
            other->exec(QStringLiteral("UPDATE \"客戶資料\" SET \"租片\" = \"租片\" || '~別處2000/8/2', "
                                       "\"片數\" = (\"片數\"::int - 1)::text WHERE \"客戶\" = 'M001'"));
            // The back office gives the film other contract days: no row the scan wrote holds what it wrote.
            other->exec(QStringLiteral("UPDATE \"VCD-影片記錄\" SET \"租約天數\" = '7' WHERE \"條碼\" = $1"),
                        {pq::text(filmBarcode(trial))});
        }
        // The server is there: the next action asks it first.
        lookUp();
        QCOMPARE(m_messages.informed.size(), 1);
        const QString settled = m_messages.informed.takeFirst();
        QVERIFY2(settled.contains(u"已經存入"), qPrintable(settled));
        toldSaved += 1;
        QVERIFY(ui.Text6->toPlainText().contains(rentalEntry(trial)));
        QCOMPARE(ui.Text7->text(), held(QStringLiteral("片數")));

        // The clerk presses the lookup again and goes by the screen: the film is in the log, so it is not scanned.
        lookUp();
        QVERIFY2(m_messages.informed.isEmpty(), qPrintable(m_messages.informed.join(u'\n')));
        if (!ui.Text6->toPlainText().contains(rentalEntry(trial)))
            rent(trial);
        const int entries = static_cast<int>(held(QStringLiteral("租片")).count(rentalEntry(trial)));
        doubled += entries > 1 ? 1 : 0;
        QCOMPARE(entries, 1);
        QCOMPARE(held(QStringLiteral("片數")), QString::number(100 - trial * (elsewhere ? 2 : 1)));
    }
    qInfo("%d trials (%s%s): %d doubled, %d told not written, %d told saved, %d told still unknown", trials,
          stopped ? "server stopped" : "server up", elsewhere ? ", member and film written elsewhere" : "", doubled,
          toldNotWritten, toldSaved, toldStillUnknown);
    QCOMPARE(doubled, 0);
    QCOMPARE(toldNotWritten, 0);
}

// The server answers the last thing the desk asks before the clerk's empty answer, then goes away; it comes back
// before the next scan. The desk must scan again at once, never telling of an empty film table that is not empty.
void TestPgDeskWire::aServerGoneAtTheChainsEndLeavesTheFilmsScannable()
{
    const auto ui = test::controls(*m_desk);
    lookUp();
    rent(1);
    m_clerk.beforeAnswer = [&](int answer) {
        if (answer == 1)
            m_proxy->goDownAfter(1);
    };
    rent(2);
    m_clerk.beforeAnswer = nullptr;
    m_proxy->reopen();
    QVERIFY(ui.Text6->toPlainText().contains(rentalEntry(2)));
    m_messages.informed.clear();

    lookUp();
    rent(3);
    for (const QString& message : m_messages.informed)
        QVERIFY2(!message.contains(u"沒有任何影片"), qPrintable(message));
    QVERIFY2(m_messages.informed.isEmpty(), qPrintable(m_messages.informed.join(u'\n')));
    QVERIFY(held(QStringLiteral("租片")).contains(rentalEntry(3)));
    QCOMPARE(held(QStringLiteral("片數")), QStringLiteral("97"));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestPgDeskWire test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pgdeskwire.moc"
