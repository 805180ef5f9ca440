#include "data/DataError.h"
#include "data/Store.h"
#include "data/postgres/PostgresStore.h"
#include "data/postgres/Pq.h"
#include "support/Programs.h"
#include "support/ScratchDatabase.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace osmira;
using Kind = DataError::Kind;

// Who may log in to a shop's server, and how: a server of the test's own with TLS on 127.0.0.1, a CA made
// here, roles with passwords and a pg_hba.conf that lets only some of them in. A refused login is told as
// such (exit 1), an unreachable server as an outage (exit 3), and nothing reaches another machine unverified.
class TestPgSecure : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void aVerifiedConnectionIsEncrypted();
    void eachConnectionIsLetInOrRefusedForItsCause_data();
    void eachConnectionIsLetInOrRefusedForItsCause();
    void theAdminToolTellsARefusedLoginFromAnOutage_data();
    void theAdminToolTellsARefusedLoginFromAnOutage();

private:
    QString script(const QString& action, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    QString setting(const QString& rest) const { return QStringLiteral("port=%1 dbname=shop %2").arg(m_port, rest); }

    QTemporaryDir m_keys;   // the CAs, the server's certificate, the password file
    QTemporaryDir m_server; // the server's folder, straight under the temporary folder for the server's user
    QString m_port;
    QString m_ca;
    QString m_otherCa;
    bool m_started = false;
};

namespace {

constexpr char kPassword[] = "門市-密碼-42";

bool openssl(const QStringList& args, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("openssl %s: %s", qPrintable(args.join(u' ')), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A certificate authority of its own (ca.crt, ca.key) in folder.
bool makeCa(const QString& folder, const QString& name, const QString& commonName)
{
    return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                    QStringLiteral("-out"), name + QStringLiteral(".crt"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName},
                   folder);
}

} // namespace

QString TestPgSecure::script(const QString& action, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(OSMIRA_PG_SCRIPT), {action, m_server.path()});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qWarning("%s", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void TestPgSecure::initTestCase()
{
    OSMIRA_REQUIRE_TEST_SERVER();
    const QString keys = m_keys.path();
    // The shop's CA signs the server's certificate for db.shop.test; another CA that signed nothing.
    QVERIFY(makeCa(keys, QStringLiteral("ca"), QStringLiteral("Osmira test shop CA")));
    QVERIFY(makeCa(keys, QStringLiteral("other"), QStringLiteral("Someone else's CA")));
    QVERIFY(openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                     QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                     QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                     QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=db.shop.test")},
                    keys));
    QFile ext(keys + QStringLiteral("/server.ext"));
    QVERIFY(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=DNS:db.shop.test\n");
    ext.close();
    QVERIFY(openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                     QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                     QStringLiteral("-out"), QStringLiteral("server.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                    keys));
    m_ca = keys + QStringLiteral("/ca.crt");
    m_otherCa = keys + QStringLiteral("/other.crt");

    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OSMIRA_PG_TLS"), keys);
    const QString superuser = script(QStringLiteral("start"), env);
    QVERIFY2(superuser.contains(u"port="), "the server with TLS did not start");
    m_started = true;
    m_port = QRegularExpression(QStringLiteral("port=(\\d+)")).match(superuser).captured(1);

    auto admin = pq::Connection::open(superuser);
    // Utility statements take no bound values; the password is the test's own constant.
    for (const char* role : {"osmira_pw", "osmira_wrong", "osmira_nopass", "osmira_other"})
        admin->exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                        .arg(QString::fromLatin1(role), QString::fromUtf8(kPassword)));
    admin->exec(QStringLiteral("CREATE DATABASE shop OWNER osmira_pw"));

    // The password file as libpq reads it: over TLS by the certificate's host name, over the socket by the
    // socket's folder. osmira_wrong's line holds a wrong password; osmira_nopass has none.
    const QString pgpass = keys + QStringLiteral("/pgpass");
    QFile file(pgpass);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString socket = QString(m_server.path()).replace(u':', QStringLiteral("\\:"));
    for (const QString& host : {QStringLiteral("db.shop.test"), QStringLiteral("wrong.shop.test"), socket}) {
        for (const char* role : {"osmira_pw", "osmira_other"})
            file.write(QStringLiteral("%1:%2:*:%3:%4\n")
                           .arg(host, m_port, QString::fromLatin1(role), QString::fromUtf8(kPassword))
                           .toUtf8());
        file.write(QStringLiteral("%1:%2:*:osmira_wrong:not-the-password\n").arg(host, m_port).toUtf8());
    }
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGPASSFILE", pgpass.toUtf8());
}

void TestPgSecure::cleanupTestCase()
{
    if (m_started)
        script(QStringLiteral("stop"));
}

void TestPgSecure::aVerifiedConnectionIsEncrypted()
{
    // Nothing but the host, the CA and the role: the rest is the desk's default.
    const QString conninfo =
        setting(QStringLiteral("host=db.shop.test hostaddr=127.0.0.1 user=osmira_pw sslrootcert=%1").arg(m_ca));
    openPostgresStore(conninfo, Store::OpenMode::Create)
        ->insert(schema::table(QString::fromUtf8(schema::kFilms)),
                 Store::NewRow(schema::table(QString::fromUtf8(schema::kFilms)).columns.size()));
    auto c = pq::Connection::open(conninfo);
    const auto r =
        c->exec(QStringLiteral("SELECT s.ssl, a.client_addr::text FROM pg_stat_ssl s JOIN pg_stat_activity a "
                               "USING (pid) WHERE pid = pg_backend_pid()"));
    QCOMPARE(r.text(0, 0), QStringLiteral("t"));
    QVERIFY2(r.text(0, 1).startsWith(u"127.0.0.1"), qPrintable(r.text(0, 1)));
}

void TestPgSecure::eachConnectionIsLetInOrRefusedForItsCause_data()
{
    QTest::addColumn<QString>("rest"); // the setting but for port and dbname; SOCKET, CA and OTHER_CA filled in
    QTest::addColumn<int>("kind");     // -1: let in
    QTest::addColumn<QString>("says");

    const QString tls = QStringLiteral("host=db.shop.test hostaddr=127.0.0.1 sslrootcert=CA ");
    QTest::newRow("verified, with the password") << tls + u"user=osmira_pw"_qs << -1 << QString();
    QTest::newRow("a password over the socket") << u"host=SOCKET user=osmira_pw"_qs << -1 << QString();
    QTest::newRow("certificate of another CA")
        << u"host=db.shop.test hostaddr=127.0.0.1 sslrootcert=OTHER_CA user=osmira_pw"_qs << int(Kind::Refused)
        << u"不是本店的憑證機構簽發"_qs;
    QTest::newRow("host name the certificate does not show")
        << u"host=wrong.shop.test hostaddr=127.0.0.1 sslrootcert=CA user=osmira_pw"_qs << int(Kind::Refused)
        << u"憑證上的名稱"_qs;
    QTest::newRow("no CA certificate where the setting says")
        << u"host=db.shop.test hostaddr=127.0.0.1 sslrootcert=/nonexistent/root.crt user=osmira_pw"_qs
        << int(Kind::Refused) << u"找不到本店憑證機構的憑證"_qs;
    QTest::newRow("clear text to another machine")
        << tls + u"sslmode=disable user=osmira_pw"_qs << int(Kind::Usage) << u"osmira_insecure=yes"_qs;
    QTest::newRow("encrypted but not verified")
        << tls + u"sslmode=require user=osmira_pw"_qs << int(Kind::Usage) << u"沒有要求加密並驗證伺服器"_qs;
    QTest::newRow("a login method other than scram allowed")
        << tls + u"channel_binding=prefer user=osmira_pw"_qs << int(Kind::Usage) << u"第二家分店"_qs;
    // Turned off on purpose: the desk lets it go, and this server, which takes only TLS from the network,
    // refuses it by its own rule.
    QTest::newRow("clear text on purpose")
        << tls + u"sslmode=disable osmira_insecure=yes user=osmira_pw"_qs << int(Kind::Refused) << u"pg_hba.conf"_qs;
    QTest::newRow("wrong password") << tls + u"user=osmira_wrong"_qs << int(Kind::Refused) << u"密碼不符"_qs;
    QTest::newRow("no password for the role")
        << tls + u"user=osmira_nopass"_qs << int(Kind::Refused) << u"找不到可用的密碼"_qs;
    QTest::newRow("no rule lets the role in over the socket")
        << u"host=SOCKET user=osmira_other"_qs << int(Kind::Refused) << u"存取規則（pg_hba.conf）"_qs;
}

void TestPgSecure::eachConnectionIsLetInOrRefusedForItsCause()
{
    QFETCH(QString, rest);
    QFETCH(int, kind);
    QFETCH(QString, says);
    rest.replace(u"OTHER_CA"_qs, m_otherCa).replace(u"CA"_qs, m_ca).replace(u"SOCKET"_qs, m_server.path());
    const QString conninfo = setting(rest);
    try {
        auto store = openPostgresStore(conninfo, Store::OpenMode::Owner);
        QVERIFY2(kind == -1, "let in where it should have been refused");
        store->lastRowId(schema::table(QString::fromUtf8(schema::kFilms)));
    } catch (const DataError& e) {
        QVERIFY2(kind != -1, qPrintable(e.message() + u' ' + e.detail()));
        QCOMPARE(int(e.kind()), kind);
        QVERIFY2(e.message().contains(says), qPrintable(e.message() + u" | "_qs + e.detail()));
        QVERIFY2(!e.message().contains(QString::fromUtf8(kPassword)), qPrintable(e.message()));
    }
}

void TestPgSecure::theAdminToolTellsARefusedLoginFromAnOutage_data()
{
    QTest::addColumn<QString>("rest");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    const QString tls = QStringLiteral("host=db.shop.test hostaddr=127.0.0.1 sslrootcert=CA ");
    QTest::newRow("wrong password") << tls + u"user=osmira_wrong"_qs << 1 << u"密碼不符"_qs;
    QTest::newRow("no password") << tls + u"user=osmira_nopass"_qs << 1 << u"~/.pgpass"_qs;
    QTest::newRow("no rule") << u"host=SOCKET user=osmira_other"_qs << 1 << u"pg_hba.conf"_qs;
    QTest::newRow("certificate of another CA")
        << u"host=db.shop.test hostaddr=127.0.0.1 sslrootcert=OTHER_CA user=osmira_pw"_qs << 1 << u"憑證"_qs;
    // Nobody listens in that folder: an outage, worth trying again later.
    QTest::newRow("no server there") << u"host=SOCKET/nobody user=osmira_pw"_qs << 3 << u"無法連線"_qs;
}

void TestPgSecure::theAdminToolTellsARefusedLoginFromAnOutage()
{
    QFETCH(QString, rest);
    QFETCH(int, code);
    QFETCH(QString, says);
    rest.replace(u"OTHER_CA"_qs, m_otherCa).replace(u"CA"_qs, m_ca).replace(u"SOCKET"_qs, m_server.path());
    qputenv("OSMIRA_DATABASE", setting(rest).toUtf8());
    QTemporaryDir folder;
    const auto run = test::runAdmin({QStringLiteral("check")}, {folder.path(), {}});
    qunsetenv("OSMIRA_DATABASE");
    QCOMPARE(run.code, code);
    QVERIFY2(run.output().contains(says), qPrintable(run.output()));
    if (code == 1) // a refused login is no outage: nothing says to try again later
        QVERIFY2(!run.output().contains(u"再試一次"), qPrintable(run.output()));
}

QTEST_GUILESS_MAIN(TestPgSecure)
#include "tst_pgsecure.moc"
