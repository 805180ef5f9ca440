#pragma once

#include "data/Store.h"

#include <QString>

namespace osmira {
class Shop;
}

// Taking a clerk, a film or a member out of the shop, by the back office. Each has a rule of what stops it, told in
// the shop's language, and is done in one transaction that checks the rule again and removes only what the owner
// was shown: a row another desk changed meanwhile is told (DataError ChangedElsewhere or Gone), not removed.
namespace osmira::jobs {

// Why the clerk of that name may not be removed (not there, the settings person, the last clerk), or the empty text.
// Throws DataError when the shop cannot be read.
QString clerkRemovalRefusal(Shop& db, const QString& name);

// Removes the clerk: the first row of the name (the one the desk's sign-in finds) loses the name and its password;
// the row itself goes when that is all it held, and stays, with the settings person or the options beside them,
// when not. Throws JobError with the refusal, DataError when the shop cannot be written.
void removeClerk(Shop& db, const QString& name);

// Why the film may not be removed (a member's rentals log shows its title: out, or its entry unreadable), or the
// empty text. Reads every member's rentals log. Throws DataError when the shop cannot be read.
QString filmRemovalRefusal(Shop& db, const Store::Row& film);

// Removes the film as read. Throws JobError with the refusal; DataError ChangedElsewhere or Gone when it is not
// what was read any more.
void removeFilm(Shop& db, const Store::Row& film);

// Why the member may not be removed (films still out by the rentals log), or the empty text.
QString memberRemovalRefusal(const Store::Row& member);

// What goes with the member, for the owner to read before agreeing: points, the logs and the remarks.
QString memberRemovalQuestion(const Store::Row& member);
QString filmRemovalQuestion(const Store::Row& film);
QString clerkRemovalQuestion(const QString& name);

// Removes the member as read (the daily sheet's rows of the member stay: they are the shop's takings). Throws
// JobError with the refusal; DataError ChangedElsewhere or Gone when the member is not what was read any more (a
// desk rented a film meanwhile).
void removeMember(Shop& db, const Store::Row& member);

// The sentences said when it is done.
QString clerkRemovedText(const QString& name);
QString filmRemovedText(const Store::Row& film);
QString memberRemovedText(const Store::Row& member);

} // namespace osmira::jobs
