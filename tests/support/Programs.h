#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Another program run as the shop's owner runs it: the built osmira-admin, or a tool such as pdftotext that
// checks what it made.
namespace osmira::test {

struct ProgramRun {
    int code = -1; // the exit code; -1 when it did not start, crashed or was killed
    QByteArray out;
    QString err;

    // Standard output and error together, as the owner reads them in the terminal.
    QString output() const { return QString::fromUtf8(out) + err; }
};

struct ProgramSetup {
    QString folder;   // the working folder; empty: the test's own
    QByteArray input; // standard input, closed after it
};

// Runs a program to its end (killed after two minutes).
ProgramRun runProgram(const QString& program, const QStringList& args, const ProgramSetup& setup = {});

// The osmira-admin of this build.
QString adminProgram();
ProgramRun runAdmin(const QStringList& args, const ProgramSetup& setup = {});

} // namespace osmira::test
