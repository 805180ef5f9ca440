#pragma once

// The store over one connection to a PostgreSQL server, shared by the files of this folder that implement it by
// concern: the connection and the session with its transactions (PostgresSession.cpp), reads and finds
// (PostgresReads.cpp), writes, the bulk insert and the commit that sends an action's writes together
// (PostgresWrites.cpp), the checks (PostgresCheck.cpp) and the making of a new shop (PostgresNewShop.cpp).
// Nothing outside data/postgres includes this.

#include "data/ShopRestore.h"
#include "data/Store.h"
#include "data/postgres/Pq.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace osmira::pgstore {

using Kind = DataError::Kind;

// Empty texts in number and date columns are stored as no value, as on the file.
pq::Value stored(const schema::Column& column, const std::optional<QString>& value);
// The four tables, then the program's own: the order the store's statements are prepared in.
const std::vector<const schema::Table*>& storedTables();
// The table's place in that list, which names its prepared statements.
int tableIndex(const schema::Table& table);
// No connection could be made: the message for the clerk (libpq's reason goes to the log).
QString unreachableMessage(const QString& description, const pq::Error& e, const pq::Connection::Limits& limits,
                           bool firstTime);
// The server (or the setting) would not let the desk in: what to mend, as far as the server tells it.
DataError refusedError(const QString& conninfo, const pq::Error& e);

class PostgresBulkInsert;

class PostgresStore final : public Store {
public:
    PostgresStore(std::unique_ptr<pq::Connection> conn, QString conninfo, bool readOnly);
    ~PostgresStore() override;

    QString description() const override { return m_description; }

    std::optional<Row> row(const schema::Table& table, RowId id) override;
    std::optional<Row> move(const schema::Table& table, Move move, RowId from) override;
    std::optional<Row> find(const schema::Table& table, const Criterion& criterion, bool fromLast) override;
    std::vector<std::optional<Row>> findTogether(const std::vector<Find>& finds) override;
    QStringList listColumn(const schema::Table& table, int column) override;
    void forEachRow(const schema::Table& table, const std::vector<int>& columns,
                    const std::function<bool(RowId, const Values&)>& visit, RowId after) override;
    void scanRows(const schema::Table& table, const std::vector<int>& columns,
                  const std::function<bool(RowId, const Values&)>& visit, RowId after) override;
    void findFirstOfEach(const schema::Table& table, int column, const QStringList& values,
                         const std::vector<int>& columns,
                         const std::function<void(qsizetype, RowId, const Values&)>& visit) override;
    RowId lastRowId(const schema::Table& table) override;

    RowId insert(const schema::Table& table, const NewRow& values) override;
    void update(const schema::Table& table, RowId id, const std::vector<Change>& changes) override;
    void remove(const schema::Table& table, RowId id, const QStringList& read) override;
    std::unique_ptr<BulkInsert> bulkInsert(const schema::Table& table) override;

    bool hasTable(const schema::Table& table) override;
    void addOwnTable(const schema::Table& table) override;

    void recordAction(const QString& action) override;
    void appendOwnRow(const schema::Table& table, const NewRow& values) override;
    bool actionLanded(const QString& action) override;

    QStringList integrityProblems(Check depth, const Progress& progress) override;
    QStringList schemaProblems() override;
    void backupTo(const QString& path, const Progress& progress) override;

    void setBusyWait(std::chrono::milliseconds wait) override;
    void setWaitObserver(WaitObserver observer) override;

    void begin() override;
    void commit() override;
    void rollback() noexcept override;

    // Checks done when a store opens.
    void create();
    void checkForDesk();
    // The tables and the rows in one transaction (see createPostgresShop).
    void createFilled(const std::function<void(Store&)>& fill);
    // The shop's tables locked, told who else is connected, emptied and refilled by fill, in one transaction.
    void restoreFilled(const std::function<void(Store&)>& fill,
                       const std::function<void(const std::vector<ShopUser>&)>& nobodyElse);

    // The server's own words go to the log for whoever looks after the shop, never to the clerk.
    DataError translate(const pq::Error& e) const;

private:
    friend class PostgresBulkInsert;

    // One compare-and-set write of a row: the statement that changes nothing when a column no longer holds what
    // was read, and the one that stops its transaction then (for writes sent together with their commit).
    struct Pending {
        const schema::Table* table;
        RowId id;
        const pq::Statement* checked;
        const pq::Statement* stopping;
        pq::Values bound;
    };

    struct Texts {
        QString selectList;
        pq::Statement byId, first, last, next, previous, insert, exists;
    };

    // Reads (PostgresReads.cpp).
    void prepareTexts();
    // The statement and values of a find; nullopt when no row can meet the criterion.
    std::optional<pq::Connection::Step> findStep(const schema::Table& table, const Criterion& criterion, bool fromLast);
    static std::optional<Row> rowOf(const schema::Table& table, const pq::Result& r);
    const pq::Statement& statement(const QString& sql);
    std::optional<Row> firstRow(const schema::Table& table, const pq::Statement& st, const pq::Values& values);
    void checkColumn(const schema::Table& table, int column) const;
    QString selectedColumns(const schema::Table& table, const std::vector<int>& columns) const;
    void checkValues(const schema::Table& table, const NewRow& values) const;

    // Writes (PostgresWrites.cpp).
    Pending compareAndSet(const schema::Table& table, RowId id, const std::vector<Change>& changes);
    // The conditions that each column still holds what was read, its values appended to bound.
    QStringList stillHolds(const schema::Table& table, const std::vector<Change>& changes, pq::Values& bound);
    // Sends a compare-and-set write with its transaction's commit, or now when the transaction has begun.
    void send(Pending change);
    void apply(const Pending& change);
    DataError notWritten(const schema::Table& table, RowId id);
    void beginOnServer();
    void commitTogether(std::vector<Pending> waiting);
    // A row of a table of the program's own added by the open transaction: sent with its commit when nothing of it
    // has been sent yet, the table made first where it is not known to be there.
    void appendInTransaction(const schema::Table& table, const pq::Statement& st, pq::Values bound);

    // Checks (PostgresCheck.cpp).
    QStringList foreignObjects();

    // The session (PostgresSession.cpp).
    static QString seconds(int ms);
    DataError lostMessage(const pq::Error& e) const;
    QString reconnectNote() const;
    DataError lostInsideTransaction() const;
    DataError unsettled(const QString& detail) const;
    void reconnectIfNeeded();
    void throwPendingBulkFailure();
    void finishBulk();
    void beginOutermost(const QString& statement);

    template <typename F> auto guarded(F f) -> decltype(f());
    template <typename F> auto read(F f) -> decltype(f());
    template <typename F> auto write(F f) -> decltype(f());
    template <typename F> auto rawWrite(F f) -> decltype(f());
    template <typename F> auto settling(F f) -> decltype(f());
    template <typename F> auto control(F f) -> decltype(f());
    template <typename Work> void inSnapshot(const QString& begin, Work work);

    std::unique_ptr<pq::Connection> m_conn;
    QString m_conninfo;
    QString m_description;
    bool m_readOnly = false;
    int m_depth = 0;
    bool m_broken = false;          // the connection was lost inside the open transaction
    bool m_begun = false;           // the open transaction's BEGIN has been sent
    std::vector<Pending> m_pending; // writes of the open transaction waiting for its commit
    std::vector<Texts> m_texts;
    std::map<QString, pq::Statement> m_statements; // by statement text
    std::map<int, const pq::Statement*> m_findStatements;
    std::set<const schema::Table*> m_ownThere;  // tables of the program's own known to be there
    std::set<const schema::Table*> m_ownAdding; // those the open transaction makes
    PostgresBulkInsert* m_bulk = nullptr;       // the one bulk insert that may hold rows not yet sent
    std::optional<DataError> m_bulkFailure;
};

// The rows of an import or a copy, sent in batches through COPY.
class PostgresBulkInsert final : public Store::BulkInsert {
public:
    PostgresBulkInsert(PostgresStore& store, const schema::Table& table);
    ~PostgresBulkInsert() override;

    Store::RowId add(const Store::NewRow& values) override;
    // The rows of a rolled-back transaction are not sent.
    void discard();
    void flush();

private:
    static constexpr int kBatch = 2000;

    void reserveIds();

    PostgresStore& m_store;
    const schema::Table& m_table;
    QString m_copy;
    QByteArray m_buffer;
    int m_pending = 0;
    std::vector<Store::RowId> m_ids; // reserved, smallest last
};

// How a statement on the connection is guarded, by what it does: these decide whether a failure may be tried
// again on a connection made anew, and what the clerk is told.

template <typename F> auto PostgresStore::guarded(F f) -> decltype(f())
{
    try {
        return f();
    } catch (const pq::Error& e) {
        if (m_conn->isBroken() && m_depth > 0)
            m_broken = true;
        throw translate(e);
    }
}

// A read outside a transaction may be tried once more on a fresh connection: a server restarted since the
// last action costs the clerk nothing.
template <typename F> auto PostgresStore::read(F f) -> decltype(f())
{
    finishBulk();
    beginOnServer();
    reconnectIfNeeded();
    try {
        return f();
    } catch (const pq::Error& e) {
        // A server that said nothing for the whole wait is not asked again: the clerk has waited enough.
        if (!e.connectionLost() || e.unanswered() || m_depth > 0) {
            if (m_conn->isBroken() && m_depth > 0)
                m_broken = true;
            throw translate(e);
        }
    }
    reconnectIfNeeded();
    return guarded(f);
}

// A write is never tried twice: whether the first one reached the server is not known.
template <typename F> auto PostgresStore::write(F f) -> decltype(f())
{
    finishBulk();
    return rawWrite(f);
}

// A write that leaves the pending bulk rows alone (the bulk insert's own writes).
template <typename F> auto PostgresStore::rawWrite(F f) -> decltype(f())
{
    if (m_readOnly)
        throw DataError(Kind::ReadOnly, QStringLiteral("%1以唯讀方式開啟，無法寫入。").arg(m_description));
    if (m_depth > 0)
        return control(f);
    // On its own a write is final as soon as the server has it.
    reconnectIfNeeded();
    return settling(f);
}

// A statement that makes writes final (COMMIT, or a write outside a transaction). When the connection goes
// or the server falls silent while it runs, the server may have made the write final before the reply was
// lost: the clerk must not be told that nothing was written.
template <typename F> auto PostgresStore::settling(F f) -> decltype(f())
{
    try {
        return guarded(f);
    } catch (const DataError& e) {
        // Lost, whether or not libpq has noticed the end of the connection yet: a server shutting down
        // answers the COMMIT with an error of its own (57P01) before the socket closes, and may have made the
        // commit final first.
        if (e.kind() != Kind::Unreachable)
            throw;
        throw unsettled(e.detail());
    }
}

// Transaction control: allowed on a read-only store too, never tried twice.
template <typename F> auto PostgresStore::control(F f) -> decltype(f())
{
    beginOnServer();
    if (m_broken)
        throw lostInsideTransaction();
    reconnectIfNeeded();
    return guarded(f);
}

// Runs work in a snapshot of its own, unless a transaction is open already: then it shares that one's.
template <typename Work> void PostgresStore::inSnapshot(const QString& begin, Work work)
{
    const bool own = m_depth == 0;
    if (own)
        beginOutermost(begin);
    try {
        work();
    } catch (...) {
        if (own)
            rollback();
        throw;
    }
    if (own)
        commit();
}

} // namespace osmira::pgstore
