/*
 * Copies a whole shop between files and servers. copyCommand resolves each argument, where the
 * word server becomes the connection string set for the working folder. copyWholeShop then refuses
 * identical ends or an occupied target, opens the source read-only, and hands it to copyShopTo.
 */
#include "admin/ShopCopyCommand.h"

#include "admin/AdminError.h"
#include "admin/Console.h"
#include "admin/Targets.h"
#include "data/NewShop.h"
#include "data/ShopLocation.h"

#include <QDir>
#include <QFileInfo>

namespace osmira::admin {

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

TableCounts copyWholeShop(const QString& from, const QString& to)
{
    // Two ends count as the same when the strings are equal, or when both are file paths resolving
    // to one absolute path ("shop.db" and "./shop.db"). Connection strings are compared only as
    // text.
    if (from == to || (inFileSystem(from) && inFileSystem(to) &&
                       QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath()))
        throw UsageError(QStringLiteral("來源和目的地是同一個資料庫。"));
    refuseOccupiedShop(to);
    auto source = openStore(from, Store::OpenMode::ReadOnly);
    return copyShopTo(*source, to, newShopHooks(QString(), false, Writing::NewShop));
}

int copyCommand(const QStringList& words, Console& console)
{
    if (words.size() != 3)
        throw UsageError(QStringLiteral("用法：osmira-admin %1").arg(QString::fromUtf8(kCopyUsage)));
    const QString from = shopArgument(words.at(1), QDir::currentPath());
    const QString to = shopArgument(words.at(2), QDir::currentPath());
    const TableCounts counts = copyWholeShop(from, to);
    QStringList parts;
    // counts is indexed in schema table order, giving one "name n rows" part per table.
    for (std::size_t i = 0; i < counts.size(); ++i)
        parts << QStringLiteral("%1 %2 筆").arg(schema::tables()[i].name).arg(counts[i]);
    console.print(QStringLiteral("已把%1複製到%2：%3。")
                      .arg(describeLocation(from), describeLocation(to), parts.join(QStringLiteral("、"))));
    return 0;
}

} // namespace osmira::admin
