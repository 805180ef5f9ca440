// The shop's lists as 本店設定 keeps them: what a row of the options table must hold for the desk and the points
// calculator, what a setting may hold, a save that meets another desk's change, and the staff columns that a save
// never touches. On a shop file and, run again as *_server, on the test server.
#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "data/Store.h"
#include "jobs/ShopOptions.h"
#include "support/TestShop.h"

#include <QTest>

using namespace osmira;
using jobs::OptionRow;
namespace setting = osmira::jobs::setting;

namespace {

const QString kOptions = QString::fromUtf8(schema::kOptions);

QStringList row(const QString& description, const QString& fee = {}, const QString& perFilm = {},
                const QString& period = {})
{
    return {description, {}, {}, fee, perFilm, {}, period, {}, {}};
}

QStringList columnsOf(const jobs::Refusals& refusals)
{
    QStringList out;
    for (const auto& r : refusals)
        out << r.column;
    return out;
}

} // namespace

class TestShopOptions : public QObject {
    Q_OBJECT

private slots:
    void aRowIsCheckedAsTheDeskAndCalculatorReadIt_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("refused"); // columns refused, in order
        QTest::addColumn<QStringList>("written"); // the row as written when nothing is refused

        // 選項, 收到, 支出, (卡別)繳費, 每支, 加片, 限期, 每天最多, 每次最多
        QTest::newRow("a plan, numbers as the desk writes them")
            << QStringList{u"儲值"_qs, u" 100.0 "_qs, {}, u"1000"_qs, u"20"_qs, u"2"_qs, u"60"_qs, u"5"_qs, u"3"_qs}
            << QStringList{}
            << QStringList{u"儲值"_qs, u"100"_qs, {}, u"1000"_qs, u"20"_qs, u"2"_qs, u"60"_qs, u"5"_qs, u"3"_qs};
        QTest::newRow("a description alone") << row(u"文具"_qs) << QStringList{} << row(u"文具"_qs);
        QTest::newRow("fee without price per film")
            << row({}, u"500"_qs) << QStringList{schema::options::kPricePerFilm} << QStringList{};
        QTest::newRow("price per film without fee")
            << row({}, {}, u"25"_qs) << QStringList{schema::options::kCardFee} << QStringList{};
        QTest::newRow("price per film zero: the calculator would divide by it")
            << row({}, u"500"_qs, u"0"_qs) << QStringList{schema::options::kPricePerFilm} << QStringList{};
        QTest::newRow("fee that is no number")
            << row({}, u"五百"_qs, u"25"_qs) << QStringList{schema::options::kCardFee} << QStringList{};
        QTest::newRow("period with a fraction")
            << row({}, {}, {}, u"30.5"_qs) << QStringList{schema::options::kPeriod} << QStringList{};
        QTest::newRow("period of nothing")
            << row({}, {}, {}, u"0"_qs) << QStringList{schema::options::kPeriod} << QStringList{};
        QTest::newRow("negative amount") << QStringList{u"退款"_qs, {}, u"-50"_qs, {}, {}, {}, {}, {}, {}}
                                         << QStringList{schema::options::kPaidOut} << QStringList{};
        QTest::newRow("description with the remarks log's mark")
            << row(u"入會~舊"_qs) << QStringList{schema::options::kDescription} << QStringList{};
        QTest::newRow("several wrong at once")
            << QStringList{u"a$b"_qs, u"x"_qs, {}, {}, {}, u"1.5"_qs, {}, u"-1"_qs, {}}
            << QStringList{schema::options::kDescription, schema::options::kTakenIn, schema::options::kBonusFilms,
                           schema::options::kMostPerDay}
            << QStringList{};
    }
    void aRowIsCheckedAsTheDeskAndCalculatorReadIt()
    {
        QFETCH(QStringList, values);
        QFETCH(QStringList, refused);
        QFETCH(QStringList, written);
        const jobs::Refusals refusals = jobs::checkOptionRow(values);
        QCOMPARE(columnsOf(refusals), refused);
        for (const auto& r : refusals)
            QVERIFY2(!r.reason.isEmpty(), qPrintable(r.column));
        if (refused.isEmpty())
            QCOMPARE(values, written);
    }

    void aSettingIsChecked_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("written");
        QTest::newRow("new-film days") << setting::kNewFilmDays << u" 2 "_qs << false << u"2"_qs;
        QTest::newRow("new-film period zero") << setting::kNewFilmPeriod << u"0"_qs << true << QString();
        QTest::newRow("old-film days a word") << setting::kOldFilmDays << u"三"_qs << true << QString();
        QTest::newRow("period empty: the desk's own") << setting::kNewFilmPeriod << QString() << false << QString();
        QTest::newRow("receipt paper") << setting::kCloseSlipPaper << setting::kPaperReceipt << false
                                       << setting::kPaperReceipt;
        QTest::newRow("paper of no kind") << setting::kCloseSlipPaper << u"B5"_qs << true << QString();
        QTest::newRow("name on two lines") << setting::kShopName << u"好萊塢\n影視"_qs << true << QString();
        QTest::newRow("name") << setting::kShopName << u" 好萊塢影視 "_qs << false << u"好萊塢影視"_qs;
    }
    void aSettingIsChecked()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, refused);
        QFETCH(QString, written);
        const jobs::Refusals refusals = jobs::checkSetting(key, value);
        QCOMPARE(!refusals.empty(), refused);
        if (refused)
            QCOMPARE(refusals.front().column, key);
        else
            QCOMPARE(value, written);
    }

    // A save changes the list columns of the rows it was shown and adds new ones, the settings with them, and the
    // staff columns of the same rows stay as the staff page left them.
    void aSaveKeepsTheStaffColumns()
    {
        test::TestShop shop;
        shop.setSettingsPerson(u"店長"_qs, u"boss"_qs);
        const qint64 first = 1;
        shop.writeElsewhere(QStringLiteral("UPDATE \"說明選項\" SET \"員工姓名\" = ?, \"選項\" = ? WHERE rowid = 1"),
                            {u"小美"_qs, u"入會"_qs});
        Store& store = shop.db().store();
        jobs::ShopPage page = jobs::readShopPage(store);
        QCOMPARE(page.rows.size(), std::size_t(1));
        page.rows[0].values = row(u"入會"_qs, u"500"_qs, u"25"_qs, u"30"_qs);
        page.rows.push_back({0, {}, row(u"文具"_qs)});
        const auto refusals = jobs::saveShopPage(
            store, {{{setting::kShopName, {}, u"好萊塢影視"_qs}, {setting::kNewFilmDays, {}, u"1"_qs}}, page.rows});
        QVERIFY(refusals.empty());

        QCOMPARE(shop.value(kOptions, first, u"設定人員"_qs), test::TestShop::Value(u"店長"_qs));
        QCOMPARE(shop.value(kOptions, first, u"員工姓名"_qs), test::TestShop::Value(u"小美"_qs));
        QVERIFY(!shop.value(kOptions, first, u"設定人員密碼"_qs).value_or(QString()).isEmpty());
        QCOMPARE(shop.value(kOptions, first, u"(卡別)繳費"_qs), test::TestShop::Value(u"500"_qs));
        QCOMPARE(shop.count(kOptions), qint64(2));
        const jobs::ShopPage after = jobs::readShopPage(store);
        QCOMPARE(after.rows.size(), std::size_t(2));
        QCOMPARE(after.rows[1].values.front(), u"文具"_qs);
        QCOMPARE(after.settings.value(setting::kShopName), u"好萊塢影視"_qs);
        QCOMPARE(after.settings.value(setting::kNewFilmDays), u"1"_qs);
    }

    // A refused row or setting writes nothing, not even the parts that were right.
    void aRefusedSaveWritesNothing()
    {
        test::TestShop shop;
        Store& store = shop.db().store();
        const auto refusals = jobs::saveShopPage(store, {{{setting::kShopName, {}, u"好萊塢影視"_qs}},
                                                         {{0, {}, row(u"文具"_qs)}, {0, {}, row({}, u"500"_qs)}}});
        QCOMPARE(refusals.size(), std::size_t(1));
        QCOMPARE(refusals.front().row, 1);
        QCOMPARE(refusals.front().refusal.column, schema::options::kPricePerFilm);
        QCOMPARE(shop.count(kOptions), qint64(0));
        QVERIFY(jobs::readShopSettings(store).values().isEmpty());
    }

    // Another back office changed a row since this one read it: nothing of this save is written, the settings
    // included, and the message names the row.
    void aSaveMeetingAnotherDesksChangeIsTold()
    {
        test::TestShop shop;
        Store& store = shop.db().store();
        QVERIFY(jobs::saveShopPage(store, {{}, {{0, {}, row(u"入會"_qs)}, {0, {}, row(u"文具"_qs)}}}).empty());
        jobs::ShopPage page = jobs::readShopPage(store);
        shop.writeElsewhere(QStringLiteral("UPDATE \"說明選項\" SET \"選項\" = ? WHERE rowid = ?"),
                            {u"水電"_qs, QString::number(page.rows[1].id)});
        page.rows[1].values[0] = u"雜支"_qs;
        try {
            jobs::saveShopPage(store, {{{setting::kShopName, {}, u"甲店"_qs}}, page.rows});
            QFAIL("a save over another desk's change went through");
        } catch (const DataError& e) {
            QCOMPARE(e.kind(), DataError::Kind::ChangedElsewhere);
            QVERIFY2(e.message().contains(u"第 2 列"_qs), qPrintable(e.message()));
        }
        QCOMPARE(shop.value(kOptions, page.rows[1].id, u"選項"_qs), test::TestShop::Value(u"水電"_qs));
        QVERIFY(!jobs::readShopSettings(store).has(setting::kShopName));
    }

    // A row whose lists are all taken away disappears from the page, and the next new row takes its place rather
    // than leaving a blank row for the calculator's bar to stop on.
    void aNewRowTakesTheBlankRowsPlace()
    {
        test::TestShop shop;
        Store& store = shop.db().store();
        QVERIFY(jobs::saveShopPage(store, {{}, {{0, {}, row(u"入會"_qs)}, {0, {}, row(u"文具"_qs)}}}).empty());
        jobs::ShopPage page = jobs::readShopPage(store);
        page.rows[0].values = row({});
        QVERIFY(jobs::saveShopPage(store, {{}, page.rows}).empty());
        page = jobs::readShopPage(store);
        QCOMPARE(page.rows.size(), std::size_t(1));
        page.rows.push_back({0, {}, row(u"水電"_qs)});
        QVERIFY(jobs::saveShopPage(store, {{}, page.rows}).empty());
        QCOMPARE(shop.count(kOptions), qint64(2));
        QCOMPARE(jobs::readShopPage(store).rows.front().values.front(), u"水電"_qs);
    }
};

QTEST_GUILESS_MAIN(TestShopOptions)
#include "tst_shopoptions.moc"
