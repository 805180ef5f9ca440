/*
 * Creates a demo shop dated today at the given location, then prints where it went and the names
 * and passwords of the demo settings person and of each demo clerk. The wording changes when the
 * location is not in the file system.
 */
#include "admin/Commands.h"

#include "admin/Arguments.h"
#include "admin/Console.h"
#include "data/ShopLocation.h"
#include "jobs/JobError.h"
#include "jobs/ShopFile.h"

// `demo`: a shop to try the desk with.
namespace osmira::admin {

using namespace jobs;

int demoCommand(const Arguments& args, Console& console)
{
    expectWords(args, 1);
    allowOnly(args, {});
    createDemoFile(args.file, QDate::currentDate());
    console.print(!inFileSystem(args.file) ? QStringLiteral("已在%1建立示範資料。").arg(describeLocation(args.file))
                                           : QStringLiteral("已建立示範資料庫%1。").arg(quotedLabel(args.file)));
    const Account boss = demoSettingsPerson();
    console.print(QStringLiteral("設定人員：%1，密碼：%2").arg(boss.name, boss.password));
    for (const Account& clerk : demoClerks())
        console.print(QStringLiteral("員工：%1，密碼：%2").arg(clerk.name, clerk.password));
    return kSuccess;
}

} // namespace osmira::admin
