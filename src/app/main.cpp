#include "app/Fonts.h"
#include "app/RealDialogs.h"
#include "app/StartUp.h"
#include "data/Database.h"

#include <QApplication>
#include <QDir>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // No display name: on X11 Qt would add it to every caption ("登入 — Osmira"); message boxes take
    // the application name as their title.
    QApplication::setApplicationName(QStringLiteral("Osmira"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    osmira::installFontSubstitutions();
    QApplication::setFont(osmira::windowDefaultFont());

    osmira::SystemClock clock;
    osmira::QtInputBox input;
    osmira::QtMessageBox messages;

    // The shop's file sits in the working directory; the desk never creates or changes its tables.
    const std::unique_ptr<osmira::Database> db = osmira::openShopFile(QDir::currentPath(), messages);
    if (!db)
        return 1;
    // While another program holds the file a save or a lookup waits for it: the clerk sees the wait cursor
    // rather than a window that seems frozen. Only paint events run meanwhile, never the clerk's input.
    db->store().setWaitObserver([](bool waiting) {
        if (!waiting) {
            QApplication::restoreOverrideCursor();
            return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    const osmira::Services services{*db, clock, input, messages};

    osmira::StartUp run(services);
    run.start();
    return QApplication::exec();
}
