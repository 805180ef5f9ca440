#include "admin/Maintenance.h"

#include "admin/AdminError.h"
#include "admin/Interrupts.h"
#include "data/Database.h"
#include "data/ShopLocation.h"
#include "data/sqlite/SqliteFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace osmira::admin {

void backupFile(const QString& source, const QString& target, bool force)
{
    const QFileInfo from(source);
    const QFileInfo to(target);
    if (!isServerLocation(source) && !from.isFile())
        throw AdminError(QStringLiteral("找不到資料庫檔案「%1」。").arg(from.fileName()));
    if (!isServerLocation(source) && !sqlite::looksLikeSqlite(source))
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
        Database::open(source, Store::OpenMode::ReadOnly)->store().backupTo(temporary);
        // The same check as `check`: a copy of a damaged file is no backup, and it must never take the
        // place of an older backup that is whole. So no copy is kept; the old backup stays as it was.
        const QStringList damage = checkFile(temporary);
        if (!damage.isEmpty()) {
            const bool sourceDamaged = !checkFile(source).isEmpty();
            const QString kept = to.exists() ? QStringLiteral("舊的備份「%1」保持原樣。").arg(target) : QString();
            throw AdminError(
                DataError::Kind::Damaged,
                sourceDamaged ? QStringLiteral("資料庫檔案「%1」已損壞，沒有做備份。%2請執行 osmira-admin check "
                                               "查看問題，並向維修人員求助。問題：%3")
                                    .arg(from.fileName(), kept, damage.join(QStringLiteral("；")))
                              : QStringLiteral("備份出來的檔案沒有通過檢查（可能是磁碟有問題），沒有做備份。%1問題：%2")
                                    .arg(kept, damage.join(QStringLiteral("；"))));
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
    } catch (...) {
        sqlite::removeWithSideFiles(temporary);
        throw;
    }
}

QStringList checkFile(const QString& path)
{
    const QFileInfo info(path);
    if (!isServerLocation(path) && !info.exists())
        return {QStringLiteral("找不到資料庫檔案「%1」").arg(info.fileName())};
    if (!isServerLocation(path) && (!info.isFile() || !sqlite::looksLikeSqlite(path)))
        return {QStringLiteral("檔案「%1」不是 SQLite 資料庫（可能是舊的 Access 檔案或已損壞）").arg(info.fileName())};
    QStringList found;
    try {
        auto db = Database::open(path, Store::OpenMode::ReadOnly);
        for (const QString& line : db->store().integrityProblems(Store::Check::Full))
            found << QStringLiteral("完整性檢查：%1").arg(line);
        found << db->store().schemaProblems();
    } catch (const DataError& e) {
        // A file in use, or a server that does not answer, is not a damaged shop: the owner is told to try later,
        // with an exit code of its own. Nor is a login the server refuses, or a setting refused before it is used.
        if (e.kind() == DataError::Kind::Busy || e.kind() == DataError::Kind::Unreachable ||
            e.kind() == DataError::Kind::Refused || e.kind() == DataError::Kind::Usage)
            throw;
        found << e.message();
    }
    return found;
}

} // namespace osmira::admin
