/*
 * Decides whether a report or export may write to a path. If nothing is there, there is nothing to
 * check. The shop's own file, anything that is not a plain file, and any file that looks like
 * SQLite are refused even with force. An ordinary existing file is allowed only with force.
 */
#include "admin/Targets.h"

#include "admin/AdminError.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

namespace osmira::admin {

// Compares the first 16 bytes with the SQLite database header and also checks three other fixed
// leading byte patterns; a file that cannot be opened counts as not SQLite.
bool isSqliteFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(16);
    static const QByteArray database("SQLite format 3\0", 16);
    static const QByteArray journal("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    return head == database || head.startsWith(journal) || head.startsWith(QByteArray("\x37\x7f\x06\x82", 4)) ||
           head.startsWith(QByteArray("\x37\x7f\x06\x83", 4));
}

void refuseOverwrite(const QString& target, const QString& shopFile, bool force)
{
    const QFileInfo info(target);
    const QString name = info.fileName();
    if (!info.exists() && !info.isSymLink())
        return;
    const QFileInfo shop(shopFile);
    // Compared by the file itself, so "./name", a link to it or another spelling are all caught.
    if (shop.exists() && info.exists() && info.canonicalFilePath() == shop.canonicalFilePath())
        throw AdminError(QStringLiteral("「%1」就是資料庫檔案本身，不能寫入；請換一個檔名。").arg(name));
    // Also reached for a dangling symlink, which exists as a link but not as a file.
    if (!info.exists() || !info.isFile())
        throw AdminError(QStringLiteral("「%1」不是一般檔案，不能寫入；請換一個檔名。").arg(name));
    if (isSqliteFile(target))
        throw AdminError(
            QStringLiteral("「%1」是資料庫檔案（或它的備份、日誌），即使加上 --force 也不會覆寫；請換一個檔名。")
                .arg(name));
    if (!force)
        throw AdminError(QStringLiteral("檔案「%1」已經存在；要覆寫請加上 --force。").arg(name));
}

} // namespace osmira::admin
