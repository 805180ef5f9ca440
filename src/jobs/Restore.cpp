/*
 * Checks a backup file and puts it in the place of the shop. Both public jobs first refuse a
 * backup that is not a file, is the shop's own file or is no database, then run the whole-file
 * check before anything else. lookIntoBackup then only counts rows through a read-only store.
 * restoreBackup builds the hooks that restoreShop calls (progress, the pending temporary file, the
 * kept-aside name and the check for other users) and hands them over with the opened backup.
 * keptAsideName and usersText give those hooks and messages their words.
 */
#include "jobs/Restore.h"

#include "data/Schema.h"
#include "data/ShopLocation.h"
#include "formats/EngineWords.h"
#include "jobs/Interrupts.h"
#include "jobs/JobError.h"
#include "jobs/Maintenance.h"
#include "shop/ShopText.h"

#include <QDir>
#include <QFileInfo>

namespace osmira::jobs {

namespace {

// A backup that is not there, is no database, or is the shop's own file: refused before anything is read.
void refuseBackupFile(const QString& shop, const QString& backup)
{
    const QString name = QFileInfo(backup).fileName();
    // A server's connection string is refused here: a backup is always a file.
    if (!inFileSystem(backup))
        throw UsageError(QStringLiteral("要還原的必須是備份檔案，不是伺服器。"));
    // Canonical paths also catch a relative path or a link to the shop's file. The shop must
    // exist, so the empty canonical path of a missing backup can never match it.
    if (inFileSystem(shop) && QFileInfo::exists(shop) &&
        QFileInfo(shop).canonicalFilePath() == QFileInfo(backup).canonicalFilePath())
        throw UsageError(QStringLiteral("「%1」就是本店的資料庫檔案本身，不是備份。").arg(name));
    switch (locationState(backup)) {
    case LocationState::Missing:
        throw JobError(DataError::Kind::Missing, QStringLiteral("找不到備份檔「%1」。").arg(name));
    case LocationState::NotAFile:
    case LocationState::NotADatabase:
        throw JobError(DataError::Kind::NotShopFile,
                       QStringLiteral("「%1」不是本系統的備份檔（可能是其他檔案或已損壞）。").arg(name));
    // Any other state reads as a database; checkFile judges the rest.
    default:
        break;
    }
}

// Gives the desk's word for a known program name, and a general word for any other.
QString programWords(const QString& program)
{
    if (program == QLatin1String("osmira"))
        return QStringLiteral("櫃台");
    if (program == QLatin1String("osmira-office"))
        return QStringLiteral("後台");
    if (program == QLatin1String("osmira-admin"))
        return QStringLiteral("osmira-admin 指令");
    return QStringLiteral("程式");
}

} // namespace

BackupContents lookIntoBackup(const QString& shop, const QString& backup, JobListener& listener)
{
    refuseBackupFile(shop, backup);
    BackupContents contents;
    contents.problems = checkFile(backup, listener);
    if (!contents.problems.isEmpty())
        return contents; // a damaged file's rows are not worth counting, and may not be countable
    auto store = openStore(backup, Store::OpenMode::ReadOnly);
    listener.step(QStringLiteral("正在計算備份裡的資料……"));
    // Each row counts, and on the daily sheet its date is also read. Any parsed date later than
    // lastDay replaces it, so lastDay ends as the latest. The callback stops the scan on cancel,
    // and the throw after it keeps a partial count from being reported.
    const auto count = [&](const schema::Table& t, int dateColumn) {
        qint64 rows = 0;
        store->scanRows(t, dateColumn >= 0 ? std::vector<int>{dateColumn} : std::vector<int>{},
                        [&](Store::RowId, const Store::Values& values) {
                            ++rows;
                            if (dateColumn >= 0 && values.at(0))
                                if (const auto day = text::parseDate(*values.at(0)))
                                    if (!contents.lastDay || *day > *contents.lastDay)
                                        contents.lastDay = day;
                            return !listener.cancelled();
                        });
        if (listener.cancelled())
            throw cancelledError();
        contents.tables.emplace_back(t.name, rows);
    };
    const schema::Table& daily = schema::table(QString::fromUtf8(schema::kDaily));
    for (const auto& t : schema::tables())
        count(t, t.name == daily.name ? t.indexOf(schema::daily::kDate) : -1);
    // The program's own tables are counted only when the backup has them, after the schema's
    // tables.
    for (const auto& t : schema::ownTables())
        if (store->hasTable(t))
            count(t, -1);
    return contents;
}

QString keptAsideName(const QString& shop, const QDateTime& now)
{
    const QFileInfo info(shop);
    const QString stem =
        QStringLiteral("%1-還原前-%2").arg(info.completeBaseName(), now.toString(QStringLiteral("yyyy-MM-dd-HHmm")));
    // A shop file without a suffix gets no trailing dot.
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString name = info.dir().filePath(stem + suffix);
    // isSymLink is also tested because exists() follows links, and a dangling link still holds the
    // name. If "…-1530.mdb" is taken, "…-1530-2.mdb" is tried, then "-3", and so on.
    for (int n = 2; QFileInfo(name).exists() || QFileInfo(name).isSymLink(); ++n)
        name = info.dir().filePath(QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix));
    return name;
}

QString usersText(const std::vector<ShopUser>& users)
{
    QStringList words;
    for (const ShopUser& user : users) {
        // A server session has a place to show. Pid 0 is another user's desk with nothing more
        // known. Otherwise it is a local process named by its program.
        if (!user.where.isEmpty())
            words << QStringLiteral("%1（%2）")
                         .arg(user.program.isEmpty() ? QStringLiteral("程序 %1").arg(user.pid) : user.program,
                              user.where);
        else if (user.pid == 0)
            words << QStringLiteral("另一位使用者的櫃台或後台");
        else
            words << QStringLiteral("%1 %2（程序 %3）").arg(programWords(user.program), user.program).arg(user.pid);
    }
    return words.join(QStringLiteral("、"));
}

RestoreResult restoreBackup(const RestoreOptions& options, JobListener& listener)
{
    const QString& shop = options.shop;
    const QString& backup = options.backup;
    refuseBackupFile(shop, backup);
    // A file shop must already be a regular file; a server connection skips this test.
    if (inFileSystem(shop)) {
        const QFileInfo shopFile(shop);
        if (!shopFile.isFile())
            throw JobError(DataError::Kind::Missing,
                           QStringLiteral("找不到資料庫檔案「%1」，沒有可還原的地方。").arg(shopFile.fileName()));
    }
    // The backup is checked whole before anything of the shop is touched: a damaged copy never takes its place.
    const QStringList problems = checkFile(backup, listener);
    if (!problems.isEmpty())
        throw JobError(DataError::Kind::Damaged,
                       QStringLiteral("備份檔「%1」沒有通過檢查，沒有還原，本店保持原樣：%2。")
                           .arg(QFileInfo(backup).fileName(), formats::problemsSummary(problems)));

    RestoreResult result;
    RestoreHooks hooks;
    hooks.temporary = [](const QString& temporary) { interrupts::setPending(temporary); };
    hooks.copying = progressTo(listener, QStringLiteral("正在把備份複製回來……"));
    hooks.checking = progressTo(listener, QStringLiteral("正在檢查還原出來的資料……"));
    const bool file = inFileSystem(shop);
    if (file)
        hooks.keptAside = result.keptAside = keptAsideName(shop, options.now);
    // An empty list lets the restore go on. Any other user makes it throw Busy before the shop is
    // touched.
    hooks.nobodyElse = [&](const std::vector<ShopUser>& others) {
        if (others.empty())
            return;
        throw JobError(DataError::Kind::Busy,
                       file ? QStringLiteral("%1還開著：%2。請先關閉它們，再還原；本店保持原樣。")
                                  .arg(describeLocation(shop), usersText(others))
                            : QStringLiteral("%1上還有 %2 個連線：%3。請先關閉所有櫃台和後台，再還原；本店保持原樣。")
                                  .arg(describeLocation(shop))
                                  .arg(others.size())
                                  .arg(usersText(others)));
    };
    // The backup is opened only after it has passed the check.
    auto from = openStore(backup, Store::OpenMode::ReadOnly);
    result.counts = restoreShop(*from, shop, hooks);
    return result;
}

} // namespace osmira::jobs
