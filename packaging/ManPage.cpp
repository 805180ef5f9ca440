// Writes a manual page from its template: @VERSION@ becomes the version, and @COMMANDS@ the command list of
// osmira-admin, made from the same table as its --help, so the page cannot drift from the tool.
// Usage: osmira-manpage TEMPLATE OUTPUT
#include "admin/CommandLine.h"
#include "version/Version.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

// Text as roff prints it: a backslash and a minus sign (every option's dash) escaped, and a line that would read as
// a request kept as text.
QString roffText(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

// One tagged paragraph a command: its name in bold, the rest of its form, then what it does.
QString commandList()
{
    QStringList lines;
    for (const osmira::admin::CommandSummary& command : osmira::admin::commandSummaries()) {
        const QString name = command.form.section(QLatin1Char(' '), 0, 0);
        const QString rest = command.form.section(QLatin1Char(' '), 1);
        lines << QStringLiteral(".TP");
        lines << (rest.isEmpty() ? QStringLiteral("\\fB%1\\fR").arg(roffText(name))
                                 : QStringLiteral("\\fB%1\\fR %2").arg(roffText(name), roffText(rest)));
        lines << roffText(command.description);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: osmira-manpage TEMPLATE OUTPUT\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QString page = QString::fromUtf8(in.readAll());
    page.replace(QStringLiteral("@VERSION@"), QString::fromLatin1(osmira::kVersion));
    page.replace(QStringLiteral("@COMMANDS@"), commandList());
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
