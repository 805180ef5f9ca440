#pragma once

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

// The folder the menu's entry starts the desk in: "Osmira" in the user's home folder.
QString standardShopFolder(const QString& homeFolder);

} // namespace osmira
