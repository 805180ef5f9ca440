#pragma once

#include "data/Store.h"
#include "jobs/RowRules.h"

#include <QString>

#include <optional>

namespace osmira {
class Shop;
}

// A member registered or changed by hand, in the back office or by `osmira-admin member`: the four columns the
// owner keeps (number, telephone, name, address) through the import's own row rules. Points, the logs and the
// remarks are the desk's and are never written here.
namespace osmira::jobs {

struct MemberDetails {
    QString member;
    QString telephone;
    QString name;
    QString address;
};

// What a save came to: the rules' refusals (each under its column), or the member as the shop now holds it.
struct MemberSave {
    Refusals refusals;
    std::optional<Store::Row> saved;
    bool unchanged = false; // the boxes held what the shop holds: nothing written
    bool ok() const { return refusals.empty(); }
};

// The member's four texts as the boxes show them.
MemberDetails memberDetails(const Store::Row& member);

// A new member, checked and written in one transaction, or refused with nothing written. Throws DataError when the
// shop cannot be written.
MemberSave addMember(Shop& db, const MemberDetails& details);

// The member read as was, changed to details in one transaction, and only where each changed column still holds
// what was read. Throws DataError: ChangedElsewhere when another desk changed one of them meanwhile, Gone when the
// member is no longer there; nothing is written then.
MemberSave editMember(Shop& db, const Store::Row& was, const MemberDetails& details);

// The member of that number as the desk's lookup finds it, or nullopt.
std::optional<Store::Row> findMember(Shop& db, const QString& member);

// The sentences both the window and the command line say.
QString memberAddedText(const QString& member);
QString memberSavedText(const QString& member);
QString memberUnchangedText();
QString noSuchMemberText(const QString& member);

} // namespace osmira::jobs
