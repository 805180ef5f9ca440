/*
 * Presents the shop's SQLite file as a ShopProvider whose entries are mostly sqlite:: functions,
 * plus two local helpers. claims accepts any path. fileState sorts a location by what the file
 * system reports and then by its header. ownsFile also accepts journal and write-ahead-log
 * headers, so side files count as the provider's.
 */
#include "data/ShopProvider.h"
#include "data/sqlite/SqliteFiles.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

// The shop's SQLite file as a provider of the engine table.
namespace osmira {

namespace {

// Gives an empty array when the file cannot be opened, and fewer bytes when it is shorter, so
// neither case matches a signature.
QByteArray head(const QString& path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(bytes);
}

LocationState fileState(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return LocationState::Missing;
    if (!info.isFile())
        return LocationState::NotAFile;
    // Only a regular file reaches the header test; a folder ends as NotAFile.
    return sqlite::looksLikeSqlite(path) ? LocationState::Database : LocationState::NotADatabase;
}

// A database, a rollback journal or a write-ahead log, told by the first bytes.
bool isSqliteFile(const QString& path)
{
    const QByteArray bytes = head(path, 16);
    static const QByteArray database("SQLite format 3\0", 16);
    static const QByteArray journal("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    // The database header must match all 16 bytes; the other headers need only match as prefixes.
    return bytes == database || bytes.startsWith(journal) || bytes.startsWith(QByteArray("\x37\x7f\x06\x82", 4)) ||
           bytes.startsWith(QByteArray("\x37\x7f\x06\x83", 4));
}

} // namespace

const ShopProvider& fileProvider()
{
    // Built once, on the first call, and then handed out by reference.
    static const ShopProvider provider{
        .claims = [](const QString&) { return true; },
        .open = &sqlite::openFile,
        .describe =
            [](const QString& path) { return QStringLiteral("資料庫檔案「%1」").arg(QFileInfo(path).fileName()); },
        .state = &fileState,
        .create = &sqlite::createShopFile,
        .copyInto = &sqlite::copyShopToFile,
        .restoreFrom = &sqlite::restoreShopFile,
        .ownsFile = &isSqliteFile,
    };
    return provider;
}

} // namespace osmira
