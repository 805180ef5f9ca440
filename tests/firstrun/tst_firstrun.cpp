// The first-run wizard the desk and the back office offer where no shop exists yet, driven by its controls' names:
// a new shop the desk's sign-in opens with, the demo shop, a shop server's setting, and cancel.
#include "access/PasswordDialog.h"
#include "app/ShopOpening.h"
#include "app/StartUp.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "desk/Form22.h"
#include "firstrun/FirstRunWizard.h"
#include "office/OfficeSignIn.h"
#include "support/DesignNames.h"
#include "support/JetWriter.h"
#include "support/OldShop.h"
#include "support/ScratchDatabase.h"
#include "support/TestShop.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace osmira;
using osmira::firstrun::FirstRunWizard;
using osmira::test::control;

namespace {

// Fills a named line edit with one setText call rather than simulated keys, so QLineEdit emits
// textChanged but not textEdited; the wizard's reactions the tests check, such as Next turning off
// when a server box changes, follow from that call alone.
void type(const QWidget& window, const QString& name, const QString& text)
{
    control<QLineEdit>(window, name)->setText(text);
}

// Hidden entries such as .pgpass are included and "." and ".." left out, so an empty list means
// the folder holds nothing at all; QDir also gives an empty list for a folder that does not exist,
// which is how the cancel checks on the temporary root read.
QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The summary page ends the wizard: the owner sees 「完成」 there (which goes on to the sign-in), not 「下一步」.
bool endsOnFinish(const FirstRunWizard& wizard)
{
    // All three must hold: the summary page is current, Finish shows, and Next is hidden, so a
    // wizard still on an earlier page or one showing both buttons gives false.
    return wizard.currentId() == FirstRunWizard::DonePage && wizard.button(QWizard::FinishButton)->isVisible() &&
           !wizard.button(QWizard::NextButton)->isVisible();
}

// A job of the wizard runs on a thread: the wizard goes on to its last page when the job is done.
bool reachesTheEnd(FirstRunWizard& wizard)
{
    // Waits at most two minutes, polling every 20 ms; qWait runs the event loop meanwhile, so the
    // job's finishing can reach the wizard and move it to its last page.
    QDeadlineTimer deadline(120000);
    while (wizard.currentId() != FirstRunWizard::DonePage && !deadline.hasExpired())
        QTest::qWait(20);
    // After a timeout this is still checked, so it gives false rather than failing the wait
    // itself.
    return endsOnFinish(wizard);
}

// The old program's file as a shop brings it, written beside the test's folders.
QString oldAccessFile(const QString& folder, const test::OldShop& shop)
{
    // The Jet4 format is the one the Access migration summary names as Access 2000-2003.
    test::JetWriter writer(test::JetVersion::Jet4);
    test::writeOldShop(writer, shop);
    const QString path = QDir(folder).filePath(QStringLiteral("舊資料.mdb"));
    // An empty string means the save failed; callers that need the file check isEmpty before going
    // on.
    return writer.save(path) ? path : QString();
}

// The tables the wizard lists for the chosen file: "name count" each.
QStringList listedTables(const FirstRunWizard& wizard)
{
    // Column 0 holds the table's name and column 1 its row count, so a row shows as e.g. "客戶資料 2".
    const auto* tables = control<QTableWidget>(wizard, QStringLiteral("accessTables"));
    QStringList out;
    for (int r = 0; r < tables->rowCount(); ++r)
        out << tables->item(r, 0)->text() + u' ' + tables->item(r, 1)->text();
    return out;
}

// On the Access page: the owner chooses path in the file dialog and the wizard reads its tables.
bool chooseOldFile(FirstRunWizard& wizard, test::ScriptedFileDialogs& files, const QString& path)
{
    // The scripted dialogs answer the next file question with this path instead of showing a
    // dialog, and they record what was asked in asked.
    files.answers = {path};
    control<QPushButton>(wizard, QStringLiteral("chooseAccessFile"))->click();
    // Gives false if the wizard is still reading after 60 seconds; callers wrap it in QVERIFY.
    return QTest::qWaitFor([&] { return !wizard.busy(); }, 60000);
}

// Counts rows by visiting each one with only column 0 fetched; the callback returns true to keep
// the walk going to the end.
qint64 rowsOf(Shop& db, const char* table)
{
    qint64 rows = 0;
    db.store().forEachRow(schema::table(QString::fromUtf8(table)), {0}, [&](Store::RowId, const Store::Values&) {
        ++rows;
        return true;
    });
    return rows;
}

} // namespace

// Each slot makes its own QTemporaryDir, so no shop, setting or .pgpass carries from one test to
// the next; only the clock and the scripted file dialogs are shared members, and the dialogs'
// asked list grows across tests, which is why its last entry is read.
class TestFirstRun : public QObject {
    Q_OBJECT

private slots:
    void aNewShopSignsInWithItsFirstClerk()
    {
        QTemporaryDir root;
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Osmira")); // not made yet, as from the menu
        // A folder that does not exist yet counts as a missing shop, as on a first start.
        QVERIFY(shopIsMissing(folder));
        // The second argument is the home folder where a .pgpass may be written; here it is the
        // root itself, so the root's listing stays a check on everything the wizard leaves.
        FirstRunWizard wizard(folder, root.path(), m_clock, m_files);
        wizard.show();
        control<QRadioButton>(wizard, QStringLiteral("newShopChoice"))->setChecked(true);
        wizard.next();
        QCOMPARE(wizard.currentId(), int(FirstRunWizard::NewShopPage));
        // The spaces around the name are kept in the box; the back office's sign-in later shows it
        // trimmed.
        type(wizard, QStringLiteral("settingsName"), QStringLiteral(" 王老闆 "));
        type(wizard, QStringLiteral("settingsPassword"), QStringLiteral("top secret"));
        type(wizard, QStringLiteral("settingsPasswordAgain"), QStringLiteral("top secret"));
        type(wizard, QStringLiteral("clerkName"), QStringLiteral("小美"));
        type(wizard, QStringLiteral("clerkPassword"), QStringLiteral("1234"));
        type(wizard, QStringLiteral("clerkPasswordAgain"), QStringLiteral("1234"));
        // Next from the filled page starts the background step rather than moving the page at
        // once.
        wizard.next();
        // The passwords are hashed off the window's thread: the wizard waits with its bar moving, and cannot be
        // left meanwhile.
        QVERIFY(wizard.busy());
        QVERIFY(control<QWidget>(wizard, QStringLiteral("busyBar"))->isVisible());
        // Rejecting while the job runs must not close the window; the check right after confirms
        // it is still shown.
        wizard.reject();
        QVERIFY(wizard.isVisible());
        QVERIFY(reachesTheEnd(wizard));
        QVERIFY(!wizard.busy());
        QVERIFY(control<QLabel>(wizard, QStringLiteral("summary"))->text().contains(QStringLiteral("小美")));
        // The last page shows the plans the new shop starts with.
        QVERIFY(control<QLabel>(wizard, QStringLiteral("summary"))->text().contains(QStringLiteral("每支 25 元")));
        // Only the shop's file is in the folder: no setting file, no leftovers, since hidden
        // entries are listed too.
        QCOMPARE(listing(folder), QStringList{QString::fromUtf8(schema::kFileName)});
        wizard.accept();

        // The desk goes on as usual: its sign-in opens on the first row, where the first clerk signs in.
        test::FixedClock clock;
        test::ScriptedInput input;
        test::ScriptedMessages messages;
        // openShopFile yields null when the shop cannot be opened, with the reason going to the
        // scripted messages.
        const auto db = openShopFile(folder, messages);
        QVERIFY(db);
        StartUp run(Services{*db, clock, input, messages});
        run.start();
        // Held through QPointer because the sign-in dialog may be deleted once the clerk is
        // through.
        QPointer<PasswordDialog> form11 = run.form11();
        // The name box already holds the first clerk, which shows the sign-in starts on the first
        // staff row and that row is the one the wizard wrote.
        QCOMPARE(test::passwordDialogControls(*form11).Text3->text(), QStringLiteral("小美"));
        test::passwordDialogControls(*form11).Text1->setText(QStringLiteral("1234"));
        test::passwordDialogControls(*form11).Command1->click();
        // Runs the deleteLater calls the sign-in queued, so the desk is checked after the dialog
        // has really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(run.desk());

        // And the back office's door opens for the settings person, name trimmed as the command line does.
        office::OfficeSignIn door(*db);
        // The combo offers the settings person without the leading and trailing spaces typed on
        // the new-shop page.
        QCOMPARE(control<QComboBox>(door, QStringLiteral("signInNameCombo"))->currentText(), QStringLiteral("王老闆"));
        type(door, QStringLiteral("signInPasswordEdit"), QStringLiteral("top secret"));
        control<QPushButton>(door, QStringLiteral("signInButton"))->click();
        QCOMPARE(door.result(), int(QDialog::Accepted));
    }

    // The first three rows are refused on the page by their own error labels; the last two pass
    // those checks and are refused only when the shop is about to be made, through newShopError.
    void aNewShopRefusesWhatTheCommandLineRefuses_data()
    {
        QTest::addColumn<QString>("settingsAgain");
        QTest::addColumn<QString>("clerkName");
        QTest::addColumn<QString>("clerkPassword");
        QTest::addColumn<QString>("field"); // the refusal's label
        QTest::addColumn<QString>("said");

        // The settings password is "top", so this second entry differs and the two do not match.
        QTest::newRow("settings password typed differently") << "top secreT"
                                                             << "小美"
                                                             << "1234"
                                                             << "settingsPasswordError"
                                                             << "兩次輸入的密碼不一樣，請重新輸入。";
        // A name of spaces only counts as empty, so names are trimmed before this check.
        QTest::newRow("no clerk name") << "top"
                                       << "  "
                                       << "1234"
                                       << "clerkNameError"
                                       << "姓名不可以是空的。";
        // Both clerk password boxes get the empty value, so only emptiness can be refused, not a
        // mismatch.
        QTest::newRow("no clerk password") << "top"
                                           << "小美"
                                           << ""
                                           << "clerkPasswordError"
                                           << "密碼不可以是空的。";
        // Said by the rule the command line and the staff page share, once the shop is about to be made.
        QTest::newRow("a line break in the clerk's password") << "top"
                                                              << "小美"
                                                              << "12\n34"
                                                              << "newShopError"
                                                              << "密碼不可以含有換行、定位字元等控制字元。";
        QTest::newRow("a tab in the clerk's name") << "top"
                                                   << "小\t美"
                                                   << "1234"
                                                   << "newShopError"
                                                   << "姓名不可以含有換行、定位字元等控制字元。";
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
        FirstRunWizard wizard(folder, root.path(), m_clock, m_files);
        wizard.show();
        // No choice is clicked: the default choice leads to the new-shop page, where the test then
        // expects the wizard to stay after the refusal.
        wizard.next();
        type(wizard, QStringLiteral("settingsName"), QStringLiteral("王老闆"));
        type(wizard, QStringLiteral("settingsPassword"), QStringLiteral("top"));
        type(wizard, QStringLiteral("settingsPasswordAgain"), settingsAgain);
        type(wizard, QStringLiteral("clerkName"), clerkName);
        type(wizard, QStringLiteral("clerkPassword"), clerkPassword);
        type(wizard, QStringLiteral("clerkPasswordAgain"), clerkPassword);
        wizard.next();

        // Waited for because the last two refusals come after the background step, not at once.
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.busy(), 30000);
        QCOMPARE(wizard.currentId(), int(FirstRunWizard::NewShopPage));
        QLabel* refusal = control<QLabel>(wizard, field);
        QVERIFY(refusal->isVisible());
        QCOMPARE(refusal->text(), said);
        // A refusal leaves the shop folder unmade, not just empty.
        QVERIFY(!QDir(folder).exists());

        // Cancel then leaves nothing made either.
        wizard.reject();
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
        // The whole temporary root is empty after cancelling, hidden files included.
        QCOMPARE(listing(root.path()), QStringList());
    }

    void theDemoShopShowsItsAccounts()
    {
        QTemporaryDir root;
        const QString folder = QDir(root.path()).filePath(QStringLiteral("shop"));
        // Unlike the other tests the folder exists beforehand, so the wizard must make its shop in
        // an existing, empty folder.
        QVERIFY(QDir().mkpath(folder));
        FirstRunWizard wizard(folder, root.path(), m_clock, m_files);
        wizard.show();
        control<QRadioButton>(wizard, QStringLiteral("demoChoice"))->setChecked(true);
        wizard.next();
        QCOMPARE(wizard.currentId(), int(FirstRunWizard::DemoPage));
        wizard.next();
        QVERIFY(reachesTheEnd(wizard));
        const QString summary = control<QLabel>(wizard, QStringLiteral("summary"))->text();
        // The summary lists each demo account with its password, so the owner can sign in to try
        // it.
        for (const QString& line : {QStringLiteral("設定人員：店長，密碼：boss123"),
                                    QStringLiteral("員工：小美，密碼：1234"), QStringLiteral("員工：阿明，密碼：5678")})
            QVERIFY2(summary.contains(line), qPrintable(summary));
        QVERIFY(!shopIsMissing(folder));
        test::ScriptedMessages messages;
        const auto db = openShopFile(folder, messages);
        QVERIFY(db);
        // A last row id above zero shows the demo's films table is filled.
        QVERIFY(db->store().lastRowId(schema::table(QString::fromUtf8(schema::kFilms))) > 0);
        // The demo's release dates are counted back from the wizard's day, so some films are new on that day.
        const auto& films = schema::table(QString::fromUtf8(schema::kFilms));
        int newFilms = 0;
        db->store().forEachRow(
            films, {films.indexOf(QStringLiteral("出片日期"))}, [&](Store::RowId, const Store::Values& values) {
                // A missing value becomes an empty string, which parses to an invalid date and is
                // skipped; dates use the year/month/day form with unpadded month and day.
                const QDate released = QDate::fromString(values.at(0).value_or(QString()), u"yyyy/M/d");
                // Counts films released on the clock's day or up to 59 days before: released 10
                // days before gives daysTo 10 and counts, a release after the day gives a negative
                // number and does not.
                if (released.isValid() && released.daysTo(m_clock.day) >= 0 && released.daysTo(m_clock.day) < 60)
                    ++newFilms;
                return true;
            });
        QVERIFY(newFilms > 0);
    }

    void cancelMakesNothing()
    {
        QTemporaryDir root;
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Osmira"));
        FirstRunWizard wizard(folder, root.path(), m_clock, m_files);
        wizard.show();
        // Next with the default choice opens the new-shop page; values typed there and left
        // through Back must not be kept anywhere once the wizard is cancelled.
        wizard.next();
        type(wizard, QStringLiteral("settingsName"), QStringLiteral("王老闆"));
        type(wizard, QStringLiteral("settingsPassword"), QStringLiteral("top"));
        wizard.back();
        control<QRadioButton>(wizard, QStringLiteral("serverChoice"))->setChecked(true);
        wizard.next();
        type(wizard, QStringLiteral("serverHost"), QStringLiteral("db.shop"));
        // Nothing is busy here, so reject closes the wizard at once.
        wizard.reject();
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
        QCOMPARE(listing(root.path()), QStringList());
        QVERIFY(shopIsMissing(folder));
    }

    // A control character typed for the server (a line break in the password would cut its line of ~/.pgpass in two)
    // is refused before anything is tried, and nothing is written.
    void aServerValueWithAControlCharacterIsRefused_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("said");
        // The password carries a second .pgpass-shaped line after the break; refusing it keeps
        // that line out of the file.
        QTest::newRow("a line break in the password") << "serverPassword"
                                                      << "secret\nnobody.example:5432:*:*:other"
                                                      << "密碼不可以含有換行、定位字元等控制字元。";
        // HOST is a marker the test replaces with the socket folder's path, so the tab follows a
        // real host value.
        QTest::newRow("a tab in the host") << "serverHost"
                                           << "HOST\tosmira_insecure=yes"
                                           << "主機不可以含有換行、定位字元等控制字元。";
        QTest::newRow("a carriage return in the account") << "serverUser"
                                                          << "cl\rerk"
                                                          << "帳號不可以含有換行、定位字元等控制字元。";
    }

    void aServerValueWithAControlCharacterIsRefused()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, said);
        QTemporaryDir root;
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Osmira"));
        const QString home = QDir(root.path()).filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        // A socket folder where nobody listens: whatever is tried fails at once.
        const QString nobody = QDir(root.path()).filePath(QStringLiteral("nobody"));
        FirstRunWizard wizard(folder, home, m_clock, m_files);
        wizard.show();
        control<QRadioButton>(wizard, QStringLiteral("serverChoice"))->setChecked(true);
        wizard.next();
        type(wizard, QStringLiteral("serverHost"), nobody);
        type(wizard, QStringLiteral("serverDatabase"), QStringLiteral("shop"));
        type(wizard, QStringLiteral("serverUser"), QStringLiteral("clerk"));
        type(wizard, QStringLiteral("serverPassword"), QStringLiteral("secret"));
        // A copy is changed, since replace works in place; rows without the marker are typed as
        // they are, over the value already in that box.
        type(wizard, box, QString(typed).replace(u"HOST"_qs, nobody));
        control<QPushButton>(wizard, QStringLiteral("testConnection"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.busy(), 30000);
        QCOMPARE(control<QLabel>(wizard, QStringLiteral("serverStatus"))->text(), said);
        // A refused value leaves Next off, so the server page cannot be passed.
        QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());
        // The home folder has no .pgpass, showing the value was refused before anything was
        // written.
        QCOMPARE(listing(home), QStringList());
        QVERIFY(!QDir(folder).exists());
    }

    // The old program's Access file: its tables and counts shown, brought over with progress, then what came over
    // and what was left.
    void anAccessFileComesOverWithItsCountsAndSummary()
    {
        QTemporaryDir root;
        const QString old = oldAccessFile(root.path(), test::sampleOldShop());
        QVERIFY(!old.isEmpty());
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Osmira"));
        FirstRunWizard wizard(folder, root.path(), m_clock, m_files);
        wizard.show();
        control<QRadioButton>(wizard, QStringLiteral("accessChoice"))->setChecked(true);
        wizard.next();
        QCOMPARE(wizard.currentId(), int(FirstRunWizard::AccessPage));
        // Next stays off until a file has been chosen and read.
        QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled()); // no file yet

        QVERIFY(chooseOldFile(wizard, m_files, old));
        // The question asked was an open-file one, filtered to .mdb files.
        QCOMPARE(m_files.asked.last().kind, QStringLiteral("open"));
        QVERIFY(m_files.asked.last().filter.contains(QStringLiteral("*.mdb")));
        // The tables the sample old shop holds, each with its row count as the file gives it.
        QCOMPARE(listedTables(wizard), (QStringList{QStringLiteral("說明選項 3"), QStringLiteral("VCD-影片記錄 3"),
                                                    QStringLiteral("客戶資料 2"), QStringLiteral("日計表 3")}));
        QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
        // Reading the old file creates no shop folder; the shop is made only on Next.
        QVERIFY(!QDir(folder).exists()); // reading the file makes nothing

        wizard.next();
        // The migration runs as a background job from the moment Next is pressed.
        QVERIFY(wizard.busy());
        QVERIFY(reachesTheEnd(wizard));
        const QString summary = control<QLabel>(wizard, QStringLiteral("summary"))->text();
        // The summary names the source file and its format, the counts brought over, the range of
        // dates in the daily table, how many plain-text passwords were hashed on the way, and a
        // column that was left behind.
        for (const QString& line :
             {QStringLiteral("已從「舊資料.mdb」（Access 2000-2003）建立"), QStringLiteral("・VCD-影片記錄：3 筆"),
              QStringLiteral("・客戶資料：2 筆"), QStringLiteral("・日計表的日期從 1999/12/31 到 2000/8/2"),
              QStringLiteral("・3 個明碼密碼已加密儲存"), QStringLiteral("「VCD-影片記錄」的「類別」")})
            QVERIFY2(summary.contains(line), qPrintable(summary));
        QCOMPARE(listing(folder), QStringList{QString::fromUtf8(schema::kFileName)});

        // The desk opens it, and the old clerks sign in with their old passwords.
        test::ScriptedMessages messages;
        const auto db = openShopFile(folder, messages);
        QVERIFY(db);
        // The counts in the new shop match the ones the wizard listed for the old file.
        QCOMPARE(rowsOf(*db, schema::kFilms), 3);
        QCOMPARE(rowsOf(*db, schema::kCustomers), 2);
        office::OfficeSignIn door(*db);
        // No name is chosen: the sign-in's default name is the old shop's settings person, who
        // signs in with the old password.
        type(door, QStringLiteral("signInPasswordEdit"), QStringLiteral("boss123"));
        control<QPushButton>(door, QStringLiteral("signInButton"))->click();
        QCOMPARE(door.result(), int(QDialog::Accepted));
    }

    // A row the shop cannot take: nothing is made, and every refused row is listed with its table and place.
    void anAccessFileWithBadRowsMakesNothingAndSaysWhy()
    {
        test::OldShop shop = test::sampleOldShop();
        // The second film takes the first film's barcode with its letters' case changed, so
        // barcodes are compared without regard to case.
        shop.films[1][0] = QStringLiteral("f001"); // the first film's barcode again, in the other case
        // A film with no points is still accepted; this row is not among the refused ones.
        shop.films[2][2] = QVariant();             // no points: still a film
        // A fourth film with no barcode, the second row to be refused.
        shop.films.append({QVariant(), QStringLiteral("沒有條碼"), 1.0, QStringLiteral("DVD"), qint64(3), QVariant(),
                           QVariant(), QVariant()});
        QTemporaryDir root;
        const QString old = oldAccessFile(root.path(), shop);
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Osmira"));
        FirstRunWizard wizard(folder, root.path(), m_clock, m_files);
        wizard.show();
        control<QRadioButton>(wizard, QStringLiteral("accessChoice"))->setChecked(true);
        wizard.next();
        QVERIFY(chooseOldFile(wizard, m_files, old));
        wizard.next();
        // Up to a minute, since the whole file is checked before anything is made.
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.busy(), 60000);

        // The wizard stays on the Access page, not on the summary.
        QCOMPARE(wizard.currentId(), int(FirstRunWizard::AccessPage));
        const QString said = control<QLabel>(wizard, QStringLiteral("accessError"))->text();
        QVERIFY2(said.startsWith(QStringLiteral("沒有建立任何檔案：舊檔案有 2 筆資料不能轉入")), qPrintable(said));
        auto* refused = control<QPlainTextEdit>(wizard, QStringLiteral("accessRefusals"));
        QVERIFY(!refused->isHidden());
        // Exactly two lines, one per refused row, numbered from 1 in file order: rows 2 and 4 of
        // the films table.
        const QStringList lines = refused->toPlainText().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("資料表「VCD-影片記錄」第 2 筆：")) &&
                     lines.at(0).contains(QStringLiteral("條碼「f001」在檔案中重複")),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("資料表「VCD-影片記錄」第 4 筆：")), qPrintable(lines.at(1)));
        // The old file is the only thing in the root: no shop folder was made.
        QCOMPARE(listing(root.path()), QStringList{QStringLiteral("舊資料.mdb")});
    }

    // 「取消」 while the old file comes over: it stops, and nothing is left of the new shop.
    void cancellingTheMigrationLeavesNothing()
    {
        test::OldShop shop = test::sampleOldShop();
        // 20000 extra films make the migration long enough to be cancelled while it runs.
        for (int n = 0; n < 20000; ++n)
            shop.films.append({QStringLiteral("M%1").arg(n), QStringLiteral("片%1").arg(n), 1.0, QStringLiteral("DVD"),
                               qint64(3), QVariant(), QVariant(), QVariant()});
        QTemporaryDir root;
        const QString old = oldAccessFile(root.path(), shop);
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Osmira"));
        FirstRunWizard wizard(folder, root.path(), m_clock, m_files);
        wizard.show();
        control<QRadioButton>(wizard, QStringLiteral("accessChoice"))->setChecked(true);
        wizard.next();
        QVERIFY(chooseOldFile(wizard, m_files, old));
        // 3 films from the sample plus the 20000 added give the listed count of 20003.
        QVERIFY(listedTables(wizard).contains(QStringLiteral("VCD-影片記錄 20003")));
        wizard.next();
        QVERIFY(wizard.busy());
        // Unlike the new shop's hashing step, the migration keeps Cancel enabled while it runs.
        QVERIFY(wizard.button(QWizard::CancelButton)->isEnabled());
        wizard.button(QWizard::CancelButton)->click();
        // The click asks the job to stop; the window stays until it has.
        QVERIFY(wizard.isVisible()); // it waits for the job to stop
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.busy(), 60000);

        QCOMPARE(wizard.currentId(), int(FirstRunWizard::AccessPage));
        QCOMPARE(control<QLabel>(wizard, QStringLiteral("accessError"))->text(),
                 QStringLiteral("已取消，沒有做任何更動。"));
        // The half-made shop is removed: only the old file is left in the root.
        QCOMPARE(listing(root.path()), QStringList{QStringLiteral("舊資料.mdb")});
        wizard.reject();
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
    }

    // A server the login reaches but that has no shop yet: the wizard makes the shop there, a new one or the old
    // file's, as the command line can, and only then writes the setting for the desk.
    void anEmptyServerGetsItsShopFromTheWizard_data()
    {
        QTest::addColumn<bool>("fromAccess");
        QTest::newRow("a new shop") << false;
        QTest::newRow("the old Access file") << true;
    }

    void anEmptyServerGetsItsShopFromTheWizard()
    {
        QFETCH(bool, fromAccess);
        OSMIRA_REQUIRE_TEST_SERVER();
        test::ScratchDatabase scratch; // an empty database: no shop's tables
        const QString setting = test::ScratchDatabase::serverSetting();
        // Each value is read from the test server's setting string: host=(\S+) takes the run of
        // non-space characters after "host=", so "host=/tmp port=5433 user=me" gives /tmp, 5433
        // and me.
        const QString host = QRegularExpression(QStringLiteral("host=(\\S+)")).match(setting).captured(1);
        const QString port = QRegularExpression(QStringLiteral("port=(\\d+)")).match(setting).captured(1);
        const QString user = QRegularExpression(QStringLiteral("user=(\\S+)")).match(setting).captured(1);
        QTemporaryDir root;
        const QString old = oldAccessFile(root.path(), test::sampleOldShop());
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Osmira"));
        const QString home = QDir(root.path()).filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));

        FirstRunWizard wizard(folder, home, m_clock, m_files);
        wizard.show();
        control<QRadioButton>(wizard, QStringLiteral("serverChoice"))->setChecked(true);
        wizard.next();
        type(wizard, QStringLiteral("serverHost"), host);
        type(wizard, QStringLiteral("serverPort"), port);
        type(wizard, QStringLiteral("serverDatabase"), scratch.name());
        type(wizard, QStringLiteral("serverUser"), user);
        type(wizard, QStringLiteral("serverPassword"), QStringLiteral("secret"));
        control<QPushButton>(wizard, QStringLiteral("testConnection"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.busy(), 30000);
        const QString status = control<QLabel>(wizard, QStringLiteral("serverStatus"))->text();
        // The connection succeeds but finds no shop tables, and the wizard says the shop's data is
        // not there yet.
        QVERIFY2(status.contains(QStringLiteral("還沒有本店的資料")), qPrintable(status));
        // Only in that case does the server page offer to make the shop there.
        QVERIFY(control<QWidget>(wizard, QStringLiteral("serverMakeShop"))->isVisible());
        control<QRadioButton>(wizard,
                              fromAccess ? QStringLiteral("serverAccessChoice") : QStringLiteral("serverNewShopChoice"))
            ->setChecked(true);
        wizard.next();
        // Nothing is written for the desk before the server holds the shop.
        QVERIFY(!QDir(folder).exists());
        QCOMPARE(listing(home), QStringList());

        if (fromAccess) {
            QCOMPARE(wizard.currentId(), int(FirstRunWizard::AccessPage));
            QVERIFY(chooseOldFile(wizard, m_files, old));
        } else {
            QCOMPARE(wizard.currentId(), int(FirstRunWizard::NewShopPage));
            type(wizard, QStringLiteral("settingsName"), QStringLiteral("王老闆"));
            type(wizard, QStringLiteral("settingsPassword"), QStringLiteral("top"));
            type(wizard, QStringLiteral("settingsPasswordAgain"), QStringLiteral("top"));
            type(wizard, QStringLiteral("clerkName"), QStringLiteral("小美"));
            type(wizard, QStringLiteral("clerkPassword"), QStringLiteral("1234"));
            type(wizard, QStringLiteral("clerkPasswordAgain"), QStringLiteral("1234"));
        }
        wizard.next();
        QVERIFY(reachesTheEnd(wizard));
        const QString summary = control<QLabel>(wizard, QStringLiteral("summary"))->text();
        // The summary names the setting file the desk reads and does not mention a passfile.
        QVERIFY2(summary.contains(QStringLiteral("osmira.conf")), qPrintable(summary));
        QVERIFY2(!summary.contains(QStringLiteral("passfile")), qPrintable(summary));
        if (fromAccess)
            QVERIFY2(summary.contains(QStringLiteral("・VCD-影片記錄：3 筆")), qPrintable(summary));
        // Home now holds the .pgpass the wizard wrote, and nothing else.
        QCOMPARE(listing(home), QStringList{QStringLiteral(".pgpass")});

        // The desk finds the shop on the server through the setting written.
        qputenv("PGPASSFILE", QDir(home).filePath(QStringLiteral(".pgpass")).toUtf8());
        test::ScriptedMessages messages;
        const auto db = openShopFile(folder, messages);
        qunsetenv("PGPASSFILE");
        QVERIFY2(db, qPrintable(messages.informed.join(u'\n')));
        // A new shop starts without films; the old file brings its 3.
        QCOMPARE(rowsOf(*db, schema::kFilms), fromAccess ? 3 : 0);
        office::OfficeSignIn door(*db);
        type(door, QStringLiteral("signInPasswordEdit"),
             fromAccess ? QStringLiteral("boss123") : QStringLiteral("top"));
        control<QPushButton>(door, QStringLiteral("signInButton"))->click();
        QCOMPARE(door.result(), int(QDialog::Accepted));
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
        // Making a shop in the scratch database with a callback that adds nothing means the
        // connection test finds a shop already there.
        Shop::createShop(scratch.conninfo(), [](Shop&) {});
        const QString setting = test::ScratchDatabase::serverSetting();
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
            // Two lines in .pgpass's host:port:database:user:password form, colons in the host
            // escaped with a backslash as the format needs; port 5432 stands in when the setting
            // gives none. The second line matches the server the wizard will be given.
            file.write(QStringLiteral("other.host:5432:*:someone:theirs\n%1:%2:%3:%4:old\n")
                           .arg(QString(host).replace(u':', QStringLiteral("\\:")),
                                port.isEmpty() ? QStringLiteral("5432") : port, scratch.name(), user)
                           .toUtf8());
        }
        // Group and others may read the file here; the wizard is expected to leave it readable and
        // writable by the owner only.
        QFile::setPermissions(pgpass, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

        FirstRunWizard wizard(folder, home, m_clock, m_files);
        wizard.show();
        control<QRadioButton>(wizard, QStringLiteral("serverChoice"))->setChecked(true);
        wizard.next();
        QCOMPARE(wizard.currentId(), int(FirstRunWizard::ServerPage));
        type(wizard, QStringLiteral("serverHost"), host);
        type(wizard, QStringLiteral("serverPort"), port);
        type(wizard, QStringLiteral("serverDatabase"), scratch.name());
        type(wizard, QStringLiteral("serverUser"), sameUser ? user : QStringLiteral("nobody_here"));
        // A colon and a backslash in the password must be escaped when written to .pgpass:
        // pa:ss\word becomes pa\:ss\\word.
        type(wizard, QStringLiteral("serverPassword"), QStringLiteral("pa:ss\\word"));
        QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled()); // not tried yet
        control<QPushButton>(wizard, QStringLiteral("testConnection"))->click();
        QLabel* status = control<QLabel>(wizard, QStringLiteral("serverStatus"));
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.busy(), 30000);

        if (!sameUser) {
            // The server has no such login; the status names the account.
            QVERIFY2(status->text().contains(QStringLiteral("上沒有帳號「nobody_here」")), qPrintable(status->text()));
            QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());
            // Next is ignored while the server has not been tried successfully, so the page does
            // not change.
            wizard.next();
            QCOMPARE(wizard.currentId(), int(FirstRunWizard::ServerPage));
            QVERIFY(!QDir(folder).exists());
            QFile file(pgpass);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The older .pgpass line is still there, so a failed try rewrites nothing.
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
        wizard.next();
        // No wait is needed here: on this path the wizard is on its last page right after Next.
        QVERIFY(endsOnFinish(wizard));

        // The setting names the server without its password; the desk finds it there.
        QFile conf(QDir(folder).filePath(QStringLiteral("osmira.conf")));
        QVERIFY(conf.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(conf.readAll());
        // Neither the typed password nor a password key appears in the written setting.
        QVERIFY2(!written.contains(QStringLiteral("pa:ss")) && !written.contains(QStringLiteral("password")),
                 qPrintable(written));
        QVERIFY(!shopIsMissing(folder));

        QFile file(pgpass);
        // ReadUser and WriteUser are masked out and owner read/write alone must remain, so the
        // group and other read bits set earlier have been removed.
        QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // The other server's line is kept first, and the older line for this server is replaced by
        // the new one with the escaped password.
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
        // Makes a throwaway self-signed key and certificate valid for one day in the keys folder.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                       QStringLiteral("-out"), QStringLiteral("server.crt"), QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")});
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        // Runs the test server script with the given action and the server's folder, passing the
        // key folder through OSMIRA_PG_TLS, and gives back its trimmed output.
        const auto script = [&](const QString& action) {
            QProcess p;
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("OSMIRA_PG_TLS"), keys.path());
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(OSMIRA_PG_SCRIPT), {action, serverFolder.path()});
            p.waitForFinished(120000);
            return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        };
        // The start action's output is the superuser's connection string, which holds the server's
        // port.
        const QString superuser = script(QStringLiteral("start"));
        // The guard stops the server however the test ends, including a failed check that returns
        // early.
        const auto stop = qScopeGuard([&] { script(QStringLiteral("stop")); });
        const QString port = QRegularExpression(QStringLiteral("port=(\\d+)")).match(superuser).captured(1);
        // An empty port means the server did not start; its output is shown as the failure's text.
        QVERIFY2(!port.isEmpty(), qPrintable(superuser));
        {
            // Scoped so the superuser's connection is closed before the wizard connects.
            auto admin = pq::Connection::open(superuser);
            // The role can only log in with its password, so the wizard's attempt is checked
            // against it.
            admin->exec(QStringLiteral("CREATE ROLE osmira_pw LOGIN PASSWORD 'the-right-one'"));
            admin->exec(QStringLiteral("CREATE DATABASE shop OWNER osmira_pw"));
        }

        QTemporaryDir root;
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Osmira"));
        const QString home = QDir(root.path()).filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        FirstRunWizard wizard(folder, home, m_clock, m_files);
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
        QVERIFY2(said.contains(QStringLiteral("拒絕了帳號「osmira_pw」的登入：密碼不符")), qPrintable(said));
        // The status quotes the server's refusal but never echoes the password that was typed.
        QVERIFY(!said.contains(QStringLiteral("the-wrong-one")));
        QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());
        wizard.next();
        QCOMPARE(wizard.currentId(), int(FirstRunWizard::ServerPage));
        QVERIFY(!QDir(folder).exists());
        QCOMPARE(listing(home), QStringList());
    }

private:
    // The demo's film dates are counted from this day, so the demo test reads its day to find the
    // new films.
    test::FixedClock m_clock; // a day far from the real one: what the demo counts from is seen
    // Answers file questions from its answers list and records each question in asked; shared by
    // every slot.
    test::ScriptedFileDialogs m_files;
};

QTEST_MAIN(TestFirstRun)
#include "tst_firstrun.moc"
