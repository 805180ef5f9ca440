/*
 * Handles staff add, staff passwd and settings NAME. Each takes a name from the command line,
 * checks it against the shop, asks for the new password, and saves it through ShopFile's
 * functions. settings show and settings set are handed on to ShopCommand's functions before any
 * other check.
 */
#include "admin/Commands.h"

#include "admin/Answers.h"
#include "admin/Arguments.h"
#include "admin/Console.h"
#include "data/Shop.h"
#include "jobs/JobError.h"
#include "jobs/ShopFile.h"

// `staff` and `settings 姓名`: the accounts the desk signs in with.
namespace osmira::admin {

using namespace jobs;

int staffCommand(const Arguments& args, Console& console)
{
    expectWords(args, 3);
    allowOnly(args, {});
    const QString verb = args.words.at(1);
    if (verb != QLatin1String("add") && verb != QLatin1String("passwd"))
        throw UsageError(usageLine(args.words.at(0)));
    // Trimmed here, so a name made only of spaces is refused as empty.
    Account clerk{args.words.at(2).trimmed(), QString()};
    if (clerk.name.isEmpty())
        throw UsageError(QStringLiteral("員工姓名不可以是空的。"));
    auto db = Shop::openExisting(args.file);
    // Checked before the password prompt, so a wrong name fails without asking for a password;
    // addStaff and changeStaffPassword check again when writing.
    const bool exists = staffExists(*db, clerk.name);
    if (verb == QLatin1String("add") && exists)
        throw JobError(QStringLiteral("已經有員工「%1」；要換密碼請用 staff passwd。").arg(clerk.name));
    if (verb == QLatin1String("passwd") && !exists)
        throw JobError(QStringLiteral("找不到員工「%1」。").arg(clerk.name));
    clerk.password = askNewPassword(console, QStringLiteral("員工「%1」").arg(clerk.name));
    if (verb == QLatin1String("add")) {
        addStaff(*db, clerk);
        console.print(QStringLiteral("已新增員工「%1」。").arg(clerk.name));
    } else {
        changeStaffPassword(*db, clerk);
        console.print(QStringLiteral("已變更員工「%1」的密碼。").arg(clerk.name));
    }
    return kSuccess;
}

int settingsCommand(const Arguments& args, Console& console)
{
    // 「show」 and 「set」 are the shop's own settings; any other word names the settings person, as before.
    if (args.words.value(1) == QLatin1String("show"))
        return shopSettingsShow(args, console);
    if (args.words.value(1) == QLatin1String("set"))
        return shopSettingsSet(args, console);
    expectWords(args, 2);
    allowOnly(args, {});
    Account person{args.words.at(1).trimmed(), QString()};
    if (person.name.isEmpty())
        throw UsageError(QStringLiteral("設定人員姓名不可以是空的。"));
    // Opened before the prompt, so a missing shop fails before a password is asked for.
    auto db = Shop::openExisting(args.file);
    person.password = askNewPassword(console, QStringLiteral("設定人員「%1」").arg(person.name));
    setSettingsPerson(*db, person);
    console.print(QStringLiteral("設定人員已改為「%1」。").arg(person.name));
    return kSuccess;
}

} // namespace osmira::admin
