/*
 * Starts the back office: answers --version, --help and a missing display before any window,
 * chooses the shop's folder from --from-menu, offers the first-run wizard when that folder holds
 * no shop, and then opens the shop. The objects are built in a set order. The clock and dialog
 * objects are declared before the services that refer to them. The daily backup starts before
 * anyone signs in. The main window is made only after the sign-in is accepted, and it is given the
 * signed-in name. Exit codes: 0 when the wizard or sign-in is cancelled, 1 when the shop does not
 * open, 2 for an unknown argument.
 */
#include "app/DailyBackupAtStart.h"
#include "app/ProgramStart.h"
#include "app/RealDialogs.h"
#include "app/RunOptions.h"
#include "app/ShopOpening.h"
#include "data/Shop.h"
#include "office/FirstRunWizard.h"
#include "office/OfficeSignIn.h"
#include "office/OfficeWindow.h"
#include "shop/SignInPace.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

// Printed as UTF-8 by answerBeforeWindows for --help, before QApplication exists.
const char kUsage[] = "用法：osmira-office [--from-menu]\n"
                      "      osmira-office --version | --help\n"
                      "\n"
                      "Osmira 後台管理：店長管理影片、店員、會員與備份的視窗程式。只有設定人員能登入。\n"
                      "使用啟動時所在資料夾的本店資料（或 osmira.conf、OSMIRA_DATABASE 設定的伺服器），\n"
                      "和櫃台程式 osmira 相同。\n"
                      "\n"
                      "  --from-menu  使用家目錄中 Osmira 資料夾的本店資料（桌面選單這樣啟動）\n"
                      "  --version    顯示版本\n"
                      "  --help, -h   顯示這段說明\n";

} // namespace

int main(int argc, char* argv[])
{
    // Passes a no-display line of its own, so the terminal names the back office rather than the
    // desk. A --help or --version ends the run here, so the argument loop below never sees them.
    if (const auto ended = osmira::answerBeforeWindows(
            argc, argv, "osmira-office", QString::fromUtf8(kUsage),
            QStringLiteral("後台管理要在圖形桌面上執行，這裡沒有（DISPLAY 和 WAYLAND_DISPLAY 都沒有設定）。")))
        return *ended;

    QApplication app(argc, argv);
    osmira::setUpWindows(QStringLiteral("osmira-office"));

    // The shop is found as the desk finds it: the folder the program starts in, or ~/Osmira from the menu.
    QString folder = QDir::currentPath();
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (argument == QLatin1String("--from-menu")) {
            folder = osmira::standardShopFolder(QDir::homePath());
        } else {
            std::fprintf(stderr, "不認得的參數「%s」。後台管理只接受 --from-menu、--version 與 --help。\n",
                         argument.toUtf8().constData());
            return 2;
        }
    }

    osmira::SystemClock clock;
    osmira::QtInputBox input;
    osmira::QtMessageBox messages;
    osmira::QtFileDialogs files;
    if (osmira::shopIsMissing(folder)) {
        std::fprintf(stderr, "%s\n", osmira::missingShopMessage(folder).toUtf8().constData());
        osmira::office::FirstRunWizard wizard(folder, QDir::homePath(), clock, files);
        if (wizard.exec() != QDialog::Accepted)
            return 0;
    }
    // Null only after the reason was given on stderr and in a box, so the run just ends.
    const std::unique_ptr<osmira::Shop> db = osmira::openShopFile(folder, messages);
    if (!db)
        return 1;
    osmira::showWaitsOnTheCursor(*db);
    const osmira::Services services{*db, clock, input, messages, &files};
    osmira::DailyBackupAtStart dailyBackup(db->path(), folder, clock, messages);
    dailyBackup.start();

    // The braces destroy the sign-in dialog and its pace as soon as the name is read, before the
    // main window is built.
    QString signedIn;
    {
        // The count of wrong passwords at the door is kept in the shop's folder, so that starting the back office
        // again does not start it over.
        osmira::signin::SignInPace pace([] { return QDateTime::currentMSecsSinceEpoch(); },
                                        QDir(folder).filePath(QString::fromLatin1(osmira::signin::kPaceFile)));
        osmira::office::OfficeSignIn signIn(*db, pace);
        if (signIn.exec() != QDialog::Accepted)
            return 0;
        signedIn = signIn.signedInName();
    }
    osmira::office::OfficeWindow window(services, folder);
    window.setSignedIn(signedIn);
    window.show();
    return QApplication::exec();
}
