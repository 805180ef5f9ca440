/*
 * Restores a shop from a backup. The backup is inspected first; if any problems were found it is
 * refused. Otherwise the tool shows its table row counts and the last day of its daily sheet, asks
 * for confirmation, and restores. Each job gets its own StepsOnConsole listener, scoped to a block
 * around that job. A file shop is confirmed once, and its current file is kept aside. A server
 * shop is confirmed twice.
 */
#include "admin/Commands.h"

#include "admin/Answers.h"
#include "admin/Arguments.h"
#include "admin/Console.h"
#include "data/ShopLocation.h"
#include "jobs/JobError.h"
#include "jobs/Restore.h"
#include "shop/ShopText.h"

#include <QDateTime>
#include <QFileInfo>

// `restore`: a backup put back in the shop's place, once the owner has seen what it holds and said yes.
namespace osmira::admin {

using namespace jobs;

int restoreCommand(const Arguments& args, Console& console)
{
    expectWords(args, 2);
    allowOnly(args, {});
    const QString& backup = args.words.at(1);
    BackupContents contents;
    {
        // The listener exists only inside this block, so it is gone before the results are
        // printed.
        StepsOnConsole listener(console);
        contents = lookIntoBackup(args.file, backup, listener);
    }
    const QString name = QFileInfo(backup).fileName();
    if (!contents.problems.isEmpty()) {
        console.print(
            QStringLiteral("備份檔「%1」有 %2 個問題，不能用來還原：").arg(name).arg(contents.problems.size()));
        // At most the first ten problems are listed, while the count printed covers all of them.
        for (const QString& problem : contents.problems.mid(0, 10))
            console.print(QStringLiteral("・%1").arg(problem));
        return kFailure;
    }
    console.print(QStringLiteral("備份檔「%1」檢查完畢，是完整的，裡面有：").arg(name));
    for (const auto& [table, rows] : contents.tables)
        console.print(QStringLiteral("  %1 %2 筆").arg(table).arg(rows));
    console.print(contents.lastDay ? QStringLiteral("  日計表的最後一天：%1").arg(text::dateText(*contents.lastDay))
                                   : QStringLiteral("  日計表沒有資料"));

    const bool file = inFileSystem(args.file);
    // Taken once and used both for the kept-aside name in the question and for restoreBackup, so
    // the name shown is built from the same time the restore uses.
    const QDateTime now = QDateTime::currentDateTime();
    if (file) {
        if (!askYes(console,
                    QStringLiteral("要用這個備份取代%1嗎？目前的檔案會留存為「%2」")
                        .arg(describeLocation(args.file), QFileInfo(keptAsideName(args.file, now)).fileName()))) {
            console.print(QStringLiteral("沒有還原，本店保持原樣。"));
            return kFailure;
        }
    } else {
        // A server's shop is not kept aside: its rows are replaced in place, so the owner is asked twice.
        if (!askYes(console, QStringLiteral("要用這個備份取代%1上的本店嗎？").arg(describeLocation(args.file))) ||
            !askYes(console, QStringLiteral("伺服器上本店現在的資料會全部換成備份的內容，不會另外留存（需要的話請先用 "
                                            "osmira-admin backup 備份）。確定要還原嗎？"))) {
            console.print(QStringLiteral("沒有還原，本店保持原樣。"));
            return kFailure;
        }
    }
    RestoreResult result;
    {
        StepsOnConsole listener(console);
        result = restoreBackup({args.file, backup, now}, listener);
    }
    QStringList parts;
    // result.counts is read by index against schema::tables(), so its order follows the schema's
    // table order.
    for (std::size_t i = 0; i < result.counts.size(); ++i)
        parts << QStringLiteral("%1 %2 筆").arg(schema::tables()[i].name).arg(result.counts[i]);
    console.print(QStringLiteral("已用「%1」還原%2：%3。")
                      .arg(name, describeLocation(args.file), parts.join(QStringLiteral("、"))));
    if (!result.keptAside.isEmpty())
        console.print(QStringLiteral("原來的檔案留存為「%1」，沒有刪除。").arg(QFileInfo(result.keptAside).fileName()));
    return kSuccess;
}

} // namespace osmira::admin
