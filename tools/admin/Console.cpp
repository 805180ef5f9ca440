/*
 * Implements Console over the process's standard input, output and error. At construction it notes
 * whether standard input is a terminal (answers can be retried) and whether standard error is one
 * (a progress line can be shown). The progress line lives on standard error and is rewritten in
 * place. print and warn clear it first so messages never share its line. Secret answers are read
 * with echo off. RefusedRows and StepsOnConsole work through any Console, capping refused-row
 * lines and turning job progress into percentages.
 */
#include "admin/Console.h"

#include "jobs/Interrupts.h"
#include "jobs/Transfer.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace osmira::admin {

using namespace jobs;

namespace {

void writeTo(FILE* stream, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), stream);
    // Flushed after each write, so standard output and standard error appear on a terminal in the
    // order written.
    std::fflush(stream);
}

// Echo off for as long as it lives, and back on even if the run is interrupted meanwhile.
class NoEcho {
public:
    NoEcho()
    {
        // When standard input is not a terminal this fails; nothing is changed and the destructor
        // restores nothing.
        if (tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        struct termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Registered before echo goes off, so an interrupt at any point after still gets the saved
        // settings back; the destructor unregisters.
        interrupts::restoreOnInterrupt(&m_saved);
        // TCSAFLUSH also discards input typed before the prompt.
        m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~NoEcho()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
        interrupts::restoreOnInterrupt(nullptr);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    struct termios m_saved {};
    bool m_active = false;
};

std::optional<QString> readStdinLine()
{
    char* buffer = nullptr;
    std::size_t capacity = 0;
    // getline allocates the buffer; it is freed below on every path. A negative length (end of
    // input or error) yields nullopt.
    const ssize_t length = getline(&buffer, &capacity, stdin);
    std::optional<QString> line;
    if (length >= 0) {
        QByteArray bytes(buffer, length);
        // Strips every trailing \n and \r, so "abc\r\n" reads as "abc".
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        line = QString::fromUtf8(bytes);
    }
    std::free(buffer);
    return line;
}

} // namespace

void RefusedRows::add(const QString& line)
{
    // The first kShown lines are shown; after that rows are only counted.
    if (m_shown < kShown) {
        ++m_shown;
        m_console.warn(line);
    } else {
        ++m_unshown;
    }
}

void RefusedRows::finish()
{
    if (m_unshown > 0)
        m_console.warn(unlistedRefusalsText(m_unshown));
    // Reset so a second finish(), such as the destructor's after an explicit call, repeats
    // nothing.
    m_unshown = 0;
}

ProcessConsole::ProcessConsole() : m_interactive(isatty(STDIN_FILENO) == 1), m_progress(isatty(STDERR_FILENO) == 1) {}

ProcessConsole::~ProcessConsole() = default;

void ProcessConsole::print(const QString& line)
{
    progressLine(QString());
    writeTo(stdout, line + QLatin1Char('\n'));
}

void ProcessConsole::warn(const QString& line)
{
    progressLine(QString());
    writeTo(stderr, line + QLatin1Char('\n'));
}

std::optional<QString> ProcessConsole::readLine(const QString& prompt, bool secret)
{
    // Piped answers get no prompt at all.
    if (!m_interactive)
        return readStdinLine();
    writeTo(stderr, prompt);
    if (!secret)
        return readStdinLine();
    std::optional<QString> line;
    {
        NoEcho quiet;
        line = readStdinLine();
    }
    writeTo(stderr, QStringLiteral("\n")); // the Enter that was not echoed
    return line;
}

void StepsOnConsole::step(const QString& text)
{
    m_step = text;
    // Reset so the first progress report of a new step is always drawn.
    m_lastPercent = -1;
    m_console.progressLine(text);
}

void StepsOnConsole::progress(qint64 done, qint64 total, qint64)
{
    if (!m_console.showsProgress() || total <= 0)
        return;
    // Example: 250 of 1000 gives 25. The result is clamped to 0–100, and a repeated percent is
    // skipped, so the line is not redrawn for every row.
    const int percent = static_cast<int>(qBound(qint64(0), done * 100 / total, qint64(100)));
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    m_console.progressLine(QStringLiteral("%1 %2%").arg(m_step).arg(percent));
}

void ProcessConsole::progressLine(const QString& text)
{
    // Does nothing when standard error is not a terminal, or when asked to clear a line that is
    // not shown.
    if (!m_progress || (text.isEmpty() && !m_progressShown))
        return;
    // \r returns to the start of the line and ESC [K erases to its end, so a shorter text leaves
    // no remnant.
    writeTo(stderr, QStringLiteral("\r\x1b[K") + text);
    m_progressShown = !text.isEmpty();
}

QIODevice& ProcessConsole::standardOutput()
{
    if (!m_stdout) {
        auto out = std::make_unique<QFile>();
        // Made once. stdout is flushed first so text already printed precedes bytes written
        // straight to the descriptor; Unbuffered keeps later writes in order too.
        std::fflush(stdout);
        out->open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
        m_stdout = std::move(out);
    }
    return *m_stdout;
}

} // namespace osmira::admin
