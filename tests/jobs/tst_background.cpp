/*
 * Tests Background, which runs one piece of work on another thread, hands it a StopFlag to poll,
 * and delivers the work's return value to a done callback on the thread that called start, tied to
 * a context QObject. The tests check which threads the work and the callback run on, that stop()
 * reaches the flag, that a destroyed context gets no callback, that destroying the handle stops
 * and waits, and that start refuses a second piece until done has come.
 */
#include "jobs/Background.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

using osmira::jobs::Background;
using osmira::jobs::StopFlag;

class TestBackground : public QObject {
    Q_OBJECT

private slots:
    void doneComesOnTheCallersThreadWithTheResult();
    void stopReachesTheWork();
    void aContextGoneFirstGetsNoCallback();
    void droppingTheHandleStopsAndWaits();
    void oneWorkAtATime();
};

void TestBackground::doneComesOnTheCallersThreadWithTheResult()
{
    QObject context;
    Background background;
    QThread* workThread = nullptr;
    QThread* doneThread = nullptr;
    int result = 0;
    QVERIFY(background.start(
        &context,
        [&workThread](const StopFlag&) {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](int value) {
            doneThread = QThread::currentThread();
            result = value;
        }));
    QVERIFY(background.running());
    // QTRY_COMPARE spins the event loop, which lets the done call reach this thread.
    QTRY_COMPARE(result, 42);
    QCOMPARE(doneThread, QThread::currentThread());
    QVERIFY(workThread != nullptr);
    QVERIFY(workThread != QThread::currentThread());
    QVERIFY(!background.running());
}

void TestBackground::stopReachesTheWork()
{
    QObject context;
    Background background;
    QSemaphore started;
    std::optional<bool> stopped;
    background.start(
        &context,
        [&started](const StopFlag& stop) {
            // The semaphore holds stop() back until the work has begun, so the loop itself sees
            // the flag; the deadline caps a stop that never arrives at about 10 s.
            started.release();
            QDeadlineTimer deadline(10000);
            while (!stop.requested() && !deadline.hasExpired())
                QThread::msleep(1);
            return stop.requested();
        },
        [&stopped](bool value) { stopped = value; });
    started.acquire();
    background.stop();
    QTRY_VERIFY(stopped.has_value());
    QVERIFY(*stopped);
}

void TestBackground::aContextGoneFirstGetsNoCallback()
{
    Background background;
    QSemaphore go;
    bool called = false;
    {
        QObject context;
        background.start(
            &context, [&go](const StopFlag&) { go.acquire(); }, [&called] { called = true; });
    }
    go.release();
    background.wait();
    QTest::qWait(50); // a queued call, were one posted, would be delivered here
    QVERIFY(!called);
}

void TestBackground::droppingTheHandleStopsAndWaits()
{
    QObject context;
    std::atomic<bool> workEnded{false};
    bool called = false;
    {
        Background background;
        background.start(
            &context,
            [&workEnded](const StopFlag& stop) {
                while (!stop.requested())
                    QThread::msleep(1);
                workEnded = true;
            },
            [&called] { called = true; });
    }
    // Checked right after the scope closes: unless the destructor set the flag and waited, the
    // loop could still be running here.
    QVERIFY(workEnded.load());
    QTest::qWait(50);
    QVERIFY(!called);
}

void TestBackground::oneWorkAtATime()
{
    QObject context;
    Background background;
    QSemaphore go;
    int done = 0;
    QVERIFY(background.start(
        &context, [&go](const StopFlag&) { go.acquire(); }, [&done] { ++done; }));
    // The first work is still blocked on go, so this start is refused and its +10 never runs; done
    // reaches 1, not 11.
    QVERIFY(!background.start(
        &context, [](const StopFlag&) {}, [&done] { done += 10; }));
    go.release();
    QTRY_COMPARE(done, 1);
    // Once done has come, the handle takes the next piece.
    QVERIFY(background.start(
        &context, [](const StopFlag&) {}, [&done] { done += 10; }));
    QTRY_COMPARE(done, 11);
}

QTEST_GUILESS_MAIN(TestBackground)
#include "tst_background.moc"
