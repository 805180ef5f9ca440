#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// libpq's own types stay out of every header but this folder's sources.
struct pg_conn;
struct pg_result;

// A thin RAII layer over libpq: a connection, results, prepared statements and transactions. Every value
// travels as a bound parameter in text form; the statement texts are built only from the schema's names.
namespace osmira::pq {

// The name every connection of this program gives the server for its session (application_name): the program,
// its process and its computer ("osmira 4711@counter1").
std::string sessionName();

// Why a server would not let a connection in: not an outage, so trying again later does not help.
enum class Refusal {
    None,
    WrongPassword, // the server checked a password and it did not match
    NoPassword,    // the server asked for a password and none was found (~/.pgpass, the service file)
    NoRule,        // no line of the server's pg_hba.conf lets this role in from here (or one rejects it)
    PeerMismatch,  // a local peer (or ident) rule: the system user is not the role
    NoRole,        // the server has no such role
    NotScram,      // the server logged the role in without scram-sha-256 over the verified channel
    Certificate,   // the server's certificate is not signed by the shop's CA, or names another host
    NoRootCert,    // the shop's CA certificate is not where the setting says (~/.postgresql/root.crt)
    NoServerTls,   // the server does not offer TLS at all
    Unprotected,   // the setting would send the login and the rows in the clear to another machine
};

// The refusal a connection failure of libpq (its message, with the server's own words in it) stands for.
Refusal refusalOf(const std::string& libpqMessage);

// A failure reported by the server or by libpq. The message is libpq's own (English, never holding a
// password); the store turns it into a message for the clerk.
class Error : public std::runtime_error {
public:
    Error(const std::string& what, std::string sqlState, bool connectionLost, bool unanswered = false)
        : std::runtime_error(what), m_sqlState(std::move(sqlState)), m_connectionLost(connectionLost),
          m_unanswered(unanswered)
    {
    }
    const std::string& sqlState() const { return m_sqlState; }
    // The connection is gone (server stopped, restarted or unreachable): reconnect before the next try.
    bool connectionLost() const { return m_connectionLost; }
    // The server said nothing within the longest wait, so the connection was given up (a server that hangs,
    // a network that swallows everything). Always also connectionLost().
    bool unanswered() const { return m_unanswered; }
    // The statement waited longer than the lock wait for a row another transaction holds.
    bool lockWaitOver() const { return m_sqlState == "55P03"; }
    // The statement ran longer than the statement timeout and was cancelled.
    bool timedOut() const { return m_sqlState == "57014"; }
    // Another transaction held what this one needed (a deadlock or a lock wait that was given up).
    bool conflict() const { return m_sqlState == "40001" || m_sqlState == "40P01" || m_sqlState == "55P03"; }
    // The server (or this side, for a setting that would go out in the clear) refused the connection.
    Refusal refusal() const { return m_refusal; }
    Error& setRefusal(Refusal r)
    {
        m_refusal = r;
        return *this;
    }
    // The connection went, but the server said (before its farewell) that the transaction did not end well:
    // nothing of it was committed.
    bool rolledBack() const { return m_rolledBack; }
    Error& setRolledBack()
    {
        m_rolledBack = true;
        return *this;
    }

private:
    std::string m_sqlState;
    bool m_connectionLost;
    bool m_unanswered;
    Refusal m_refusal = Refusal::None;
    bool m_rolledBack = false;
};

// One parameter: UTF-8 text, or no value (SQL NULL).
using Value = std::optional<QByteArray>;
using Values = std::vector<Value>;

inline Value text(const QString& s)
{
    return s.toUtf8();
}

class Result {
public:
    Result() = default;
    explicit Result(pg_result* r);

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const; // the empty text for no value
    qint64 toInt64(int row, int column) const;
    // Rows an INSERT, UPDATE or DELETE touched.
    qint64 affected() const;

private:
    friend class Connection;
    struct Clear {
        void operator()(pg_result* r) const;
    };
    std::unique_ptr<pg_result, Clear> m_result;
};

// A statement prepared on first use on each connection it runs on; after a reconnect it is prepared
// again without the caller noticing.
struct Statement {
    std::string name;
    QString sql;
};

class Connection {
public:
    // How long a desk may wait: for the server to answer a connect, and for one statement.
    struct Limits {
        int connectSeconds = 5; // the connection string's own connect_timeout wins (limitsFor)
        int statementMs = 10000;
        int lockMs = 5000; // a row another desk is writing
    };
    // The limits a connection made with this string keeps: the defaults, with the string's connect_timeout.
    static Limits limitsFor(const QString& conninfo, Limits limits);

    // Told true when a connect or a statement has waited for the server longer than a moment, and false
    // when that wait ends (whether it ended well or not), so a window can show that it waits.
    using WaitObserver = std::function<void(bool waiting)>;

    // Connects with a libpq connection string (key=value pairs or a postgresql:// address), waiting no longer
    // than the connect limit. Throws Error when the server cannot be reached.
    static std::unique_ptr<Connection> open(const QString& conninfo, Limits limits);
    static std::unique_ptr<Connection> open(const QString& conninfo) { return open(conninfo, Limits{}); }

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Statement text without any value in it (schema and transaction control).
    Result exec(const QString& sql);
    // One statement with bound values.
    Result exec(const QString& sql, const Values& values);
    Result run(const Statement& statement, const Values& values);
    // One statement whose rows come one at a time as the server sends them: one round trip for any number of rows,
    // and the answer is never held whole. onRow is told each row (row `row` of the result it is given) and returns
    // false to stop; the rest is then cancelled on the server (cancelRest: the statement's transaction is spoilt and
    // must be rolled back) or read and dropped, and the connection is ready for the next statement either way, also
    // when onRow throws. The answer wait counts from the last row that came, not from the statement's start: a long
    // answer read slowly is not a server that fell silent.
    using RowVisitor = std::function<bool(const Result& result, int row)>;
    void stream(const Statement& statement, const Values& values, const RowVisitor& onRow, bool cancelRest);
    // Statements sent together and answered together, one round trip, as one implicit transaction: each runs
    // only if every one before it did, and all of them are committed at the end, or none. Returns -1 when all
    // ran and were committed; else the index of the statement that failed, its error in *failure. Throws Error
    // when the connection goes (whether the end was committed is not known then).
    struct Step {
        const Statement* statement;
        Values values;
    };
    int runTogether(const std::vector<Step>& steps, std::optional<Error>* failure);
    // Reads sent together and answered together, one round trip: each statement's result, in order. Throws Error
    // for the first that failed, or when the connection goes.
    std::vector<Result> readTogether(const std::vector<Step>& steps);
    // Whether the server has closed the connection (a restart, a crash) as far as this side can tell without
    // waiting; a connection found closed is broken afterwards.
    bool closedByServer();

    // COPY ... FROM STDIN with the whole of data (COPY's text format) as its input.
    void copyIn(const QString& copyStatement, const QByteArray& data);

    // Whether the last failure left the connection unusable.
    bool isBroken() const;
    // Connects anew with the same settings; prepared statements are prepared again on use. Throws Error.
    void reconnect();

    // Whether a transaction is open on the server side.
    bool inTransaction() const;

    const Limits& limits() const { return m_limits; }
    // How long a statement waits for a row lock held elsewhere; kept across reconnects. A wait longer than
    // the statement limit lengthens that limit, so the lock wait is what ends it.
    void setLockWait(int ms);
    // The longest a statement waits for the server's answer. The server is asked to give up a moment
    // earlier (statement_timeout), so that a statement that ran too long ends with its own error and the
    // connection stays; only a server that says nothing at all costs the connection.
    int answerWaitMs() const;
    void setWaitObserver(WaitObserver observer) { m_observer = std::move(observer); }

private:
    Connection(pg_conn* conn, QString conninfo, Limits limits);
    static pg_conn* connect(const QString& conninfo, const Limits& limits, const WaitObserver& observer);
    void configure();
    // Before a statement: the connection is there, with the current limits set.
    void ready();
    Result check(pg_result* r);
    // The results of a statement just sent (sent: what PQsend* returned), waited for no longer than the
    // answer wait: the first error, else the last result, as PQexec gives them.
    Result receive(bool sent);
    // The steps sent in pipeline mode and their answers read; results (when given) gets each step's result.
    int pipeline(const std::vector<Step>& steps, std::optional<Error>* failure, std::vector<Result>* results);

    struct Finish {
        void operator()(pg_conn* c) const;
    };
    std::unique_ptr<pg_conn, Finish> m_conn;
    QString m_conninfo;
    Limits m_limits;
    WaitObserver m_observer;
    bool m_settingsStale = false;
    std::map<std::string, bool> m_prepared;
};

// BEGIN in the constructor, COMMIT in commit(); a transaction left uncommitted rolls back in the destructor
// (quietly: a lost connection has rolled it back on the server already).
class Transaction {
public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& m_conn;
    bool m_done = false;
};

// The shop's own word in a connection string, taken out before libpq sees it: with "osmira_insecure=yes" the
// owner allows, on purpose, a connection to another machine that is not verified (or not encrypted).
inline constexpr char kInsecureKey[] = "osmira_insecure";

// The parts of a connection string a message may name: database, host and port, never a password.
struct Target {
    QString dbname;
    QString host; // as written: several hosts are separated by commas
    QString hostaddr;
    QString port;
    QString user;
    QString service; // a name in the service file (pg_service.conf)
    QString sslmode;
    QString channelBinding;
    QString sslrootcert;
    bool hasPassword = false;
    bool insecure = false; // osmira_insecure=yes

    // Whether every host is this machine: a Unix socket, or (TCP) localhost or a loopback address.
    bool onThisMachine() const;
    // Whether the connection is verified against the shop's CA and logs in only with scram-sha-256 over it.
    bool verified() const;
};

// Parses a connection string as libpq does (the shop's own word aside). Returns nullopt with the reason in
// *error when it does not parse. PGHOST and PGHOSTADDR count where the string names no host, as in libpq.
std::optional<Target> parseTarget(const QString& conninfo, QString* error);

// The connection string without the shop's own word, as libpq takes it.
QString forLibpq(const QString& conninfo);

} // namespace osmira::pq
