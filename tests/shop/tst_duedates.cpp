// When a film that is out falls due, and which contract days its title is judged by.
#include "shop/DueDates.h"

#include <QTest>

using namespace osmira::counter;

// Two data-driven checks: the charge and overdue days that dueDate gives for a rental, and the
// contract days and note a TitleContractDays settles on from its copies' texts.
class TestDueDates : public QObject {
    Q_OBJECT

private slots:
    void dueDateFollowsTheReturnScansCharge_data()
    {
        // Each row is one return: the film's contract days, the last flag, the days from rental to
        // return, and the charge expected for it.
        QTest::addColumn<double>("contractDays");
        QTest::addColumn<bool>("last");
        QTest::addColumn<int>("daysSinceRental");
        QTest::addColumn<double>("charge");

        // The desk's own table of charges for the usual contract days.
        const int notLast2[] = {0, 0, 1, 2, 2, 3, 3, 4};
        const int last2[] = {0, 0, 0, 1, 2, 2, 3, 3};
        const int notLast3[] = {0, 0, 0, 1, 1, 2, 2, 2};
        const int last3[] = {0, 0, 0, 0, 1, 1, 2, 2};
        // Index d is the days since rental, so each d adds four rows, one per contract-days and
        // last pair; for example c=2 not last at d=3 expects a charge of 2, and c=3 last at d=3
        // expects 0.
        for (int d = 0; d < 8; ++d) {
            QTest::addRow("c=2 not last d=%d", d) << 2.0 << false << d << double(notLast2[d]);
            QTest::addRow("c=2 last d=%d", d) << 2.0 << true << d << double(last2[d]);
            QTest::addRow("c=3 not last d=%d", d) << 3.0 << false << d << double(notLast3[d]);
            QTest::addRow("c=3 last d=%d", d) << 3.0 << true << d << double(last3[d]);
        }
        QTest::newRow("c=1 not last, d=c charges two") << 1.0 << false << 1 << 2.0;
        // Fractional contract days are accepted too: at 2.5 days, a return on day 2 charges 1 when
        // not last and 0 when last.
        QTest::newRow("c=2.5 not last d=2") << 2.5 << false << 2 << 1.0;
        QTest::newRow("c=2.5 last d=2") << 2.5 << true << 2 << 0.0;
    }

    void dueDateFollowsTheReturnScansCharge()
    {
        QFETCH(double, contractDays);
        QFETCH(bool, last);
        QFETCH(int, daysSinceRental);
        QFETCH(double, charge);

        // All dates are offsets from one rental day, so the expected charges depend only on
        // daysSinceRental.
        const QDate rented(2000, 8, 2);
        const auto due = dueDate(rented, contractDays, last, rented.addDays(daysSinceRental));
        QVERIFY(due.has_value());
        QCOMPARE(due->charge, charge);
        // Overdue exactly when the desk would charge, by the days since the due date.
        QCOMPARE(due->overdueDays > 0, charge > 0);
        // daysTo is negative for a return before the due date, and the clamp at 0 makes such a
        // return count zero overdue days.
        QCOMPARE(due->overdueDays, std::max<qint64>(0, due->due.daysTo(rented.addDays(daysSinceRental))));
        QVERIFY(!dueDate(rented, 0, last, rented).has_value()); // no contract days: no due date, no division by zero
    }

    void titleIsJudgedByItsLongestReadableCopy_data()
    {
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<double>("days"); // 0: none
        QTest::addColumn<QString>("note");

        QTest::newRow("one copy") << QStringList{"3"} << 3.0 << QString();
        // Copies are compared by the number they read as, not by their text, so these three agree
        // and give no note.
        QTest::newRow("copies agree, written apart") << QStringList{"3", "3.0", " 3"} << 3.0 << QString();
        // The note lists each distinct day count once, in ascending order, so the repeated 2 shows
        // once, and it names the 7 chosen.
        QTest::newRow("copies disagree: the longest, and said")
            << QStringList{"7", "2", "3", "2"} << 7.0
            << QStringLiteral("各複本租約天數不同（2、3、7），採用最長的 7 天");
        QTest::newRow("a copy that does not read is passed over") << QStringList{"三天", "3"} << 3.0 << QString();
        // Zero and negative counts are refused just like text; when no copy reads, the note quotes
        // the first copy's text.
        QTest::newRow("no copy reads: the first text is said")
            << QStringList{"三天", "0", "-2"} << 0.0 << QStringLiteral("租約天數「三天」不能用，無法計算到期日");
    }

    void titleIsJudgedByItsLongestReadableCopy()
    {
        QFETCH(QStringList, copies);
        QFETCH(double, days);
        QFETCH(QString, note);
        TitleContractDays title;
        for (const QString& copy : copies)
            title.addCopy(copy);
        // value_or(0) turns "no days settled" into the 0 that the days column uses for none.
        QCOMPARE(title.days().value_or(0), days);
        QCOMPARE(title.note(), note);
    }
};

QTEST_GUILESS_MAIN(TestDueDates)
#include "tst_duedates.moc"
