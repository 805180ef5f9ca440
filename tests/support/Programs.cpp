/*
 * Runs an external program to its end and collects what it printed. The program starts in the
 * given folder (or the current one), gets the setup's input on standard input, and is killed after
 * two minutes.
 */
#include "support/Programs.h"

#include <QProcess>

namespace osmira::test {

ProgramRun runProgram(const QString& program, const QStringList& args, const ProgramSetup& setup)
{
    QProcess process;
    if (!setup.folder.isEmpty())
        process.setWorkingDirectory(setup.folder);
    process.start(program, args);
    ProgramRun run;
    if (!process.waitForStarted())
        return run;
    process.write(setup.input);
    // Closing standard input gives the program end of input, so one that reads until then does not
    // wait forever.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    // A crash or a kill leaves code at -1.
    if (process.exitStatus() == QProcess::NormalExit)
        run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString adminProgram()
{
    return QStringLiteral(OSMIRA_ADMIN_BIN);
}

ProgramRun runAdmin(const QStringList& args, const ProgramSetup& setup)
{
    return runProgram(adminProgram(), args, setup);
}

} // namespace osmira::test
