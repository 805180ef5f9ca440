#pragma once

#include "data/Store.h"
#include "shop/CopyRecord.h"

#include <QDate>
#include <QString>

#include <optional>
#include <set>
#include <vector>

// The copy record read off a shop: where one copy is and what became of it, the copies of a title, the exceptions the
// owner has not settled yet, and the derivation of an older shop's record from its rentals logs. The rules are
// shop/CopyRecord.h; here they meet the store. Each function throws DataError when the shop cannot be read or written.
namespace osmira::copies {

// The record in row order; empty in a shop that has none yet.
std::vector<copyrecord::Entry> readRecord(Store& store);

// Whether the rentals logs were read into the record already (deriveFromLogs ran once in this shop).
bool derivedAlready(Store& store);

// Derives, once per shop, the films out in the members' rentals logs that the record does not know of (a shop that
// kept no record before, or its films rented before the record began), marked as derived; a title with one copy is
// that copy, one with several an untold copy. One transaction, with the mark that it was done. Returns how many
// rentals were derived (0 as well when done before: then nothing is written).
int deriveFromLogs(Store& store, const QString& time);

// Someone a copy is out with.
struct Holder {
    QString member;
    QString name;
    QString telephone;
};

// Where one copy stands, as the page shows it.
struct CopyWhere {
    QString barcode;
    QString title;
    copyrecord::CopyState state; // not out: on the shelf, as far as the record knows
    Holder holder;               // out: the member's name and telephone
    qint64 daysOver = 0;         // out: days after its due day (by the copy's contract days), 0 when not late
    std::vector<copyrecord::Entry> history; // the record's rows of the copy, oldest first
};

// A barcode's answer; nullopt when no film has it. The film table is searched as the desk searches it.
std::optional<CopyWhere> whereIs(Store& store, const QString& barcode, const QDate& today);

// Every copy of a title (the film table's, in row order) with where it stands, and the title's untold copies out.
struct TitleWhere {
    std::vector<CopyWhere> copies;
    std::vector<std::pair<copyrecord::UntoldCopy, Holder>> untold;
};
TitleWhere whereIsTitle(Store& store, const QString& title, const QDate& today);

// An exception with the name and telephone of its member.
struct OpenException {
    copyrecord::Exception exception;
    Holder holder;
};

// The exceptions not marked settled, in the record's order.
std::vector<OpenException> openExceptions(Store& store);

// Marks an exception settled on a day by someone: a row added, never changed. Refused (ChangedElsewhere) when it was
// marked meanwhile elsewhere.
void markSettled(Store& store, const copyrecord::Exception& exception, const QDate& day, const QString& who);

} // namespace osmira::copies
