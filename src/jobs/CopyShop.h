#pragma once

#include "data/ShopCopy.h"
#include "jobs/JobListener.h"

#include <QString>
#include <QStringList>

namespace osmira::jobs {

// The word that names the server of the setting (OSMIRA_DATABASE or osmira.conf) on the command line.
inline constexpr char kServerWord[] = "server";

// What a shop argument names: a file path, a connection string, or the word "server" for the server of the
// setting in the working folder. Throws UsageError when "server" is given and no server is set.
QString shopArgument(const QString& word, const QString& workingFolder);

// `copy FROM TO`: a whole shop from a file onto a server or back (or file to file, server to server). TO must
// be new: a file that does not exist, or a database without the shop's tables. All or nothing, built aside
// (data/NewShop.h): when anything fails, the counts do not add up, or the run is interrupted or killed, TO is left
// as it was found. The listener hears the rows copied and, into a file, the check of the new file; when it cancels,
// TO is left as it was found too.
struct CopyOptions {
    QString from;
    QString to;
};
TableCounts copyWholeShop(const CopyOptions& options, JobListener& listener);

} // namespace osmira::jobs
