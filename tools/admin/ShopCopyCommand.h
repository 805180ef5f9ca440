#pragma once

#include "data/ShopCopy.h"

#include <QString>
#include <QStringList>

namespace osmira::admin {

// The word that names the server of the setting (OSMIRA_DATABASE or osmira.conf) on the command line.
inline constexpr char kServerWord[] = "server";

// What a shop argument names: a file path, a connection string, or the word "server" for the server of the
// setting in the working folder. Throws UsageError when "server" is given and no server is set.
QString shopArgument(const QString& word, const QString& workingFolder);

// `copy FROM TO`: a whole shop from a file onto a server or back (or file to file, server to server). TO must
// be new: a file that does not exist, or a database without the shop's tables. All or nothing, built aside
// (data/NewShop.h): when anything fails, the counts do not add up, or the run is interrupted or killed, TO is left
// as it was found.
TableCounts copyWholeShop(const QString& from, const QString& to);

class Console;

// The command itself: words are "copy", FROM and TO. Prints the rows copied per table.
int copyCommand(const QStringList& words, Console& console);
inline constexpr char kCopyUsage[] = "copy 來源 目的地";
inline constexpr char kCopyDescription[] =
    "把整個店的資料從檔案複製到伺服器或反過來（全部成功才寫入，筆數核對，密碼保持雜湊）；"
    "「server」代表 osmira.conf 或 OSMIRA_DATABASE 設定的伺服器";

} // namespace osmira::admin
