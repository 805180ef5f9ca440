/*
 * Builds files under temporary names beside their target and then puts them in place with POSIX
 * calls. temporaryBeside names a file by its target, purpose, process id and a random number.
 * clearStaleBeside later removes names whose process is gone. syncFile and syncFolderOf flush a
 * file's bytes and its folder entry. One of the two place functions then renames the temporary
 * onto the target.
 */
#include "data/BuildAside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace osmira::aside {

namespace {

QString temporaryPrefix(const QFileInfo& target, const QString& purpose)
{
    // For target a.mdb and purpose 建立中 the prefix is ".a.mdb.建立中-"; the process id and eight hex
    // digits follow it.
    return QStringLiteral(".%1.%2-").arg(target.fileName(), purpose);
}

bool syncPath(const QByteArray& native, int flags)
{
    const int fd = ::open(native.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

QString temporaryBeside(const QString& target, const QString& purpose)
{
    const QFileInfo info(target);
    return info.dir().filePath(temporaryPrefix(info, purpose) +
                               QStringLiteral("%1-%2")
                                   .arg(static_cast<qint64>(getpid()))
                                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

int clearStaleBeside(const QString& target, const QString& purpose)
{
    const QFileInfo info(target);
    const QString prefix = temporaryPrefix(info, purpose);
    QDir dir = info.dir();
    int removed = 0;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!name.startsWith(prefix))
            continue;
        bool numeric = false;
        // From ".a.mdb.建立中-1234-0000abcd", or a longer journal name that starts the same way, the
        // pid read is 1234. Names whose part is not a number, or that carry this process's own
        // pid, are kept.
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&numeric);
        if (!numeric || pid <= 0 || pid == getpid())
            continue;
        // No such process: whoever was building this was killed before it could tidy up.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (dir.remove(name))
            ++removed;
    }
    return removed;
}

bool syncFile(const QString& path)
{
    return syncPath(QFile::encodeName(path), O_RDONLY);
}

bool syncFolderOf(const QString& path)
{
    return syncPath(QFile::encodeName(QFileInfo(path).absolutePath()), O_RDONLY | O_DIRECTORY);
}

bool placeWithoutReplacing(const QString& temporary, const QString& target)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only the errors meaning the flag is unsupported go on to the fallback; EEXIST and every
    // other error return false with errno left as set.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // A file system without the flag: a hard link refuses an existing name just the same, in one step.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

bool placeReplacing(const QString& temporary, const QString& target)
{
    // On POSIX, rename replaces an existing target in one step, so the name never points at
    // nothing.
    return std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
}

} // namespace osmira::aside
