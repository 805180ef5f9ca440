/*
 * Starts the admin tool: installs interrupt handling, turns the arguments after the program name
 * into QStrings, answers a lone --version itself and passes everything else to runAdmin, whose
 * result becomes the exit code.
 */
#include "admin/CommandLine.h"
#include "admin/Console.h"
#include "jobs/Interrupts.h"
#include "version/Version.h"

#include <QString>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    osmira::jobs::interrupts::install();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Matches only when --version is the sole argument.
    if (arguments == QStringList{QStringLiteral("--version")}) {
        std::printf("osmira-admin %s\n", osmira::kVersion);
        return 0;
    }
    osmira::admin::ProcessConsole console;
    return osmira::admin::runAdmin(arguments, console);
}
