// How long a desk's save waits while the shop is copied as `osmira-admin backup` and the daily backup copy it.
//
//   backup_wait_bench DIR FILMS DAILY [ROUNDS [BURST_MS LULL_MS]]
//
// Makes DIR/Osmira影片資料庫.mdb with FILMS films and DAILY daily rows by SQL when it is not there (kept for the
// next run), then, ROUNDS times: a desk (the desk's own store, on a thread and a connection of its own) saves a
// daily row every 50 ms, one transaction each, for BURST_MS, then rests for LULL_MS, and again, while the shop is
// copied into DIR; the longest wait of a save for the file (as the store tells its waits), the longest save,
// saves refused and the time of the copy (its pages, then the whole with the check of the copy) are printed.
// By default the desk never rests (LULL_MS 0).
#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/JobListener.h"
#include "jobs/Maintenance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace osmira;

namespace {

void makeShop(const QString& path, qint64 films, qint64 daily)
{
    {
        auto created = Shop::createNew(path);
    }
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA synchronous = OFF");
    db.exec("BEGIN");
    db.exec(
        "INSERT INTO \"VCD-影片記錄\" (\"條碼\", \"片名\", \"計片點數\", \"DVD or VCD\", \"租約天數\", \"出片日期\") "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(films) + ") SELECT 'B' || i, '影片名稱第 ' || i || ' 號', 1, 'DVD', 3, '2026/1/1' FROM n");
    db.exec("INSERT INTO \"日計表\" (\"客戶\", \"日期\", \"收到\", \"說明\", \"員工姓名\") "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(daily) +
            ") SELECT 'A' || (i % 100000), '2026/' || (1 + i % 12) || '/' || (1 + i % 28), 100, '租片 B' || i, "
            "'小美' FROM n");
    db.exec("COMMIT");
}

struct Round {
    double copySeconds = 0;
    int saves = 0;
    int savesDuringCopy = 0;
    int refused = 0;
    qint64 longestWaitUs = 0;
    qint64 longestSaveUs = 0;
    qint64 longestSaveDuringCopyUs = 0;
};

class CopyPhase final : public jobs::JobListener {
public:
    QElapsedTimer timer;
    qint64 pagesMs = -1;
    void step(const QString& text) override
    {
        if (pagesMs < 0 && text.contains(QStringLiteral("檢查")))
            pagesMs = timer.elapsed();
    }
};

Round runRound(const QString& shop, const QString& copy, int burstMs, int lullMs, double& pagesSeconds)
{
    Round round;
    std::atomic<bool> stop{false};
    std::atomic<bool> copying{false};
    std::mutex lock;
    std::thread desk([&] {
        auto db = Shop::openExisting(shop);
        QElapsedTimer waited;
        db->store().setWaitObserver([&](bool waiting) {
            if (waiting) {
                waited.start();
            } else if (waited.isValid()) {
                std::lock_guard<std::mutex> guard(lock);
                round.longestWaitUs = std::max(round.longestWaitUs, waited.nsecsElapsed() / 1000);
            }
        });
        const auto& table = schema::table(QString::fromUtf8(schema::kDaily));
        Store::NewRow row(table.columns.size());
        row[table.indexOf(QStringLiteral("客戶"))] = QStringLiteral("A001");
        row[table.indexOf(QStringLiteral("日期"))] = QStringLiteral("2026/12/13");
        row[table.indexOf(QStringLiteral("收到"))] = QStringLiteral("100");
        QElapsedTimer burst;
        burst.start();
        while (!stop) {
            if (lullMs > 0 && burst.elapsed() > burstMs) {
                for (int rested = 0; rested < lullMs && !stop; rested += 50)
                    QThread::msleep(50);
                burst.restart();
                continue;
            }
            const bool during = copying;
            QElapsedTimer save;
            save.start();
            try {
                Transaction tx(db->store());
                db->store().insert(table, row);
                tx.commit();
            } catch (const DataError& e) {
                std::lock_guard<std::mutex> guard(lock);
                ++round.refused;
                std::fprintf(stderr, "save refused: %s\n", qPrintable(e.message()));
            }
            const qint64 us = save.nsecsElapsed() / 1000;
            {
                std::lock_guard<std::mutex> guard(lock);
                ++round.saves;
                round.longestSaveUs = std::max(round.longestSaveUs, us);
                if (during || copying) {
                    ++round.savesDuringCopy;
                    round.longestSaveDuringCopyUs = std::max(round.longestSaveDuringCopyUs, us);
                }
            }
            QThread::msleep(50);
        }
    });
    QThread::msleep(1000);
    QElapsedTimer timer;
    timer.start();
    copying = true;
    CopyPhase phase;
    phase.timer.start();
    try {
        jobs::backupShop({shop, copy, false}, phase);
    } catch (const DataError& e) {
        std::printf("no copy: %s\n", qPrintable(e.message()));
    }
    copying = false;
    round.copySeconds = timer.nsecsElapsed() / 1e9;
    pagesSeconds = phase.pagesMs / 1000.0;
    QThread::msleep(500);
    stop = true;
    desk.join();
    return round;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: backup_wait_bench DIR FILMS DAILY [ROUNDS [BURST_MS LULL_MS]]\n");
        return 2;
    }
    const QDir dir(args.at(1));
    const QString shop = dir.filePath(QString::fromUtf8(schema::kFileName));
    if (!QFile::exists(shop)) {
        QElapsedTimer made;
        made.start();
        makeShop(shop, args.at(2).toLongLong(), args.at(3).toLongLong());
        std::printf("made the shop in %.1f s\n", made.nsecsElapsed() / 1e9);
    }
    std::printf("shop: %.1f MB\n", QFileInfo(shop).size() / 1e6);
    const int rounds = args.size() > 4 ? args.at(4).toInt() : 3;
    const int burstMs = args.size() > 6 ? args.at(5).toInt() : 0;
    const int lullMs = args.size() > 6 ? args.at(6).toInt() : 0;
    for (int i = 1; i <= rounds; ++i) {
        const QString copy = dir.filePath(QStringLiteral("copy-%1.mdb").arg(i));
        QFile::remove(copy);
        double pages = 0;
        const Round r = runRound(shop, copy, burstMs, lullMs, pages);
        QFile::remove(copy);
        std::printf("round %d: pages copied in %.2f s, copy and its check %.2f s; %d saves (%d while copying), %d "
                    "refused; longest wait for the file "
                    "%.1f ms; longest save %.1f ms (while copying %.1f ms)\n",
                    i, pages, r.copySeconds, r.saves, r.savesDuringCopy, r.refused, r.longestWaitUs / 1000.0,
                    r.longestSaveUs / 1000.0, r.longestSaveDuringCopyUs / 1000.0);
        std::fflush(stdout);
    }
    return 0;
}
