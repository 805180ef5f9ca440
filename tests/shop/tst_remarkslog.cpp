// The two kinds of entry in a customer's remarks log, as the clerk reads them back.
#include "shop/RemarksLog.h"

#include <QTest>

using namespace osmira;

// Checks the two remark builders, accountEntryRemark and planRemark, each by its exact text, and
// how their results join on one log.
class TstRemarksLog : public QObject {
    Q_OBJECT

private slots:
    void accountEntry_data();
    void accountEntry();
    void plan_data();
    void plan();
    void entriesFollowEachOtherWithoutSeparator();
};

void TstRemarksLog::accountEntry_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("remark");
    // An account entry is the description, then $ and the amount, then ~ and the date, with
    // nothing in between.
    QTest::newRow("membership taken in") << "入會"
                                         << "500"
                                         << "2000/8/2"
                                         << "入會$500~2000/8/2";
    // The amount is copied as given, so the minus sign and the trailing zero of -50.50 both stay.
    QTest::newRow("amount kept as picked") << "退費"
                                           << "-50.50"
                                           << "2000/12/31"
                                           << "退費$-50.50~2000/12/31";
    // An empty description is not replaced, so the entry starts with $.
    QTest::newRow("no description") << ""
                                    << "500"
                                    << "2000/8/2"
                                    << "$500~2000/8/2";
}

void TstRemarksLog::accountEntry()
{
    QFETCH(QString, description);
    QFETCH(QString, amount);
    QFETCH(QString, date);
    QFETCH(QString, remark);
    // The remark must match character for character, fixed texts included.
    QCOMPARE(remarks::accountEntryRemark(description, amount, date), remark);
}

void TstRemarksLog::plan_data()
{
    QTest::addColumn<QString>("daily");
    QTest::addColumn<QString>("perVisit");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("remark");
    // Distinct values, so a limit in the wrong place shows.
    QTest::newRow("limits picked") << "5"
                                   << "3"
                                   << "30"
                                   << "每天限片5片每次限片3限期30天";
    // Empty limits are not filled in: only the fixed texts around the three values remain.
    QTest::newRow("nothing picked: the fixed texts alone") << ""
                                                           << ""
                                                           << ""
                                                           << "每天限片片每次限片限期天";
}

void TstRemarksLog::plan()
{
    QFETCH(QString, daily);
    QFETCH(QString, perVisit);
    QFETCH(QString, period);
    QFETCH(QString, remark);
    QCOMPARE(remarks::planRemark(daily, perVisit, period), remark);
}

// Starting from an empty QString, each remark is appended straight after the one before, so the
// plan text follows the account entry's date directly.
void TstRemarksLog::entriesFollowEachOtherWithoutSeparator()
{
    // A new member's card: the account entry, then the plan, on an empty log.
    const QString log =
        QString() +
        remarks::accountEntryRemark(QStringLiteral("入會"), QStringLiteral("500"), QStringLiteral("2000/8/2")) +
        remarks::planRemark(QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("30"));
    QCOMPARE(log, QStringLiteral("入會$500~2000/8/2每天限片5片每次限片3限期30天"));
}

// APPLESS is enough because the tests call only string functions and need no application object.
QTEST_APPLESS_MAIN(TstRemarksLog)
#include "tst_remarkslog.moc"
