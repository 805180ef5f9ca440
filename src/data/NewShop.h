#pragma once

#include "data/ShopCopy.h"
#include "data/Store.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The one way a new shop is made, whatever the engine: built aside and published only when whole, so that a
// failure, Ctrl-C, SIGTERM or a kill at any moment leaves either nothing at the location or a whole shop.
// A file is built under a temporary name beside its own (same folder), filled, checked (the full integrity check
// and the shop's schema), flushed to the disk and then renamed into place without replacing anything that
// appeared meanwhile; temporaries that killed runs left there are removed first. On a server the four tables,
// their indexes and every row are made in one transaction, so a run killed half-way leaves the database as
// empty as it was.
namespace osmira {

struct NewShopHooks {
    // Told the temporary file's name before it is made, and the empty text once it is gone or has taken its own
    // name, so a program that handles Ctrl-C can remove it on its way out.
    std::function<void(const QString& temporary)> temporary;
    // Set only where an existing file may be replaced (a backup written over a plain file at the owner's word):
    // called with the target when a file is there, at the start and again just before the new one takes its
    // place, and throws to refuse. Unset: an existing file or shop is never replaced (DataError, Exists).
    std::function<void(const QString& existing)> replaceCheck;
    // Told how far the copy of another shop has come, then the check of the new one (most of the time on a large
    // shop); either may stop the work, and nothing is left at the location then.
    Store::Progress copying;
    Store::Progress checking;
    // A number written into a new file (SQLite's application id, in the file's header) before it is checked and
    // takes its name, so whoever made it can tell it from a file that merely bears a name like it; 0 for none.
    quint32 fileMark = 0;
};

// The mark a file was made with (NewShopHooks::fileMark), told from its first 100 bytes; 0 when it has none or
// is no shop file at all.
quint32 fileMark(const QByteArray& head);

// Makes a new shop at location (a file path or a server's connection string): the four tables, then what fill
// writes into them. Throws DataError: Exists (a file there, or a database that holds any of the shop's tables),
// Missing (no such folder or database), Damaged (the new shop failed its check; detail() lists what was found),
// or whatever the filling threw. Nothing is left at the location then.
void createShop(const QString& location, const std::function<void(Store&)>& fill, const NewShopHooks& hooks = {});

// Makes a new shop at location that is a whole copy of from as of one moment (a backup, a copy onto a server or
// back), the same way; a file source is copied page by page while its desks go on saving. Returns the rows the
// new shop holds per table, in the order of schema::tables().
TableCounts copyShopTo(Store& from, const QString& location, const NewShopHooks& hooks = {});

} // namespace osmira
