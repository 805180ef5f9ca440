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

TableCounts copyWholeShop(const CopyOptions& options)
{
    const QString& from = options.from;
    const QString& to = options.to;
    if (from == to || (inFileSystem(from) && inFileSystem(to) &&
                       QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath()))
        throw UsageError(QStringLiteral("來源和目的地是同一個資料庫。"));
    refuseOccupiedShop(to);
    auto source = openStore(from, Store::OpenMode::ReadOnly);
    return copyShopTo(*source, to, newShopHooks(QString(), false, Writing::NewShop));
}

} // namespace osmira::jobs
