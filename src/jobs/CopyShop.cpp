/*
 * Resolves the shop words given on the command line and runs a whole-shop copy. The source is
 * opened read-only, and copyShopTo builds the target with two progress hooks that pass the copying
 * and the check on to the listener.
 */
#include "jobs/CopyShop.h"

#include "data/NewShop.h"
#include "data/ShopLocation.h"
#include "jobs/JobError.h"
#include "jobs/Targets.h"

#include <QDir>
#include <QFileInfo>

namespace osmira::jobs {

QString shopArgument(const QString& word, const QString& workingFolder)
{
    if (word != QLatin1String(kServerWord))
        return word;
    const auto conninfo = settingServer(workingFolder);
    if (!conninfo)
        throw UsageError(QStringLiteral("沒有設定資料庫伺服器：請設定環境變數 %1，或在這個資料夾的 %2 寫入連線設定。")
                             .arg(serverSettingVariable(), serverSettingFile()));
    return *conninfo;
}

TableCounts copyWholeShop(const CopyOptions& options, JobListener& listener)
{
    const QString& from = options.from;
    const QString& to = options.to;
    // Equal text counts as the same shop. So do two file paths that resolve to the same absolute
    // file, such as ./a.mdb and a.mdb. Either way the copy is refused before anything is opened.
    if (from == to || (inFileSystem(from) && inFileSystem(to) &&
                       QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath()))
        throw UsageError(QStringLiteral("來源和目的地是同一個資料庫。"));
    refuseOccupiedShop(to);
    auto source = openStore(from, Store::OpenMode::ReadOnly);
    NewShopHooks hooks = newShopHooks(QString(), false, Writing::NewShop);
    hooks.copying = progressTo(listener, QStringLiteral("正在複製資料……"));
    hooks.checking = progressTo(listener, QStringLiteral("正在檢查複製出來的資料庫……"));
    return copyShopTo(*source, to, hooks);
}

} // namespace osmira::jobs
