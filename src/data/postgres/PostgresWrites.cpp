#include "data/postgres/PgStore.h"

#include <openssl/sha.h>

// Writing rows: one insert, the compare-and-set update, the bulk insert of an import or a copy, and the commit that
// sends an action's writes and the commit together.
namespace osmira::pgstore {

pq::Value stored(const schema::Column& column, const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    if (value->isEmpty() && (column.kind == schema::Kind::Number || column.kind == schema::Kind::Date))
        return std::nullopt;
    return pq::text(*value);
}

namespace {

// One line of COPY's text format: tab between columns, \N for no value, and the four characters that
// mean something in that format escaped.
void appendCopyField(QByteArray& line, const pq::Value& value)
{
    if (!value) {
        line += "\\N";
        return;
    }
    for (const char c : *value) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

// Above this many bytes a text read is compared by its digest, whose text ("\\x" and 64 hex digits) is then the
// shorter thing to send; below it the plain comparison costs the server less than a digest.
constexpr qsizetype kLongestComparedWhole = 256;

// SHA-256 of the bytes as bytea's text form, as the server's sha256() makes it.
QByteArray digestText(const QByteArray& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size()), digest);
    return QByteArrayLiteral("\\x") + QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex();
}

} // namespace

Store::RowId PostgresStore::insert(const schema::Table& table, const NewRow& values)
{
    checkValues(table, values);
    pq::Values bound;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        bound.push_back(stored(table.columns[i], values[i]));
    const auto& st = m_texts[tableIndex(table)].insert;
    return write([&] { return m_conn->run(st, bound).toInt64(0, 0); });
}

void PostgresStore::update(const schema::Table& table, RowId id, const std::vector<Change>& changes)
{
    if (changes.empty())
        return;
    send(compareAndSet(table, id, changes));
}

void PostgresStore::send(Pending change)
{
    // Inside a transaction nothing has been sent yet: the write waits for the commit, which sends every write
    // of the action and the commit together (see commit()).
    if (m_depth > 0 && !m_begun && !m_readOnly) {
        m_pending.push_back(std::move(change));
        return;
    }
    apply(change);
}

QStringList PostgresStore::stillHolds(const schema::Table& table, const std::vector<Change>& changes, pq::Values& bound)
{
    QStringList tests;
    for (const auto& change : changes) {
        checkColumn(table, change.column);
        const auto& column = table.columns[change.column];
        const QString c = schema::quoted(column.name);
        const int k = static_cast<int>(bound.size()) + 1;
        QByteArray read = change.read.toUtf8();
        if (column.kind == schema::Kind::Number) {
            // A number still holds what was read when it is the same number in another form (6.5, 6.50).
            tests << QStringLiteral("(coalesce(%1, '') = $%2::text OR CASE WHEN %1 ~ %3 AND $%2::text ~ %3 "
                                    "THEN %1::numeric = $%2::text::numeric ELSE false END)")
                         .arg(c)
                         .arg(k)
                         .arg(QStringLiteral("'^\\s*[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?\\s*$'"));
        } else if (read.size() > kLongestComparedWhole) {
            // A long text (a member's rentals or returns log) is compared by its digest, made on each side from the
            // same UTF-8 bytes: the whole text goes to the server once, as the new value, not a second time.
            tests << QStringLiteral("sha256(convert_to(coalesce(%1, ''), 'UTF8')) = $%2::bytea").arg(c).arg(k);
            read = digestText(read);
        } else {
            tests << QStringLiteral("coalesce(%1, '') = $%2").arg(c).arg(k);
        }
        bound.push_back(std::move(read));
    }
    return tests;
}

PostgresStore::Pending PostgresStore::compareAndSet(const schema::Table& table, RowId id,
                                                    const std::vector<Change>& changes)
{
    // Each changed column is set only where every changed column still holds what the writer read. Under the
    // server's row lock a desk that wrote first wins; the later one finds its condition false.
    QStringList sets;
    pq::Values bound{QByteArray::number(id)};
    for (const auto& change : changes) {
        checkColumn(table, change.column);
        const auto& column = table.columns[change.column];
        sets << QStringLiteral("%1 = $%2").arg(schema::quoted(column.name)).arg(bound.size() + 1);
        bound.push_back(stored(column, change.value));
    }
    const QStringList tests = stillHolds(table, changes, bound);
    const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE id = $1 AND %3")
                               .arg(schema::quoted(table.name), sets.join(u", "), tests.join(u" AND "));
    // Sent ahead of its commit, a write that finds its row changed must stop the whole transaction on the
    // server, since nobody looks at its count before the commit: dividing by the rows written (none) is
    // the error that does it, told apart by its state (22012).
    const QString stopping =
        QStringLiteral("WITH written AS (%1 RETURNING 1) SELECT 1 / count(*) FROM written").arg(update);
    return {&table, id, &statement(update), &statement(stopping), std::move(bound)};
}

void PostgresStore::remove(const schema::Table& table, RowId id, const QStringList& read)
{
    if (read.size() != static_cast<qsizetype>(table.columns.size()))
        throw DataError(Kind::Usage, QStringLiteral("刪除資料表「%1」的一列需要每一欄讀到的值").arg(table.name));
    // Every column compared as an update compares what it read; the row goes only where all of them still hold it.
    std::vector<Change> held;
    for (int c = 0; c < static_cast<int>(read.size()); ++c)
        held.push_back({c, read.at(c), read.at(c)});
    pq::Values bound{QByteArray::number(id)};
    const QStringList tests = stillHolds(table, held, bound);
    const QString remove =
        QStringLiteral("DELETE FROM %1 WHERE id = $1 AND %2").arg(schema::quoted(table.name), tests.join(u" AND "));
    const QString stopping =
        QStringLiteral("WITH written AS (%1 RETURNING 1) SELECT 1 / count(*) FROM written").arg(remove);
    send({&table, id, &statement(remove), &statement(stopping), std::move(bound)});
}

// A compare-and-set write sent on its own.
void PostgresStore::apply(const Pending& change)
{
    const qint64 written = write([&] { return m_conn->run(*change.checked, change.bound).affected(); });
    if (written != 1)
        throw notWritten(*change.table, change.id);
}

namespace {

const schema::Table& actionsTable()
{
    return schema::table(QString::fromUtf8(schema::kActions));
}

} // namespace

// A row of the program's own goes with the action's writes and its commit, in the same round trip; a shop made by an
// earlier version gets the table inside this first write (once, so the round trips it costs are the first write's).
void PostgresStore::appendInTransaction(const schema::Table& table, const pq::Statement& st, pq::Values bound)
{
    if (m_depth == 0)
        throw DataError(Kind::Usage, QStringLiteral("資料表「%1」的紀錄只能在寫入的交易中加入").arg(table.name));
    if (!m_ownThere.contains(&table) && !m_ownAdding.contains(&table)) {
        addOwnTable(table);
        m_ownAdding.insert(&table);
    }
    Pending record{&table, 0, &st, &st, std::move(bound)};
    if (!m_begun && !m_readOnly) {
        m_pending.push_back(std::move(record));
        return;
    }
    apply(record);
}

void PostgresStore::recordAction(const QString& action)
{
    const auto& table = actionsTable();
    const auto& st = statement(QStringLiteral("INSERT INTO %1 (%2) VALUES ($1)")
                                   .arg(schema::quoted(table.name), schema::quoted(schema::actions::kAction)));
    appendInTransaction(table, st, {pq::text(action)});
}

void PostgresStore::appendOwnRow(const schema::Table& table, const NewRow& values)
{
    if (!schema::isOwnTable(table))
        throw DataError(Kind::Usage, QStringLiteral("資料表「%1」不是本程式自己的資料表").arg(table.name));
    checkValues(table, values);
    QStringList names, holes;
    pq::Values bound;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        names << schema::quoted(table.columns[i].name);
        holes << QStringLiteral("$%1").arg(i + 1);
        bound.push_back(stored(table.columns[i], values[i]));
    }
    const auto& st = statement(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(schema::quoted(table.name), names.join(u", "), holes.join(u", ")));
    appendInTransaction(schema::table(table.name), st, std::move(bound));
}

bool PostgresStore::actionLanded(const QString& action)
{
    const auto& table = actionsTable();
    // Without the table no action was recorded: the one that would have made it did not land either.
    if (!m_ownThere.contains(&table) && !hasTable(table))
        return false;
    return find(table, Criterion::equal(schema::actions::kAction, action), false).has_value();
}

// Why a compare-and-set write found nothing to write: the row was deleted, or changed elsewhere.
DataError PostgresStore::notWritten(const schema::Table& table, RowId id)
{
    const int t = tableIndex(table);
    const bool there = read([&] { return m_conn->run(m_texts[t].exists, {QByteArray::number(id)}).rows() > 0; });
    if (!there)
        return DataError(
            Kind::Gone,
            QStringLiteral("這筆資料已不在資料表「%1」中（可能已在別的櫃台刪除），變更沒有寫入。").arg(table.name));
    return DataError(Kind::ChangedElsewhere,
                     QStringLiteral("這筆資料已在別處變更（可能是另一個櫃台，資料表「%1」），剛才的變更沒有寫入。"
                                    "畫面已顯示最新的資料，請再做一次。")
                         .arg(table.name));
}

// The transaction begun by begin() reaches the server when something in it must be answered before the
// commit (a read, an insert, a savepoint): then BEGIN goes, and the writes waiting so far, one by one.
void PostgresStore::beginOnServer()
{
    if (m_depth == 0 || m_begun)
        return;
    // As at the start of an action: a connection found lost is made anew and the BEGIN tried again.
    const int depth = m_depth;
    m_depth = 0;
    beginOutermost(QStringLiteral("BEGIN"));
    m_depth = depth;
    const auto waiting = std::move(m_pending);
    m_pending.clear();
    for (const auto& change : waiting)
        apply(change);
}

// The commit of a transaction that sent nothing before: its writes and the commit in one round trip.
void PostgresStore::commitTogether(std::vector<Pending> waiting)
{
    if (waiting.empty())
        return;
    // Nothing of this transaction has left the desk: a connection the server closed since the last action
    // (a restart) is made anew first. One that cannot be made means that nothing was written.
    // A connection found lost at an earlier action says so as any action does; one the server closed
    // during this action (between its steps) is the action's connection lost: nothing written.
    const bool lostEarlier = m_conn->isBroken();
    if (m_conn->closedByServer()) {
        try {
            reconnectIfNeeded();
        } catch (const DataError&) {
            if (lostEarlier)
                throw;
            throw lostInsideTransaction();
        }
    }
    std::vector<pq::Connection::Step> steps;
    steps.reserve(waiting.size());
    for (auto& change : waiting)
        steps.push_back({change.stopping, std::move(change.bound)}); // the logs are not copied once more
    std::optional<pq::Error> failure;
    int failed = -1;
    for (int attempt = 0;; ++attempt) {
        try {
            failed = m_conn->runTogether(steps, &failure);
            break;
        } catch (const pq::Error& e) {
            // The server said goodbye before it reached the end: nothing landed, and the action may go again
            // once on a connection made anew (a server restarted since the last action).
            if (e.rolledBack() && attempt == 0) {
                try {
                    reconnectIfNeeded();
                    continue;
                } catch (const DataError&) {
                }
            }
            if (e.rolledBack() || !e.connectionLost())
                throw translate(e);
            // Sent together with its commit: when the reply is lost, whether it landed is not known.
            throw unsettled(QString::fromUtf8(e.what()));
        }
    }
    if (failed < 0)
        return;
    if (failure->sqlState() == "22012")
        throw notWritten(*waiting[static_cast<std::size_t>(failed)].table,
                         waiting[static_cast<std::size_t>(failed)].id);
    throw translate(*failure);
}
PostgresBulkInsert::PostgresBulkInsert(PostgresStore& store, const schema::Table& table)
    : m_store(store), m_table(table)
{
    QStringList names{QStringLiteral("id")};
    for (const auto& c : table.columns)
        names << schema::quoted(c.name);
    m_copy = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(schema::quoted(table.name), names.join(u", "));
    m_store.m_bulk = this;
}

PostgresBulkInsert::~PostgresBulkInsert()
{
    if (m_store.m_bulk == this) {
        try {
            flush();
        } catch (const DataError& e) {
            m_store.m_bulkFailure = e; // told at the next call on the store, before commit
        }
        m_store.m_bulk = nullptr;
    }
}

Store::RowId PostgresBulkInsert::add(const Store::NewRow& values)
{
    m_store.checkValues(m_table, values);
    if (m_ids.empty())
        reserveIds();
    const Store::RowId id = m_ids.back();
    m_ids.pop_back();
    QByteArray line = QByteArray::number(id);
    for (std::size_t i = 0; i < m_table.columns.size(); ++i) {
        line += '\t';
        appendCopyField(line, stored(m_table.columns[i], values[i]));
    }
    line += '\n';
    m_buffer += line;
    if (++m_pending >= kBatch)
        flush();
    return id;
}

void PostgresBulkInsert::discard()
{
    m_buffer.clear();
    m_pending = 0;
}

void PostgresBulkInsert::flush()
{
    if (m_pending == 0)
        return;
    const QByteArray data = std::move(m_buffer);
    m_buffer.clear();
    m_pending = 0;
    m_store.rawWrite([&] {
        m_store.m_conn->copyIn(m_copy, data);
        return 0;
    });
}

void PostgresBulkInsert::reserveIds()
{
    // The identity's own sequence hands out the ids, so the rows take their place at the end of the table exactly
    // as single inserts would, and ids stay unique with other desks adding rows.
    const auto r = m_store.rawWrite([&] {
        return m_store.m_conn->exec(
            QStringLiteral("SELECT nextval(pg_get_serial_sequence($1, 'id')) FROM generate_series(1, $2::int)"),
            {pq::text(schema::quoted(m_table.name)), QByteArray::number(kBatch)});
    });
    for (int i = r.rows() - 1; i >= 0; --i)
        m_ids.push_back(r.toInt64(i, 0));
}

std::unique_ptr<Store::BulkInsert> PostgresStore::bulkInsert(const schema::Table& table)
{
    tableIndex(table);
    finishBulk();
    if (m_bulk) { // one bulk insert at a time: the earlier one is done
        m_bulk->flush();
        m_bulk = nullptr;
    }
    return std::make_unique<PostgresBulkInsert>(*this, table);
}

} // namespace osmira::pgstore
