#pragma once

#include "jobs/JobListener.h"

#include <QString>
#include <QStringList>

// Keeping the shop's file safe: copies taken while the desk runs, and a check of what is in it.
namespace osmira::jobs {

// Copies the shop (its file, or the server's shop) into a new file as one consistent moment even while desks
// write. The copy is built under a temporary name and checked before it takes its own name. Throws JobError when
// the target exists and force is false, or the copy fails. The listener hears the copy and then the check of the
// copy (most of the time) as steps with their progress; when it cancels, no file is left and nothing replaced.
struct BackupOptions {
    QString shop;   // the shop to copy
    QString target; // the backup file
    bool force = false;
    quint32 mark = 0;    // written into the copy before it takes its name (data/NewShop.h), 0 for none
    bool window = false; // run from a window, which asked before replacing: its refusals name no option
};
void backupShop(const BackupOptions& options, JobListener& listener);

// Everything wrong with a shop file, each in the shop's language (the engine's own lines go to the log): damage
// found by SQLite's integrity check, tables or columns the desk
// needs but the file lacks, and triggers or views the shop's schema does not have. Empty when all is well.
// Throws DataError (kind Busy) when another program holds the file for longer than the wait. The listener hears
// the check's progress and may stop it.
QStringList checkFile(const QString& path, JobListener& listener);

// What `check` says besides the problems, in the shop's language: the shop's file, or its folder, that other accounts
// of the computer can read or enter (the file holds the members' telephones and addresses and the staff's password
// hashes). Empty for a server's shop, and for a file and a folder only the owner's account can reach.
QStringList privacyWarnings(const QString& shop);

} // namespace osmira::jobs
