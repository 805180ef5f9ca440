#pragma once

#include <QString>

#include <optional>

// What the desk and the back office do alike before and as their windows start.
namespace osmira {

// Answers what needs no window, so it works without a desktop too (over ssh, in a script): --version (program and
// version), --help (usage), and one line on stderr when there is no display (noDisplay, or the desk's words when
// empty), where Qt would abort with a page about platform plugins. Returns the exit code when the run ends there,
// nothing when the windows may start.
std::optional<int> answerBeforeWindows(int argc, char* argv[], const char* program, const QString& usage,
                                       const QString& noDisplay = QString());

// Qt's own dialogs and buttons (the file and print dialogs, "Look in", "New Folder", "Print") in Traditional Chinese
// whatever the system's language, as every other word of the programs is: Qt's translations for zh_TW, from where Qt
// keeps them. False when they are not installed; the dialogs stay in English then. Needs the QApplication made.
bool installQtTranslations();

// The application's name, style and fonts, Qt's own words in Traditional Chinese, and the menu entry the desktop
// matches its windows to (its icon in the task bar). Needs the QApplication made.
void setUpWindows(const QString& desktopFileName);

} // namespace osmira
