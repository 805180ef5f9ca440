/*
 * Tells a server's connection string from a file's path by the text's form alone, and chooses
 * which shop the desk and reports open. A server set for the working folder wins over its file,
 * and reports fall back to the desk's shop. Messages name a file by its name only, without the
 * folder.
 */
#include "data/ShopLocation.h"

#include "data/Schema.h"
#include "data/postgres/ServerSetting.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace osmira {

bool isServerLocation(const QString& location)
{
    // A file of the shop is never named like this; "key=value" is how every libpq connection string begins.
    static const QRegularExpression keyValue(QStringLiteral("^\\s*[A-Za-z_]+\\s*="));
    // "host=db dbname=osmira" matches the pattern; "C:/shop.mdb" does not, since a ':' follows the
    // letters, not '='.
    return location.startsWith(QStringLiteral("postgresql://")) || location.startsWith(QStringLiteral("postgres://")) ||
           keyValue.match(location).hasMatch();
}

QString defaultShopLocation(const QString& workingFolder)
{
    if (const auto conninfo = server::setting(workingFolder))
        return *conninfo;
    return QDir(workingFolder).filePath(QString::fromUtf8(schema::kFileName));
}

QString reportShopLocation(const QString& workingFolder)
{
    if (const auto conninfo = server::reportSetting(workingFolder))
        return *conninfo;
    // With no report server set, reports read the same shop as the desk, server or file.
    return defaultShopLocation(workingFolder);
}

QString describeLocation(const QString& location)
{
    if (isServerLocation(location))
        return server::describe(location);
    // Only the file's name goes into the message, never its folder.
    return QStringLiteral("資料庫檔案「%1」").arg(QFileInfo(location).fileName());
}

} // namespace osmira
