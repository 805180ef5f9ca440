#pragma once

#include "data/DataError.h"

#include <QString>

#include <memory>

namespace SQLite {
class Database;
}

namespace osmira {

// The one connection of the process to the shop's file. Every cursor of every window shares it.
class Database {
public:
    // Opens an existing shop file for the desk: never creates or changes the schema. Throws DataError
    // naming the file when it is missing, not a database of this shop, incomplete, or kept busy.
    static std::unique_ptr<Database> openExisting(const QString& path);

    // Creates a new file with the four tables (the owner's admin tool). Throws DataError when the
    // file exists already.
    static std::unique_ptr<Database> createNew(const QString& path);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    SQLite::Database& sql() { return *m_db; }
    const QString& path() const { return m_path; }

private:
    Database(std::unique_ptr<SQLite::Database> db, QString path);

    std::unique_ptr<SQLite::Database> m_db;
    QString m_path;
};

// Settings every connection to the shop's file gets: the busy wait, a rollback journal so the file is
// whole after every write, and the pattern function the finds use.
void prepareConnection(SQLite::Database& db);

} // namespace osmira
