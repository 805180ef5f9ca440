#include "data/DeskMark.h"

#include <QFile>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace osmira {

namespace {

// SQLite locks the bytes from 2^30 on: the pending byte, the reserved byte and 510 shared bytes.
constexpr off_t kMarkByte = 0x40000000 + 512;

struct flock markRange(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = kMarkByte;
    range.l_len = 1;
    return range;
}

std::mutex g_guard;
std::map<std::pair<dev_t, ino_t>, int> g_held;  // each file's handle, kept open to the end
std::map<std::pair<dev_t, ino_t>, int> g_asked; // each unmarked file's handle for asking after marks, kept too

} // namespace

void markOpenByADesk(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat file {};
    std::lock_guard<std::mutex> lock(g_guard);
    if (::stat(native.constData(), &file) != 0 || g_held.count({file.st_dev, file.st_ino}))
        return;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &file) != 0)
        return;
    // Kept even when the lock is refused (a file system without such locks): it is not asked again.
    g_held[{file.st_dev, file.st_ino}] = fd;
    struct flock range = markRange(F_RDLCK);
    ::fcntl(fd, F_OFD_SETLK, &range);
}

bool markedOpenByADesk(int fd)
{
    struct flock range = markRange(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

std::vector<FileHolder> otherHoldersOf(const QString& path)
{
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return {};
    std::vector<FileHolder> holders;
    const qint64 self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return holders;
    // Each process's open files, named by their numbers under /proc/<pid>/fd; stat follows each to its file.
    while (const dirent* process = ::readdir(proc)) {
        char* end = nullptr;
        const qint64 pid = std::strtoll(process->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        const std::string fdFolder = "/proc/" + std::string(process->d_name) + "/fd";
        DIR* fds = ::opendir(fdFolder.c_str());
        if (!fds)
            continue; // another user's, or ended meanwhile
        bool holds = false;
        while (const dirent* fd = ::readdir(fds)) {
            struct stat open {};
            if (fd->d_name[0] != '.' && ::stat((fdFolder + '/' + fd->d_name).c_str(), &open) == 0 &&
                open.st_dev == file.st_dev && open.st_ino == file.st_ino) {
                holds = true;
                break;
            }
        }
        ::closedir(fds);
        if (!holds)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        holders.push_back(
            {pid, comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString()});
    }
    ::closedir(proc);
    if (!holders.empty())
        return holders;
    // Asked through this program's own marked handle where it has one: a lock never stands in its own way, so only
    // another program's mark is seen.
    std::lock_guard<std::mutex> lock(g_guard);
    const std::pair<dev_t, ino_t> key{file.st_dev, file.st_ino};
    int fd = -1;
    if (const auto held = g_held.find(key); held != g_held.end())
        fd = held->second;
    else if (const auto asked = g_asked.find(key); asked != g_asked.end())
        fd = asked->second;
    else if ((fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) >= 0)
        // Closing a handle lets go every lock this process holds on the file the old way, SQLite's among them:
        // kept open to the end, as the mark's own handle is.
        g_asked[key] = fd;
    if (fd >= 0 && markedOpenByADesk(fd))
        holders.push_back({0, QString()});
    return holders;
}

} // namespace osmira
