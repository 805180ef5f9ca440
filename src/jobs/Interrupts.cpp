/*
 * Restores the terminal and removes a half-built file with its journal when SIGINT, SIGTERM or
 * SIGHUP arrives. setPending and restoreOnInterrupt copy what the handler needs into fixed buffers
 * beforehand, clearing the flag before writing so the handler never reads a half-filled buffer;
 * the handler then puts back the default action and raises the signal again, so the run ends as
 * that signal would end it.
 */
#include "jobs/Interrupts.h"

#include <QFile>

#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace osmira::jobs::interrupts {

namespace {

constexpr std::size_t kPathMax = 4096;

// Plain buffers, filled before the handler can need them, so the handler itself allocates nothing.
char g_pending[kPathMax];
char g_pendingJournal[kPathMax];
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
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

void install()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, &onInterrupt);
}

void setPending(const QString& path)
{
    g_havePending = 0;
    if (path.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(path);
    const QByteArray journal = native + "-journal";
    // Only the longer journal name is measured; a path that does not fit leaves nothing pending
    // rather than a cut-off name.
    if (static_cast<std::size_t>(journal.size()) >= kPathMax)
        return;
    // The +1 copies the terminating zero that QByteArray keeps after its data, so unlink gets a
    // complete C string.
    std::memcpy(g_pending, native.constData(), static_cast<std::size_t>(native.size()) + 1);
    std::memcpy(g_pendingJournal, journal.constData(), static_cast<std::size_t>(journal.size()) + 1);
    g_havePending = 1;
}

void restoreOnInterrupt(const struct termios* settings)
{
    g_haveTerminal = 0;
    if (settings) {
        g_terminal = *settings;
        g_haveTerminal = 1;
    }
}

} // namespace osmira::jobs::interrupts
