// How a server's setting is read before anything connects: the shop's opt-out word counts only as a key of its own,
// only this machine may be reached without a verified connection, and what the owner types is written so that libpq
// reads back exactly that. No server is needed: the setting is judged by libpq's own parser.
#include "data/DataError.h"
#include "data/ShopLocation.h"
#include "data/postgres/Pq.h"
#include "data/postgres/ServerSetting.h"

#include <QTest>

using namespace osmira;

namespace {

// The refusal of checkConnectionString, or the empty text when the setting is taken.
QString refusalOf(const QString& conninfo)
{
    // An empty result means checkConnectionString returned without throwing, so the tests read
    // isEmpty() as "taken". A refusal comes back as the DataError message, which the tests search
    // for the wording they expect.
    try {
        server::checkConnectionString(conninfo, QStringLiteral("測試"));
    } catch (const DataError& e) {
        return e.message();
    }
    return {};
}

} // namespace

// Each slot ending in _data fills the rows for the slot of the same name, which reads them back
// through QFETCH by column name and type. QTest runs initTestCase once before any of them.
class TestServerSetting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A setting without a host falls back on these, as libpq does.
        qunsetenv("PGHOST");
        // Without these two lines, the "default socket" row would depend on the environment of
        // whoever runs the tests, since a host set there would be judged in place of the local
        // socket.
        qunsetenv("PGHOSTADDR");
    }

    void theOptOutIsAKeyOfItsOwn_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<bool>("insecure");
        QTest::addColumn<QString>("dbname"); // as libpq reads it from what is left for it

        // The trailing blank keeps the next key apart when rows are appended. sslmode=disable
        // makes each of these settings an unverified connection to another machine, so whether the
        // shop's word is recognised decides whether the setting is refused.
        const QString remote = QStringLiteral("host=db.shop.example sslmode=disable ");
        QTest::newRow("a key of its own") << remote + u"dbname=x osmira_insecure=yes"_qs << true << u"x"_qs;
        QTest::newRow("quoted value of its own") << remote + u"osmira_insecure='YES' dbname=x"_qs << true << u"x"_qs;
        // No blank separates the closing quote from the next key, yet libpq still reads a second
        // key, so the opt-out is counted.
        QTest::newRow("right after a quoted value")
            << u"dbname='x'osmira_insecure=yes host=db.shop.example sslmode=disable"_qs << true << u"x"_qs;
        QTest::newRow("blanks around '='") << remote + u"osmira_insecure = on\tdbname=x"_qs << true << u"x"_qs;
        // With the key twice, yes then no, the later value wins and the setting ends up verified,
        // which is then refused for a remote host.
        QTest::newRow("the last one counts")
            << remote + u"osmira_insecure=yes osmira_insecure=no dbname=x"_qs << false << u"x"_qs;
        // The quotes make the whole text the database name, so the word turns nothing off.
        QTest::newRow("inside a quoted value")
            << remote + u"dbname='x osmira_insecure=yes x'"_qs << false << u"x osmira_insecure=yes x"_qs;
        QTest::newRow("after a tab inside a quoted value")
            << remote + u"dbname='x\tosmira_insecure=yes'"_qs << false << u"x\tosmira_insecure=yes"_qs;
        // The backslash keeps the blank inside the unquoted value, so everything after dbname= is
        // one value.
        QTest::newRow("after an escaped blank")
            << remote + u"dbname=x\\ osmira_insecure=yes"_qs << false << u"x osmira_insecure=yes"_qs;
        QTest::newRow("an address's query")
            << u"postgresql://db.shop.example/x?sslmode=disable&osmira_insecure=yes"_qs << true << u"x"_qs;
        // %5f is the percent-encoding of '_', so the query key decodes to the shop's word and is
        // counted.
        QTest::newRow("an address's query, percent-encoded")
            << u"postgresql://db.shop.example/x?osmira%5finsecure=yes&sslmode=disable"_qs << true << u"x"_qs;
        // The '?' and '&' sit in the user-name part before '@', not in the query, so no key is
        // formed and the database stays x.
        QTest::newRow("in an address's user name")
            << u"postgresql://u?osmira_insecure=yes&@db.shop.example/x?sslmode=disable"_qs << false << u"x"_qs;
        // The '&' comes before '?', so it belongs to the path and becomes part of the database
        // name.
        QTest::newRow("in an address's database name")
            << u"postgresql://db.shop.example/x&osmira_insecure=yes?sslmode=disable"_qs << false
            << u"x&osmira_insecure=yes"_qs;
    }

    // Judged by what libpq reads: the word inside a value is part of that value and turns nothing off, so a
    // setting for another machine in the clear is refused.
    void theOptOutIsAKeyOfItsOwn()
    {
        QFETCH(QString, conninfo);
        QFETCH(bool, insecure);
        QFETCH(QString, dbname);
        QString why;
        // parseTarget yields an empty result when libpq cannot read the setting and puts libpq's
        // reason into why, which the next line prints.
        const auto target = pq::parseTarget(conninfo, &why);
        QVERIFY2(target, qPrintable(why));
        QCOMPARE(target->insecure, insecure);
        QCOMPARE(target->dbname, dbname);
        QCOMPARE(target->host, QStringLiteral("db.shop.example"));
        // What libpq is given parses on its own (the shop's word is no libpq key), with the same values.
        const auto forLibpq = pq::parseTarget(pq::forLibpq(conninfo), &why);
        QVERIFY2(forLibpq, qPrintable(why));
        QVERIFY(!forLibpq->insecure);
        QCOMPARE(forLibpq->dbname, dbname);
        const QString refusal = refusalOf(conninfo);
        // A setting is taken exactly when it opts out. Each remote row here has sslmode=disable,
        // so a setting that does not opt out has to be refused.
        QCOMPARE(refusal.isEmpty(), insecure);
        // The refusal spells out the exact key and value, so the owner can copy what to add.
        if (!insecure)
            QVERIFY2(refusal.contains(u"osmira_insecure=yes"), qPrintable(refusal));
    }

    void aSettingLibpqRefusesIsRefused_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::newRow("unterminated quote") << u"host=db.shop.example dbname='x osmira_insecure=yes"_qs;
        // A key with no '=' is a syntax error to libpq, so the whole setting is unreadable rather
        // than merely not opting out.
        QTest::newRow("the word without '='") << u"host=db.shop.example osmira_insecure"_qs;
        // Keys are matched by exact case, so the upper-case spelling is an unknown key and libpq
        // refuses the whole setting instead of ignoring it.
        QTest::newRow("the word in another letter case") << u"host=db.shop.example OSMIRA_INSECURE=yes"_qs;
        // %zz is not valid percent-encoding, so the address fails to parse.
        QTest::newRow("a bad percent in the query") << u"postgresql://db.shop.example/x?osmira_insecure=%zz"_qs;
    }

    void aSettingLibpqRefusesIsRefused()
    {
        QFETCH(QString, conninfo);
        // nullptr is passed for why here, since only the failure itself is checked.
        QVERIFY(!pq::parseTarget(conninfo, nullptr));
        // Every row of this table gets the same unreadable-setting wording from
        // checkConnectionString.
        QVERIFY2(refusalOf(conninfo).contains(u"無法解讀"), qPrintable(refusalOf(conninfo)));
    }

    void onlyThisMachineGoesUnverified_data()
    {
        QTest::addColumn<QString>("where"); // host and hostaddr of a setting with sslmode=disable
        QTest::addColumn<bool>("taken");

        // An empty string leaves the setting with no host or hostaddr at all, so it falls to the
        // default local socket once initTestCase has cleared PGHOST and PGHOSTADDR.
        QTest::newRow("the default socket") << QString() << true;
        QTest::newRow("a socket folder") << u"host=/var/run/postgresql"_qs << true;
        QTest::newRow("an abstract socket") << u"host=@osmira"_qs << true;
        QTest::newRow("localhost") << u"host=localhost"_qs << true;
        QTest::newRow("IPv4 loopback") << u"host=127.0.0.1"_qs << true;
        // Every address in 127/8 counts as loopback, not only 127.0.0.1.
        QTest::newRow("elsewhere in 127/8") << u"host=127.200.3.4"_qs << true;
        QTest::newRow("IPv6 loopback") << u"host=::1"_qs << true;
        // The written-out form is the same address as ::1, so the check compares addresses rather
        // than text.
        QTest::newRow("IPv6 loopback written out") << u"host=0:0:0:0:0:0:0:1"_qs << true;
        QTest::newRow("loopback by address") << u"hostaddr=127.0.0.1"_qs << true;
        // hostaddr is the address actually reached, and ::1 is loopback, so this pair is taken.
        QTest::newRow("localhost by loopback address") << u"host=localhost hostaddr=::1"_qs << true;
        // A list of hosts is taken only when each entry is a socket path or loopback.
        QTest::newRow("sockets and loopback") << u"host=/tmp,localhost,127.0.0.1"_qs << true;

        // Rows from here to the end of the table start with loopback-looking text but do not reach
        // only this machine. A prefix such as 127. or localhost is not enough; the whole entry
        // must match.
        QTest::newRow("a name that begins with 127.") << u"host=127.shop.example"_qs << false;
        QTest::newRow("a name made of a loopback address") << u"host=127.0.0.1.example"_qs << false;
        QTest::newRow("a name that begins with localhost") << u"host=localhost.example"_qs << false;
        QTest::newRow("a name that begins with ::1") << u"host=::1.example"_qs << false;
        QTest::newRow("another machine's address") << u"host=10.0.0.5"_qs << false;
        // A loopback hostaddr does not make a non-local host name acceptable; the row expects a
        // refusal.
        QTest::newRow("a name by loopback address") << u"host=db.shop.example hostaddr=127.0.0.1"_qs << false;
        QTest::newRow("localhost by another address") << u"host=localhost hostaddr=10.0.0.5"_qs << false;
        QTest::newRow("a name as the address") << u"hostaddr=127.shop.example"_qs << false;
        QTest::newRow("one host of several elsewhere") << u"host=localhost,db.shop.example"_qs << false;
        QTest::newRow("one of several begins with 127.") << u"host=127.0.0.1,127.shop.example"_qs << false;
        QTest::newRow("one address of several elsewhere")
            << u"host=localhost,localhost hostaddr=127.0.0.1,10.0.0.5"_qs << false;
    }

    void onlyThisMachineGoesUnverified()
    {
        QFETCH(QString, where);
        QFETCH(bool, taken);
        // The leading text may be empty, which leaves a blank before dbname. libpq skips that
        // blank.
        const QString conninfo = where + u" dbname=x sslmode=disable"_qs;
        const auto target = pq::parseTarget(conninfo, nullptr);
        QVERIFY(target);
        QCOMPARE(target->onThisMachine(), taken);
        // onThisMachine and the refusal from checkConnectionString must agree row by row.
        QCOMPARE(refusalOf(conninfo).isEmpty(), taken);
    }

    void aTypedValueIsReadBackAsTyped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << u"db.shop.example"_qs;
        QTest::newRow("a space") << u"a b"_qs;
        // Written without escaping, the tab would end the value and make the rest a key of its
        // own, as in the "after a tab inside a quoted value" row above.
        QTest::newRow("a tab before the shop's word") << u"db.shop.example\tosmira_insecure=yes"_qs;
        QTest::newRow("a line break") << u"a\nb"_qs;
        QTest::newRow("a carriage return") << u"a\rb"_qs;
        QTest::newRow("a vertical tab") << u"a\vb"_qs;
        QTest::newRow("a form feed") << u"a\fb"_qs;
        QTest::newRow("a quote and a backslash") << u"it's a\\b"_qs;
        // The blank between the two words is U+3000, not an ASCII space.
        QTest::newRow("an ideographic space") << u"本店　資料庫"_qs;
    }

    // The first-run wizard writes the setting with these: whatever the owner typed reaches libpq as one value, so
    // nothing typed into a box becomes a key of its own.
    void aTypedValueIsReadBackAsTyped()
    {
        QFETCH(QString, value);
        // The same escaped text is used for both host and dbname, so one value proves both
        // positions.
        const QString conninfo =
            u"host="_qs + conninfoValue(value) + u" dbname="_qs + conninfoValue(value) + u" sslmode=disable"_qs;
        QString why;
        const auto target = pq::parseTarget(conninfo, &why);
        QVERIFY2(target, qPrintable(why));
        QCOMPARE(target->host, value);
        QCOMPARE(target->dbname, value);
        // Even the row carrying the shop's word after a tab must not opt out once written through
        // conninfoValue.
        QVERIFY(!target->insecure);
    }

    void aControlCharacterIsRefusedInEveryBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a line break") << u"pass\nword"_qs << true;
        QTest::newRow("a carriage return at the end") << u"password\r"_qs << true;
        QTest::newRow("a tab") << u"db\tshop"_qs << true;
        QTest::newRow("an escape") << u"\x1b[2J"_qs << true;
        QTest::newRow("DEL") << u"pass\x7fword"_qs << true;
        // U+0085 is the C1 next-line character, a control character outside ASCII.
        QTest::newRow("a C1 line break") << u"pass\u0085word"_qs << true;
        // Blanks, colons, backslashes and the ideographic space at the end are ordinary
        // characters, so nothing is refused.
        QTest::newRow("spaces, colons and backslashes") << u"pa ss:wo\\rd　"_qs << false;
    }

    void aControlCharacterIsRefusedInEveryBox()
    {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        const QString plain = QStringLiteral("plain");
        // The typed text goes into one box at a time while the other two hold "plain", so any
        // refusal must name that box alone.
        for (int box = 0; box < 3; ++box) {
            const QString refusal = typedRefusal({{QStringLiteral("主機"), box == 0 ? typed : plain},
                                                  {QStringLiteral("帳號"), box == 1 ? typed : plain},
                                                  {QStringLiteral("密碼"), box == 2 ? typed : plain}});
            // A refusal is the box's label followed by one fixed sentence; an accepted entry gives
            // the empty string.
            const QString expected = refused ? QStringList{u"主機"_qs, u"帳號"_qs, u"密碼"_qs}.at(box) +
                                                   u"不可以含有換行、定位字元等控制字元。"_qs
                                             : QString();
            QCOMPARE(refusal, expected);
        }
    }
};

// QTEST_GUILESS_MAIN supplies main() without a GUI application. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestServerSetting)
#include "tst_serversetting.moc"
