#include "admin/Commands.h"

#include "admin/Arguments.h"
#include "admin/Console.h"
#include "jobs/JobError.h"
#include "jobs/Maintenance.h"

// `backup`: a checked copy of the shop, taken while the desk runs.
namespace osmira::admin {

using namespace jobs;

int backupCommand(const Arguments& args, Console& console)
{
    expectWords(args, 2);
    allowOnly(args, {QStringLiteral("--force")});
    {
        StepsOnConsole listener(console); // gone before the result is printed, and its line with it
        backupShop({args.file, args.words.at(1), args.given.count(QStringLiteral("--force")) > 0}, listener);
    }
    console.print(QStringLiteral("已把%1備份到「%2」。").arg(quotedLabel(args.file), args.words.at(1)));
    return kSuccess;
}

} // namespace osmira::admin
