#include "admin/Commands.h"

#include "admin/Arguments.h"
#include "admin/Console.h"
#include "data/ShopLocation.h"
#include "jobs/JobError.h"
#include "jobs/Maintenance.h"

// `check`: what is wrong with the shop, if anything.
namespace osmira::admin {

using namespace jobs;

int checkCommand(const Arguments& args, Console& console)
{
    expectWords(args, 1);
    allowOnly(args, {});
    QStringList problems;
    {
        StepsOnConsole listener(console);
        problems = checkFile(args.file, listener);
    }
    // Not a fault of the shop: said on the side, and the check's verdict stands.
    for (const QString& warning : privacyWarnings(args.file))
        console.warn(warning);
    if (problems.isEmpty()) {
        console.print(QStringLiteral("%1檢查完畢：完整，四個資料表和欄位都齊全。").arg(describeLocation(args.file)));
        return kSuccess;
    }
    // A damaged file may give hundreds of lines; the first few say enough to the owner and to whoever repairs it.
    constexpr qsizetype kShown = 10;
    console.print(QStringLiteral("%1有 %2 個問題：").arg(describeLocation(args.file)).arg(problems.size()));
    for (const QString& problem : problems.mid(0, kShown))
        console.print(QStringLiteral("・%1").arg(problem));
    if (problems.size() > kShown)
        console.print(QStringLiteral("……另有 %1 個問題沒有列出；加上 --verbose 可以看到資料庫引擎的原文。")
                          .arg(problems.size() - kShown));
    return kFailure;
}

} // namespace osmira::admin
