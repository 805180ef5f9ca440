// The back office's door and its staff and members pages over a real shop.
#include "access/Passwords.h"
#include "data/Schema.h"
#include "office/OfficeSignIn.h"
#include "office/OfficeWindow.h"
#include "office/common/CsvImport.h"
#include "office/common/PagedTableModel.h"
#include "office/pages/FilmsPage.h"
#include "office/pages/MembersPage.h"
#include "office/pages/ReportsPage.h"
#include "office/pages/StaffPage.h"
#include "shop/SignInPace.h"
#include "support/DesignNames.h"
#include "support/Files.h"
#include "support/TestShop.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace osmira;
using osmira::office::CsvImportDialog;
using osmira::office::MembersPage;
using osmira::office::OfficeSignIn;
using osmira::office::StaffPage;
using osmira::test::control;
using osmira::test::TestShop;

namespace {

// Table names held once as QString for the count, value and lastRowId lookups below.
const QString kOptions = QString::fromUtf8(schema::kOptions);
const QString kCustomers = QString::fromUtf8(schema::kCustomers);

// The member table's columns, as `osmira-admin export customers` writes them.
const char kMembersHeader[] = "客戶,電話,姓名,地址,片數,扣取片數,天數,租片日期,租片,還片,附註\r\n";

// A member given only 客戶 and 姓名.
void addMember(TestShop& shop, const QString& number, const QString& name)
{
    shop.addCustomer({{QStringLiteral("客戶"), number}, {QStringLiteral("姓名"), name}});
}

// The first column of each model row, in model order; it reads whatever the model holds now, so
// callers first wait until isReading() is false.
QStringList listedMembers(MembersPage& page)
{
    QStringList shown;
    for (int r = 0; r < page.model()->rowCount(); ++r)
        shown << page.model()->index(r, 0).data().toString();
    return shown;
}

// The owner presses the members page's 「匯入 CSV」 and chooses path: the import window, once it has read the
// file's encoding.
CsvImportDialog* openMemberImport(MembersPage& page, TestShop& shop, const QString& path)
{
    // The queued answer stands in for the owner's choice in the open-file question the button
    // asks; tests then check files.asked for the kind and filter of that question.
    shop.files.answers = {path};
    control<QPushButton>(page, "importMembersCsvButton")->click();
    // The dialog is looked up by object name among the page's children; when none was made the
    // function returns null and the caller's QVERIFY fails.
    auto* dialog = page.findChild<CsvImportDialog*>(QStringLiteral("memberImportDialog"));
    // The dialog is running while it reads the file's encoding; a wait of more than 30 s also
    // gives null.
    if (dialog && !QTest::qWaitFor([&] { return !dialog->running(); }, 30000))
        return nullptr;
    return dialog;
}

// Presses 「開始匯入」 and waits for the import to end; false when it never does.
bool imports(CsvImportDialog& dialog)
{
    // The import runs while running() is true; 60 s is the limit before this reports false.
    control<QPushButton>(dialog, "startImportButton")->click();
    return QTest::qWaitFor([&] { return !dialog.running(); }, 60000);
}

// The settings person on the first row with the first clerk, as osmira-admin init makes it, and one more clerk.
void addStaff(TestShop& shop)
{
    // Order matters: the first clerk is added before the settings person is set, so both share the
    // first row, and the second clerk is the next row; later slots count rows back from the last
    // one on this layout.
    shop.addStaff(QStringLiteral("小美"), QStringLiteral("1234"));
    shop.setSettingsPerson(QStringLiteral("店長"), QStringLiteral("boss"));
    shop.addStaff(QStringLiteral("Alice"), QStringLiteral("5678"));
}

// The list's item texts, top to bottom.
QStringList listed(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Password columns hold hashes, so tests check them with passwords::verify rather than comparing
// text.
std::optional<QString> storedHash(TestShop& shop, qint64 row, const QString& column)
{
    return shop.value(kOptions, row, column);
}

} // namespace

class TestOfficeStaff : public QObject {
    Q_OBJECT

private slots:
    // settingsPerson is true only on the row where the settings person's own password passes; the
    // clerk rows pass with the Clerk role.
    void eachSignsInWithTheirOwnPassword_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<bool>("settingsPerson");

        QTest::newRow("the settings person's password") << "店長" << QStringLiteral("boss") << true << true;
        // The first row holds both the first clerk's password and the settings person's, yet the
        // name chosen decides which is checked, so the clerk's password does not let the settings
        // person in.
        QTest::newRow("the settings person with a clerk's password")
            << "店長" << QStringLiteral("1234") << false << false;
        QTest::newRow("letter case counts") << "店長" << QStringLiteral("BOSS") << false << false;
        QTest::newRow("nothing typed") << "店長" << QString() << false << false;
        QTest::newRow("a clerk with their own password") << "Alice" << QStringLiteral("5678") << true << false;
        QTest::newRow("a clerk with the settings person's password")
            << "Alice" << QStringLiteral("boss") << false << false;
        QTest::newRow("a clerk with another clerk's password") << "Alice" << QStringLiteral("1234") << false << false;
        // The clerk on the shared first row signs in with the clerk's password, and as a clerk.
        QTest::newRow("the first clerk, beside the settings person on the first row")
            << "小美" << QStringLiteral("1234") << true << false;
        QTest::newRow("a clerk with nothing typed") << "小美" << QString() << false << false;
    }

    void eachSignsInWithTheirOwnPassword()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(bool, passes);
        QFETCH(bool, settingsPerson);
        TestShop shop;
        addStaff(shop);
        // A door with its default pace; none of these rows reaches enough wrong tries to make it
        // wait.
        OfficeSignIn door(shop.db());
        auto* names = control<QComboBox>(door, "signInNameCombo");
        // The settings person first, then the clerks.
        QCOMPARE(names->currentText(), QStringLiteral("店長"));
        QCOMPARE(names->count(), 3);
        QCOMPARE(control<QLineEdit>(door, "signInPasswordEdit")->echoMode(), QLineEdit::Password);
        names->setCurrentText(name);
        QCOMPARE(names->currentText(), name);
        control<QLineEdit>(door, "signInPasswordEdit")->setText(typed);
        control<QPushButton>(door, "signInButton")->click();
        // Accepted and an empty error label go together: a refusal always says why.
        QCOMPARE(door.result() == QDialog::Accepted, passes);
        QCOMPARE(control<QLabel>(door, "signInErrorLabel")->text().isEmpty(), passes);
        if (!passes) {
            QCOMPARE(control<QLineEdit>(door, "signInPasswordEdit")->text(), typed); // kept to correct
            return;
        }
        QCOMPARE(door.signedIn().name, name);
        // Only the settings person's own password gives the SettingsPerson role.
        QCOMPARE(door.signedIn().role == office_access::Role::SettingsPerson, settingsPerson);
    }

    // A clerk signed in sees the members, the overdue call list and today's day report, and the window says who
    // it is; the settings person sees every page.
    void aClerkSeesOnlyTheCountersRooms()
    {
        TestShop shop;
        addStaff(shop);
        // Day fixed on the test clock so the locked day report can be checked to show that day.
        shop.clock.day = QDate(2026, 12, 13);
        office::OfficeWindow clerk(shop.services(), shop.folder(),
                                   {office_access::Role::Clerk, QStringLiteral("小美")});
        QTabWidget* tabs = clerk.tabs();
        QStringList labels;
        for (int i = 0; i < tabs->count(); ++i)
            labels << tabs->tabText(i);
        // A clerk gets exactly these three tabs, in this order; the films, staff and safekeeping
        // pages are not built at all.
        QCOMPARE(labels, (QStringList{"會員", "報表", "逾期聯絡"}));
        QVERIFY(!clerk.filmsPage());
        QVERIFY(!clerk.staffPage());
        QVERIFY(!clerk.safekeepingPage());
        // The members page is shared, but a clerk cannot remove a member.
        QVERIFY(control<QPushButton>(*clerk.membersPage(), "removeMemberButton")->isHidden());
        QVERIFY2(clerk.windowTitle().contains(QStringLiteral("店員：小美")), qPrintable(clerk.windowTitle()));
        auto* kind = control<QComboBox>(*clerk.reportsPage(), "reportKindCombo");
        auto* day = control<QDateEdit>(*clerk.reportsPage(), "reportDayEdit");
        // A clerk's reports page is fixed to the day report for today, with both the kind and the
        // day disabled.
        QCOMPARE(kind->currentText(), QStringLiteral("日報表"));
        QVERIFY(!kind->isEnabled());
        QCOMPARE(day->date(), QDate(2026, 12, 13));
        QVERIFY(!day->isEnabled());

        // A second window over the same shop, signed in as the settings person, gets more tabs,
        // every page and a report kind that can be changed.
        office::OfficeWindow boss(shop.services(), shop.folder(),
                                  {office_access::Role::SettingsPerson, QStringLiteral("店長")});
        QVERIFY(boss.tabs()->count() > clerk.tabs()->count());
        QVERIFY(boss.filmsPage() && boss.staffPage() && boss.safekeepingPage() && boss.shopPage());
        QVERIFY(boss.windowTitle().contains(QStringLiteral("設定人員：店長")));
        QVERIFY(control<QComboBox>(*boss.reportsPage(), "reportKindCombo")->isEnabled());
    }

    // Guesses at the door are slowed down on a scripted clock: three wrong passwords are answered at once, then each
    // try waits, longer after every further wrong one, and is not even checked before the wait is over.
    void wrongPasswordsAtTheDoorWaitLongerEachTime()
    {
        TestShop shop;
        addStaff(shop);
        // The scripted clock counts milliseconds: after the third wrong password the wait is 5 s,
        // and 4 000 later the message says 1 second is left.
        qint64 now = 1'000'000;
        signin::SignInPace pace([&] { return now; });
        OfficeSignIn door(shop.db(), pace);
        auto* password = control<QLineEdit>(door, "signInPasswordEdit");
        auto* said = control<QLabel>(door, "signInErrorLabel");
        auto* button = control<QPushButton>(door, "signInButton");
        // Calls signIn() directly rather than the button, so the pace is shown to hold inside
        // signIn even while the button is disabled.
        const auto tryPassword = [&](const QString& typed) {
            password->setText(typed);
            return door.signIn();
        };

        // The first two wrong passwords are answered at once, and the button stays usable.
        for (const char* guess : {"0000", "0001"}) {
            QVERIFY(!tryPassword(QString::fromLatin1(guess)));
            QCOMPARE(said->text(), QStringLiteral("密碼不對，請再輸入一次。"));
            QVERIFY(button->isEnabled());
        }
        QVERIFY(!tryPassword(QString())); // nothing typed: no try counted
        QVERIFY(!tryPassword(QStringLiteral("0002")));
        QCOMPARE(said->text(), QStringLiteral("密碼不對。密碼已經連續錯了 3 次，請等 5 秒後再試。"));
        // The third wrong one starts a 5 s wait and disables the button.
        QVERIFY(!button->isEnabled());

        // During the wait even the right password is not taken.
        now += 4'000;
        // The right password typed during the wait is not checked and not counted, and the dialog
        // stays rejected.
        QVERIFY(!tryPassword(QStringLiteral("boss")));
        QCOMPARE(door.result(), int(QDialog::Rejected));
        QCOMPARE(said->text(), QStringLiteral("密碼已經連續錯了 3 次，請等 1 秒後再試。"));
        QCOMPARE(password->text(), QStringLiteral("boss")); // kept for when the wait is over

        // Now exactly 5 000 ms after the third wrong try: the wait is over, so this wrong password
        // is checked, counted as the fourth, and the wait grows to 10 s.
        now += 1'000;
        QVERIFY(!tryPassword(QStringLiteral("0003")));
        QCOMPARE(said->text(), QStringLiteral("密碼不對。密碼已經連續錯了 4 次，請等 10 秒後再試。"));
        // At 9 999 ms the wait still holds; one more millisecond ends it, so the wait runs to its
        // full 10 000 ms.
        now += 9'999;
        QVERIFY(!tryPassword(QStringLiteral("boss")));
        now += 1;
        QVERIFY(tryPassword(QStringLiteral("boss")));
        // A sign-in that passes clears the count for that name.
        QCOMPARE(pace.wrongCount(QStringLiteral("店長")), 0); // the next wrong one is answered at once again
    }

    // A clerk's wrong passwords are paced as the settings person's are, by the clerk's name alone.
    void aClerksWrongPasswordsWaitToo()
    {
        // Same scripted clock as above, in milliseconds.
        TestShop shop;
        addStaff(shop);
        qint64 now = 1'000'000;
        signin::SignInPace pace([&] { return now; });
        OfficeSignIn door(shop.db(), pace);
        auto* names = control<QComboBox>(door, "signInNameCombo");
        auto* password = control<QLineEdit>(door, "signInPasswordEdit");
        auto* said = control<QLabel>(door, "signInErrorLabel");
        // The pace counts by the name chosen, so three wrong tries for this clerk leave the
        // settings person's count at zero.
        names->setCurrentText(QStringLiteral("Alice"));
        for (const char* guess : {"0000", "0001", "0002"}) {
            password->setText(QString::fromLatin1(guess));
            QVERIFY(!door.signIn());
        }
        QCOMPARE(said->text(), QStringLiteral("密碼不對。密碼已經連續錯了 3 次，請等 5 秒後再試。"));
        password->setText(QStringLiteral("5678"));
        // Refused during the wait and not counted: the count is still 3 afterwards.
        QVERIFY(!door.signIn()); // not even the right one during the wait
        QCOMPARE(pace.wrongCount(QStringLiteral("Alice")), 3);
        QCOMPARE(pace.wrongCount(QStringLiteral("店長")), 0);
        // Exactly 5 000 ms after the third wrong try the waiting password is taken, with the Clerk
        // role.
        now += 5'000;
        QVERIFY(door.signIn());
        QCOMPARE(door.signedIn().role, office_access::Role::Clerk);
    }

    void aClerkIsRemovedAfterTheQuestionButNeverTheLast()
    {
        TestShop shop;
        addStaff(shop);
        StaffPage page(shop.services());
        auto* list = control<QListWidget>(page, "staffList");
        // Row 1 is the second clerk, the order the list shows.
        list->setCurrentRow(1); // Alice
        // One Yes is queued for the confirming question; asked counts the questions put, so a size
        // of 1 shows exactly one was asked.
        shop.messages.answers = {MessageBox::Answer::Yes};
        control<QPushButton>(page, "removeStaffButton")->click();
        QCOMPARE(shop.messages.asked.size(), 1);
        QCOMPARE(control<QLabel>(page, "staffStatusLabel")->text(), QStringLiteral("已刪除店員「Alice」。"));
        QCOMPARE(listed(list), QStringList{"小美"});

        // The last clerk is refused before any question.
        list->setCurrentRow(0);
        control<QPushButton>(page, "removeStaffButton")->click();
        QCOMPARE(shop.messages.asked.size(), 1);
        QCOMPARE(control<QLabel>(page, "staffStatusLabel")->text(),
                 QStringLiteral("「小美」是本店最後一位店員，刪除後櫃台就沒有人能登入；請先新增另一位店員。"));
        QCOMPARE(listed(list), QStringList{"小美"});
    }

    // A shop with a clerk but no settings person: the door says so and its button is disabled from
    // the start.
    void aShopWithoutSettingsPersonLetsNobodyIn()
    {
        TestShop shop;
        shop.addStaff(QStringLiteral("小美"), QStringLiteral("1234"));
        OfficeSignIn door(shop.db());
        QVERIFY(!control<QPushButton>(door, "signInButton")->isEnabled());
        QCOMPARE(control<QLabel>(door, "signInErrorLabel")->text(),
                 QStringLiteral("本店還沒有設定人員，無法登入後台。"));
    }

    // Each row is refused, and said is the status the page must show.
    void staffAddKeepsTheCommandLinesRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("said");

        QTest::newRow("a name the shop has")
            << QStringLiteral("小美") << "pw"
            << "pw" << QStringLiteral("已經有員工「小美」；要換密碼請用下方的「變更密碼」。");
        // Names are trimmed and matched without regard to case, so " alice " meets the existing
        // clerk, and the message quotes the trimmed name as typed.
        QTest::newRow("a name the shop has, in the other case")
            << QStringLiteral(" alice ") << "pw"
            << "pw" << QStringLiteral("已經有員工「alice」；要換密碼請用下方的「變更密碼」。");
        QTest::newRow("the passwords differ") << QStringLiteral("阿明") << "pw1"
                                              << "pw2" << QStringLiteral("兩次輸入的密碼不一樣，請再輸入一次。");
        // A name of spaces only counts as empty once trimmed.
        QTest::newRow("no name") << QStringLiteral("  ") << "pw"
                                 << "pw" << QStringLiteral("姓名不可以是空的。");
        QTest::newRow("no password") << QStringLiteral("阿明") << ""
                                     << "" << QStringLiteral("密碼不可以是空的。");
        // Control characters are refused in a name and in a password alike.
        QTest::newRow("a tab in the name") << QStringLiteral("阿\t明") << "pw"
                                           << "pw" << QStringLiteral("姓名不可以含有換行、定位字元等控制字元。");
        QTest::newRow("a line break in the password")
            << QStringLiteral("阿明") << "p\nw"
            << "p\nw" << QStringLiteral("密碼不可以含有換行、定位字元等控制字元。");
    }

    // After a refusal nothing is written: the options table keeps its two rows and the list is
    // unchanged.
    void staffAddKeepsTheCommandLinesRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(QString, said);
        TestShop shop;
        addStaff(shop);
        StaffPage page(shop.services());
        QCOMPARE(listed(control<QListWidget>(page, "staffList")), (QStringList{"小美", "Alice"}));
        QCOMPARE(control<QLabel>(page, "settingsPersonLabel")->text(), QStringLiteral("設定人員：店長"));

        control<QLineEdit>(page, "newStaffNameEdit")->setText(name);
        control<QLineEdit>(page, "newStaffPasswordEdit")->setText(password);
        control<QLineEdit>(page, "newStaffPasswordAgainEdit")->setText(again);
        control<QPushButton>(page, "addStaffButton")->click();
        QCOMPARE(control<QLabel>(page, "staffStatusLabel")->text(), said);
        QCOMPARE(shop.count(kOptions), 2);
        QCOMPARE(listed(control<QListWidget>(page, "staffList")), (QStringList{"小美", "Alice"}));
    }

    void staffAddChangeAndSettingsPersonReachTheShop()
    {
        TestShop shop;
        addStaff(shop);
        StaffPage page(shop.services());
        auto* list = control<QListWidget>(page, "staffList");

        // The name is trimmed to 阿明, but the password keeps its inner space: the stored hash is
        // checked against "9 9" as typed.
        control<QLineEdit>(page, "newStaffNameEdit")->setText(QStringLiteral(" 阿明 "));
        control<QLineEdit>(page, "newStaffPasswordEdit")->setText(QStringLiteral("9 9"));
        control<QLineEdit>(page, "newStaffPasswordAgainEdit")->setText(QStringLiteral("9 9"));
        control<QPushButton>(page, "addStaffButton")->click();
        QCOMPARE(control<QLabel>(page, "staffStatusLabel")->text(), QStringLiteral("已新增店員「阿明」。"));
        QCOMPARE(listed(list), (QStringList{"小美", "Alice", "阿明"}));
        // The last row is the one just added, and its name column holds the trimmed name.
        const qint64 added = shop.lastRowId(kOptions);
        QCOMPARE(shop.value(kOptions, added, QStringLiteral("員工姓名")), QStringLiteral("阿明"));
        QVERIFY(passwords::verify(*storedHash(shop, added, QStringLiteral("員工密碼")), QStringLiteral("9 9")));

        // A new password for the clerk chosen in the list, typed twice.
        list->setCurrentRow(1);
        control<QLineEdit>(page, "staffPasswordEdit")->setText(QStringLiteral("new"));
        control<QLineEdit>(page, "staffPasswordAgainEdit")->setText(QStringLiteral("new"));
        control<QPushButton>(page, "changePasswordButton")->click();
        QCOMPARE(control<QLabel>(page, "staffStatusLabel")->text(), QStringLiteral("已變更「Alice」的密碼。"));
        // The second clerk's row is the one before the new row, and the shared first row the one
        // before that; this rests on addStaff writing consecutive rows.
        const qint64 alice = added - 1;
        QVERIFY(passwords::verify(*storedHash(shop, alice, QStringLiteral("員工密碼")), QStringLiteral("new")));

        // The settings person, on the first row.
        control<QLineEdit>(page, "settingsNameEdit")->setText(QStringLiteral("老闆"));
        control<QLineEdit>(page, "settingsPasswordEdit")->setText(QStringLiteral("top"));
        control<QLineEdit>(page, "settingsPasswordAgainEdit")->setText(QStringLiteral("top"));
        control<QPushButton>(page, "setSettingsPersonButton")->click();
        const qint64 first = added - 2;
        QCOMPARE(shop.value(kOptions, first, QStringLiteral("設定人員")), QStringLiteral("老闆"));
        QVERIFY(passwords::verify(*storedHash(shop, first, QStringLiteral("設定人員密碼")), QStringLiteral("top")));
        QCOMPARE(control<QLabel>(page, "settingsPersonLabel")->text(), QStringLiteral("設定人員：老闆"));

        // The door takes the new password now.
        OfficeSignIn door(shop.db());
        control<QLineEdit>(door, "signInPasswordEdit")->setText(QStringLiteral("top"));
        QVERIFY(door.signIn());
    }

    void membersAreFoundAsTheDeskFindsThem_data()
    {
        // kind is the index set on memberSearchKind.
        QTest::addColumn<int>("kind"); // 0 member number, 1 telephone, 2 name
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");

        // Member numbers match without regard to case.
        QTest::newRow("member number, other case") << 0 << QStringLiteral("m001") << QStringList{"M001"};
        // Case is ignored beyond ASCII too, so é finds É7.
        QTest::newRow("member number beyond ASCII, other case")
            << 0 << QStringLiteral("é7") << QStringList{QStringLiteral("É7")};
        QTest::newRow("telephone") << 1 << QStringLiteral("0912345678") << QStringList{QStringLiteral("É7")};
        // Part of a name finds every member holding it, in list order.
        QTest::newRow("a part of the name") << 2 << QStringLiteral("王") << QStringList{"M001", "M002"};
        // A part of a member number finds nobody, so a number must match whole.
        QTest::newRow("nobody") << 0 << QStringLiteral("M00") << QStringList{};
    }

    void membersAreFoundAsTheDeskFindsThem()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        TestShop shop;
        // Only the first member has a rental log, so choosing that member shows it.
        shop.addCustomer({{QStringLiteral("客戶"), QStringLiteral("M001")},
                          {QStringLiteral("電話"), QStringLiteral("0222")},
                          {QStringLiteral("姓名"), QStringLiteral("王小明")},
                          {QStringLiteral("租片"), QStringLiteral(" ~星際大戰 2026/12/1")}});
        shop.addCustomer(
            {{QStringLiteral("客戶"), QStringLiteral("M002")}, {QStringLiteral("姓名"), QStringLiteral("老王")}});
        shop.addCustomer({{QStringLiteral("客戶"), QStringLiteral("É7")},
                          {QStringLiteral("電話"), QStringLiteral("0912345678")},
                          {QStringLiteral("姓名"), QStringLiteral("陳")}});
        MembersPage page(shop.services());
        // The model reads in the background; QTRY waits until it has finished before counting
        // rows.
        QTRY_VERIFY(!page.model()->isReading());
        QCOMPARE(page.model()->rowCount(), 3);

        // The chosen member's logs are shown, and cannot be changed here.
        auto* table = control<QTableView>(page, "membersTable");
        // Row 0 is the first member added, as the log shown proves.
        table->setCurrentIndex(page.model()->index(0, 0));
        auto* rentals = control<QPlainTextEdit>(page, "memberRentalsLog");
        QCOMPARE(rentals->toPlainText(), QStringLiteral(" ~星際大戰 2026/12/1"));
        QVERIFY(rentals->isReadOnly());
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);

        // The search kind is chosen by index, in the order the data rows use.
        control<QComboBox>(page, "memberSearchKind")->setCurrentIndex(kind);
        control<QLineEdit>(page, "memberSearchEdit")->setText(typed);
        control<QPushButton>(page, "memberSearchButton")->click();
        QTRY_VERIFY(!page.model()->isReading());
        QStringList shown;
        for (int r = 0; r < page.model()->rowCount(); ++r)
            shown << page.model()->index(r, 0).data().toString();
        QCOMPARE(shown, listed);
    }

    void memberCsvImportWritesEveryRowAndTheListShowsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");

        // The second data row quotes a name holding a comma and ends with a note in 附註; the import
        // must keep both.
        const QString rows = QStringLiteral("M010,0922111222,張先生,台中市西區公益路1號,20,,,,,,\r\n"
                                            "M011,,\"林,小姐\",,5,,,,,,常客\r\n");
        QTest::newRow("UTF-8") << QByteArray(kMembersHeader + rows.toUtf8()) << QStringLiteral("UTF-8");
        // The same header and rows encoded in Big5; the dialog must find that encoding itself
        // before the import starts.
        QStringEncoder big5("Big5");
        QTest::newRow("Big5") << QByteArray(big5.encode(QString::fromUtf8(kMembersHeader) + rows))
                              << QStringLiteral("Big5");
    }

    void memberCsvImportWritesEveryRowAndTheListShowsThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        TestShop shop;
        // One member exists first, so the import adds to the table rather than filling an empty
        // one.
        addMember(shop, QStringLiteral("M001"), QStringLiteral("王小明"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("會員.csv"));
        test::writeBytes(path, bytes);
        MembersPage page(shop.services());
        QTRY_VERIFY(!page.model()->isReading());
        QCOMPARE(listedMembers(page), QStringList{QStringLiteral("M001")});

        CsvImportDialog* dialog = openMemberImport(page, shop, path);
        QVERIFY(dialog);
        // One open-file question was put, with a *.csv filter.
        QCOMPARE(shop.files.asked.size(), 1);
        QCOMPARE(shop.files.asked.first().kind, QStringLiteral("open"));
        QVERIFY(shop.files.asked.first().filter.contains(QStringLiteral("*.csv")));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("匯入會員 CSV"));
        QCOMPARE(control<QComboBox>(*dialog, "importEncodingCombo")->currentText(), encoding);
        QCOMPARE(shop.count(kCustomers), 1); // nothing before 「開始匯入」

        QVERIFY(imports(*dialog));
        // The status counts the two rows written and names the encoding that was found.
        QCOMPARE(control<QLabel>(*dialog, "importStatus")->text(),
                 QStringLiteral("已匯入 2 筆客戶資料到「客戶資料」（%1 編碼）。").arg(encoding));
        QVERIFY(control<QPlainTextEdit>(*dialog, "importErrors")->isHidden());
        QCOMPARE(shop.count(kCustomers), 3);
        const qint64 last = shop.lastRowId(kCustomers);
        QCOMPARE(shop.value(kCustomers, last, QStringLiteral("客戶")), QStringLiteral("M011"));
        QCOMPARE(shop.value(kCustomers, last, QStringLiteral("姓名")), QStringLiteral("林,小姐")); // quoted in the file
        QCOMPARE(shop.value(kCustomers, last, QStringLiteral("附註")), QStringLiteral("常客"));
        // The row before the last is the first imported member, on lastRowId less one.
        QCOMPARE(shop.value(kCustomers, last - 1, QStringLiteral("電話")), QStringLiteral("0922111222"));
        // Written once, and the list reads the members again.
        QVERIFY(!control<QPushButton>(*dialog, "startImportButton")->isEnabled());
        // The list reads the members again after the import; QTRY waits for that to finish.
        QTRY_COMPARE(listedMembers(page),
                     (QStringList{QStringLiteral("M001"), QStringLiteral("M010"), QStringLiteral("M011")}));
        // The desk finds the new member by telephone.
        control<QComboBox>(page, "memberSearchKind")->setCurrentIndex(1);
        control<QLineEdit>(page, "memberSearchEdit")->setText(QStringLiteral("0922111222"));
        control<QPushButton>(page, "memberSearchButton")->click();
        QTRY_VERIFY(!page.model()->isReading());
        QCOMPARE(listedMembers(page), QStringList{QStringLiteral("M010")});
        // The import reports in its own dialog; no message box was shown.
        QVERIFY(shop.messages.informed.isEmpty());
    }

    // All or nothing, as on the command line: a member number the shop has, or none, refuses the whole file.
    void memberCsvWithARefusedRowWritesNothingAndListsItsLine()
    {
        TestShop shop;
        addMember(shop, QStringLiteral("M001"), QStringLiteral("王小明"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("members.csv"));
        test::writeBytes(path, QByteArray(kMembersHeader) + QStringLiteral("M020,0911,甲,,1,,,,,,\r\n"
                                                                           "M001,0912,重複的人,,1,,,,,,\r\n"
                                                                           "M021,0913,乙,,1,,,,,,\r\n"
                                                                           ",0914,沒有編號,,1,,,,,,\r\n")
                                                                .toUtf8());
        MembersPage page(shop.services());
        QTRY_VERIFY(!page.model()->isReading());
        CsvImportDialog* dialog = openMemberImport(page, shop, path);
        QVERIFY(dialog);
        QVERIFY(imports(*dialog));

        // Nothing was written: the table still holds only the member set up first.
        QCOMPARE(shop.count(kCustomers), 1);
        QCOMPARE(control<QLabel>(*dialog, "importStatus")->text(),
                 QStringLiteral("沒有匯入任何資料：2 列有錯誤（見上方），請修正後再匯入整個檔案。"));
        auto* errors = control<QPlainTextEdit>(*dialog, "importErrors");
        QVERIFY(!errors->isHidden());
        // One line per refused row, each naming its line in the file and its reason.
        QCOMPARE(errors->toPlainText().split(u'\n'), (QStringList{QStringLiteral("第 3 行：客戶「M001」已在資料表中"),
                                                                  QStringLiteral("第 5 行：「客戶」是空的")}));
        // The owner may mend the file and go again; the list still shows the one member.
        QVERIFY(control<QPushButton>(*dialog, "startImportButton")->isEnabled());
        QTRY_VERIFY(!page.model()->isReading());
        QCOMPARE(listedMembers(page), QStringList{QStringLiteral("M001")});
    }
};

QTEST_MAIN(TestOfficeStaff)
#include "tst_officestaff.moc"
