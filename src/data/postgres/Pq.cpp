#include "data/postgres/Pq.h"

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <libpq-fe.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <exception>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace osmira::pq {

namespace {

// A wait shorter than this passes unnoticed; a longer one is told to the observer.
constexpr qint64 kMomentMs = 100;

// Waits on the connection's socket until the server is ready or the deadline passes, telling the observer
// when the wait grows longer than a moment and again when it ends, however it ends.
class SocketWait {
public:
    SocketWait(const Connection::WaitObserver& observer, int limitMs) : m_observer(observer), m_deadline(limitMs)
    {
        m_started.start();
    }
    ~SocketWait()
    {
        if (m_told && m_observer) {
            try {
                m_observer(false);
            } catch (...) {
            }
        }
    }
    SocketWait(const SocketWait&) = delete;
    SocketWait& operator=(const SocketWait&) = delete;

    // True when the socket is ready for events (or in a state libpq must look at itself); false when the
    // deadline passed first.
    bool ready(int socket, short events)
    {
        if (socket < 0)
            return true; // libpq reports the lost connection itself
        for (;;) {
            const qint64 left = m_deadline.remainingTime();
            if (left == 0)
                return false;
            qint64 slice = left;
            if (!m_told)
                slice = std::max<qint64>(0, std::min(left, kMomentMs - m_started.elapsed()));
            pollfd fd{socket, events, 0};
            const int n = ::poll(&fd, 1, static_cast<int>(slice));
            if (n > 0 || (n < 0 && errno != EINTR))
                return true;
            if (!m_told && m_started.elapsed() >= kMomentMs) {
                m_told = true;
                if (m_observer)
                    m_observer(true);
            }
        }
    }

private:
    const Connection::WaitObserver& m_observer;
    QDeadlineTimer m_deadline;
    QElapsedTimer m_started;
    bool m_told = false;
};

bool lostState(const std::string& state)
{
    // 08: connection exceptions; 57P01..57P03: the server shuts down, crashed, or is starting up.
    return state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" || state == "57P03";
}

std::string trimmed(const char* message)
{
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Whitespace as libpq's parser knows it (isspace in the C locale).
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One key=value pair where it stands in the text (begin, end), with its key and its value as libpq reads them.
struct Pair {
    qsizetype begin = 0;
    qsizetype end = 0;
    QByteArray key;
    QByteArray value;
};

// The pairs of a key=value connection string, read by libpq's own grammar (conninfo_parse in fe-connect.c): blanks
// between pairs, a key up to '=' or a blank, blanks around '=', then a value up to the next blank or a quoted one,
// a backslash taking the next byte as it is in either. nullopt where libpq would refuse the string itself.
std::optional<std::vector<Pair>> keyValuePairs(const QByteArray& s)
{
    std::vector<Pair> pairs;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        if (isBlank(s[i])) {
            ++i;
            continue;
        }
        Pair pair;
        pair.begin = i;
        while (i < n && s[i] != '=' && !isBlank(s[i]))
            pair.key += s[i++];
        while (i < n && isBlank(s[i]))
            ++i;
        if (i == n || s[i] != '=')
            return std::nullopt;
        ++i;
        while (i < n && isBlank(s[i]))
            ++i;
        if (i < n && s[i] == '\'') {
            for (++i;;) {
                if (i == n)
                    return std::nullopt; // unterminated
                if (s[i] == '\'') {
                    ++i;
                    break;
                }
                if (s[i] == '\\' && ++i == n)
                    continue;
                pair.value += s[i++];
            }
        } else {
            while (i < n && !isBlank(s[i])) {
                if (s[i] == '\\' && ++i == n)
                    break;
                pair.value += s[i++];
            }
        }
        pair.end = i;
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

// Where the query of a postgresql:// address begins (just after its '?'), walking the address as libpq's
// conninfo_uri_parse_options does: user[:password]@ before the first '/', then host[:port] lists (an IPv6 address
// in brackets), then /dbname. A '?' anywhere else is part of a name. -1 without a query, or where libpq would refuse
// what comes before it.
qsizetype uriQueryStart(const QByteArray& s, qsizetype prefix)
{
    const qsizetype n = s.size();
    const auto at = [&](qsizetype i) { return i < n ? s[i] : '\0'; };
    qsizetype p = prefix;
    qsizetype credentials = p;
    while (at(credentials) && at(credentials) != '@' && at(credentials) != '/')
        ++credentials;
    if (at(credentials) == '@')
        p = credentials + 1;
    const auto endsHost = [](char c) { return !c || c == ':' || c == '/' || c == '?' || c == ','; };
    char terminator = '\0';
    for (;;) {
        if (at(p) == '[') {
            const qsizetype host = ++p;
            while (at(p) && at(p) != ']')
                ++p;
            if (!at(p) || p == host)
                return -1;
            if (!endsHost(at(++p)))
                return -1;
        } else {
            while (!endsHost(at(p)))
                ++p;
        }
        terminator = at(p);
        if (terminator == ':') {
            ++p;
            while (at(p) && at(p) != '/' && at(p) != '?' && at(p) != ',')
                ++p;
            terminator = at(p);
        }
        if (terminator != ',')
            break;
        ++p;
    }
    if (terminator == '/') {
        while (at(p) && at(p) != '?')
            ++p;
        terminator = at(p);
    }
    return terminator == '?' ? p + 1 : -1;
}

// A part of an address's query with its %XX decoded as libpq decodes it; nullopt where libpq refuses it.
std::optional<QByteArray> uriDecoded(const QByteArray& part)
{
    QByteArray out;
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (part[i] != '%') {
            out += part[i];
            continue;
        }
        if (i + 2 >= part.size() || !std::isxdigit(static_cast<unsigned char>(part[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(part[i + 2])))
            return std::nullopt;
        const char c = static_cast<char>(part.mid(i + 1, 2).toInt(nullptr, 16));
        if (c == '\0')
            return std::nullopt;
        out += c;
        i += 2;
    }
    return out;
}

// The pairs of an address's query, split as libpq splits them ('&' between, one '=' in each); their places are
// those in the address. nullopt where libpq would refuse the query.
std::optional<std::vector<Pair>> queryPairs(const QByteArray& s, qsizetype start)
{
    std::vector<Pair> pairs;
    const qsizetype n = s.size();
    qsizetype q = start;
    while (q < n) {
        Pair pair;
        pair.begin = q;
        qsizetype equals = -1;
        while (q < n && s[q] != '&') {
            if (s[q] == '=') {
                if (equals >= 0)
                    return std::nullopt;
                equals = q;
            }
            ++q;
        }
        if (equals < 0)
            return std::nullopt;
        pair.end = q;
        const auto key = uriDecoded(s.mid(pair.begin, equals - pair.begin));
        const auto value = uriDecoded(s.mid(equals + 1, q - equals - 1));
        if (!key || !value)
            return std::nullopt;
        pair.key = *key;
        pair.value = *value;
        pairs.push_back(std::move(pair));
        if (q < n)
            ++q; // past the '&'
    }
    return pairs;
}

// The shop's own word taken out of a connection string: "osmira_insecure=yes" as a key of its own (key=value
// form), or as a parameter of a postgresql:// address's query. The string is read with libpq's grammar, so the word
// inside a quoted value, after a blank inside a value or in an address's names is no key and stays where it is
// (libpq then reads it as part of that value). A string libpq would refuse is left as it is, for libpq to refuse.
QString withoutInsecureWord(const QString& conninfo, bool* insecure)
{
    *insecure = false;
    QByteArray s = conninfo.toUtf8();
    // libpq reads a C string: nothing after a NUL reaches it.
    if (const qsizetype nul = s.indexOf('\0'); nul >= 0)
        s.truncate(nul);
    const QByteArray key(kInsecureKey);
    qsizetype queryStart = -1;
    std::optional<std::vector<Pair>> pairs;
    // The prefixes libpq takes as an address, letter case counting as in its own check.
    const qsizetype prefix = s.startsWith("postgresql://") ? 13 : s.startsWith("postgres://") ? 11 : 0;
    if (prefix > 0) {
        queryStart = uriQueryStart(s, prefix);
        if (queryStart < 0)
            return QString::fromUtf8(s);
        pairs = queryPairs(s, queryStart);
    } else {
        pairs = keyValuePairs(s);
    }
    if (!pairs)
        return QString::fromUtf8(s);
    QByteArray rest = prefix > 0 ? s.left(queryStart) : QByteArray();
    QByteArrayList kept;
    qsizetype copied = 0;
    for (const Pair& pair : *pairs) {
        if (pair.key != key) {
            kept << s.mid(pair.begin, pair.end - pair.begin);
            continue;
        }
        // Set more than once, the last one counts, as for libpq's own keys.
        const QByteArray value = pair.value.toLower();
        *insecure = value == "yes" || value == "1" || value == "true" || value == "on";
        if (prefix == 0) {
            // A blank where the pair stood: nothing on either side can run together.
            rest += s.mid(copied, pair.begin - copied) + ' ';
            copied = pair.end;
        }
    }
    if (prefix == 0)
        return QString::fromUtf8(rest + s.mid(copied));
    if (kept.isEmpty())
        rest.chop(1); // the '?' that began the query
    return QString::fromUtf8(rest + kept.join('&'));
}

// A literal loopback address: IPv4 127.0.0.0/8 or IPv6 ::1, read as an address (a name that merely begins
// with "127." is a name some server may answer to).
bool loopbackAddress(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    in_addr v4{};
    if (::inet_pton(AF_INET, bytes.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, bytes.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// A host that names this machine: localhost or a loopback address.
bool loopbackName(const QString& host)
{
    return host == u"localhost" || loopbackAddress(host);
}

} // namespace

Refusal refusalOf(const std::string& m)
{
    if (contains(m, "password authentication failed"))
        return Refusal::WrongPassword;
    if (contains(m, "no password supplied"))
        return Refusal::NoPassword;
    if (contains(m, "no pg_hba.conf entry") || contains(m, "pg_hba.conf rejects"))
        return Refusal::NoRule;
    if (contains(m, "Peer authentication failed") || contains(m, "Ident authentication failed"))
        return Refusal::PeerMismatch;
    if (contains(m, "role \"") && contains(m, "does not exist"))
        return Refusal::NoRole;
    if (contains(m, "channel binding"))
        return Refusal::NotScram;
    if (contains(m, "root certificate file") || contains(m, "could not read root certificate"))
        return Refusal::NoRootCert;
    if (contains(m, "certificate verify failed") || contains(m, "does not match host name") ||
        contains(m, "server certificate for"))
        return Refusal::Certificate;
    if (contains(m, "server does not support SSL") || contains(m, "SSL is not enabled") || contains(m, "SSL off"))
        return Refusal::NoServerTls;
    return Refusal::None;
}

bool Target::onThisMachine() const
{
    const QStringList hosts = host.split(u',');
    const QStringList addrs = hostaddr.split(u',');
    const qsizetype n = std::max(hosts.size(), addrs.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Taken as written: libpq does not trim the names of a list either.
        const QString h = i < hosts.size() ? hosts[i] : QString();
        const QString a = i < addrs.size() ? addrs[i] : QString();
        if (a.isEmpty()) {
            // No host at all is libpq's own socket; a path (or an abstract name) is a socket too.
            if (h.isEmpty() || h.startsWith(u'/') || h.startsWith(u'@') || loopbackName(h))
                continue;
            return false;
        }
        // Reached by address: the name (when given) is what the certificate must show, so it must be this
        // machine's as well.
        if (!loopbackAddress(a) || (!h.isEmpty() && !loopbackName(h) && !h.startsWith(u'/') && !h.startsWith(u'@')))
            return false;
    }
    return true;
}

bool Target::verified() const
{
    // Left out, the two are set to these for a connection to another machine (see Connection::connect).
    return (sslmode.isEmpty() || sslmode == u"verify-full") &&
           (channelBinding.isEmpty() || channelBinding == u"require");
}

QString forLibpq(const QString& conninfo)
{
    bool insecure = false;
    return withoutInsecureWord(conninfo, &insecure);
}

void Result::Clear::operator()(pg_result* r) const
{
    PQclear(r);
}

Result::Result(pg_result* r) : m_result(r) {}

int Result::rows() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

int Result::columns() const
{
    return m_result ? PQnfields(m_result.get()) : 0;
}

bool Result::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

QString Result::text(int row, int column) const
{
    if (isNull(row, column))
        return QString();
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

qint64 Result::toInt64(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result.get(), row, column)).toLongLong();
}

qint64 Result::affected() const
{
    return m_result ? QByteArray(PQcmdTuples(m_result.get())).toLongLong() : 0;
}

void Connection::Finish::operator()(pg_conn* c) const
{
    PQfinish(c);
}

Connection::Connection(pg_conn* conn, QString conninfo, Limits limits)
    : m_conn(conn), m_conninfo(std::move(conninfo)), m_limits(limits)
{
}

Connection::~Connection() = default;

Connection::Limits Connection::limitsFor(const QString& conninfo, Limits limits)
{
    PQconninfoOption* options = PQconninfoParse(forLibpq(conninfo).toUtf8().constData(), nullptr);
    if (!options)
        return limits;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (std::string(o->keyword) == "connect_timeout" && o->val && *o->val) {
            // libpq waits at least 2 seconds; none (0) would let a desk hang, so our own limit stays then.
            const int seconds = QByteArray(o->val).toInt();
            if (seconds > 0)
                limits.connectSeconds = std::max(2, seconds);
        }
    }
    PQconninfoFree(options);
    return limits;
}

std::string sessionName()
{
    // The program, its process and its computer, as the server lists the session (pg_stat_activity): a restore
    // names the desks still connected by it, and tells this program's own sessions from theirs.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    QFile comm(QStringLiteral("/proc/self/comm"));
    const QByteArray program = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray("osmira");
    // The server keeps 63 bytes of it.
    return (program + ' ' + QByteArray::number(static_cast<qint64>(::getpid())) + '@' + host).left(63).toStdString();
}

pg_conn* Connection::connect(const QString& conninfo, const Limits& limits, const WaitObserver& observer)
{
    // Our defaults come before the shop's connection string, so a setting of its own wins; the keepalives
    // notice a server that vanished without a word (a cable pulled) instead of waiting for ever.
    const std::string timeout = std::to_string(limits.connectSeconds);
    const std::string userTimeout = std::to_string(limits.statementMs);
    const auto target = parseTarget(conninfo, nullptr);
    const bool insecure = target && target->insecure;
    const QByteArray info = forLibpq(conninfo).toUtf8();
    std::vector<const char*> keys{"connect_timeout",  "keepalives",       "keepalives_idle",  "keepalives_interval",
                                  "keepalives_count", "tcp_user_timeout", "application_name", "client_encoding"};
    const std::string name = sessionName();
    std::vector<const char*> values{timeout.c_str(), "1", "5", "2", "3", userTimeout.c_str(), name.c_str(), "UTF8"};
    // Another machine is reached only over TLS verified against the shop's CA (~/.postgresql/root.crt unless
    // the setting names sslrootcert), logging in with scram-sha-256 bound to that channel: libpq gives up on
    // any other certificate, host name or login method before a password leaves this machine.
    if (!insecure && (!target || !target->onThisMachine())) {
        keys.insert(keys.end(), {"sslmode", "channel_binding"});
        values.insert(values.end(), {"verify-full", "require"});
    }
    // Two servers named (a primary and its standby): the desk writes, so it takes whichever is the primary now.
    if (target && target->host.contains(u','))
        keys.push_back("target_session_attrs"), values.push_back("read-write");
    keys.insert(keys.end(), {"dbname", nullptr});
    values.insert(values.end(), {info.constData(), nullptr});
    // Connected step by step, so that the whole of it (name lookup aside) keeps to the connect limit
    // whatever the server does, and the wait can be shown.
    std::unique_ptr<pg_conn, Finish> conn(PQconnectStartParams(keys.data(), values.data(), 1));
    if (!conn)
        throw Error("out of memory", "", true);
    if (!insecure && PQstatus(conn.get()) != CONNECTION_BAD) {
        // What libpq will really use, service file and environment included: nothing has been sent yet.
        Target used;
        PQconninfoOption* options = PQconninfo(conn.get());
        for (PQconninfoOption* o = options; o && o->keyword; ++o) {
            const std::string key = o->keyword;
            const QString value = o->val ? QString::fromUtf8(o->val) : QString();
            if (key == "host")
                used.host = value;
            else if (key == "hostaddr")
                used.hostaddr = value;
            else if (key == "sslmode")
                used.sslmode = value.isEmpty() ? QStringLiteral("prefer") : value;
            else if (key == "channel_binding")
                used.channelBinding = value.isEmpty() ? QStringLiteral("prefer") : value;
        }
        PQconninfoFree(options);
        if (!used.onThisMachine() && !used.verified())
            throw Error("the setting would reach another machine without a verified TLS connection", "", false)
                .setRefusal(Refusal::Unprotected);
    }
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    if (PQstatus(conn.get()) == CONNECTION_BAD)
        state = PGRES_POLLING_FAILED;
    SocketWait wait(observer, limits.connectSeconds * 1000);
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        if (!wait.ready(PQsocket(conn.get()), state == PGRES_POLLING_READING ? POLLIN : POLLOUT))
            throw Error("the server did not answer within " + std::to_string(limits.connectSeconds) + " s", "08001",
                        true, true);
        state = PQconnectPoll(conn.get());
    }
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        const std::string message = trimmed(PQerrorMessage(conn.get()));
        const Refusal refusal = refusalOf(message);
        throw Error(message, refusal == Refusal::None ? "08001" : "28000", true).setRefusal(refusal);
    }
    return conn.release();
}

std::unique_ptr<Connection> Connection::open(const QString& conninfo, Limits limits)
{
    limits = limitsFor(conninfo, limits);
    std::unique_ptr<Connection> c(new Connection(connect(conninfo, limits, {}), conninfo, limits));
    c->configure();
    return c;
}

int Connection::answerWaitMs() const
{
    return m_limits.statementMs;
}

void Connection::configure()
{
    m_settingsStale = false;
    // A desk never waits longer than it says: a statement or a row lock held elsewhere gives up in time. A
    // lock_timeout of 0 would wait for ever; the shortest wait there is stands for "do not wait".
    const int answer = answerWaitMs();
    const int serverGivesUp = answer - std::min(1000, answer / 4);
    exec(QStringLiteral("SELECT set_config('statement_timeout', $1, false), set_config('lock_timeout', $2, false)"),
         {QByteArray::number(serverGivesUp), QByteArray::number(std::max(1, m_limits.lockMs))});
}

void Connection::setLockWait(int ms)
{
    m_limits.lockMs = std::max(0, ms);
    m_limits.statementMs = std::max(m_limits.statementMs, m_limits.lockMs + 1000);
    // A setting made inside a transaction would go again with its rollback, and a lost connection takes it
    // along: then it is made before the next statement outside a transaction, or with the next connection.
    m_settingsStale = true;
    if (!isBroken() && !inTransaction())
        configure();
}

void Connection::reconnect()
{
    m_prepared.clear();
    m_conn.reset();
    m_conn.reset(connect(m_conninfo, m_limits, m_observer));
    configure();
}

bool Connection::isBroken() const
{
    return !m_conn || PQstatus(m_conn.get()) != CONNECTION_OK;
}

bool Connection::inTransaction() const
{
    return m_conn && PQtransactionStatus(m_conn.get()) != PQTRANS_IDLE;
}

Result Connection::check(pg_result* r)
{
    Result result(r);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    std::string state;
    if (r && PQresultErrorField(r, PG_DIAG_SQLSTATE))
        state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    const std::string message = trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn.get()));
    const bool lost = isBroken() || lostState(state);
    throw Error(message.empty() ? trimmed(PQerrorMessage(m_conn.get())) : message, state, lost);
}

Result Connection::receive(bool sent)
{
    if (!sent)
        return check(nullptr);
    pg_conn* conn = m_conn.get();
    std::optional<Result> failure;
    Result last;
    {
        SocketWait wait(m_observer, answerWaitMs());
        for (;;) {
            while (PQisBusy(conn)) {
                if (!wait.ready(PQsocket(conn), POLLIN)) {
                    // Not even the server's own timeout came back: the server is gone or hangs. The connection is
                    // given up (the server rolls back whatever it held when it notices) rather than cancelled,
                    // since a cancel request to a hanging server would wait as well.
                    m_conn.reset();
                    throw Error("the server did not answer within " + std::to_string(answerWaitMs()) + " ms", "08006",
                                true, true);
                }
                if (!PQconsumeInput(conn))
                    break; // the connection failed: PQgetResult reports it without waiting
            }
            pg_result* r = PQgetResult(conn);
            if (!r)
                break;
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
                last = Result(r);
            else if (!failure)
                failure.emplace(r);
            else
                PQclear(r);
            if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH ||
                PQstatus(conn) == CONNECTION_BAD)
                break;
        }
    }
    if (failure)
        return check(failure->m_result.release());
    if (!last.m_result)
        return check(nullptr);
    return last;
}

void Connection::ready()
{
    if (isBroken())
        throw Error("no connection to the server", "08003", true);
    if (m_settingsStale && !inTransaction())
        configure();
}

Result Connection::exec(const QString& sql)
{
    ready();
    return receive(PQsendQuery(m_conn.get(), sql.toUtf8().constData()) == 1);
}

namespace {

struct Bound {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;

    explicit Bound(const Values& in)
    {
        for (const auto& v : in) {
            values.push_back(v ? v->constData() : nullptr);
            lengths.push_back(v ? static_cast<int>(v->size()) : 0);
            formats.push_back(0);
        }
    }
};

} // namespace

Result Connection::exec(const QString& sql, const Values& values)
{
    ready();
    const Bound b(values);
    return receive(PQsendQueryParams(m_conn.get(), sql.toUtf8().constData(), static_cast<int>(values.size()), nullptr,
                                     b.values.data(), b.lengths.data(), b.formats.data(), 0) == 1);
}

Result Connection::run(const Statement& statement, const Values& values)
{
    ready();
    if (!m_prepared.count(statement.name)) {
        receive(PQsendPrepare(m_conn.get(), statement.name.c_str(), statement.sql.toUtf8().constData(), 0, nullptr) ==
                1);
        m_prepared[statement.name] = true;
    }
    const Bound b(values);
    return receive(PQsendQueryPrepared(m_conn.get(), statement.name.c_str(), static_cast<int>(values.size()),
                                       b.values.data(), b.lengths.data(), b.formats.data(), 0) == 1);
}

void Connection::stream(const Statement& statement, const Values& values, const RowVisitor& onRow, bool cancelRest)
{
    ready();
    if (!m_prepared.count(statement.name)) {
        receive(PQsendPrepare(m_conn.get(), statement.name.c_str(), statement.sql.toUtf8().constData(), 0, nullptr) ==
                1);
        m_prepared[statement.name] = true;
    }
    pg_conn* conn = m_conn.get();
    const Bound b(values);
    if (PQsendQueryPrepared(conn, statement.name.c_str(), static_cast<int>(values.size()), b.values.data(),
                            b.lengths.data(), b.formats.data(), 0) != 1)
        check(nullptr);
    // Without single-row mode the rows come in one result at the end, which the loop below takes as well.
    PQsetSingleRowMode(conn);
    const auto next = [&]() -> pg_result* {
        if (PQisBusy(conn)) {
            SocketWait wait(m_observer, answerWaitMs());
            while (PQisBusy(conn)) {
                if (!wait.ready(PQsocket(conn), POLLIN)) {
                    m_conn.reset();
                    throw Error("the server did not answer within " + std::to_string(answerWaitMs()) + " ms", "08006",
                                true, true);
                }
                if (!PQconsumeInput(conn))
                    break; // the connection failed: PQgetResult reports it without waiting
            }
        }
        return PQgetResult(conn);
    };
    bool stopped = false;
    std::exception_ptr thrown;
    std::optional<Result> failure;
    const auto stop = [&] {
        stopped = true;
        if (!cancelRest)
            return;
        if (PGcancel* cancel = PQgetCancel(conn)) {
            char why[256];
            PQcancel(cancel, why, sizeof why); // a statement already ended is not touched
            PQfreeCancel(cancel);
        }
    };
    // Every result of the statement is taken, up to the end, before the connection goes to anything else.
    while (pg_result* r = next()) {
        Result result(r);
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            for (int i = 0; i < result.rows() && !stopped; ++i) {
                try {
                    if (!onRow(result, i))
                        stop();
                } catch (...) {
                    thrown = std::current_exception();
                    stop();
                }
            }
        } else if (!failure) {
            failure.emplace(std::move(result));
        }
        if (PQstatus(conn) == CONNECTION_BAD)
            break;
    }
    if (thrown)
        std::rethrow_exception(thrown);
    if (isBroken())
        throw Error(trimmed(PQerrorMessage(conn)), "08006", true);
    if (!failure)
        return;
    // The cancel's own error is what a stop asked for.
    const char* state = PQresultErrorField(failure->m_result.get(), PG_DIAG_SQLSTATE);
    if (!(stopped && state && std::string(state) == "57014"))
        check(failure->m_result.release());
}

bool Connection::closedByServer()
{
    if (isBroken())
        return true;
    pollfd fd{PQsocket(m_conn.get()), POLLIN, 0};
    // Readable while nothing was asked: the server's farewell, and behind it the end of the stream, are waiting.
    // Both are read: a farewell alone leaves the connection looking whole, and what is sent next would then be
    // lost with an end nobody can tell.
    while (::poll(&fd, 1, 0) > 0) {
        if (!PQconsumeInput(m_conn.get()))
            return true;
        if (isBroken())
            return true;
    }
    return isBroken();
}

int Connection::runTogether(const std::vector<Step>& steps, std::optional<Error>* failure)
{
    return pipeline(steps, failure, nullptr);
}

std::vector<Result> Connection::readTogether(const std::vector<Step>& steps)
{
    std::vector<Result> results(steps.size());
    std::optional<Error> failure;
    if (pipeline(steps, &failure, &results) >= 0)
        throw *failure;
    return results;
}

int Connection::pipeline(const std::vector<Step>& steps, std::optional<Error>* failure, std::vector<Result>* results)
{
    ready();
    pg_conn* conn = m_conn.get();
    if (PQenterPipelineMode(conn) != 1)
        throw Error(trimmed(PQerrorMessage(conn)), "", isBroken());
    // What each answer belongs to: a statement prepared on the way (-1 - its step) or a step's own result.
    std::vector<int> answers;
    std::vector<std::string> preparing;
    bool sent = true;
    for (std::size_t i = 0; i < steps.size() && sent; ++i) {
        const Statement& st = *steps[i].statement;
        if (!m_prepared.count(st.name) && std::find(preparing.begin(), preparing.end(), st.name) == preparing.end()) {
            sent = PQsendPrepare(conn, st.name.c_str(), st.sql.toUtf8().constData(), 0, nullptr) == 1;
            preparing.push_back(st.name);
            answers.push_back(-1 - static_cast<int>(i));
        }
        const Bound b(steps[i].values);
        sent = sent && PQsendQueryPrepared(conn, st.name.c_str(), static_cast<int>(steps[i].values.size()),
                                           b.values.data(), b.lengths.data(), b.formats.data(), 0) == 1;
        answers.push_back(static_cast<int>(i));
    }
    sent = sent && PQpipelineSync(conn) == 1 && PQflush(conn) == 0;
    if (!sent) {
        const std::string message = trimmed(PQerrorMessage(conn));
        m_conn.reset();
        throw Error(message.empty() ? "the statements could not be sent" : message, "08006", true);
    }
    int failed = -1;
    {
        SocketWait wait(m_observer, answerWaitMs());
        const auto next = [&]() -> pg_result* {
            while (PQisBusy(conn)) {
                if (!wait.ready(PQsocket(conn), POLLIN)) {
                    m_conn.reset();
                    throw Error("the server did not answer within " + std::to_string(answerWaitMs()) + " ms", "08006",
                                true, true);
                }
                if (!PQconsumeInput(conn))
                    break;
            }
            return PQgetResult(conn);
        };
        const auto lost = [&] {
            const std::string message = trimmed(PQerrorMessage(conn));
            m_conn.reset();
            return Error(message.empty() ? "the connection was lost" : message, "08006", true);
        };
        for (const int answer : answers) {
            // Each statement's results end with no result; a statement skipped after a failure says so.
            while (pg_result* r = next()) {
                Result result(r);
                const ExecStatusType status = PQresultStatus(r);
                if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                    if (answer < 0)
                        m_prepared[steps[static_cast<std::size_t>(-1 - answer)].statement->name] = true;
                    else if (results)
                        (*results)[static_cast<std::size_t>(answer)] = std::move(result);
                } else if (status != PGRES_PIPELINE_ABORTED && failed < 0) {
                    std::string state;
                    if (PQresultErrorField(r, PG_DIAG_SQLSTATE))
                        state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
                    // The server's own farewell (a shutdown, a terminated process) while a statement's answer was
                    // still to come: the answers come in order, so the end had not been reached, and the
                    // transaction went with the process. Only the server's own words tell that: a connection that
                    // simply ends (libpq's own error, without a state) may have lost the answers of a commit the
                    // server made.
                    if (state.rfind("57P", 0) == 0)
                        throw lost().setRolledBack();
                    if (PQstatus(conn) == CONNECTION_BAD)
                        throw lost();
                    failed = answer < 0 ? -1 - answer : answer;
                    failure->emplace(trimmed(PQresultErrorMessage(r)), state, false);
                }
                if (PQstatus(conn) == CONNECTION_BAD)
                    throw lost();
            }
        }
        // The end of the implicit transaction: committed, or (after a failure) rolled back.
        pg_result* end = next();
        const bool synced = end && PQresultStatus(end) == PGRES_PIPELINE_SYNC;
        PQclear(end);
        if (!synced)
            throw lost();
    }
    PQexitPipelineMode(conn);
    return failed;
}

void Connection::copyIn(const QString& copyStatement, const QByteArray& data)
{
    if (isBroken())
        throw Error("no connection to the server", "08003", true);
    Result start(PQexec(m_conn.get(), copyStatement.toUtf8().constData()));
    if (!start.m_result || PQresultStatus(start.m_result.get()) != PGRES_COPY_IN)
        check(start.m_result.release());
    const bool sent = PQputCopyData(m_conn.get(), data.constData(), static_cast<int>(data.size())) == 1;
    PQputCopyEnd(m_conn.get(), sent ? nullptr : "the data could not be sent");
    // The outcome of the COPY, then the end of its results.
    std::optional<Result> failure;
    while (pg_result* r = PQgetResult(m_conn.get())) {
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && !failure)
            failure.emplace(r);
        else
            PQclear(r);
    }
    if (failure)
        check(failure->m_result.release());
    if (isBroken())
        throw Error(trimmed(PQerrorMessage(m_conn.get())), "08006", true);
}

Transaction::Transaction(Connection& conn) : m_conn(conn)
{
    m_conn.exec(QStringLiteral("BEGIN"));
}

Transaction::~Transaction()
{
    if (m_done || m_conn.isBroken())
        return;
    try {
        m_conn.exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
    }
}

void Transaction::commit()
{
    m_conn.exec(QStringLiteral("COMMIT"));
    m_done = true;
}

std::optional<Target> parseTarget(const QString& conninfo, QString* error)
{
    bool insecure = false;
    const QString forParse = withoutInsecureWord(conninfo, &insecure);
    char* err = nullptr;
    PQconninfoOption* options = PQconninfoParse(forParse.toUtf8().constData(), &err);
    if (!options) {
        if (error)
            *error = err ? QString::fromUtf8(trimmed(err).c_str()) : QStringLiteral("out of memory");
        PQfreemem(err);
        return std::nullopt;
    }
    Target t;
    t.insecure = insecure;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        const std::string key = o->keyword;
        const QString value = QString::fromUtf8(o->val);
        if (key == "dbname")
            t.dbname = value;
        else if (key == "host")
            t.host = value;
        else if (key == "hostaddr")
            t.hostaddr = value;
        else if (key == "sslmode")
            t.sslmode = value;
        else if (key == "channel_binding")
            t.channelBinding = value;
        else if (key == "sslrootcert")
            t.sslrootcert = value;
        else if (key == "port")
            t.port = value;
        else if (key == "user")
            t.user = value;
        else if (key == "service")
            t.service = value;
        else if (key == "password")
            t.hasPassword = true;
    }
    PQconninfoFree(options);
    if (t.host.isEmpty() && t.hostaddr.isEmpty() && t.service.isEmpty()) {
        t.host = qEnvironmentVariable("PGHOST");
        t.hostaddr = qEnvironmentVariable("PGHOSTADDR");
    }
    return t;
}

} // namespace osmira::pq
