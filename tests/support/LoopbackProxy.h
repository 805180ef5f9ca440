#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace osmira::test {

// A small proxy between a desk and a PostgreSQL server on Unix sockets: it listens as a server would in a
// folder of its own (host=folder port=the server's) and passes every byte on. It counts round trips (each
// time the server answers after the desk has sent something) and can hold every piece of data for a while in
// each direction, as a network between two branches does. It can also fail as a network or a server does at a
// chosen moment: lose the answer to a commit the server has made, or go away once a request has been answered.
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
        m_refusing = false;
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

    // The next request that sends several statements at once (an action's writes with their commit) reaches the
    // server, which answers it in full; that answer never reaches the client: atDrop runs (on the proxy's
    // thread), then the connection closes. The server has made the commit, and the client cannot know.
    void loseNextCommitReply(std::function<void()> atDrop = {})
    {
        std::lock_guard lock(m_armed);
        m_atDrop = std::move(atDrop);
        m_loseCommitReply = true;
    }
    // Whether a commit's answer was lost since loseNextCommitReply().
    bool commitReplyLost() const { return m_commitReplyLost.load(); }

    // The server answers `requests` more requests (counted over every connection); once the last of them is
    // answered in full, its connection closes and every new one is closed at once, as a server that went away,
    // until reopen().
    void goDownAfter(int requests) { m_downAt = m_requests.load() + requests; }
    // Takes connections again, and forgets what was armed.
    void reopen()
    {
        std::lock_guard lock(m_armed);
        m_downAt = -1;
        m_loseCommitReply = false;
        m_commitReplyLost = false;
        m_atDrop = nullptr;
        m_refusing = false;
    }
    bool down() const { return m_refusing.load(); }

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
            if (m_refusing) {
                ::close(client);
                continue;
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

    // The messages of one direction of the protocol, read as they come: a type byte and a length, except the
    // client's first (startup) message, which has no type byte.
    struct Messages {
        QByteArray pending;
        bool typed = false;
        // Calls seen(type) for each whole message that came in with bytes; the startup message is type 0.
        template <typename Seen> void feed(const char* bytes, qsizetype n, Seen seen)
        {
            pending.append(bytes, n);
            for (;;) {
                const qsizetype head = typed ? 5 : 4;
                if (pending.size() < head)
                    return;
                const auto* p = reinterpret_cast<const unsigned char*>(pending.constData()) + (typed ? 1 : 0);
                const qsizetype length = (qsizetype(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
                const qsizetype whole = length + (typed ? 1 : 0);
                if (pending.size() < whole)
                    return;
                seen(typed ? pending.at(0) : char(0));
                pending.remove(0, whole);
                typed = true;
            }
        }
    };

    // One connection: both directions, each piece held for the delay and passed on in order.
    void pump(int client, int server)
    {
        using Clock = std::chrono::steady_clock;
        std::deque<Piece> toServer, toClient;
        bool clientSpoke = false; // the desk sent something the server has not yet answered
        bool open = true;
        Messages fromClient, fromServer;
        fromServer.typed = true; // only the client's startup message has no type byte
        long request = 0;        // the number of the request the client sent last, over all connections
        int executes = 0;        // statements that request runs
        bool losing = false;     // the answer to this request is being swallowed
        bool goingDown = false;  // this request is the last one the server answers
        bool answered = false;   // the server's answer to the request is whole (ReadyForQuery came)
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
                    if (!clientSpoke) {
                        request = ++m_requests;
                        executes = 0;
                        answered = false;
                        goingDown = request == m_downAt.load();
                    }
                    clientSpoke = true;
                    m_bytesToServer += n;
                    fromClient.feed(buffer, n, [&](char type) { executes += type == 'E' ? 1 : 0; });
                } else {
                    if (clientSpoke) {
                        clientSpoke = false;
                        ++m_roundTrips;
                        std::lock_guard lock(m_armed);
                        if (m_loseCommitReply && executes >= 2) {
                            m_loseCommitReply = false;
                            losing = true;
                        }
                    }
                    fromServer.feed(buffer, n, [&](char type) { answered = answered || type == 'Z'; });
                    if (losing) {
                        if (answered) {
                            std::function<void()> atDrop;
                            {
                                std::lock_guard lock(m_armed);
                                atDrop = std::exchange(m_atDrop, nullptr);
                            }
                            if (atDrop)
                                atDrop();
                            m_commitReplyLost = true;
                            open = false;
                            break;
                        }
                        continue; // nothing of the answer reaches the client
                    }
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
            if (goingDown && answered && toClient.empty()) {
                m_refusing = true;
                open = false;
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
    std::atomic<long> m_requests{0};
    std::atomic<long> m_downAt{-1};
    std::atomic<bool> m_refusing{false};
    std::atomic<bool> m_commitReplyLost{false};
    std::mutex m_armed; // guards the two below
    bool m_loseCommitReply = false;
    std::function<void()> m_atDrop;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_pumps;
};

} // namespace osmira::test
