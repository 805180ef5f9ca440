#include "admin/CommandLine.h"
#include "admin/Console.h"
#include "admin/Interrupts.h"

#include <QString>
#include <QStringList>

int main(int argc, char* argv[])
{
    osmira::admin::interrupts::install();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    osmira::admin::ProcessConsole console;
    return osmira::admin::runAdmin(arguments, console);
}
