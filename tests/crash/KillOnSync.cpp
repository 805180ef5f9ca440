// Preloaded into a program under test. The Nth call of fsync or fdatasync (N from OSMIRA_KILL_ON_SYNC)
// kills the process with SIGKILL, before the sync when N is odd and after it when N is even. SQLite
// syncs only inside a commit, so this lands in the middle of one every time.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace {

std::atomic<int> g_calls{0};

int limit()
{
    static const int n = [] {
        const char* v = std::getenv("OSMIRA_KILL_ON_SYNC");
        return v ? std::atoi(v) : 0;
    }();
    return n;
}

template <typename Real> int sync(const char* name, int fd)
{
    const int n = limit();
    const int call = ++g_calls;
    if (n > 0 && call == n && n % 2 == 1)
        kill(getpid(), SIGKILL);
    const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, name));
    const int rc = real ? real(fd) : 0;
    if (n > 0 && call == n)
        kill(getpid(), SIGKILL);
    return rc;
}

} // namespace

extern "C" int fsync(int fd)
{
    return sync<int (*)(int)>("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return sync<int (*)(int)>("fdatasync", fd);
}

// OSMIRA_KILL_AFTER=link or rename: the process is killed right after the first such call succeeds, the moment
// between two renames of a file that a program must survive.
namespace {

void killAfter(const char* call, int rc)
{
    const char* wanted = std::getenv("OSMIRA_KILL_AFTER");
    if (rc == 0 && wanted && std::string_view(wanted) == call)
        kill(getpid(), SIGKILL);
}

} // namespace

extern "C" int link(const char* from, const char* to)
{
    const auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "link"));
    const int rc = real(from, to);
    killAfter("link", rc);
    return rc;
}

extern "C" int rename(const char* from, const char* to)
{
    const auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    const int rc = real(from, to);
    killAfter("rename", rc);
    return rc;
}
