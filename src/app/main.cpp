#include "AccessDesigns.h"
#include "Database.h"
#include "Fonts.h"
#include "Form22.h"
#include "PasswordDialog.h"
#include "RealDialogs.h"
#include "Schema.h"

#include <QApplication>
#include <QDir>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Osmira"));
    QApplication::setApplicationDisplayName(QStringLiteral("Osmira"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    osmira::installFontSubstitutions();

    osmira::SystemClock clock;
    osmira::QtInputBox input;
    osmira::QtMessageBox messages;

    // The shop's file sits in the working directory; the desk never creates or changes its tables.
    std::unique_ptr<osmira::Database> db;
    try {
        db = osmira::Database::openExisting(QDir::current().filePath(QString::fromUtf8(osmira::schema::kFileName)));
    } catch (const osmira::DataError& e) {
        messages.inform(e.message(), QStringLiteral("Osmira"));
        return 1;
    }
    const osmira::Services services{*db, clock, input, messages};

    std::unique_ptr<osmira::Form22> desk;
    auto* form11 = new osmira::PasswordDialog(services, osmira::form11Design());
    QObject::connect(form11, &osmira::PasswordDialog::passed, [&] {
        desk = std::make_unique<osmira::Form22>(services);
        desk->showMaximized();
        desk->unlockAfterSignIn();
    });
    form11->show();
    return QApplication::exec();
}
