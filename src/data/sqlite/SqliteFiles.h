#pragma once

#include "data/NewShop.h"
#include "data/ShopRestore.h"

#include <QString>
#include <QStringList>

// What the rest of the system may need to know of the SQLite file itself, without any SQLite type.
namespace osmira::sqlite {

// Opens the store over a shop file (any mode of Store::OpenMode); the rest of the system calls openStore.
std::unique_ptr<Store> openFile(const QString& path, Store::OpenMode mode);

// True when the file starts as every SQLite database does (any database, this shop's or another's).
bool looksLikeSqlite(const QString& path);

// The refusal of a file that is already there: a shop file is only ever made where no file is.
DataError alreadyThere(const QString& fileName);

// Removes a database file together with the side files SQLite keeps beside it (journal, write-ahead log).
void removeWithSideFiles(const QString& path);

// The side files SQLite may keep beside a database file, by their full names.
QStringList sideFiles(const QString& path);

// Statements that make the four tables, the program's own and their indexes in a new file.
QStringList createStatements();
// Statements that make one table of the program's own, with its indexes, where the file lacks them.
QStringList addTableStatements(const schema::Table& table);

// A new shop file, built aside as data/NewShop.h says: the four tables filled by fill, or a page-by-page copy of
// another shop (its store's backupTo).
void createShopFile(const QString& path, const std::function<void(Store&)>& fill, const NewShopHooks& hooks);
TableCounts copyShopToFile(Store& from, const QString& path, const NewShopHooks& hooks);

// A whole copy of another shop put in the place of the shop file, as data/ShopRestore.h says.
TableCounts restoreShopFile(Store& from, const QString& path, const RestoreHooks& hooks);

} // namespace osmira::sqlite
