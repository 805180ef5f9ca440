#include "app/DailyBackupAtStart.h"
#include "app/ProgramStart.h"
#include "app/RealDialogs.h"
#include "app/RunOptions.h"
#include "app/StartUp.h"
#include "data/Shop.h"
#include "firstrun/FirstRunWizard.h"

#include <QApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    if (const auto ended = osmira::answerBeforeWindows(argc, argv, "osmira", osmira::usageText()))
        return *ended;

    QApplication app(argc, argv);
    osmira::setUpWindows(QStringLiteral("osmira"));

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
        osmira::firstrun::FirstRunWizard wizard(options.shopFolder, QDir::homePath(), clock, files);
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
