#pragma once

#include <QString>

// Who may use which room of the back office. The settings person keeps the shop (films, staff, safekeeping) and
// sees everything; a clerk signed in with their own password sees what a day at the counter needs: the members,
// the overdue call list, and today's day report.
namespace osmira::office_access {

enum class Role { SettingsPerson, Clerk };

enum class Room { Films, Staff, Members, Reports, Overdue, Safekeeping, ShopSettings, CashBook, Copies, PrintSettings };

// Who signed in at the back office's door.
struct SignedIn {
    Role role = Role::Clerk;
    QString name;
};

// Whether the role sees the room at all.
bool mayEnter(Role role, Room room);

// Whether the reports room offers every report on any day, or only today's day report.
bool seesEveryReport(Role role);

// Whether the role may remove films, members and clerks.
bool mayRemove(Role role);

// How the window says who is signed in: 「設定人員：店長」, 「店員：小美」.
QString signedInText(Role role, const QString& name);

} // namespace osmira::office_access
