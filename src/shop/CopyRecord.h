#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <utility>
#include <vector>

// Where every copy is, read from the copy record: the rows the desk's rental and return scans add, one per scan, and
// those derived once from the rentals logs of a shop that kept no record before. The record only grows, so where a
// copy is now, and what went wrong on the way, is the record read from its first row to its last.
namespace osmira::copyrecord {

enum class Move { Rented, Returned };

// One row of the record as these rules read it.
struct Entry {
    qint64 id = 0;   // the row's id: the order the rows were written in
    QString barcode; // the film's barcode; empty on a derived rental whose copy cannot be told
    QString title;
    QString member;
    Move move = Move::Rented;
    QString time; // "yyyy/MM/dd HH:mm:ss" for a scan; a derived row's day is the rentals log's date text
    QString clerk;
    QString desk;
    QString pointsBefore;
    QString pointsAfter;
    bool derived = false;
};

// Where one copy stands.
struct CopyState {
    QString barcode;
    QString title;
    bool out = false;
    QString member;       // out: with whom
    QString since;        // out: the rental's time (a derived one: the rentals log's date)
    bool derived = false; // out: known from the rentals log, not from a scan
};

enum class ExceptionKind {
    DoubleScan,     // rented again to the member who has it: the log holds two entries for one copy
    OutWithAnother, // rented while recorded out with another member
    UntoldReturn,   // returned by a member the record does not have it with: which copy the member had is not known
    BelowZero       // a rental took the member's points below zero
};

// The owner's words for a kind, as the exceptions list shows it and the settled marks keep it.
QString kindName(ExceptionKind kind);

struct Exception {
    ExceptionKind kind = ExceptionKind::DoubleScan;
    Entry entry;         // the row that shows it: its member, day and clerk
    QString otherMember; // OutWithAnother and UntoldReturn: whom the record had the copy with (may be empty)
};

// A derived rental of a title with several copies: "a copy of 海角七號, which one unknown".
struct UntoldCopy {
    Entry entry;
};

struct Reading {
    std::map<QString, CopyState> copies; // by barcode, every copy the record has seen
    std::vector<UntoldCopy> untold;      // still out, their copy not known
    std::vector<Exception> exceptions;   // in the record's order
};

// The record replayed in row order, derived rows first (they stand for rentals from before the record). A rental puts
// the copy out with the member (a copy out already is an exception, and the later rental stands: the copy was in the
// clerk's hand); a return puts it on the shelf, and is an exception when the record had it with someone else or nobody,
// unless the member had an untold copy of the title out, which the return then tells. A rental that takes points from
// zero or above to below zero is an exception.
Reading replay(const std::vector<Entry>& entries);

// The exception's key among the owner's settled marks: its kind's name and its row.
using ExceptionKey = std::pair<QString, qint64>;
ExceptionKey keyOf(const Exception& exception);

// The exceptions without those marked settled.
std::vector<Exception> unsettled(const std::vector<Exception>& all, const std::set<ExceptionKey>& settled);

// One film out in a member's rentals log (the title and the date text of its entry).
struct LoggedRental {
    QString member;
    QString title;
    QString dateText;
};

// The derived rentals of an older shop: for each film out in the rentals logs that the record does not account for,
// one derived rental of the title's one copy when it has just one (titles: barcodes by title), else of an untold
// copy. The record (as it stands) accounts for as many of a member's entries of a title as it has rentals of the
// title to that member less returns by them, the newest entries: the record began after the oldest ones, and a
// return cuts one entry of the title from the log as a return counts here, whichever copy came back.
std::vector<Entry> derive(const std::vector<LoggedRental>& logged, const std::map<QString, QStringList>& titles,
                          const std::vector<Entry>& record);

// The copies of a title the record has out with a member since a day (as a rentals log's entry names it), by
// barcode; empty when the record does not know which copies they are.
QStringList copiesOutWith(const Reading& reading, const QString& member, const QString& title, const QString& day);

// The day of a record time or a log's date text as the shop writes dates ("2000/8/2"), for comparing the two.
QString dayOf(const QString& timeOrDate);

} // namespace osmira::copyrecord
