#include "admin/Commands.h"

#include "admin/Arguments.h"
#include "admin/Console.h"
#include "data/ShopLocation.h"
#include "jobs/CopyShop.h"
#include "jobs/JobError.h"

#include <QDir>

// `copy`: a whole shop from a file onto a server or back.
namespace osmira::admin {

using namespace jobs;

int copyCommand(const Arguments& args, Console& console)
{
    allowOnly(args, {}); // a new shop replaces nothing, so --force has nothing to do here
    expectWords(args, 3);
    const QString from = shopArgument(args.words.at(1), QDir::currentPath());
    const QString to = shopArgument(args.words.at(2), QDir::currentPath());
    TableCounts counts;
    {
        StepsOnConsole listener(console);
        counts = copyWholeShop({from, to}, listener);
    }
    QStringList parts;
    for (std::size_t i = 0; i < counts.size(); ++i)
        parts << QStringLiteral("%1 %2 筆").arg(schema::tables()[i].name).arg(counts[i]);
    console.print(QStringLiteral("已把%1複製到%2：%3。")
                      .arg(describeLocation(from), describeLocation(to), parts.join(QStringLiteral("、"))));
    return kSuccess;
}

} // namespace osmira::admin
