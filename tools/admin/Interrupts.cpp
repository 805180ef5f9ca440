/*
 * Installs a handler for SIGINT, SIGTERM and SIGHUP. The handler restores saved terminal settings,
 * removes the registered temporary file and its journal, and then dies by the same signal.
 * PendingFile and restoreOnInterrupt fill the static buffers beforehand. temporaryBeside names
 * temporaries with the process id and a random suffix, so clearStaleBeside can later remove the
 * ones left by processes that no longer exist.
 */
#include "admin/Interrupts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace osmira::admin::interrupts {

namespace {

constexpr std::size_t kPathMax = 4096;

// Plain buffers, filled before the handler can need them, so the handler itself allocates nothing.
char g_pending[kPathMax];
char g_pendingJournal[kPathMax];
// This flag is cleared while the path buffers are rewritten, so the handler never reads a
// half-copied path.
volatile std::sig_atomic_t g_havePending = 0;
struct termios g_terminal;
volatile std::sig_atomic_t g_haveTerminal = 0;

extern "C" void onInterrupt(int sig)
{
    if (g_haveTerminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal);
    if (g_havePending) {
        unlink(g_pending);
        unlink(g_pendingJournal);
    }
    // Restores the default action and raises again, so the process ends with the signal's usual
    // status.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

void install()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, &onInterrupt);
}

PendingFile::PendingFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const QByteArray journal = native + "-journal";
    // A path that would not fit in the buffers is not recorded by this guard.
    if (static_cast<std::size_t>(journal.size()) >= kPathMax)
        return;
    g_havePending = 0;
    // The copies include the trailing NUL that QByteArray keeps after its data, so unlink() gets a
    // terminated string.
    std::memcpy(g_pending, native.constData(), static_cast<std::size_t>(native.size()) + 1);
    std::memcpy(g_pendingJournal, journal.constData(), static_cast<std::size_t>(journal.size()) + 1);
    g_havePending = 1;
}

PendingFile::~PendingFile()
{
    g_havePending = 0;
}

void restoreOnInterrupt(const struct termios* settings)
{
    g_haveTerminal = 0;
    if (settings) {
        g_terminal = *settings;
        g_haveTerminal = 1;
    }
}

namespace {

QString temporaryPrefix(const QFileInfo& target, const QString& purpose)
{
    // Example: target "shop.db" with purpose "備份中" gives ".shop.db.備份中-", a hidden name.
    // temporaryBeside then appends "<pid>-<8 hex digits>".
    return QStringLiteral(".%1.%2-").arg(target.fileName(), purpose);
}

} // namespace

QString temporaryBeside(const QString& target, const QString& purpose)
{
    const QFileInfo info(target);
    return info.dir().filePath(temporaryPrefix(info, purpose) +
                               QStringLiteral("%1-%2")
                                   .arg(static_cast<qint64>(getpid()))
                                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

int clearStaleBeside(const QString& target, const QString& purpose)
{
    const QFileInfo info(target);
    const QString prefix = temporaryPrefix(info, purpose);
    QDir dir = info.dir();
    int removed = 0;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!name.startsWith(prefix))
            continue;
        bool numeric = false;
        // The pid is the text between the prefix and the next '-'.
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&numeric);
        // Names that do not parse, and this process's own temporaries, are never touched.
        if (!numeric || pid <= 0 || pid == getpid())
            continue;
        // No such process: whoever was building this was killed before it could tidy up.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (dir.remove(name))
            ++removed;
    }
    return removed;
}

} // namespace osmira::admin::interrupts
