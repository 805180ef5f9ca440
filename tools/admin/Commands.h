#pragma once

#include "admin/CommandLine.h"

// The commands of osmira-admin, one file each (InitCommand.cpp, ImportCommand.cpp, ...), over the command table of
// CommandLine.cpp. Each reads its options from the one parser (admin/Arguments.h), calls its job (src/jobs) and
// prints what came of it; it returns the process's exit code.
namespace osmira::admin {

struct Arguments;
class Console;

int initCommand(const Arguments& args, Console& console);
int demoCommand(const Arguments& args, Console& console);
int staffCommand(const Arguments& args, Console& console);
int settingsCommand(const Arguments& args, Console& console);
int memberCommand(const Arguments& args, Console& console);
int shopSettingsShow(const Arguments& args, Console& console);
int shopSettingsSet(const Arguments& args, Console& console);
int expenseCommand(const Arguments& args, Console& console);
int importCommand(const Arguments& args, Console& console);
int exportCommand(const Arguments& args, Console& console);
int migrateCommand(const Arguments& args, Console& console);
int backupCommand(const Arguments& args, Console& console);
int checkCommand(const Arguments& args, Console& console);
int restoreCommand(const Arguments& args, Console& console);
int copyCommand(const Arguments& args, Console& console);
int reportCommand(const Arguments& args, Console& console);
int labelsCommand(const Arguments& args, Console& console);

} // namespace osmira::admin
