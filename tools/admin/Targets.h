#pragma once

#include <QString>

// Where the tool may write a file of its own making. The shop's file, a backup of it or a journal
// SQLite still needs must never be replaced by a spreadsheet, whatever was typed.
namespace osmira::admin {

// True when the file's first bytes are those of an SQLite database, rollback journal or write-ahead log.
bool isSqliteFile(const QString& path);

// Throws AdminError unless target may be written: it does not exist yet, or force is given and it is
// a plain file that is neither the shop's file nor any SQLite file.
void refuseOverwrite(const QString& target, const QString& shopFile, bool force);

} // namespace osmira::admin
