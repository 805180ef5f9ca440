#include "data/DeskMark.h"

#include <QFile>

#include <fcntl.h>
#include <map>
#include <mutex>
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

} // namespace

void markOpenByADesk(const QString& path)
{
    static std::mutex guard;
    static std::map<std::pair<dev_t, ino_t>, int> held; // each file's handle, kept open to the end
    const QByteArray native = QFile::encodeName(path);
    struct stat file {};
    std::lock_guard<std::mutex> lock(guard);
    if (::stat(native.constData(), &file) != 0 || held.count({file.st_dev, file.st_ino}))
        return;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &file) != 0)
        return;
    // Kept even when the lock is refused (a file system without such locks): it is not asked again.
    held[{file.st_dev, file.st_ino}] = fd;
    struct flock range = markRange(F_RDLCK);
    ::fcntl(fd, F_OFD_SETLK, &range);
}

bool markedOpenByADesk(int fd)
{
    struct flock range = markRange(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

} // namespace osmira
