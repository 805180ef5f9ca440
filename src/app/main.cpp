#include "app/DailyBackupAtStart.h"
#include "app/Fonts.h"
#include "app/RealDialogs.h"
#include "app/RunOptions.h"
#include "app/StartUp.h"
#include "data/Shop.h"
#include "office/FirstRunWizard.h"
#include "version/Version.h"

#include <QApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    // Answered before any window is made, so they work without a desktop too (over ssh, in a script).
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.contains(QLatin1String("--version"))) {
        std::printf("osmira %s\n", osmira::kVersion);
        return 0;
    }
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::fputs(osmira::usageText().toUtf8().constData(), stdout);
        return 0;
    }
    // Without a display Qt would abort with a page about platform plugins; the clerk gets one line instead.
    if (const QString why = osmira::missingDisplay(arguments, QProcessEnvironment::systemEnvironment());
        !why.isEmpty()) {
        std::fprintf(stderr, "%s\n", why.toUtf8().constData());
        return 1;
    }

    QApplication app(argc, argv);
    // No display name: on X11 Qt would add it to every caption ("登入 — Osmira"); message boxes take
    // the application name as their title.
    QApplication::setApplicationName(QStringLiteral("Osmira"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    osmira::installFontSubstitutions();
    QApplication::setFont(osmira::windowDefaultFont());
    // The desktop matches the windows to the menu's entry (its icon in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral("osmira"));

    const osmira::RunOptions options =
        osmira::readRunOptions(QApplication::arguments().mid(1), QDir::currentPath(), QDir::homePath());
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", options.error.toUtf8().constData());
        return 2;
    }

    osmira::SystemClock clock;
    osmira::QtInputBox input;
    osmira::QtMessageBox messages;
    // Only the first-run wizard chooses a file (the old Access file); the desk itself never does.
    osmira::QtFileDialogs files;

    // The shop's file sits in the working directory (from the menu: in ~/Osmira); the desk never
    // creates or changes its tables.
    // Where no shop exists yet (a new computer, from the menu) the owner is offered the first-run wizard instead of
    // a command to type; the command still goes to standard error, for whoever reads the session's log.
    if (osmira::shopIsMissing(options.shopFolder)) {
        std::fprintf(stderr, "%s\n", osmira::missingShopMessage(options.shopFolder).toUtf8().constData());
        osmira::office::FirstRunWizard wizard(options.shopFolder, QDir::homePath(), clock, files);
        if (wizard.exec() != QDialog::Accepted)
            return 0;
    }
    const std::unique_ptr<osmira::Shop> db = osmira::openShopFile(options.shopFolder, messages);
    if (!db)
        return 1;
    osmira::showWaitsOnTheCursor(*db);
    const osmira::Services services{*db, clock, input, messages};

    // The first start of the day makes the daily backup when the owner switched it on; the desk does not wait for it.
    osmira::DailyBackupAtStart dailyBackup(db->path(), options.shopFolder, clock, messages);
    dailyBackup.start();

    osmira::StartUp run(services);
    run.start();
    return QApplication::exec();
}
