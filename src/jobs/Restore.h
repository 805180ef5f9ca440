#pragma once

#include "data/ShopCopy.h"
#include "data/ShopRestore.h"
#include "jobs/JobListener.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// Putting a backup back: first what it holds and whether it is whole, then the backup in the shop's place. The shop
// as it was is never deleted: a file is kept beside under a dated name, and a server's shop is replaced in one
// transaction only when no desk is connected to it.
namespace osmira::jobs {

// What a backup file holds, for the owner to see before putting it back.
struct BackupContents {
    std::vector<std::pair<QString, qint64>> tables; // the four tables' names and rows, then the program's own it has
    std::optional<QDate> lastDay;                   // the last day of the daily takings sheet, nullopt when empty
    QStringList problems;                           // what `check` finds wrong with it; empty when whole
};

// Reads and checks the backup. Throws JobError when it is not there, is no database of the shop's engine, or is the
// shop's own file; a file that is one but is damaged or not this shop's comes back with its problems. The listener
// hears the check.
BackupContents lookIntoBackup(const QString& shop, const QString& backup, JobListener& listener);

struct RestoreOptions {
    QString shop;   // the shop to restore: its file, or the server's connection string
    QString backup; // the backup file to put back
    QDateTime now;  // names the file the shop as it was is kept under
};

struct RestoreResult {
    TableCounts counts; // the rows of the restored shop, in the order of schema::tables()
    QString keptAside;  // a file shop: where the shop as it was now lies; empty for a server
};

// Checks the backup, then puts it in the place of the shop (data/ShopRestore.h). Refused, with the shop untouched,
// when the backup is not whole, when another program has the shop's file open or another session is connected to
// the server's database (the message names them), and when the run is cancelled or fails on the way. The listener
// hears the check of the backup, the copy and the check of the copy.
RestoreResult restoreBackup(const RestoreOptions& options, JobListener& listener);

// The name the shop file as it was is kept under, beside it: 「Osmira影片資料庫-還原前-2026-12-13-1530.mdb」, with
// 「-2」, 「-3」… added when that name is taken.
QString keptAsideName(const QString& shop, const QDateTime& now);

// Who else uses the shop, in the shop's language: 「櫃台 osmira（程序 4711）」, 「另一位使用者的櫃台或後台」, a
// server's 「osmira 4711@counter1（clerk@192.168.1.20）」.
QString usersText(const std::vector<ShopUser>& users);

} // namespace osmira::jobs
