#pragma once

#include "jobs/Transfer.h"
#include "jobs/JobListener.h"

#include <QString>

#include <memory>
#include <optional>

class QIODevice;

namespace osmira::admin {

// Where the tool talks to the owner: messages, typed answers, a progress line, and standard output
// for an export written with "-".
class Console {
public:
    virtual ~Console() = default;

    virtual void print(const QString& line) = 0; // standard output
    virtual void warn(const QString& line) = 0;  // standard error

    // One typed line without its line break; a secret is not echoed on a terminal. nullopt when the
    // input has ended.
    virtual std::optional<QString> readLine(const QString& prompt, bool secret) = 0;

    // True when someone types the answers, so a mistake can be typed again; false when the answers
    // come from a file or a pipe, where a mistake ends the command.
    virtual bool interactive() const = 0;

    // True when standard error is a terminal that can show a progress line.
    virtual bool showsProgress() const = 0;
    // Replaces the progress line in place; the empty text removes it.
    virtual void progressLine(const QString& text) = 0;

    virtual QIODevice& standardOutput() = 0;
};

// The rows an import or a migration refuses, told to the owner: the first kShown with their lines, the rest only
// counted, so that a file of a million bad rows does not bury the terminal. finish() (or the end of its life) says
// how many more there were.
class RefusedRows {
public:
    static constexpr qint64 kShown = jobs::kListedRefusals;

    explicit RefusedRows(Console& console) : m_console(console) {}
    ~RefusedRows() { finish(); }
    RefusedRows(const RefusedRows&) = delete;
    RefusedRows& operator=(const RefusedRows&) = delete;

    void add(const QString& line);
    void finish();

private:
    Console& m_console;
    qint64 m_shown = 0;
    qint64 m_unshown = 0;
};

// A job of several steps (a backup: the copy, then the check of the copy) on the progress line: the step's words
// and how far it has come, so a check of a large shop that takes minutes is seen to move.
class StepsOnConsole final : public jobs::JobListener {
public:
    explicit StepsOnConsole(Console& console) : m_console(console) {}
    ~StepsOnConsole() override { m_console.progressLine(QString()); }
    StepsOnConsole(const StepsOnConsole&) = delete;
    StepsOnConsole& operator=(const StepsOnConsole&) = delete;

    void step(const QString& text) override;
    void progress(qint64 done, qint64 total, qint64 rows) override;
    void warning(const QString& text) override { m_console.warn(text); }

private:
    Console& m_console;
    QString m_step;
    int m_lastPercent = -1;
};

// The process's own standard input, output and error.
class ProcessConsole final : public Console {
public:
    ProcessConsole();
    ~ProcessConsole() override;

    void print(const QString& line) override;
    void warn(const QString& line) override;
    std::optional<QString> readLine(const QString& prompt, bool secret) override;
    bool interactive() const override { return m_interactive; }
    bool showsProgress() const override { return m_progress; }
    void progressLine(const QString& text) override;
    QIODevice& standardOutput() override;

private:
    bool m_interactive;
    bool m_progress;
    bool m_progressShown = false;
    std::unique_ptr<QIODevice> m_stdout;
};

} // namespace osmira::admin
