/*
 * Decides what each role may do in the back office. The settings person passes every check. A
 * clerk enters only the members, reports and overdue rooms, and may not remove anything.
 */
#include "shop/OfficeAccess.h"

namespace osmira::office_access {

bool mayEnter(Role role, Room room)
{
    if (role == Role::SettingsPerson)
        return true;
    switch (room) {
    case Room::Members:
    case Room::Reports:
    case Room::Overdue:
        return true;
    case Room::Films:
    case Room::Staff:
    case Room::Safekeeping:
    case Room::ShopSettings:
    case Room::CashBook:
    case Room::Copies:
    case Room::PrintSettings:
        return false;
    }
    // Reached only by a Room value outside the listed enumerators, which is then refused.
    return false;
}

bool seesEveryReport(Role role)
{
    return role == Role::SettingsPerson;
}

bool mayRemove(Role role)
{
    // A removal cannot be taken back; it is the shop keeper's decision, not the counter's.
    return role == Role::SettingsPerson;
}

QString signedInText(Role role, const QString& name)
{
    return role == Role::SettingsPerson ? QStringLiteral("設定人員：%1").arg(name)
                                        : QStringLiteral("店員：%1").arg(name);
}

} // namespace osmira::office_access
