#include "app/RunOptions.h"

#include <QDir>

namespace osmira {

RunOptions readRunOptions(const QStringList& arguments, const QString& workingFolder, const QString& homeFolder)
{
    RunOptions options;
    options.shopFolder = workingFolder;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--from-menu"))
            options.shopFolder = standardShopFolder(homeFolder);
        else if (options.error.isEmpty())
            options.error = QStringLiteral("不認得的參數「%1」。櫃台程式只接受 --version 與 --from-menu；"
                                           "本店的資料檔在啟動時所在的資料夾中。")
                                .arg(argument);
    }
    return options;
}

QString standardShopFolder(const QString& homeFolder)
{
    return QDir(homeFolder).filePath(QStringLiteral("Osmira"));
}

} // namespace osmira
