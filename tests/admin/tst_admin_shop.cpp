// `osmira-admin settings show|set` and `expense`, run as the owner runs them: the same jobs and sentences as 本店設定
// and 收支登記, a refusal told in the job's own words with nothing written.
#include "data/Schema.h"
#include "jobs/ShopSettings.h"
#include "support/Programs.h"
#include "support/TestShop.h"

#include <QTest>

using namespace osmira;
using osmira::test::ProgramRun;
using osmira::test::runAdmin;

namespace {

// The daily sheet's table name as a QString, the form TestShop::count and TestShop::value take
// below.
const QString kDaily = QString::fromUtf8(schema::kDaily);

} // namespace

class TestAdminShop : public QObject {
    Q_OBJECT

private slots:
    void settingsAreSetAndShown()
    {
        test::TestShop shop;
        // One options row with a description and a plan gives `settings show` a row to print. The
        // expected line at the end of this test lists the row's number and its values in column
        // order, with dashes where this row leaves a column empty.
        shop.addOption({{u"選項"_qs, u"文具"_qs}, {u"(卡別)繳費"_qs, u"500"_qs}, {u"每支"_qs, u"25"_qs}});
        // The test's own connection is closed so that the admin program, a separate process, opens
        // the file alone. reopen() below reads back what it wrote.
        shop.close();
        const QStringList file = {u"--file"_qs, shop.path()};
        // A successful set is proven only by the show in a second run, so the value must have
        // reached the file.
        const ProgramRun set = runAdmin(file + QStringList{u"settings"_qs, u"set"_qs, u"店名"_qs, u"好萊塢影視"_qs});
        QVERIFY2(set.code == 0, qPrintable(set.output()));
        const ProgramRun show = runAdmin(file + QStringList{u"settings"_qs, u"show"_qs});
        QVERIFY2(show.code == 0, qPrintable(show.output()));
        QVERIFY2(show.output().contains(u"店名：好萊塢影視"_qs), qPrintable(show.output()));
        QVERIFY2(show.output().contains(u"1：文具、-、-、500、25"_qs), qPrintable(show.output()));

        // The rule's own sentence, and nothing written.
        const ProgramRun refused = runAdmin(file + QStringList{u"settings"_qs, u"set"_qs, u"新片租日"_qs, u"0"_qs});
        // Zero lies outside the 1 to 3650 range, so the job refuses with exit 1, and its sentence
        // quotes the value as typed.
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(u"「新片租日」要是 1 到 3650 之間的整數天數：「0」"_qs), qPrintable(refused.err));
        // A setting name the job does not know is misuse of the command, exit 2, not a refusal by
        // the job.
        const ProgramRun unknown = runAdmin(file + QStringList{u"settings"_qs, u"set"_qs, u"店長"_qs, u"x"_qs});
        QCOMPARE(unknown.code, 2);
        shop.reopen();
        // The refused 新片租日 left no value in the store, so the refusal wrote nothing.
        QVERIFY(!jobs::readShopSettings(shop.db().store()).has(jobs::setting::kNewFilmDays));
    }

    void anExpenseIsBookedWithoutAMember()
    {
        test::TestShop shop;
        shop.addOption({{u"選項"_qs, u"文具"_qs}});
        shop.close();
        const QStringList file = {u"--file"_qs, shop.path()};
        // An expense names a description from the options list, an amount and a clerk, and no
        // member.
        const ProgramRun booked =
            runAdmin(file + QStringList{u"expense"_qs, u"文具"_qs, u"--paid"_qs, u"80"_qs, u"--clerk"_qs, u"小美"_qs});
        QVERIFY2(booked.code == 0, qPrintable(booked.output()));
        // 買文具 is not among the 選項 values, so the job refuses with exit 1.
        const ProgramRun refused = runAdmin(
            file + QStringList{u"expense"_qs, u"買文具"_qs, u"--paid"_qs, u"80"_qs, u"--clerk"_qs, u"小美"_qs});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(u"「買文具」不在說明的清單上"_qs), qPrintable(refused.err));
        shop.reopen();
        // Only the first expense made a row; the refused one added none.
        QCOMPARE(shop.count(kDaily), qint64(1));
        // The amount paid lands in 支出, and 客戶 holds no value because no member was given.
        QCOMPARE(shop.value(kDaily, 1, u"支出"_qs), test::TestShop::Value(u"80"_qs));
        QCOMPARE(shop.value(kDaily, 1, u"客戶"_qs), test::TestShop::Value());
    }
};

QTEST_GUILESS_MAIN(TestAdminShop)
#include "tst_admin_shop.moc"
