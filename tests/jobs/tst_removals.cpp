// Removing a clerk, a film and a member: what stops each, and a removal that takes only what the owner was shown,
// on a file and (as tst_removals_server) on the test server.
#include "data/DataError.h"
#include "data/Schema.h"
#include "jobs/JobError.h"
#include "jobs/Removals.h"
#include "support/TestShop.h"

#include <QTest>

#include <functional>

using namespace osmira;
using osmira::test::TestShop;

namespace {

// Table names as QStrings, converted once from the schema's UTF-8 constants.
const QString kOptions = QString::fromUtf8(schema::kOptions);
const QString kFilms = QString::fromUtf8(schema::kFilms);
const QString kCustomers = QString::fromUtf8(schema::kCustomers);
const QString kDaily = QString::fromUtf8(schema::kDaily);

Store::Row rowOf(TestShop& shop, const QString& table, qint64 id)
{
    // The row as the owner would have read it before agreeing. The optional is dereferenced, so
    // the row must exist.
    return *shop.db().store().row(schema::table(table), id);
}

// What a removal said: the refusal or the store's refusal, or the empty text when it went through.
QString outcome(const std::function<void()>& removal)
{
    // Only DataError is caught, so any other exception escapes and fails the test. The empty text
    // returned on success equals the empty refusal that the *Refusal functions give when a removal
    // is allowed.
    try {
        removal();
    } catch (const DataError& e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestRemovals : public QObject {
    Q_OBJECT

private slots:
    void clerks_data()
    {
        // rowGoes tells whether the clerk's whole options row is deleted, or only the clerk's
        // fields are cleared because the row also holds the settings person or an option.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("rowGoes");

        QTest::newRow("a clerk on a row of their own: the row goes") << "Alice" << QString() << true;
        // Names match without regard to letter case, so alice removes Alice.
        QTest::newRow("name in the other letter case") << "alice" << QString() << true;
        QTest::newRow("the first clerk beside the settings person: the row stays") << "小美" << QString() << false;
        QTest::newRow("a clerk beside the desk's descriptions: the row stays") << "阿明" << QString() << false;
        // 店長 is the settings person and also has a clerk row of its own (added last in the test),
        // and is refused all the same.
        QTest::newRow("the settings person, also a clerk")
            << "店長" << QStringLiteral("「店長」是設定人員，不能當作店員刪除。") << false;
        QTest::newRow("nobody of that name") << "路人" << QStringLiteral("找不到店員「路人」。") << false;
    }

    void clerks()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        QFETCH(bool, rowGoes);
        TestShop shop;
        // Row order matters below: first holds 小美 and then the settings person, first+1 is Alice,
        // first+2 is 阿明 with an option, and first+3 is 店長 as a clerk.
        const qint64 first = shop.addStaff(QStringLiteral("小美"), QStringLiteral("1234"));
        shop.setSettingsPerson(QStringLiteral("店長"), QStringLiteral("boss"));
        shop.addStaff(QStringLiteral("Alice"), QStringLiteral("5678"));
        shop.addOption({{QStringLiteral("員工姓名"), QStringLiteral("阿明")},
                        {QStringLiteral("員工密碼"), QStringLiteral("x")},
                        {QStringLiteral("選項"), QStringLiteral("會員卡")},
                        {QStringLiteral("收到"), QStringLiteral("100")}});
        shop.addStaff(QStringLiteral("店長"), QStringLiteral("boss2"));
        const qint64 rows = shop.count(kOptions);

        // The refusal is asked for twice: once as the text shown before acting, and once from the
        // removal itself, which must refuse with the same words.
        QCOMPARE(jobs::clerkRemovalRefusal(shop.db(), name), refusal);
        QCOMPARE(outcome([&] { jobs::removeClerk(shop.db(), name); }), refusal);
        if (!refusal.isEmpty()) {
            // A refused removal deletes no row.
            QCOMPARE(shop.count(kOptions), rows);
            return;
        }
        // Either way no row keeps the name. When rowGoes is false the row stays but the clerk's
        // name is cleared from it.
        QCOMPARE(shop.count(kOptions), rowGoes ? rows - 1 : rows);
        QVERIFY(!shop.db().store().find(schema::table(kOptions), Criterion::equal(QStringLiteral("員工姓名"), name),
                                        false));
        // Whatever else the row held stays as it was.
        QCOMPARE(shop.value(kOptions, first, QStringLiteral("設定人員")), QStringLiteral("店長"));
        // The settings person's password is checked only for being non-empty.
        QVERIFY(shop.value(kOptions, first, QStringLiteral("設定人員密碼")).value_or(QString()).size() > 0);
        if (name == QLatin1String("阿明")) {
            // On the option row the option stays, while the clerk's password is cleared to an
            // empty text.
            QCOMPARE(shop.value(kOptions, first + 2, QStringLiteral("選項")), QStringLiteral("會員卡"));
            QCOMPARE(shop.value(kOptions, first + 2, QStringLiteral("員工密碼")), QStringLiteral(""));
        }
    }

    void theLastClerkStays()
    {
        TestShop shop;
        // The settings person on the same row does not count as a clerk, so 小美 is the last clerk
        // and is refused, and the row keeps the name.
        shop.addStaff(QStringLiteral("小美"), QStringLiteral("1234"));
        shop.setSettingsPerson(QStringLiteral("店長"), QStringLiteral("boss"));
        const QString refusal =
            QStringLiteral("「小美」是本店最後一位店員，刪除後櫃台就沒有人能登入；請先新增另一位店員。");
        QCOMPARE(outcome([&] { jobs::removeClerk(shop.db(), QStringLiteral("小美")); }), refusal);
        QCOMPARE(shop.count(kOptions), 1);
        QCOMPARE(shop.value(kOptions, 1, QStringLiteral("員工姓名")), QStringLiteral("小美"));
    }

    void films_data()
    {
        QTest::addColumn<QString>("rentalsLog");
        QTest::addColumn<QString>("returnsLog");
        QTest::addColumn<QString>("refusal");

        // A film is refused only while some member's rentals log holds its title as an entry still
        // out; the returns log alone never blocks. 夏日續集 followed by a date is another film, but an
        // entry that begins with the title and reads as nothing else is taken as this film.
        QTest::newRow("never rented") << QString() << QString() << QString();
        QTest::newRow("returned: only the returns log shows it")
            << QStringLiteral(" ") << QStringLiteral(" ~夏日2000/8/1[2000/8/3]#5") << QString();
        QTest::newRow("out with a member")
            << QStringLiteral(" ~星星2000/8/1~夏日2000/8/2") << QString()
            << QStringLiteral("影片「夏日」還在會員「A1」的租片記錄中（尚未歸還），不能刪除。");
        QTest::newRow("a longer title out is another film")
            << QStringLiteral(" ~夏日續集2000/8/2") << QString() << QString();
        QTest::newRow("an entry that does not read, starting with the title")
            << QStringLiteral(" ~夏日那天") << QString()
            << QStringLiteral("影片「夏日」還在會員「A1」的租片記錄中（尚未歸還），不能刪除。");
    }

    void films()
    {
        QFETCH(QString, rentalsLog);
        QFETCH(QString, returnsLog);
        QFETCH(QString, refusal);
        TestShop shop;
        const qint64 film = shop.addFilm({{QStringLiteral("條碼"), QStringLiteral("F1")},
                                          {QStringLiteral("片名"), QStringLiteral("夏日")},
                                          {QStringLiteral("計片點數"), QStringLiteral("1")},
                                          {QStringLiteral("租約天數"), QStringLiteral("3")}});
        // A0 has no logs, so the refusal has to name A1, whose log holds the film.
        shop.addCustomer({{QStringLiteral("客戶"), QStringLiteral("A0")}});
        shop.addCustomer({{QStringLiteral("客戶"), QStringLiteral("A1")},
                          {QStringLiteral("租片"), rentalsLog},
                          {QStringLiteral("還片"), returnsLog}});
        const Store::Row read = rowOf(shop, kFilms, film);
        QCOMPARE(jobs::filmRemovalRefusal(shop.db(), read), refusal);
        QCOMPARE(outcome([&] { jobs::removeFilm(shop.db(), read); }), refusal);
        // A refused removal leaves the one film row, and an allowed one leaves none.
        QCOMPARE(shop.count(kFilms), refusal.isEmpty() ? 0 : 1);
    }

    void members_data()
    {
        QTest::addColumn<QString>("rentalsLog");
        QTest::addColumn<QString>("refusal");

        // Only the rentals log decides. A lone lead space counts as nothing out, and two entries
        // give the count and both titles in the refusal.
        QTest::newRow("nothing out") << QString() << QString();
        QTest::newRow("the desk's lead space only") << QStringLiteral(" ") << QString();
        QTest::newRow("two films out") << QStringLiteral(" ~星星2000/8/1~夏日2000/8/2")
                                       << QStringLiteral(
                                              "會員「A1」還有 2 部影片未還（「星星」、「夏日」），不能刪除。");
    }

    void members()
    {
        QFETCH(QString, rentalsLog);
        QFETCH(QString, refusal);
        TestShop shop;
        // Points, a returns log, a remark and a takings row in the member's name are all present,
        // and none of them blocks removal.
        const qint64 member = shop.addCustomer({{QStringLiteral("客戶"), QStringLiteral("A1")},
                                                {QStringLiteral("姓名"), QStringLiteral("王小明")},
                                                {QStringLiteral("片數"), QStringLiteral("17")},
                                                {QStringLiteral("租片"), rentalsLog},
                                                {QStringLiteral("還片"), QStringLiteral(" ~海角2000/7/1[2000/7/2]#18")},
                                                {QStringLiteral("附註"), QStringLiteral("常客")}});
        shop.addDaily({{QStringLiteral("客戶"), QStringLiteral("A1")},
                       {QStringLiteral("日期"), QStringLiteral("2000/7/1")},
                       {QStringLiteral("收到"), QStringLiteral("500")}});
        const Store::Row read = rowOf(shop, kCustomers, member);
        // The owner reads the points and both logs before agreeing.
        const QString question = jobs::memberRemovalQuestion(read);
        // The question drops the desk's lead space: the returns log stored as " ~海角…" is shown
        // from ~.
        for (const QString& shown : {QStringLiteral("片數：17"), QStringLiteral("還片記錄：~海角2000/7/1[2000/7/2]#18"),
                                     QStringLiteral("附註：常客")})
            QVERIFY2(question.contains(shown), qPrintable(question));

        // memberRemovalRefusal takes only the row that was read, not the shop, so it judges by
        // what the owner saw.
        QCOMPARE(jobs::memberRemovalRefusal(read), refusal);
        QCOMPARE(outcome([&] { jobs::removeMember(shop.db(), read); }), refusal);
        QCOMPARE(shop.count(kCustomers), refusal.isEmpty() ? 0 : 1);
        QCOMPARE(shop.count(kDaily), 1); // the takings stay
    }

    // What another desk did between the owner's reading and the removal is never removed unseen.
    void aChangeMeanwhileStopsTheRemoval_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");

        // Each row changes one column of the member after the read copy was taken: points, the
        // rentals log or a remark.
        QTest::newRow("points sold at the desk") << QStringLiteral("片數") << QStringLiteral("27");
        QTest::newRow("a film rented at the desk") << QStringLiteral("租片") << QStringLiteral(" ~星星2000/8/2");
        QTest::newRow("a remark written") << QStringLiteral("附註") << QStringLiteral("搬家了");
    }

    void aChangeMeanwhileStopsTheRemoval()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        TestShop shop;
        const qint64 member = shop.addCustomer({{QStringLiteral("客戶"), QStringLiteral("A1")},
                                                {QStringLiteral("片數"), QStringLiteral("17")},
                                                {QStringLiteral("租片"), QStringLiteral(" ")}});
        // The row is read before another connection writes the change, so the copy handed to
        // removeMember is stale.
        const Store::Row read = rowOf(shop, kCustomers, member);
        shop.writeElsewhere(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                                .arg(schema::quoted(kCustomers), schema::quoted(column)),
                            {value, QString::number(member)});
        try {
            // Even a change that would not itself block removal, such as a remark, must stop it
            // with ChangedElsewhere, and the other desk's value is kept.
            jobs::removeMember(shop.db(), read);
            QFAIL("removed a member another desk had changed");
        } catch (const DataError& e) {
            QCOMPARE(e.kind(), DataError::Kind::ChangedElsewhere);
        }
        QCOMPARE(shop.count(kCustomers), 1);
        QCOMPARE(shop.value(kCustomers, member, column), value);
    }

    void aRowGoneMeanwhileIsSaid()
    {
        TestShop shop;
        const qint64 film = shop.addFilm({{QStringLiteral("條碼"), QStringLiteral("F1")}});
        // The film is deleted by another connection after it was read, so removing the stale copy
        // must report Gone instead of passing as a success.
        const Store::Row read = rowOf(shop, kFilms, film);
        shop.writeElsewhere(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(schema::quoted(kFilms)),
                            {QString::number(film)});
        try {
            jobs::removeFilm(shop.db(), read);
            QFAIL("a film removed twice");
        } catch (const DataError& e) {
            QCOMPARE(e.kind(), DataError::Kind::Gone);
        }
    }
};

QTEST_GUILESS_MAIN(TestRemovals)
#include "tst_removals.moc"
