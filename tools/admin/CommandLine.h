#pragma once

#include <QStringList>

#include <vector>

namespace osmira::admin {

class Console;

enum ExitCode : int { kSuccess = 0, kFailure = 1, kMisuse = 2, kBusy = 3 };

// Runs one command of the owner's tool; arguments come without the program name. Returns the
// process exit code: 0 when done (or, for check, when all is well), 1 when it failed, 2 on misuse.
int runAdmin(const QStringList& arguments, Console& console);

// The help text, in the shop's language.
QString usageText();

// The command table as the help shows it, in its order: what is typed after osmira-admin, and what it does. The
// manual page's command list is made from it when the package is built.
struct CommandSummary {
    QString form;
    QString description;
};
std::vector<CommandSummary> commandSummaries();

} // namespace osmira::admin
