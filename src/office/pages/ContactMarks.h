#pragma once

#include <QDate>
#include <QHash>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace osmira {
class Store;
}

// The marks of the overdue list: which film out the owner has telephoned the member about, on which day and who
// did. They live in the shop, in a table of the program's own (schema::contacts), so another back office, a desk's
// machine or the next day sees them; the member's row, logs and points are never touched. Each mark and each mark
// taken back is a row of its own, never changed afterwards: two back offices marking at once both land, and what
// happened stays to be read.
namespace osmira::office {

// Which film out a mark is about: the member, and the title and rental date of its rentals-log entry (the log names
// no barcode). A film rented twice on one day by one member is one film to ring about.
struct ContactKey {
    QString member;
    QString title;
    QString rentalDate; // yyyy/M/d as the desk writes it; empty for an entry that does not read
    bool operator==(const ContactKey&) const = default;
};
size_t qHash(const ContactKey& key, size_t seed = 0) noexcept;

// The days one film's member was reached, each with who marked it.
struct Contacts {
    std::map<QDate, QString> days;

    bool on(const QDate& day) const { return days.count(day) > 0; }
    // The latest day before day, if any.
    std::optional<QDate> lastBefore(const QDate& day) const;
};

using ContactBook = QHash<ContactKey, Contacts>;

// Every mark the shop keeps, as they stand: a mark taken back is gone. Nothing in a shop that has no marks table yet
// (made by an earlier version). Throws DataError when the shop cannot be read.
ContactBook readContacts(Store& store);

// Marks the films as reached on day by who (contacted), or takes that day's marks back (!contacted): one transaction,
// which first adds the marks table to a shop that lacks it. It writes only when each film still stands as the caller
// saw it (not marked that day, for a mark; marked, for taking it back); otherwise it writes nothing and throws
// DataError (ChangedElsewhere). Returns the marks as they stand after.
ContactBook setContacted(Store& store, const std::vector<ContactKey>& films, const QDate& day, bool contacted,
                         const QString& who);

} // namespace osmira::office
