/*
 * Reads the desk's command line, gives the --help text, and tells whether a desktop platform lacks
 * its display. Every function works only on the values passed in, so tests can give them arguments
 * and an environment of their own.
 */
#include "app/RunOptions.h"

#include <QDir>

namespace osmira {

RunOptions readRunOptions(const QStringList& arguments, const QString& workingFolder, const QString& homeFolder)
{
    RunOptions options;
    options.shopFolder = workingFolder;
    // --from-menu takes effect wherever it stands. Only the first unknown argument is kept in the
    // error, and later ones are ignored.
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--from-menu"))
            options.shopFolder = standardShopFolder(homeFolder);
        else if (options.error.isEmpty())
            options.error = QStringLiteral("不認得的參數「%1」。櫃台程式只接受 --from-menu、--version 與 --help；"
                                           "本店的資料檔在啟動時所在的資料夾中。")
                                .arg(argument);
    }
    return options;
}

QString usageText()
{
    return QStringLiteral("用法：osmira [--from-menu]\n"
                          "Osmira 影片出租店的櫃台程式：店員登入後查詢會員、掃描租片與還片、記日計表。\n"
                          "\n"
                          "  --from-menu  使用家目錄中 Osmira 資料夾裡的本店資料（選單啟動時用）\n"
                          "  --version    顯示版本後結束\n"
                          "  --help, -h   顯示這段說明後結束\n"
                          "\n"
                          "本店的資料在啟動時所在的資料夾：環境變數 OSMIRA_DATABASE 或 osmira.conf 指定的伺服器，\n"
                          "都沒有設定時是 Osmira影片資料庫.mdb 這個檔案。新的店用 osmira-admin init 建立。\n"
                          "詳見 man osmira。\n");
}

QString missingDisplay(const QStringList& arguments, const QProcessEnvironment& environment)
{
    // Qt takes the platform from -platform, then QT_QPA_PLATFORM (a list tried in order, each name
    // possibly followed by ":options").
    QString platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A later option overrides an earlier one and the environment. A -platform that is the
        // last word has no value and is ignored.
        if ((argument == QLatin1String("-platform") || argument == QLatin1String("--platform")) &&
            i + 1 < arguments.size())
            platforms = arguments.at(i + 1);
        else if (argument.startsWith(QLatin1String("-platform=")) || argument.startsWith(QLatin1String("--platform=")))
            platforms = argument.section(QLatin1Char('='), 1);
    }
    // When no platform is named, Qt picks its default, which is counted here as a desktop one.
    bool needsDesktop = platforms.trimmed().isEmpty();
    for (const QString& platform : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = platform.section(QLatin1Char(':'), 0, 0).trimmed();
        // Any other name ends the check at once, even after xcb: "xcb;offscreen" gives the empty
        // result. "wayland-egl:opt" gives the name wayland-egl, which counts as a desktop
        // platform.
        if (name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland")))
            needsDesktop = true;
        else
            return QString(); // a platform of its own (offscreen, vnc, ...): Qt knows whether it can start
    }
    const bool hasDisplay = !environment.value(QStringLiteral("DISPLAY")).isEmpty() ||
                            !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    // A desktop platform is refused here only when both DISPLAY and WAYLAND_DISPLAY are empty or
    // unset.
    if (!needsDesktop || hasDisplay)
        return QString();
    return QStringLiteral("櫃台程式要在圖形桌面上執行，這裡沒有（DISPLAY 和 WAYLAND_DISPLAY 都沒有設定）；"
                          "請在店裡電腦的桌面上開啟，或用 ssh -X 連線。");
}

QString standardShopFolder(const QString& homeFolder)
{
    return QDir(homeFolder).filePath(QStringLiteral("Osmira"));
}

} // namespace osmira
