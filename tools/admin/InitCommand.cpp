/*
 * Creates a new shop. It refuses a location that is already taken, then asks for the settings
 * person's and the first clerk's names and new passwords. Only after all four answers does it
 * build the shop file. It then prints what was created, the starter set, and how to import lists
 * and add staff.
 */
#include "admin/Commands.h"

#include "admin/Answers.h"
#include "admin/Arguments.h"
#include "admin/Console.h"
#include "data/ShopLocation.h"
#include "jobs/JobError.h"
#include "jobs/ShopFile.h"
#include "jobs/ShopOptions.h"
#include "jobs/Targets.h"

// `init`: a new shop with its settings person and first clerk.
namespace osmira::admin {

using namespace jobs;

int initCommand(const Arguments& args, Console& console)
{
    expectWords(args, 1);
    allowOnly(args, {});
    refuseOccupiedShop(args.file); // before any question, so nobody types passwords for nothing
    Account settings;
    settings.name = askName(console, QStringLiteral("設定人員姓名："));
    settings.password = askNewPassword(console, QStringLiteral("設定人員"));
    Account clerk;
    clerk.name = askName(console, QStringLiteral("員工姓名："));
    clerk.password = askNewPassword(console, QStringLiteral("員工"));
    initShopFile(args.file, settings, clerk);
    console.print(QStringLiteral("已建立%1：設定人員「%2」，員工「%3」。")
                      .arg(describeLocation(args.file), settings.name, clerk.name));
    console.print(starterSetText());
    console.print(QStringLiteral(
        "影片、客戶和選項清單可以用 osmira-admin import 匯入，員工可以用 osmira-admin staff add 新增。"));
    return kSuccess;
}

} // namespace osmira::admin
