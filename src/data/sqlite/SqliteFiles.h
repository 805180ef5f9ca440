#pragma once

#include <QString>
#include <QStringList>

// What the rest of the system may need to know of the SQLite file itself, without any SQLite type.
namespace osmira::sqlite {

// True when the file starts as every SQLite database does (any database, this shop's or another's).
bool looksLikeSqlite(const QString& path);

// Removes a database file together with the side files SQLite keeps beside it (journal, write-ahead log).
void removeWithSideFiles(const QString& path);

// The side files SQLite may keep beside a database file, by their full names.
QStringList sideFiles(const QString& path);

// Statements that make the four tables and their indexes in a new file.
QStringList createStatements();

} // namespace osmira::sqlite
