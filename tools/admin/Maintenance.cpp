#include "admin/Maintenance.h"

#include "admin/AdminError.h"
#include "admin/Interrupts.h"
#include "data/Schema.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <cstdio>

namespace osmira::admin {

namespace {

constexpr int kBusyWaitMs = 5000;
constexpr int kBackupPatienceMs = 30000; // the desk holds its write lock only for the moment of a save

bool looksLikeSqlite(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// A run killed while writing (an import, a save at the desk) leaves its journal beside the file.
// SQLite puts the file back from it on the next read, but only on a connection that may write, so a
// read-only look would fail on it: let a writing connection do that first.
void rollBackInterruptedWrite(const QString& path)
{
    const QFileInfo journal(path + QStringLiteral("-journal"));
    if (!journal.exists() || journal.size() == 0 || !QFileInfo(path).isWritable())
        return;
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
        db.setBusyTimeout(kBusyWaitMs);
        db.exec("SELECT count(*) FROM sqlite_master");
        if (!QFile::exists(journal.filePath()))
            return;
        // A run killed before its first change reached the file leaves a journal that is not hot, and
        // SQLite leaves it lying there. A write begun and rolled back makes SQLite take it away itself.
        const int version = db.execAndGet("PRAGMA user_version").getInt();
        db.setBusyTimeout(0); // a writer at work means the journal is its own: leave it be
        db.exec("BEGIN IMMEDIATE");
        db.exec("PRAGMA user_version = " + std::to_string(version));
        db.exec("ROLLBACK");
    } catch (const SQLite::Exception&) {
        // Mostly a desk saving this very moment, whose journal this is. The reading that follows waits
        // for it in its own way, and says so if the file cannot be read.
    }
}

std::unique_ptr<SQLite::Database> openForReading(const QString& path)
{
    rollBackInterruptedWrite(path);
    auto db = std::make_unique<SQLite::Database>(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
    db->setBusyTimeout(kBusyWaitMs);
    return db;
}

void removeWithJournal(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

QStringList integrityProblems(SQLite::Database& db, const char* pragma)
{
    QStringList found;
    SQLite::Statement check(db, pragma);
    while (check.executeStep()) {
        const QString line = QString::fromUtf8(check.getColumn(0).getText());
        if (line != QLatin1String("ok"))
            found << line;
    }
    return found;
}

} // namespace

void backupFile(const QString& source, const QString& target, bool force)
{
    const QFileInfo from(source);
    const QFileInfo to(target);
    if (!from.isFile())
        throw AdminError(QStringLiteral("找不到資料庫檔案「%1」。").arg(from.fileName()));
    if (!looksLikeSqlite(source))
        throw AdminError(QStringLiteral("檔案「%1」不是本系統的資料庫，無法備份。").arg(from.fileName()));
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        throw AdminError(QStringLiteral("備份檔不能就是資料庫檔案本身。"));
    if (to.exists() && !force)
        throw AdminError(QStringLiteral("備份檔「%1」已經存在；要覆寫請加上 --force。").arg(target));
    if (to.exists() && !to.isFile())
        throw AdminError(QStringLiteral("「%1」不是一般檔案，無法覆寫。").arg(target));
    if (!to.dir().exists())
        throw AdminError(QStringLiteral("資料夾「%1」不存在。").arg(to.dir().path()));

    interrupts::clearStaleBeside(to.filePath(), QStringLiteral("備份中"));
    const QString temporary = interrupts::temporaryBeside(to.filePath(), QStringLiteral("備份中"));
    interrupts::PendingFile pending(temporary);
    try {
        {
            auto src = openForReading(source);
            SQLite::Database copy(QFile::encodeName(temporary).toStdString(),
                                  SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            {
                // One step copies every page under one read lock: a save by the desk waits for it
                // or comes before it, never in the middle.
                SQLite::Backup backup(copy, *src);
                QDeadlineTimer patience(kBackupPatienceMs);
                for (;;) {
                    const int rc = backup.executeStep(-1);
                    if (rc == SQLITE_DONE)
                        break;
                    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED && rc != SQLITE_OK)
                        throw AdminError(QStringLiteral("備份失敗：%1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
                    if (patience.hasExpired())
                        throw AdminError(QStringLiteral("資料庫檔案「%1」一直被其他程式鎖住，無法備份，請稍後再試。")
                                             .arg(from.fileName()));
                    QThread::msleep(50);
                }
            }
        }
        // The same check as `check`: a copy of a damaged file is no backup, and it must never take the
        // place of an older backup that is whole. So no copy is kept; the old backup stays as it was.
        const QStringList damage = checkFile(temporary);
        if (!damage.isEmpty()) {
            const bool sourceDamaged = !checkFile(source).isEmpty();
            const QString kept = to.exists() ? QStringLiteral("舊的備份「%1」保持原樣。").arg(target) : QString();
            throw AdminError((
                sourceDamaged ? QStringLiteral("資料庫檔案「%1」已損壞，沒有做備份。%2請執行 osmira-admin check "
                                               "查看問題，並向維修人員求助。問題：%3")
                                    .arg(from.fileName(), kept, damage.join(QStringLiteral("；")))
                              : QStringLiteral("備份出來的檔案沒有通過檢查（可能是磁碟有問題），沒有做備份。%1問題：%2")
                                    .arg(kept, damage.join(QStringLiteral("；")))));
        }
        bool placed = false;
        if (force) {
            // rename(2) replaces the old backup in one step: there is always a whole backup under the name.
            placed = std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
        } else {
            placed = QFile::rename(temporary, target); // never replaces
        }
        if (!placed)
            throw AdminError(QStringLiteral("無法把備份存成「%1」。").arg(target));
    } catch (const SQLite::Exception& e) {
        removeWithJournal(temporary);
        throw AdminError(QStringLiteral("備份失敗：%1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        removeWithJournal(temporary);
        throw;
    }
}

QStringList checkFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {QStringLiteral("找不到資料庫檔案「%1」").arg(info.fileName())};
    if (!info.isFile() || !looksLikeSqlite(path))
        return {QStringLiteral("檔案「%1」不是 SQLite 資料庫（可能是舊的 Access 檔案或已損壞）").arg(info.fileName())};
    QStringList found;
    try {
        auto db = openForReading(path);
        for (const QString& line : integrityProblems(*db, "PRAGMA integrity_check"))
            found << QStringLiteral("完整性檢查：%1").arg(line);
        const QString missing = schema::problems(*db);
        if (!missing.isEmpty())
            found << missing.split(QStringLiteral("；"));
    } catch (const SQLite::Exception& e) {
        found << QStringLiteral("無法讀取資料庫：%1").arg(QString::fromUtf8(e.what()));
    }
    return found;
}

} // namespace osmira::admin
