#pragma once

#include "data/ShopCopy.h"
#include "data/Store.h"

#include <QString>

#include <functional>
#include <vector>

// Putting a whole copy of another shop (a backup) in the place of the shop at a location, whatever the engine, so
// that a failure or a kill at any moment leaves either the shop as it was or the restored one, whole. A file: the
// copy is built and checked under a temporary name beside the shop, as a new shop is (data/NewShop.h); then, while
// the shop is held against every reader and writer, the current file takes a second name (a hard link, one step)
// and the copy takes the shop's name (a rename, one step). Nothing is ever deleted: the shop as it was stays under
// its second name. A server: the shop's tables are locked, emptied and filled from the copy in one transaction,
// which the server rolls back whole when anything fails or the connection is lost.
namespace osmira {

// Someone else using the shop: a program that has the file open, or a session connected to the server's database.
struct ShopUser {
    qint64 pid = 0;  // the process (a file) or the server's process of the session; 0 when not known
    QString program; // the program's name as the system knows it, or the session's application name; may be empty
    QString where;   // a session's user and client address; empty for a file
};

struct RestoreHooks {
    // Told the temporary file's name before it is made, and the empty text once it is gone or has taken the
    // shop's name, so a program that handles Ctrl-C can remove it on its way out.
    std::function<void(const QString& temporary)> temporary;
    // Told how far the copy has come and then (a file) the check of it; either may stop the work, and the shop is
    // left as it was.
    Store::Progress copying;
    Store::Progress checking;
    // Told, while the shop is held so that nobody can write to it and just before anything of it changes, who else
    // uses the shop (another program that has the file open, another session on the server's database); throws to
    // refuse. Unset: the shop is restored whoever uses it.
    std::function<void(const std::vector<ShopUser>& others)> nobodyElse;
    // A file: the name the shop as it was is kept under, in the shop's folder; it must not exist.
    QString keptAside;
};

// Puts a whole copy of from in the place of the shop at location and returns the rows the restored shop holds per
// table, in the order of schema::tables(). Throws DataError: Missing (no shop there), Exists (the kept-aside name
// is taken), Busy (the shop could not be held in time), Damaged (the copy failed its check; detail() lists what
// was found), or whatever nobodyElse threw. The shop is as it was then.
TableCounts restoreShop(Store& from, const QString& location, const RestoreHooks& hooks);

} // namespace osmira
