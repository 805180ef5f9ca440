#include "admin/Commands.h"

#include "admin/Arguments.h"
#include "admin/Console.h"
#include "data/Shop.h"
#include "jobs/JobError.h"
#include "jobs/Targets.h"
#include "jobs/Transfer.h"
#include "shop/ShopText.h"

// `export`: a table as CSV, to a file written aside or to standard output.
namespace osmira::admin {

using namespace jobs;

int exportCommand(const Arguments& args, Console& console)
{
    expectWords(args, 3);
    const ShopTable table = tableWord(args.words.at(1), false);
    allowOnly(args, table == ShopTable::Daily
                        ? QStringList{QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--force")}
                        : QStringList{QStringLiteral("--force")});
    DateRange range{dateOption(args, QStringLiteral("--from")), dateOption(args, QStringLiteral("--to"))};
    if (range.from && range.to && *range.from > *range.to)
        throw UsageError(QStringLiteral("起始日期 %1 比結束日期 %2 還晚。")
                             .arg(text::dateText(*range.from), text::dateText(*range.to)));

    const QString target = args.words.at(2);
    const bool force = args.given.count(QStringLiteral("--force")) > 0;
    if (target != QLatin1String("-"))
        refuseOverwrite(target, args.file, force);
    auto db = Shop::openExisting(args.file);
    JobListener listener; // an export to a file is quick, and standard output is the CSV itself: nothing to show
    qint64 rows = 0;
    if (target == QLatin1String("-")) {
        rows = exportCsv(*db, {table, range}, console.standardOutput(), listener);
        console.warn(QStringLiteral("已匯出 %1 筆%2資料。").arg(rows).arg(tableLabel(table)));
        return kSuccess;
    }
    // Written aside and put in place when complete: an interrupted export leaves the old file, or none.
    OutputFile out(target, args.file, force);
    rows = exportCsv(*db, {table, range}, out.device(), listener);
    out.commit();
    console.print(QStringLiteral("已匯出 %1 筆%2資料到「%3」。").arg(rows).arg(tableLabel(table), target));
    return kSuccess;
}

} // namespace osmira::admin
