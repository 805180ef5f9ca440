// How often the back office's door takes a password, on a scripted clock: a few wrong ones cost nothing, then each
// further one waits twice as long as the last, up to a longest wait; per name, and over once the name signs in.
#include "shop/SignInPace.h"

#include <QTest>

using osmira::signin::SignInPace;

class TestSignInPace : public QObject {
    Q_OBJECT

private slots:
    void theWaitGrowsWithEachWrongPassword_data()
    {
        QTest::addColumn<int>("wrong");
        QTest::addColumn<qint64>("waitMs");
        QTest::newRow("none") << 0 << qint64(0);
        QTest::newRow("1") << 1 << qint64(0);
        QTest::newRow("2") << 2 << qint64(0);
        QTest::newRow("3") << 3 << qint64(5'000);
        QTest::newRow("4") << 4 << qint64(10'000);
        QTest::newRow("5") << 5 << qint64(20'000);
        QTest::newRow("8") << 8 << qint64(160'000);
        QTest::newRow("9: the longest") << 9 << qint64(300'000);
        QTest::newRow("10 000: no longer") << 10'000 << qint64(300'000);
    }

    void theWaitGrowsWithEachWrongPassword()
    {
        QFETCH(int, wrong);
        QFETCH(qint64, waitMs);
        qint64 now = 1'000'000;
        SignInPace pace([&] { return now; });
        for (int i = 0; i < wrong; ++i) {
            // Each try is taken only once the wait before it is over.
            now += pace.waitMs(QStringLiteral("店長"));
            QCOMPARE(pace.waitMs(QStringLiteral("店長")), qint64(0));
            pace.wrong(QStringLiteral("店長"));
        }
        QCOMPARE(pace.waitMs(QStringLiteral("店長")), waitMs);
        QCOMPARE(pace.wrongCount(QStringLiteral("店長")), wrong);
        if (waitMs > 0) {
            now += waitMs - 1;
            QCOMPARE(pace.waitMs(QStringLiteral("店長")), qint64(1));
            QCOMPARE(pace.waitText(QStringLiteral("店長")),
                     QStringLiteral("密碼已經連續錯了 %1 次，請等 1 秒後再試。").arg(wrong));
            now += 1;
            QCOMPARE(pace.waitMs(QStringLiteral("店長")), qint64(0));
        }
    }

    void eachNameKeepsItsOwnCount()
    {
        qint64 now = 0;
        SignInPace pace([&] { return now; });
        for (int i = 0; i < 3; ++i)
            pace.wrong(QStringLiteral("店長"));
        QCOMPARE(pace.waitMs(QStringLiteral("店長")), qint64(5'000));
        QCOMPARE(pace.waitText(QStringLiteral("店長")), QStringLiteral("密碼已經連續錯了 3 次，請等 5 秒後再試。"));
        // The same person however the name is spaced or cased; another name is not slowed.
        pace.wrong(QStringLiteral("Boss"));
        pace.wrong(QStringLiteral(" BOSS "));
        QCOMPARE(pace.waitMs(QStringLiteral("boss")), qint64(0));
        pace.wrong(QStringLiteral("boss"));
        QCOMPARE(pace.waitMs(QStringLiteral("Boss")), qint64(5'000));
        QCOMPARE(pace.waitMs(QStringLiteral("老闆")), qint64(0));

        // A sign-in starts the count over: the next wrong one costs nothing again.
        now += 5'000;
        pace.signedIn(QStringLiteral("店長"));
        pace.wrong(QStringLiteral("店長"));
        QCOMPARE(pace.wrongCount(QStringLiteral("店長")), 1);
        QCOMPARE(pace.waitMs(QStringLiteral("店長")), qint64(0));
        QCOMPARE(pace.wrongCount(QStringLiteral("boss")), 3); // another name's count stays
    }
};

QTEST_GUILESS_MAIN(TestSignInPace)
#include "tst_signinpace.moc"
