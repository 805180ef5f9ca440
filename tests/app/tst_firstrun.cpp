// The first-run wizard the desk and the back office offer where no shop exists yet, driven by its controls' names:
// a new shop the desk's sign-in opens with, the demo shop, a shop server's setting, and cancel.
#include "access/PasswordDialog.h"
#include "app/ShopOpening.h"
#include "app/StartUp.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "desk/Form22.h"
#include "office/FirstRunWizard.h"
#include "office/OfficeSignIn.h"
#include "support/DesignNames.h"
#include "support/ScratchDatabase.h"
#include "support/TestShop.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace osmira;
using osmira::office::FirstRunWizard;
using osmira::test::control;

namespace {

// Fills the line edit found under that object name; setText emits textChanged but not textEdited,
// and the server page still turns its Next button off after such a change (see the database name
// set to "elsewhere" below), so the wizard reacts to it.
void type(const QWidget& window, const QString& name, const QString& text)
{
    control<QLineEdit>(window, name)->setText(text);
}

// Hidden entries and folders count too, with only "." and ".." left out, so a stray dotfile,
// leftover temporary or empty folder makes the list differ and an empty list means nothing at all
// was made.
QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A job of the wizard runs on a thread: the wizard goes on to its last page when the job is done.
bool reachesTheEnd(FirstRunWizard& wizard)
{
    // Two minutes is the limit for a job such as hashing passwords; qWait keeps processing events
    // between 20 ms polls, so what the worker thread sends back reaches the wizard, and a timeout
    // returns false instead of hanging the run.
    QDeadlineTimer deadline(120000);
    while (wizard.currentId() != FirstRunWizard::DonePage && !deadline.hasExpired())
        QTest::qWait(20);
    return wizard.currentId() == FirstRunWizard::DonePage;
}

} // namespace

class TestFirstRun : public QObject {
    Q_OBJECT

private slots:
    void aNewShopSignsInWithItsFirstClerk()
    {
        QTemporaryDir root;
        // The wizard is handed a folder that does not exist yet and must make it, so shopIsMissing
        // is checked true on a missing folder first.
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Osmira")); // not made yet, as from the menu
        QVERIFY(shopIsMissing(folder));
        // The second argument is the folder the server tests use as the home that holds .pgpass;
        // here it is the temporary root itself.
        FirstRunWizard wizard(folder, root.path(), m_clock);
        wizard.show();
        control<QRadioButton>(wizard, QStringLiteral("newShopChoice"))->setChecked(true);
        wizard.next();
        QCOMPARE(wizard.currentId(), int(FirstRunWizard::NewShopPage));
        // The spaces around the name are kept in the field; the back office's label further down
        // must show it trimmed.
        type(wizard, QStringLiteral("settingsName"), QStringLiteral(" 王老闆 "));
        type(wizard, QStringLiteral("settingsPassword"), QStringLiteral("top secret"));
        type(wizard, QStringLiteral("settingsPasswordAgain"), QStringLiteral("top secret"));
        type(wizard, QStringLiteral("clerkName"), QStringLiteral("小美"));
        type(wizard, QStringLiteral("clerkPassword"), QStringLiteral("1234"));
        type(wizard, QStringLiteral("clerkPasswordAgain"), QStringLiteral("1234"));
        wizard.next();
        // The passwords are hashed off the window's thread: the wizard waits with its bar moving, and cannot be
        // left meanwhile.
        QVERIFY(wizard.busy());
        QVERIFY(control<QWidget>(wizard, QStringLiteral("busyBar"))->isVisible());
        wizard.reject();
        QVERIFY(wizard.isVisible());
        // Still visible after reject, the wizard is then waited on until the hashing job has moved
        // it to its last page.
        QVERIFY(reachesTheEnd(wizard));
        QVERIFY(!wizard.busy());
        QVERIFY(control<QLabel>(wizard, QStringLiteral("summary"))->text().contains(QStringLiteral("小美")));
        // The folder holds exactly the shop's file: no journal, write-ahead log or temporary is
        // left beside it.
        QCOMPARE(listing(folder), QStringList{QString::fromUtf8(schema::kFileName)});
        wizard.accept();

        // The desk goes on as usual: its sign-in opens on the first row, where the first clerk signs in.
        test::FixedClock clock;
        test::ScriptedInput input;
        test::ScriptedMessages messages;
        const auto db = openShopFile(folder, messages);
        QVERIFY(db);
        // The desk is started on the shop just written, with a fixed clock and scripted input and
        // messages in place of the real ones.
        StartUp run(Services{*db, clock, input, messages});
        run.start();
        QPointer<PasswordDialog> form11 = run.form11();
        // Text3 carries the name from the options' first row, so the clerk typed into the wizard
        // is who the sign-in offers.
        QCOMPARE(test::passwordDialogControls(*form11).Text3->text(), QStringLiteral("小美"));
        test::passwordDialogControls(*form11).Text1->setText(QStringLiteral("1234"));
        test::passwordDialogControls(*form11).Command1->click();
        // Pending deleteLater calls are flushed, so any window closed by the click is gone before
        // the desk is looked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(run.desk());

        // And the back office's door opens for the settings person, name trimmed as the command line does.
        office::OfficeSignIn door(*db);
        QCOMPARE(control<QLabel>(door, QStringLiteral("signInNameLabel"))->text(), QStringLiteral("王老闆"));
        type(door, QStringLiteral("signInPasswordEdit"), QStringLiteral("top secret"));
        control<QPushButton>(door, QStringLiteral("signInButton"))->click();
        // The dialog is accepted only when the typed password matched the settings person's stored
        // one.
        QCOMPARE(door.result(), int(QDialog::Accepted));
    }

    void aNewShopRefusesWhatTheCommandLineRefuses_data()
    {
        QTest::addColumn<QString>("settingsAgain");
        QTest::addColumn<QString>("clerkName");
        QTest::addColumn<QString>("clerkPassword");
        QTest::addColumn<QString>("field"); // the refusal's label
        QTest::addColumn<QString>("said");

        // The second entry differs from "top secret" only in one letter's case, so the two entries
        // are compared case-sensitively.
        QTest::newRow("settings password typed differently") << "top secreT"
                                                             << "小美"
                                                             << "1234"
                                                             << "settingsPasswordError"
                                                             << "兩次輸入的密碼不一樣，請重新輸入。";
        // A name of two spaces is refused as empty, so names are trimmed before they are checked.
        QTest::newRow("no clerk name") << "top"
                                       << "  "
                                       << "1234"
                                       << "clerkNameError"
                                       << "姓名不可以是空的。";
        // The same empty value goes into both password fields, so this refusal is for emptiness
        // and not for a mismatch.
        QTest::newRow("no clerk password") << "top"
                                           << "小美"
                                           << ""
                                           << "clerkPasswordError"
                                           << "密碼不可以是空的。";
    }

    void aNewShopRefusesWhatTheCommandLineRefuses()
    {
        QFETCH(QString, settingsAgain);
        QFETCH(QString, clerkName);
        QFETCH(QString, clerkPassword);
        QFETCH(QString, field);
        QFETCH(QString, said);
        QTemporaryDir root;
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Osmira"));
        FirstRunWizard wizard(folder, root.path(), m_clock);
        wizard.show();
        // No choice is clicked here; the check on the page id below shows the new shop is the
        // choice the wizard starts with.
        wizard.next();
        type(wizard, QStringLiteral("settingsName"), QStringLiteral("王老闆"));
        type(wizard, QStringLiteral("settingsPassword"), QStringLiteral("top"));
        type(wizard, QStringLiteral("settingsPasswordAgain"), settingsAgain);
        type(wizard, QStringLiteral("clerkName"), clerkName);
        type(wizard, QStringLiteral("clerkPassword"), clerkPassword);
        type(wizard, QStringLiteral("clerkPasswordAgain"), clerkPassword);
        wizard.next();

        // A refused page stays where it is and starts no job, so the wizard is not busy.
        QCOMPARE(wizard.currentId(), int(FirstRunWizard::NewShopPage));
        QVERIFY(!wizard.busy());
        QLabel* refusal = control<QLabel>(wizard, field);
        QVERIFY(refusal->isVisible());
        QCOMPARE(refusal->text(), said);
        // Nothing is made on refusal, not even the shop's folder.
        QVERIFY(!QDir(folder).exists());

        // Cancel then leaves nothing made either.
        wizard.reject();
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
        // The root is empty after cancel: the refused attempt left no folder or file behind.
        QCOMPARE(listing(root.path()), QStringList());
    }

    void theDemoShopShowsItsAccounts()
    {
        QTemporaryDir root;
        const QString folder = QDir(root.path()).filePath(QStringLiteral("shop"));
        // Unlike the other tests, the folder already exists and is empty, and the wizard fills it.
        QVERIFY(QDir().mkpath(folder));
        FirstRunWizard wizard(folder, root.path(), m_clock);
        wizard.show();
        control<QRadioButton>(wizard, QStringLiteral("demoChoice"))->setChecked(true);
        wizard.next();
        QCOMPARE(wizard.currentId(), int(FirstRunWizard::DemoPage));
        wizard.next();
        QVERIFY(reachesTheEnd(wizard));
        const QString summary = control<QLabel>(wizard, QStringLiteral("summary"))->text();
        // The summary on the last page gives each demo account with its password, for the owner to
        // sign in with.
        for (const QString& line : {QStringLiteral("設定人員：店長，密碼：boss123"),
                                    QStringLiteral("員工：小美，密碼：1234"), QStringLiteral("員工：阿明，密碼：5678")})
            QVERIFY2(summary.contains(line), qPrintable(summary));
        QVERIFY(!shopIsMissing(folder));
        test::ScriptedMessages messages;
        const auto db = openShopFile(folder, messages);
        QVERIFY(db);
        // A last row id above zero shows the demo wrote films, not only the tables.
        QVERIFY(db->store().lastRowId(schema::table(QString::fromUtf8(schema::kFilms))) > 0);
        // The demo's release dates are counted back from the wizard's day, so some films are new on that day.
        const auto& films = schema::table(QString::fromUtf8(schema::kFilms));
        int newFilms = 0;
        db->store().forEachRow(
            films, {films.indexOf(QStringLiteral("出片日期"))}, [&](Store::RowId, const Store::Values& values) {
                // Dates are kept as text such as 2024/3/7; a missing value becomes an empty
                // string, which gives an invalid date and is not counted.
                const QDate released = QDate::fromString(values.at(0).value_or(QString()), u"yyyy/M/d");
                // Counted are films released 0 to 59 days before the clock's day: one released 10
                // days before gives daysTo 10 and counts, one dated after the day gives a negative
                // value and is skipped.
                if (released.isValid() && released.daysTo(m_clock.day) >= 0 && released.daysTo(m_clock.day) < 60)
                    ++newFilms;
                // Returning true keeps the walk going over every row.
                return true;
            });
        QVERIFY(newFilms > 0);
    }

    void cancelMakesNothing()
    {
        QTemporaryDir root;
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Osmira"));
        FirstRunWizard wizard(folder, root.path(), m_clock);
        wizard.show();
        wizard.next();
        type(wizard, QStringLiteral("settingsName"), QStringLiteral("王老闆"));
        type(wizard, QStringLiteral("settingsPassword"), QStringLiteral("top"));
        // Half-filled new-shop fields and then a server page with only a host are both left by
        // cancel; neither page writes anything before its last step.
        wizard.back();
        control<QRadioButton>(wizard, QStringLiteral("serverChoice"))->setChecked(true);
        wizard.next();
        type(wizard, QStringLiteral("serverHost"), QStringLiteral("db.shop"));
        wizard.reject();
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
        QCOMPARE(listing(root.path()), QStringList());
        QVERIFY(shopIsMissing(folder));
    }

    // The shop on the test server, set up through the wizard: the setting for the desk, the password in .pgpass.
    void aServerThatOpensIsWrittenForTheDesk_data()
    {
        QTest::addColumn<bool>("sameUser");
        QTest::newRow("the server's user") << true;
        QTest::newRow("a user the server does not have") << false;
    }

    void aServerThatOpensIsWrittenForTheDesk()
    {
        QFETCH(bool, sameUser);
        OSMIRA_REQUIRE_TEST_SERVER();
        test::ScratchDatabase scratch;
        // The callback does nothing, so the scratch database holds the shop as createShop makes
        // it, for the wizard's connection test to find.
        Database::createShop(scratch.conninfo(), [](Database&) {});
        const QString setting = test::ScratchDatabase::serverSetting();
        // The setting is read as conninfo text: host and user must be there, while the port may be
        // absent, in which case the .pgpass line below uses 5432.
        const QString host = QRegularExpression(QStringLiteral("host=(\\S+)")).match(setting).captured(1);
        const QString port = QRegularExpression(QStringLiteral("port=(\\d+)")).match(setting).captured(1);
        const QString user = QRegularExpression(QStringLiteral("user=(\\S+)")).match(setting).captured(1);
        QVERIFY(!host.isEmpty() && !user.isEmpty());

        QTemporaryDir root;
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Osmira"));
        const QString home = QDir(root.path()).filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        // An older line for the same server and one for another: the first is replaced, the second kept.
        const QString pgpass = QDir(home).filePath(QStringLiteral(".pgpass"));
        {
            QFile file(pgpass);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Lines follow libpq's host:port:database:user:password form, with a colon inside the
            // host escaped by a backslash; the second line names this very server with the
            // password "old".
            file.write(QStringLiteral("other.host:5432:*:someone:theirs\n%1:%2:%3:%4:old\n")
                           .arg(QString(host).replace(u':', QStringLiteral("\\:")),
                                port.isEmpty() ? QStringLiteral("5432") : port, scratch.name(), user)
                           .toUtf8());
        }
        // The file is left readable by group and others here, so the owner-only mode checked after
        // the wizard writes it is the wizard's doing.
        QFile::setPermissions(pgpass, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

        FirstRunWizard wizard(folder, home, m_clock);
        wizard.show();
        control<QRadioButton>(wizard, QStringLiteral("serverChoice"))->setChecked(true);
        wizard.next();
        QCOMPARE(wizard.currentId(), int(FirstRunWizard::ServerPage));
        type(wizard, QStringLiteral("serverHost"), host);
        type(wizard, QStringLiteral("serverPort"), port);
        type(wizard, QStringLiteral("serverDatabase"), scratch.name());
        type(wizard, QStringLiteral("serverUser"), sameUser ? user : QStringLiteral("nobody_here"));
        type(wizard, QStringLiteral("serverPassword"), QStringLiteral("pa:ss\\word"));
        // Next stays off until a connection with exactly these values has been tried and has
        // worked.
        QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled()); // not tried yet
        control<QPushButton>(wizard, QStringLiteral("testConnection"))->click();
        QLabel* status = control<QLabel>(wizard, QStringLiteral("serverStatus"));
        // QTRY_VERIFY_WITH_TIMEOUT processes events while polling, so the connection test's result
        // can arrive, for up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.busy(), 30000);

        // A user the server lacks: the status names the account, Next stays off and pressing it
        // keeps the page, and neither the folder nor the old .pgpass line is touched.
        if (!sameUser) {
            QVERIFY2(status->text().contains(QStringLiteral("上沒有帳號「nobody_here」")), qPrintable(status->text()));
            QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());
            wizard.next();
            QCOMPARE(wizard.currentId(), int(FirstRunWizard::ServerPage));
            QVERIFY(!QDir(folder).exists());
            QFile file(pgpass);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains(":old\n"));
            return;
        }
        QVERIFY2(status->text().startsWith(QStringLiteral("連線成功")), qPrintable(status->text()));
        QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
        // Another value would be another server, not yet tried.
        type(wizard, QStringLiteral("serverDatabase"), QStringLiteral("elsewhere"));
        QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());
        type(wizard, QStringLiteral("serverDatabase"), scratch.name());
        QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
        // With the connection tried there is no job left to run, so Next goes straight to the last
        // page.
        wizard.next();
        QCOMPARE(wizard.currentId(), int(FirstRunWizard::DonePage));

        // The setting names the server without its password; the desk finds it there.
        QFile conf(QDir(folder).filePath(QStringLiteral("osmira.conf")));
        QVERIFY(conf.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(conf.readAll());
        // Neither the password's text nor the word "password" may appear in the setting; the
        // password lives only in .pgpass.
        QVERIFY2(!written.contains(QStringLiteral("pa:ss")) && !written.contains(QStringLiteral("password")),
                 qPrintable(written));
        QVERIFY(!shopIsMissing(folder));

        QFile file(pgpass);
        // The User flags describe the running user's access and are masked out, leaving the file's
        // own mode, which must now be owner read and write only.
        QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // The other server's line is kept first, the old line for this server is gone, and the new
        // password is escaped, "pa:ss\word" becoming "pa\:ss\\word".
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), QStringLiteral("other.host:5432:*:someone:theirs"));
        QVERIFY2(lines.last().endsWith(QStringLiteral(":pa\\:ss\\\\word")), qPrintable(lines.last()));
        QVERIFY(!lines.join(u'\n').contains(QStringLiteral(":old")));

        // The desk opens the shop with the setting written, the password read from that .pgpass by libpq.
        qputenv("PGPASSFILE", pgpass.toUtf8());
        test::ScriptedMessages messages;
        const auto db = openShopFile(folder, messages);
        qunsetenv("PGPASSFILE");
        QVERIFY2(db, qPrintable(messages.informed.join(u'\n')));
    }

    // A server that checks passwords (a server of the test's own, as a shop's would be): a wrong one is refused in
    // the server's words, and neither the setting nor .pgpass is written.
    void aWrongPasswordIsRefusedAndNothingIsWritten()
    {
        OSMIRA_REQUIRE_TEST_SERVER();
        QTemporaryDir keys;
        QTemporaryDir serverFolder;
        QProcess openssl;
        openssl.setWorkingDirectory(keys.path());
        // A self-signed certificate and unencrypted P-256 key for localhost, valid one day, for
        // the test server's TLS.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                       QStringLiteral("-out"), QStringLiteral("server.crt"), QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")});
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        // Runs the test's server script with the action and the server folder, passing the key
        // folder in OSMIRA_PG_TLS; its trimmed output on start is the superuser's connection
        // setting, parsed for the port below.
        const auto script = [&](const QString& action) {
            QProcess p;
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("OSMIRA_PG_TLS"), keys.path());
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(OSMIRA_PG_SCRIPT), {action, serverFolder.path()});
            p.waitForFinished(120000);
            return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        };
        const QString superuser = script(QStringLiteral("start"));
        // The guard stops the server however the test leaves, a failed check's early return
        // included.
        const auto stop = qScopeGuard([&] { script(QStringLiteral("stop")); });
        const QString port = QRegularExpression(QStringLiteral("port=(\\d+)")).match(superuser).captured(1);
        QVERIFY2(!port.isEmpty(), qPrintable(superuser));
        {
            auto admin = pq::Connection::open(superuser);
            // The role is given a password and the database it owns, so only the password stands
            // between the wizard and the shop.
            admin->exec(QStringLiteral("CREATE ROLE osmira_pw LOGIN PASSWORD 'the-right-one'"));
            admin->exec(QStringLiteral("CREATE DATABASE shop OWNER osmira_pw"));
        }

        QTemporaryDir root;
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Osmira"));
        const QString home = QDir(root.path()).filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        FirstRunWizard wizard(folder, home, m_clock);
        wizard.show();
        control<QRadioButton>(wizard, QStringLiteral("serverChoice"))->setChecked(true);
        wizard.next();
        // Over the server's socket, where osmira_pw gets in only with its password.
        type(wizard, QStringLiteral("serverHost"), QDir(serverFolder.path()).absolutePath());
        type(wizard, QStringLiteral("serverPort"), port);
        type(wizard, QStringLiteral("serverDatabase"), QStringLiteral("shop"));
        type(wizard, QStringLiteral("serverUser"), QStringLiteral("osmira_pw"));
        type(wizard, QStringLiteral("serverPassword"), QStringLiteral("the-wrong-one"));
        control<QPushButton>(wizard, QStringLiteral("testConnection"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.busy(), 30000);
        const QString said = control<QLabel>(wizard, QStringLiteral("serverStatus"))->text();
        // The refusal is given in the server's terms, naming the account, and never repeats the
        // password typed.
        QVERIFY2(said.contains(QStringLiteral("拒絕了帳號「osmira_pw」的登入：密碼不符")), qPrintable(said));
        QVERIFY(!said.contains(QStringLiteral("the-wrong-one")));
        QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());
        wizard.next();
        QCOMPARE(wizard.currentId(), int(FirstRunWizard::ServerPage));
        QVERIFY(!QDir(folder).exists());
        // The home stays empty: no .pgpass is written for a connection that failed.
        QCOMPARE(listing(home), QStringList());
    }

private:
    test::FixedClock m_clock; // a day far from the real one: what the demo counts from is seen
};

// QTEST_MAIN rather than the GUI-less form, since these tests show widgets and dialogs.
QTEST_MAIN(TestFirstRun)
#include "tst_firstrun.moc"
