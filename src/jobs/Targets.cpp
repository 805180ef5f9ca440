#include "jobs/Targets.h"

#include "data/BuildAside.h"
#include "data/ShopLocation.h"
#include "formats/EngineWords.h"
#include "jobs/Interrupts.h"
#include "jobs/JobError.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace osmira::jobs {

using namespace formats;

namespace {

const QString kWriting = QStringLiteral("寫入中");

// The side files SQLite keeps beside a database are its, whatever they hold at the moment (a journal whose
// header was zeroed after a commit has no signature left).
bool isSideFileOfADatabase(const QFileInfo& target)
{
    const QString path = target.absoluteFilePath();
    for (const QString& suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (path.endsWith(suffix) && isDatabaseFile(path.chopped(suffix.size())))
            return true;
    return false;
}

bool sameFile(const QFileInfo& a, const QString& b)
{
    if (b.isEmpty() || !inFileSystem(b))
        return false;
    const QFileInfo other(b);
    return other.exists() && a.exists() && a.canonicalFilePath() == other.canonicalFilePath();
}

} // namespace

bool isAccessFile(const QString& path)
{
    // Bytes 4 to 18 name the engine: Access 97 to 2003 ("Jet"), Access 2007 and later ("ACE").
    QFile f(path);
    const QByteArray engine = f.open(QIODevice::ReadOnly) ? f.read(19).mid(4) : QByteArray();
    return engine == QByteArray("Standard Jet DB") || engine == QByteArray("Standard ACE DB");
}

void refuseOverwrite(const QString& target, const QString& shop, bool force, Writing writing)
{
    const QFileInfo info(target);
    const QString name = info.fileName();
    if (!info.exists() && !info.isSymLink())
        return;
    // Compared by the file itself, so "./name", a link to it or another spelling are all caught.
    if (sameFile(info, shop))
        throw JobError(QStringLiteral("「%1」就是資料庫檔案本身，不能寫入；請換一個檔名。").arg(name));
    if (!info.exists() || !info.isFile())
        throw JobError(QStringLiteral("「%1」不是一般檔案，不能寫入；請換一個檔名。").arg(name));
    if (writing == Writing::NewShop)
        throw JobError(
            QStringLiteral("檔案「%1」已經存在，不會更動它：新的資料庫只建在還沒有檔案的名稱上。請換一個檔名，"
                           "或先把那個檔案移開。")
                .arg(name));
    if (isDatabaseFile(target) || isAccessFile(target) || isSideFileOfADatabase(info))
        throw JobError(QStringLiteral("「%1」是資料庫檔案（本店或其他的資料庫、它的日誌，或 Access 檔案），"
                                      "即使加上 --force 也不會覆寫；請換一個檔名。")
                           .arg(name));
    if (!force)
        throw JobError(QStringLiteral("檔案「%1」已經存在；要覆寫請加上 --force。").arg(name));
}

void refuseOccupiedShop(const QString& location)
{
    if (inFileSystem(location))
        refuseOverwrite(location, QString(), false, Writing::NewShop);
}

NewShopHooks newShopHooks(const QString& shop, bool force, Writing writing)
{
    NewShopHooks hooks;
    hooks.temporary = [](const QString& temporary) { interrupts::setPending(temporary); };
    if (writing == Writing::Output && force)
        hooks.replaceCheck = [shop](const QString& existing) { refuseOverwrite(existing, shop, true); };
    return hooks;
}

OutputFile::OutputFile(const QString& target, const QString& shop, bool force)
    : m_target(target), m_shop(shop), m_force(force)
{
    refuseOverwrite(m_target, m_shop, m_force);
    const QFileInfo info(m_target);
    if (!info.dir().exists()) {
        // The system's own words for it go to the log, as for every file the tool cannot write.
        struct stat folder {};
        if (::stat(QFile::encodeName(info.dir().path()).constData(), &folder) != 0)
            logEngineWords(QStringLiteral("系統錯誤"), QString::fromLocal8Bit(std::strerror(errno)));
        throw JobError(QStringLiteral("資料夾「%1」不存在。").arg(info.dir().path()));
    }
    aside::clearStaleBeside(m_target, kWriting);
    m_temporary = aside::temporaryBeside(m_target, kWriting);
    interrupts::setPending(m_temporary);
    m_file.setFileName(m_temporary);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        interrupts::setPending(QString());
        throw JobError(QStringLiteral("無法寫入檔案「%1」：%2").arg(m_target, systemErrorText(m_file.errorString())));
    }
}

OutputFile::~OutputFile()
{
    if (!m_placed) {
        m_file.close();
        QFile::remove(m_temporary);
    }
    interrupts::setPending(QString());
}

void OutputFile::commit()
{
    const bool written = m_file.flush() && m_file.error() == QFileDevice::NoError && ::fsync(m_file.handle()) == 0;
    m_file.close();
    if (!written)
        throw JobError(QStringLiteral("無法寫入檔案「%1」：%2").arg(m_target, systemErrorText(m_file.errorString())));
    // Asked again: a file may have appeared under the name while the rows were read.
    refuseOverwrite(m_target, m_shop, m_force);
    const QFileInfo there(m_target);
    bool placed = false;
    if (there.exists() || there.isSymLink()) {
        placed = aside::placeReplacing(m_temporary, m_target);
    } else {
        placed = aside::placeWithoutReplacing(m_temporary, m_target);
        if (!placed && errno == EEXIST) {
            refuseOverwrite(m_target, m_shop, m_force);
            placed = aside::placeReplacing(m_temporary, m_target);
        }
    }
    if (!placed)
        throw JobError(QStringLiteral("無法寫入檔案「%1」。").arg(m_target));
    m_placed = true;
    aside::syncFolderOf(m_target);
}

} // namespace osmira::jobs
