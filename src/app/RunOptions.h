#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace osmira {

// Where a run of the desk looks for the shop's file. Started from a terminal, the desk works in the
// folder it was started in, as always. The desktop menu cannot start a program in a folder of the
// user's own, so its entry passes --from-menu, and the desk then works in the shop's standard folder,
// ~/Osmira.
struct RunOptions {
    QString shopFolder;
    QString error; // an argument the desk does not know, said in the owner's language
};

// arguments: the command line without the program's name, after Qt took its own options out (and
// --version, which main() answers before any window).
RunOptions readRunOptions(const QStringList& arguments, const QString& workingFolder, const QString& homeFolder);

// The answer to --help: what the program is, its options and where it takes the shop from, in the owner's
// language. main() prints it before any window is made, so it works over ssh without a desktop.
QString usageText();

// Why the desk cannot open its windows here, in one line for the terminal, or empty when nothing says so before
// Qt tries: a desktop platform (X11 or Wayland, or Qt's own choice, which is one of them) with neither DISPLAY
// nor WAYLAND_DISPLAY set. Qt would abort inside its start with a message about plugins instead. Platforms that
// need no display (offscreen, for the tests) pass. arguments: the whole command line without the program's name,
// before Qt took its -platform option out.
QString missingDisplay(const QStringList& arguments, const QProcessEnvironment& environment);

// The folder the menu's entry starts the desk in: "Osmira" in the user's home folder.
QString standardShopFolder(const QString& homeFolder);

} // namespace osmira
