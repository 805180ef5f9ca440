#pragma once

#include "data/NewShop.h"

#include <QFile>
#include <QString>

#include <optional>

class QIODevice;

// Where the tool may write a file the owner names: one rule for every command that writes one (export, report
// --csv and --pdf, backup, copy into a file, migrate, init, demo). A file already there is replaced only with
// --force, and never, whatever the options, when it is the shop's file, any SQLite database, rollback journal or
// write-ahead log, or an Access file: those are told by their first bytes, not by their names. A command that
// makes a new shop replaces nothing at all.
namespace osmira::jobs {

// True when the file's first bytes are those of an Access (Jet or ACE) database.
bool isAccessFile(const QString& path);

enum class Writing {
    Output,  // a report, an export or a backup: a plain file may be replaced with --force
    NewShop, // a new shop (init, demo, migrate, copy): nothing already there is replaced
};

// Who hears a refusal: the command line's names its --force; a window has asked 「要取代嗎？」 itself and names no
// option.
enum class Said {
    OnTheCommandLine,
    InAWindow,
};

// Throws JobError unless target may be written: nothing is there yet, or, for an Output with force, a plain
// file that is neither the shop's file (shop, empty when there is none to compare with) nor a database, journal
// or write-ahead log of any kind.
void refuseOverwrite(const QString& target, const QString& shop, bool force, Writing writing = Writing::Output,
                     Said said = Said::OnTheCommandLine);

// For a window, before it asks whether to replace a file the owner chose: the refusal, in words that name no option,
// when the file under the name may never be replaced (the shop's file, a database of any kind, a journal's name,
// something that is no plain file); nullopt when nothing is there or a plain file is, which the owner may replace.
std::optional<QString> neverReplaced(const QString& target, const QString& shop);

// Throws JobError when a new shop may not be made at location because a file is there already: nothing is
// replaced. A server's database is asked by the engine itself when the shop is made there.
void refuseOccupiedShop(const QString& location);

// The hooks with which a new shop is built under the rule: its temporary is removed on Ctrl-C, and (an Output
// with force) a plain file under the name is replaced only after the rule is asked again.
NewShopHooks newShopHooks(const QString& shop, bool force, Writing writing, Said said = Said::OnTheCommandLine);

// A file the owner named, written whole or not at all: under a temporary name beside the target (removed on
// Ctrl-C; one a killed run left is cleared by the next), flushed to the disk, and put in place by commit() only
// as the rule allows, never over a file that appeared meanwhile unless the rule lets it go. Refuses at once,
// before anything is written, what the rule refuses. The folder is opened once and the rest goes through that
// handle, no link followed: the check at commit() and the rename see the same folder and the same name.
class OutputFile {
public:
    OutputFile(const QString& target, const QString& shop, bool force, Said said = Said::OnTheCommandLine);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    QIODevice& device() { return m_file; }
    void commit();

private:
    QString m_target;
    QString m_shop;
    bool m_force = false;
    Said m_said = Said::OnTheCommandLine;
    QString m_temporary;
    int m_folder = -1; // the target's folder, opened once: every step after the first goes through it
    QFile m_file;
    bool m_placed = false;
};

} // namespace osmira::jobs
