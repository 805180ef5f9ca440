// How often the back office's door takes a password, on a scripted clock: a few wrong ones cost nothing, then each
// further one waits twice as long as the last, up to a longest wait; per name, and over once the name signs in.
#include "shop/SignInPace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

    // Kept in a file, the count outlives the program: started again, the door still waits, and a sign-in clears it.
    void startingAgainDoesNotStartTheCountOver()
    {
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath(QStringLiteral("pace"));
        qint64 now = 1'000'000;
        {
            SignInPace pace([&] { return now; }, file);
            QCOMPARE(pace.waitMs(QStringLiteral("店長")), qint64(0)); // no file yet
            for (int i = 0; i < 4; ++i) {
                now += pace.waitMs(QStringLiteral("店長"));
                pace.wrong(QStringLiteral("店長"));
            }
            pace.wrong(QStringLiteral("名字 有空格"));
        }
        const QFile::Permissions permissions = QFile::permissions(file);
        QVERIFY(permissions.testFlag(QFile::ReadOwner));
        QVERIFY(!(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
        now += 2'000;
        {
            SignInPace again([&] { return now; }, file);
            QCOMPARE(again.wrongCount(QStringLiteral("店長")), 4);
            QCOMPARE(again.waitMs(QStringLiteral("店長")), qint64(8'000));
            QCOMPARE(again.wrongCount(QStringLiteral("名字 有空格")), 1);
            now += 8'000;
            again.signedIn(QStringLiteral("店長"));
        }
        SignInPace third([&] { return now; }, file);
        QCOMPARE(third.wrongCount(QStringLiteral("店長")), 0);
        QCOMPARE(third.wrongCount(QStringLiteral("名字 有空格")), 1);
    }

    // The computer's clock set back an hour does not lengthen a wait beyond the count's own.
    void aClockSetBackWaitsNoLongerThanTheCount()
    {
        qint64 now = 10'000'000;
        SignInPace pace([&] { return now; });
        for (int i = 0; i < 3; ++i)
            pace.wrong(QStringLiteral("店長"));
        now -= 3'600'000;
        QCOMPARE(pace.waitMs(QStringLiteral("店長")), SignInPace::kFirstWaitMs);
    }
};

QTEST_GUILESS_MAIN(TestSignInPace)
#include "tst_signinpace.moc"
