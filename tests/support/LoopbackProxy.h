#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace osmira::test {

// A small proxy between a desk and a PostgreSQL server on Unix sockets: it listens as a server would in a
// folder of its own (host=folder port=the server's) and passes every byte on. It counts round trips (each
// time the server answers after the desk has sent something) and can hold every piece of data for a while in
// each direction, as a network between two branches does.
class LoopbackProxy {
public:
    // serverFolder/port: where the real server's socket is; folder: where the proxy's socket goes.
    LoopbackProxy(const QString& serverFolder, int port, const QString& folder,
                  std::chrono::microseconds delay = std::chrono::microseconds(0))
        : m_upstream(QDir(serverFolder).filePath(QStringLiteral(".s.PGSQL.%1").arg(port)).toStdString()), m_delay(delay)
    {
        const std::string path = QDir(folder).filePath(QStringLiteral(".s.PGSQL.%1").arg(port)).toStdString();
        ::unlink(path.c_str());
        m_listen = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a = address(path);
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 64) != 0)
            return;
        m_ok = true;
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackProxy()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::lock_guard lock(m_mutex);
        for (auto& t : m_pumps)
            t.join();
    }
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    bool listening() const { return m_ok; }
    // Round trips over every connection so far.
    long roundTrips() const { return m_roundTrips.load(); }
    // Bytes the clients sent towards the server over every connection so far.
    long long bytesToServer() const { return m_bytesToServer.load(); }

private:
    static sockaddr_un address(const std::string& path)
    {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        return a;
    }

    void acceptLoop()
    {
        while (!m_stop) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a = address(m_upstream);
            if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                if (server >= 0)
                    ::close(server);
                continue;
            }
            std::lock_guard lock(m_mutex);
            m_pumps.emplace_back([this, client, server] { pump(client, server); });
        }
    }

    struct Piece {
        std::chrono::steady_clock::time_point due;
        QByteArray bytes;
    };

    // One connection: both directions, each piece held for the delay and passed on in order.
    void pump(int client, int server)
    {
        using Clock = std::chrono::steady_clock;
        std::deque<Piece> toServer, toClient;
        bool clientSpoke = false; // the desk sent something the server has not yet answered
        bool open = true;
        char buffer[65536];
        while (open && !m_stop) {
            auto wait = std::chrono::milliseconds(200);
            const auto now = Clock::now();
            for (const auto* q : {&toServer, &toClient})
                if (!q->empty())
                    wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                              std::max(Clock::duration::zero(), q->front().due - now)));
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, static_cast<int>(wait.count())) < 0 && errno != EINTR)
                break;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    open = false;
                    break;
                }
                if (i == 0) {
                    clientSpoke = true;
                    m_bytesToServer += n;
                } else if (clientSpoke) {
                    clientSpoke = false;
                    ++m_roundTrips;
                }
                (i == 0 ? toServer : toClient).push_back({Clock::now() + m_delay, QByteArray(buffer, n)});
            }
            const auto later = Clock::now();
            for (auto [q, fd] : {std::pair{&toServer, server}, std::pair{&toClient, client}}) {
                while (!q->empty() && q->front().due <= later) {
                    const QByteArray& b = q->front().bytes;
                    qsizetype sent = 0;
                    while (sent < b.size()) {
                        // A side that has gone (a desk closed while the server still spoke) ends this connection,
                        // never the test with a SIGPIPE.
                        const ssize_t n =
                            ::send(fd, b.constData() + sent, static_cast<size_t>(b.size() - sent), MSG_NOSIGNAL);
                        if (n <= 0) {
                            open = false;
                            break;
                        }
                        sent += n;
                    }
                    q->pop_front();
                }
            }
        }
        ::close(client);
        ::close(server);
    }

    std::string m_upstream;
    std::chrono::microseconds m_delay;
    int m_listen = -1;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_roundTrips{0};
    std::atomic<long long> m_bytesToServer{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_pumps;
};

} // namespace osmira::test
