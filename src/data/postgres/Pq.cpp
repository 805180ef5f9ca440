#include "data/postgres/Pq.h"

#include <libpq-fe.h>

namespace osmira::pq {

namespace {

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

} // namespace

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

pg_conn* Connection::connect(const QString& conninfo, const Limits& limits)
{
    // Our defaults come before the shop's connection string, so a setting of its own wins; the keepalives
    // notice a server that vanished without a word (a cable pulled) instead of waiting for ever.
    const std::string timeout = std::to_string(limits.connectSeconds);
    const std::string userTimeout = std::to_string(limits.statementMs);
    const QByteArray info = conninfo.toUtf8();
    const char* keys[] = {"connect_timeout",  "keepalives",
                          "keepalives_idle",  "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout",
                          "application_name", "client_encoding",
                          "dbname",           nullptr};
    const char* values[] = {timeout.c_str(),  "1",    "5", "2", "3", userTimeout.c_str(), "osmira", "UTF8",
                            info.constData(), nullptr};
    pg_conn* conn = PQconnectdbParams(keys, values, 1);
    if (!conn)
        throw Error("out of memory", "", true);
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string message = trimmed(PQerrorMessage(conn));
        PQfinish(conn);
        throw Error(message, "08001", true);
    }
    return conn;
}

std::unique_ptr<Connection> Connection::open(const QString& conninfo, Limits limits)
{
    std::unique_ptr<Connection> c(new Connection(connect(conninfo, limits), conninfo, limits));
    c->configure();
    return c;
}

void Connection::configure()
{
    // A desk never waits longer than it says: a statement or a row lock held elsewhere gives up in time.
    exec(QStringLiteral("SELECT set_config('statement_timeout', $1, false), set_config('lock_timeout', $2, false)"),
         {QByteArray::number(m_limits.statementMs), QByteArray::number(m_limits.lockMs)});
}

void Connection::setLockWait(int ms)
{
    m_limits.lockMs = ms;
    exec(QStringLiteral("SELECT set_config('lock_timeout', $1, false)"), {QByteArray::number(ms)});
}

void Connection::reconnect()
{
    m_prepared.clear();
    m_conn.reset();
    m_conn.reset(connect(m_conninfo, m_limits));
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

Result Connection::exec(const QString& sql)
{
    if (isBroken())
        throw Error("no connection to the server", "08003", true);
    return check(PQexec(m_conn.get(), sql.toUtf8().constData()));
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
    if (isBroken())
        throw Error("no connection to the server", "08003", true);
    const Bound b(values);
    return check(PQexecParams(m_conn.get(), sql.toUtf8().constData(), static_cast<int>(values.size()), nullptr,
                              b.values.data(), b.lengths.data(), b.formats.data(), 0));
}

Result Connection::run(const Statement& statement, const Values& values)
{
    if (isBroken())
        throw Error("no connection to the server", "08003", true);
    if (!m_prepared.count(statement.name)) {
        check(PQprepare(m_conn.get(), statement.name.c_str(), statement.sql.toUtf8().constData(), 0, nullptr));
        m_prepared[statement.name] = true;
    }
    const Bound b(values);
    return check(PQexecPrepared(m_conn.get(), statement.name.c_str(), static_cast<int>(values.size()), b.values.data(),
                                b.lengths.data(), b.formats.data(), 0));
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
    char* err = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &err);
    if (!options) {
        if (error)
            *error = err ? QString::fromUtf8(trimmed(err).c_str()) : QStringLiteral("out of memory");
        PQfreemem(err);
        return std::nullopt;
    }
    Target t;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        const std::string key = o->keyword;
        const QString value = QString::fromUtf8(o->val);
        if (key == "dbname")
            t.dbname = value;
        else if (key == "host" || (key == "hostaddr" && t.host.isEmpty()))
            t.host = value;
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
    return t;
}

} // namespace osmira::pq
