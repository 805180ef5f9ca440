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
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

// The shop's file as the system knows it (its device and number), whatever path or link reaches it.
bool isShopFile(const struct stat& file, const QString& shop)
{
    struct stat shopFile {};
    return !shop.isEmpty() && inFileSystem(shop) && ::stat(QFile::encodeName(shop).constData(), &shopFile) == 0 &&
           shopFile.st_dev == file.st_dev && shopFile.st_ino == file.st_ino;
}

// A database, its journal or log, or an Access file, told by the content of the file named in the folder. A
// name that cannot be read counts as one: it is not written over.
bool holdsADatabase(int folder, const QByteArray& name, int extraFlags)
{
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (fd < 0)
        return errno != ENOENT;
    const QString opened = QStringLiteral("/proc/self/fd/%1").arg(fd);
    const bool database = isDatabaseFile(opened) || isAccessFile(opened);
    ::close(fd);
    return database;
}

// The window asks its own question before any file is written; the command line names its option.
QString databaseRefusal(const QString& name, Said said)
{
    return said == Said::InAWindow
               ? QStringLiteral("「%1」是資料庫檔案（本店或其他的資料庫、它的日誌，或 Access 檔案），不會取代它；"
                                "請換一個檔名。")
                     .arg(name)
               : QStringLiteral("「%1」是資料庫檔案（本店或其他的資料庫、它的日誌，或 Access 檔案），"
                                "即使加上 --force 也不會覆寫；請換一個檔名。")
                     .arg(name);
}

QString existsRefusal(const QString& name, Said said)
{
    return said == Said::InAWindow ? QStringLiteral("檔案「%1」已經存在，沒有取代它；請換一個檔名。").arg(name)
                                   : QStringLiteral("檔案「%1」已經存在；要覆寫請加上 --force。").arg(name);
}

// The rule of refuseOverwrite asked of a name in the folder open as `folder`, through that handle and without
// following a link: what is under the name now, in that folder, whatever its path leads to meanwhile.
void refuseOverwriteIn(int folder, const QString& name, const QString& shop, bool force, Said said)
{
    const QByteArray native = QFile::encodeName(name);
    for (const QString& suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (!name.endsWith(suffix) || name.size() == suffix.size())
            continue;
        const QByteArray stem = QFile::encodeName(name.chopped(suffix.size()));
        struct stat database {};
        // The shop is never opened a second time here: closing that handle would let go of its connection's locks.
        if (::fstatat(folder, stem.constData(), &database, 0) == 0 &&
            (isShopFile(database, shop) || holdsADatabase(folder, stem, 0)))
            throw JobError(QStringLiteral("「%1」是資料庫檔案的日誌檔名稱（本店或其他的資料庫），寫在那裡的檔案會被"
                                          "資料庫拿去用或刪掉；請換一個檔名。")
                               .arg(name));
    }
    struct stat there {};
    if (::fstatat(folder, native.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return; // nothing there
    if (isShopFile(there, shop))
        throw JobError(QStringLiteral("「%1」就是資料庫檔案本身，不能寫入；請換一個檔名。").arg(name));
    if (!S_ISREG(there.st_mode))
        throw JobError(QStringLiteral("「%1」不是一般檔案，不能寫入；請換一個檔名。").arg(name));
    if (holdsADatabase(folder, native, O_NOFOLLOW))
        throw JobError(databaseRefusal(name, said));
    if (!force)
        throw JobError(existsRefusal(name, said));
}

} // namespace

bool isAccessFile(const QString& path)
{
    // Bytes 4 to 18 name the engine: Access 97 to 2003 ("Jet"), Access 2007 and later ("ACE").
    QFile f(path);
    const QByteArray engine = f.open(QIODevice::ReadOnly) ? f.read(19).mid(4) : QByteArray();
    return engine == QByteArray("Standard Jet DB") || engine == QByteArray("Standard ACE DB");
}

void refuseOverwrite(const QString& target, const QString& shop, bool force, Writing writing, Said said)
{
    const QFileInfo info(target);
    const QString name = info.fileName();
    if (!info.exists() && !info.isSymLink()) {
        // Whatever is written under the name of a database's journal or log is taken by SQLite for that
        // database's: played back into it or deleted at its next opening. The name is refused while nothing is
        // there as well (a journal that is there is refused below as a database's file).
        if (isSideFileOfADatabase(info))
            throw JobError(QStringLiteral("「%1」是資料庫檔案的日誌檔名稱（本店或其他的資料庫），寫在那裡的檔案會被"
                                          "資料庫拿去用或刪掉；請換一個檔名。")
                               .arg(name));
        return;
    }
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
        throw JobError(databaseRefusal(name, said));
    if (!force)
        throw JobError(existsRefusal(name, said));
}

void refuseOccupiedShop(const QString& location)
{
    if (inFileSystem(location))
        refuseOverwrite(location, QString(), false, Writing::NewShop);
}

std::optional<QString> neverReplaced(const QString& target, const QString& shop)
{
    try {
        refuseOverwrite(target, shop, true, Writing::Output, Said::InAWindow);
    } catch (const JobError& e) {
        return e.message();
    }
    return std::nullopt;
}

NewShopHooks newShopHooks(const QString& shop, bool force, Writing writing, Said said)
{
    NewShopHooks hooks;
    hooks.temporary = [](const QString& temporary) { interrupts::setPending(temporary); };
    if (writing == Writing::Output && force)
        hooks.replaceCheck = [shop, said](const QString& existing) {
            refuseOverwrite(existing, shop, true, Writing::Output, said);
        };
    return hooks;
}

OutputFile::OutputFile(const QString& target, const QString& shop, bool force, Said said)
    : m_target(target), m_shop(shop), m_force(force), m_said(said)
{
    refuseOverwrite(m_target, m_shop, m_force, Writing::Output, m_said);
    const QFileInfo info(m_target);
    if (!info.dir().exists()) {
        // The system's own words for it go to the log, as for every file the tool cannot write.
        struct stat folder {};
        if (::stat(QFile::encodeName(info.dir().path()).constData(), &folder) != 0)
            logEngineWords(QStringLiteral("系統錯誤"), QString::fromLocal8Bit(std::strerror(errno)));
        throw JobError(QStringLiteral("資料夾「%1」不存在。").arg(info.dir().path()));
    }
    // The folder is opened once, here: the file is made, checked and put in place through this handle, so a folder
    // swapped meanwhile for a link to another one (the shop's) changes nothing.
    m_folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        throw JobError(
            QStringLiteral("無法寫入檔案「%1」：%2").arg(m_target, QString::fromLocal8Bit(std::strerror(errno))));
    aside::clearStaleBeside(m_target, kWriting);
    m_temporary = aside::temporaryBeside(m_target, kWriting);
    interrupts::setPending(m_temporary);
    const int fd = ::openat(m_folder, QFile::encodeName(QFileInfo(m_temporary).fileName()).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || !m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        ::close(m_folder);
        interrupts::setPending(QString());
        throw JobError(QStringLiteral("無法寫入檔案「%1」：%2").arg(m_target, why));
    }
}

OutputFile::~OutputFile()
{
    if (!m_placed) {
        m_file.close();
        ::unlinkat(m_folder, QFile::encodeName(QFileInfo(m_temporary).fileName()).constData(), 0);
    }
    ::close(m_folder);
    interrupts::setPending(QString());
}

void OutputFile::commit()
{
    const bool written = m_file.flush() && m_file.error() == QFileDevice::NoError && ::fsync(m_file.handle()) == 0;
    m_file.close();
    if (!written)
        throw JobError(QStringLiteral("無法寫入檔案「%1」：%2").arg(m_target, systemErrorText(m_file.errorString())));
    const QByteArray from = QFile::encodeName(QFileInfo(m_temporary).fileName());
    const QByteArray to = QFile::encodeName(QFileInfo(m_target).fileName());
    // Asked again, of what is in the folder now: a file may have appeared under the name while the rows were read.
    refuseOverwriteIn(m_folder, QFileInfo(m_target).fileName(), m_shop, m_force, m_said);
    struct stat there {};
    bool placed = false;
    if (::fstatat(m_folder, to.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        placed = ::renameat(m_folder, from.constData(), m_folder, to.constData()) == 0;
    } else {
        placed = ::renameat2(m_folder, from.constData(), m_folder, to.constData(), RENAME_NOREPLACE) == 0;
        if (!placed && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            // A file system without the flag: a hard link refuses an existing name just the same, in one step.
            placed = ::linkat(m_folder, from.constData(), m_folder, to.constData(), 0) == 0;
            if (placed)
                ::unlinkat(m_folder, from.constData(), 0);
        }
        if (!placed && errno == EEXIST) {
            refuseOverwriteIn(m_folder, QFileInfo(m_target).fileName(), m_shop, m_force, m_said);
            placed = ::renameat(m_folder, from.constData(), m_folder, to.constData()) == 0;
        }
    }
    if (!placed)
        throw JobError(QStringLiteral("無法寫入檔案「%1」。").arg(m_target));
    m_placed = true;
    ::fsync(m_folder);
}

} // namespace osmira::jobs
