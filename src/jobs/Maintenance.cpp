#include "jobs/Maintenance.h"

#include "data/NewShop.h"
#include "data/Shop.h"
#include "data/ShopLocation.h"
#include "formats/EngineWords.h"
#include "jobs/JobError.h"
#include "jobs/Targets.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace osmira::jobs {

using namespace formats;

void backupShop(const BackupOptions& options, JobListener& listener)
{
    const QString& source = options.shop;
    const QString& target = options.target;
    const bool force = options.force;
    const QFileInfo from(source);
    const QFileInfo to(target);
    const LocationState state = locationState(source);
    if (state == LocationState::Missing || state == LocationState::NotAFile)
        throw JobError(QStringLiteral("找不到資料庫檔案「%1」。").arg(from.fileName()));
    if (state == LocationState::NotADatabase)
        throw JobError(QStringLiteral("檔案「%1」不是本系統的資料庫，無法備份。").arg(from.fileName()));
    // The rule of every file the tool writes: an old backup is a database, so it is never replaced, and a plain
    // file only with --force.
    const Said said = options.window ? Said::InAWindow : Said::OnTheCommandLine;
    refuseOverwrite(target, source, force, Writing::Output, said);
    if (!to.dir().exists())
        throw JobError(QStringLiteral("資料夾「%1」不存在。").arg(to.dir().path()));

    try {
        auto db = Shop::open(source, Store::OpenMode::ReadOnly);
        NewShopHooks hooks = newShopHooks(source, force, Writing::Output, said);
        hooks.copying = progressTo(listener, QStringLiteral("正在複製資料……"));
        hooks.checking = progressTo(listener, QStringLiteral("正在檢查備份出來的檔案……"));
        hooks.fileMark = options.mark;
        copyShopTo(db->store(), target, hooks);
    } catch (const DataError& e) {
        // The copy failed the same check as `check`: a copy of a damaged file is no backup, and it must never take
        // the place of anything. So no copy is kept; whatever was under the name stays as it was.
        if (e.kind() != DataError::Kind::Damaged || e.detail().isEmpty())
            throw;
        QStringList damage;
        for (const QString& line : e.detail().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            logEngineWords(QStringLiteral("完整性檢查"), line);
            if (!line.startsWith(QLatin1String("*** in database ")))
                damage << integrityProblemText(line);
        }
        const bool sourceDamaged = !checkFile(source, listener).isEmpty();
        const QString kept = to.exists() ? QStringLiteral("「%1」保持原樣。").arg(target) : QString();
        throw JobError(DataError::Kind::Damaged,
                       sourceDamaged
                           ? QStringLiteral("資料庫檔案「%1」已損壞，沒有做備份。%2請執行 osmira-admin check "
                                            "查看問題，並向維修人員求助。%3。")
                                 .arg(from.fileName(), kept, problemsSummary(damage))
                           : QStringLiteral("備份出來的檔案沒有通過檢查（可能是磁碟有問題），沒有做備份。%1%2。")
                                 .arg(kept, problemsSummary(damage)));
    }
}

QStringList privacyWarnings(const QString& shop)
{
    if (!inFileSystem(shop))
        return {};
    QStringList warnings;
    const QFileInfo file(shop);
    struct stat there {};
    const auto mode = [](mode_t m) { return QStringLiteral("%1").arg(m & 0777, 3, 8, QLatin1Char('0')); };
    if (::stat(QFile::encodeName(shop).constData(), &there) == 0 && (there.st_mode & 0077) != 0)
        warnings << QStringLiteral(
                        "資料庫檔案「%1」這台電腦的其他使用者也能讀取（權限 %2）；會員的電話、地址和員工的密碼"
                        "雜湊都在裡面，建議改成只有自己能讀寫（權限 600）。")
                        .arg(file.fileName(), mode(there.st_mode));
    if (::stat(QFile::encodeName(file.absolutePath()).constData(), &there) == 0 && (there.st_mode & 0077) != 0)
        warnings << QStringLiteral("資料夾「%1」這台電腦的其他使用者也能進入（權限 %2）；建議改成只有自己能進入（權限 "
                                   "700），本店的檔案、備份和報表才不會被別人看到。")
                        .arg(file.absolutePath(), mode(there.st_mode));
    return warnings;
}

QStringList checkFile(const QString& path, JobListener& listener)
{
    const QFileInfo info(path);
    const LocationState state = locationState(path);
    if (state == LocationState::Missing)
        return {QStringLiteral("找不到資料庫檔案「%1」").arg(info.fileName())};
    if (state == LocationState::NotAFile || state == LocationState::NotADatabase)
        return {QStringLiteral("檔案「%1」不是 SQLite 資料庫（可能是舊的 Access 檔案或已損壞）").arg(info.fileName())};
    QStringList found;
    try {
        auto db = Shop::open(path, Store::OpenMode::ReadOnly);
        listener.step(QStringLiteral("正在檢查%1……").arg(describeLocation(path)));
        // The engine's own lines go to the log; the owner reads each in the shop's language. SQLite gives the
        // problems of one table's pages as one text of several lines, headed by the database's name.
        for (const QString& text : db->store().integrityProblems(Store::Check::Full, progressTo(listener))) {
            for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                logEngineWords(QStringLiteral("完整性檢查"), line);
                if (!line.startsWith(QLatin1String("*** in database ")))
                    found << integrityProblemText(line);
            }
        }
        found << db->store().schemaProblems();
    } catch (const DataError& e) {
        // A file in use, or a server that does not answer, is not a damaged shop: the owner is told to try later,
        // with an exit code of its own. Nor is a login the server refuses, or a setting refused before it is used.
        if (e.kind() == DataError::Kind::Busy || e.kind() == DataError::Kind::Unreachable ||
            e.kind() == DataError::Kind::Refused || e.kind() == DataError::Kind::Usage)
            throw;
        if (listener.cancelled()) // stopped half-way: no verdict on the shop
            throw;
        found << e.message();
    }
    return found;
}

} // namespace osmira::jobs
