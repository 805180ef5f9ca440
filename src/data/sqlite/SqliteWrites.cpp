#include "data/sqlite/SqliteStore.h"

#include <QStringConverter>

// Writing rows: one insert, a compare-and-write update, the bulk insert of an import or a copy, and the
// transactions they run in.
namespace osmira::sqlite {

// The empty text in a number or date column is no value at all; an empty text stays an empty text. This is the
// one place that says so, for the cursors, the admin tool's inserts and the tests' rows alike.
bool storedAsNoValue(const schema::Column& column, const QString& value)
{
    return value.isEmpty() && (column.kind == schema::Kind::Number || column.kind == schema::Kind::Date);
}

// Binds one value; the UTF-8 bytes are kept alive by `keep` until the statement has run.
void bindValue(SQLite::Statement& st, int slot, const schema::Column& column, const std::optional<QString>& value,
               std::deque<std::string>& keep)
{
    if (!value || storedAsNoValue(column, *value)) {
        st.bind(slot);
        return;
    }
    keep.push_back(value->toStdString());
    st.bindNoCopy(slot, keep.back());
}

QString writing(const schema::Table& table)
{
    return QStringLiteral("寫入資料表「%1」").arg(table.name);
}

Store::RowId SqliteStore::insert(const schema::Table& table, const NewRow& values)
{
    Operation op(*this);
    qint64 given = 0; // one bit per column that gets a value
    for (std::size_t i = 0; i < table.columns.size() && i < values.size(); ++i)
        if (values[i])
            given |= qint64(1) << i;
    try {
        auto& st = prepared({&table, kInsert, given}, [&] {
            if (given == 0)
                return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(schema::quoted(table.name));
            QStringList names, holes;
            for (std::size_t i = 0; i < table.columns.size(); ++i)
                if (given & (qint64(1) << i)) {
                    names << columnName(table, static_cast<int>(i));
                    holes << QStringLiteral("?");
                }
            return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(schema::quoted(table.name), names.join(QStringLiteral(", ")), holes.join(QStringLiteral(", ")));
        });
        std::deque<std::string> keep;
        int slot = 1;
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            if (given & (qint64(1) << i))
                bindValue(st, slot++, table.columns[i], values[i], keep);
        st.exec();
        st.tryReset();
        return m_db->getLastInsertRowid();
    } catch (const SQLite::Exception& e) {
        throw translate(e, writing(table));
    }
}

void SqliteStore::update(const schema::Table& table, RowId id, const std::vector<Change>& changes)
{
    Operation op(*this);
    if (changes.empty())
        return;
    qint64 mask = 0;
    for (const Change& c : changes) {
        if (c.column < 0 || c.column >= static_cast<int>(table.columns.size()))
            throw DataError(Kind::Usage, QStringLiteral("資料表「%1」沒有第 %2 欄").arg(table.name).arg(c.column));
        mask |= qint64(1) << c.column;
    }
    std::vector<int> order; // columns in table order, as the statement names them
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (mask & (qint64(1) << i))
            order.push_back(static_cast<int>(i));
    if (order.size() != changes.size())
        throw DataError(Kind::Usage, QStringLiteral("同一欄位在一次寫入中出現兩次（資料表「%1」）").arg(table.name));

    try {
        // Compare and write in one statement: the row is written only where every changed column still holds
        // what the writer read. The comparison takes the column's own type, so "6.50" read back as 6.5 is the
        // same value, and an empty text read means the column held no value or the empty text.
        auto& st = prepared({&table, kUpdate, mask}, [&] {
            const int n = static_cast<int>(order.size());
            QStringList sets, tests;
            for (int k = 0; k < n; ++k) {
                const QString name = columnName(table, order[static_cast<std::size_t>(k)]);
                sets << QStringLiteral("%1 = ?%2").arg(name).arg(k + 1);
                const int read = n + 2 + k;
                tests << QStringLiteral(
                             "(CASE WHEN ?%2 = '' THEN %1 IS NULL OR %1 = '' ELSE %1 = ?%2 COLLATE BINARY END)")
                             .arg(name)
                             .arg(read);
            }
            return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3 AND %4")
                .arg(schema::quoted(table.name), sets.join(QStringLiteral(", ")))
                .arg(n + 1)
                .arg(tests.join(QStringLiteral(" AND ")));
        });
        std::deque<std::string> keep;
        const int n = static_cast<int>(order.size());
        for (const Change& c : changes) {
            const int k = static_cast<int>(std::find(order.begin(), order.end(), c.column) - order.begin());
            bindValue(st, k + 1, table.columns[static_cast<std::size_t>(c.column)], c.value, keep);
            keep.push_back(c.read.toStdString());
            st.bindNoCopy(n + 2 + k, keep.back());
        }
        st.bind(n + 1, static_cast<int64_t>(id));
        const int written = st.exec();
        st.tryReset();
        if (written == 1)
            return;
        throw notWritten(table, id);
    } catch (const SQLite::Exception& e) {
        throw translate(e, writing(table));
    }
}

// Why a compare-and-write found nothing to write: the row was deleted, or changed elsewhere.
DataError SqliteStore::notWritten(const schema::Table& table, RowId id)
{
    auto& exists = prepared({&table, kExists, 0}, [&] {
        return QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(schema::quoted(table.name));
    });
    exists.bind(1, static_cast<int64_t>(id));
    const bool there = exists.executeStep();
    exists.tryReset();
    if (!there)
        return DataError(
            Kind::Gone,
            QStringLiteral("這筆資料已不在資料表「%1」中（可能已被其他程式刪除），變更未能儲存。").arg(table.name));
    return DataError(Kind::ChangedElsewhere,
                     QStringLiteral("這筆資料已在別處變更（資料表「%1」），剛才的變更沒有存入。畫面已顯示最新的資料，"
                                    "請重新查詢後再試一次。")
                         .arg(table.name));
}

void SqliteStore::remove(const schema::Table& table, RowId id, const QStringList& read)
{
    Operation op(*this);
    if (read.size() != static_cast<qsizetype>(table.columns.size()))
        throw DataError(Kind::Usage, QStringLiteral("刪除資料表「%1」的一列需要每一欄讀到的值").arg(table.name));
    try {
        // Compared as an update compares what it read, every column at once, in the statement that deletes.
        auto& st = prepared({&table, kRemove, 0}, [&] {
            QStringList tests;
            for (std::size_t i = 0; i < table.columns.size(); ++i)
                tests << QStringLiteral(
                             "(CASE WHEN ?%2 = '' THEN %1 IS NULL OR %1 = '' ELSE %1 = ?%2 COLLATE BINARY END)")
                             .arg(columnName(table, static_cast<int>(i)))
                             .arg(i + 2);
            return QStringLiteral("DELETE FROM %1 WHERE rowid = ?1 AND %2")
                .arg(schema::quoted(table.name), tests.join(QStringLiteral(" AND ")));
        });
        std::deque<std::string> keep;
        st.bind(1, static_cast<int64_t>(id));
        for (qsizetype i = 0; i < read.size(); ++i) {
            keep.push_back(read.at(i).toStdString());
            st.bindNoCopy(static_cast<int>(i) + 2, keep.back());
        }
        const int removed = st.exec();
        st.tryReset();
        if (removed == 1)
            return;
        throw notWritten(table, id);
    } catch (const SQLite::Exception& e) {
        throw translate(e, writing(table));
    }
}

// Inside a transaction the rows are gathered and written a batch at a time, by one statement of many rows: a
// statement's own cost (the id counter of the table read and written back, the statement begun and ended) is
// then paid once a batch instead of once a row, and the pages are written once, at the commit. Every row is
// given its id as it is added: the transaction holds the write lock, so the ids after the table's highest
// cannot be taken by anyone else. Outside a transaction each row is written at once and the table numbers it.
class SqliteBulkInsert final : public Store::BulkInsert {
public:
    SqliteBulkInsert(SqliteStore& store, const schema::Table& table)
        : m_store(store), m_table(table), m_width(static_cast<int>(table.columns.size()))
    {
        // A bigger page cache for the length of the load: fewer pages written out (and the journal flushed)
        // before the commit. 32 MB, so memory still does not grow with the file.
        store.m_db->exec("PRAGMA cache_size = -32768");
        m_values.reserve(static_cast<std::size_t>(kBatch * m_width));
        m_store.m_bulk = this;
    }

    ~SqliteBulkInsert() override
    {
        if (m_store.m_bulk == this) {
            try {
                flush();
            } catch (const DataError& e) {
                m_store.m_bulkFailure = e; // told at the next call on the store, before the commit
            }
            m_store.m_bulk = nullptr;
        }
        m_single.reset();
        m_withId.reset();
        m_batch.reset();
        sqlite3_exec(m_store.m_db->getHandle(), "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr);
    }
    SqliteBulkInsert(const SqliteBulkInsert&) = delete;
    SqliteBulkInsert& operator=(const SqliteBulkInsert&) = delete;

    Store::RowId add(const Store::NewRow& values) override
    {
        if (m_store.m_bulk != this)
            throw DataError(Kind::Usage, QStringLiteral("資料表「%1」的大量寫入已經結束").arg(m_table.name));
        if (m_store.m_depth == 0) {
            m_store.finishBulk();
            return addAtOnce(values);
        }
        if (m_store.m_bulkFailure)
            m_store.finishBulk(); // throws the failure
        // Another write on this connection (a single insert between two rows of the bulk) may have taken the
        // next id: the table is asked again. No other connection writes while the transaction holds the lock.
        if (m_nextId == 0 || sqlite3_total_changes64(m_store.m_db->getHandle()) != m_changesSeen) {
            m_nextId = firstFreeId();
            m_changesSeen = sqlite3_total_changes64(m_store.m_db->getHandle());
        }
        const Store::RowId id = m_nextId++;
        m_ids.push_back(id);
        for (int i = 0; i < m_width; ++i) {
            const std::optional<QString>& value =
                static_cast<std::size_t>(i) < values.size() ? values[static_cast<std::size_t>(i)] : std::nullopt;
            if (!value || storedAsNoValue(m_table.columns[static_cast<std::size_t>(i)], *value)) {
                m_values.push_back({-1, 0});
                continue;
            }
            const qsizetype at = m_text.size();
            m_text.resize(at + m_encoder.requiredSpace(value->size()));
            char* const end = m_encoder.appendToBuffer(m_text.data() + at, *value);
            m_text.resize(end - m_text.data());
            m_values.push_back({at, end - (m_text.data() + at)});
        }
        if (static_cast<int>(m_ids.size()) == kBatch)
            writeGathered();
        return id;
    }

    // Writes what is gathered, so that a read or another write sees it.
    void flush() { writeGathered(); }

    // The rows of a rolled-back transaction are not written.
    void discard() noexcept
    {
        m_ids.clear();
        m_values.clear();
        m_text.clear();
        m_nextId = 0;
    }

private:
    static constexpr int kBatch = 64; // rows a statement; 64 rows of the widest table stay under 999 values

    struct Value {
        qsizetype at = -1; // into m_text; -1: no value
        qsizetype size = 0;
    };

    QString columnList(bool withId) const
    {
        QStringList names;
        if (withId)
            names << QStringLiteral("rowid");
        for (const auto& c : m_table.columns)
            names << schema::quoted(c.name);
        return names.join(QStringLiteral(", "));
    }

    struct Finalize {
        void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
    };
    using RawStatement = std::unique_ptr<sqlite3_stmt, Finalize>;

    QString insertText(bool withId, int rows) const
    {
        const int holes = m_width + (withId ? 1 : 0);
        QString row = QStringLiteral("(?");
        for (int i = 1; i < holes; ++i)
            row += QStringLiteral(", ?");
        row += QLatin1Char(')');
        QStringList all;
        for (int r = 0; r < rows; ++r)
            all << row;
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(schema::quoted(m_table.name), columnList(withId), all.join(QStringLiteral(", ")));
    }

    // The batch statements bind their texts straight from the gathered UTF-8, by length: SQLite's own calls.
    RawStatement prepareRaw(int rows) const
    {
        const QByteArray sql = insertText(true, rows).toUtf8();
        sqlite3_stmt* st = nullptr;
        sqlite3* db = m_store.m_db->getHandle();
        if (const int rc = sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &st, nullptr);
            rc != SQLITE_OK)
            throw SQLite::Exception(db, rc);
        return RawStatement(st);
    }

    static void run(sqlite3_stmt* st, sqlite3* db)
    {
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            throw SQLite::Exception(db, rc);
    }

    Store::RowId addAtOnce(const Store::NewRow& values)
    {
        try {
            if (!m_single)
                m_single = std::make_unique<SQLite::Statement>(*m_store.m_db, insertText(false, 1).toStdString());
            std::deque<std::string> keep;
            m_single->tryReset();
            for (std::size_t i = 0; i < m_table.columns.size(); ++i)
                bindValue(*m_single, static_cast<int>(i) + 1, m_table.columns[i],
                          i < values.size() ? values[i] : std::nullopt, keep);
            m_single->exec();
            m_single->tryReset();
            return m_store.m_db->getLastInsertRowid();
        } catch (const SQLite::Exception& e) {
            if (m_single)
                m_single->tryReset();
            throw m_store.translate(e, writing(m_table));
        }
    }

    // The table's ids are never handed out twice: past both the highest row and the highest id ever given (kept
    // by SQLite for a table numbered with AUTOINCREMENT, as the shop's are).
    Store::RowId firstFreeId()
    {
        try {
            SQLite::Statement highest(*m_store.m_db, QStringLiteral("SELECT COALESCE(max(rowid), 0) FROM %1")
                                                         .arg(schema::quoted(m_table.name))
                                                         .toStdString());
            highest.executeStep();
            Store::RowId id = highest.getColumn(0).getInt64();
            if (m_store.m_db->tableExists("sqlite_sequence")) {
                SQLite::Statement given(*m_store.m_db, "SELECT seq FROM sqlite_sequence WHERE name = ?");
                const std::string name = m_table.name.toStdString();
                given.bindNoCopy(1, name);
                if (given.executeStep())
                    id = std::max<Store::RowId>(id, given.getColumn(0).getInt64());
            }
            return id + 1;
        } catch (const SQLite::Exception& e) {
            throw m_store.translate(e, writing(m_table));
        }
    }

    void bindRow(sqlite3_stmt* st, std::size_t row, int firstSlot) const
    {
        sqlite3_bind_int64(st, firstSlot, m_ids[row]);
        for (int i = 0; i < m_width; ++i) {
            const Value& v = m_values[row * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(i)];
            if (v.at < 0)
                sqlite3_bind_null(st, firstSlot + 1 + i);
            else
                sqlite3_bind_text(st, firstSlot + 1 + i, m_text.constData() + v.at, static_cast<int>(v.size),
                                  SQLITE_STATIC);
        }
    }

    void writeGathered()
    {
        if (m_ids.empty())
            return;
        sqlite3* db = m_store.m_db->getHandle();
        try {
            if (static_cast<int>(m_ids.size()) == kBatch) {
                if (!m_batch)
                    m_batch = prepareRaw(kBatch);
                for (std::size_t r = 0; r < m_ids.size(); ++r)
                    bindRow(m_batch.get(), r, static_cast<int>(r) * (m_width + 1) + 1);
                run(m_batch.get(), db);
            } else {
                if (!m_withId)
                    m_withId = prepareRaw(1);
                for (std::size_t r = 0; r < m_ids.size(); ++r) {
                    bindRow(m_withId.get(), r, 1);
                    run(m_withId.get(), db);
                }
            }
        } catch (const SQLite::Exception& e) {
            discard();
            throw m_store.translate(e, writing(m_table));
        }
        m_changesSeen = sqlite3_total_changes64(db);
        m_ids.clear();
        m_values.clear();
        m_text.resize(0); // keeps its room for the next batch
    }

    SqliteStore& m_store;
    const schema::Table& m_table;
    const int m_width;
    std::unique_ptr<SQLite::Statement> m_single; // a row at once, numbered by the table
    RawStatement m_withId;                       // a row with its id, for the last rows of a batch
    RawStatement m_batch;                        // kBatch rows with their ids
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    Store::RowId m_nextId = 0;       // 0: to be asked of the table
    sqlite3_int64 m_changesSeen = 0; // the connection's count of rows written, after the bulk's own last write
    std::vector<Store::RowId> m_ids;
    std::vector<Value> m_values; // m_width a row
    QByteArray m_text;           // the UTF-8 texts of the rows gathered
};

void SqliteStore::finishBulk()
{
    if (m_bulkFailure) {
        const DataError e = *m_bulkFailure;
        m_bulkFailure.reset();
        throw e;
    }
    if (m_bulk) {
        try {
            m_bulk->flush();
        } catch (...) {
            endWait();
            throw;
        }
    }
}

std::unique_ptr<Store::BulkInsert> SqliteStore::bulkInsert(const schema::Table& table)
{
    finishBulk();
    m_bulk = nullptr; // one bulk insert at a time: the earlier one is done
    return std::make_unique<SqliteBulkInsert>(*this, table);
}

void SqliteStore::addOwnTable(const schema::Table& table)
{
    if (!schema::isOwnTable(table))
        throw DataError(Kind::Usage, QStringLiteral("資料表「%1」不是本程式自己的資料表").arg(table.name));
    Operation op(*this);
    // Inside the caller's transaction when there is one (its write lock already taken); else a transaction of its
    // own, so the table and its indexes come together.
    Transaction tx(*this);
    try {
        for (const QString& statement : addTableStatements(table))
            m_db->exec(statement.toStdString());
    } catch (const SQLite::Exception& e) {
        throw translate(e, writing(table));
    }
    tx.commit();
}

void SqliteStore::appendOwnRow(const schema::Table& table, const NewRow& values)
{
    if (!schema::isOwnTable(table))
        throw DataError(Kind::Usage, QStringLiteral("資料表「%1」不是本程式自己的資料表").arg(table.name));
    if (m_depth == 0)
        throw DataError(Kind::Usage, QStringLiteral("資料表「%1」的紀錄只能在寫入的交易中加入").arg(table.name));
    // Asked every time rather than remembered: a transaction that made the table and was rolled back took it along.
    // The question is a prepared read of the schema, nothing beside the commit's flush.
    if (!hasTable(table))
        addOwnTable(table);
    insert(table, values);
}

void SqliteStore::begin()
{
    finishBulk(); // the rows added before belong to the part of the transaction outside this one
    try {
        if (m_depth == 0)
            m_db->exec("BEGIN IMMEDIATE"); // take the write lock first: no upgrade from a read lock that can deadlock
        else
            m_db->exec(QStringLiteral("SAVEPOINT osmira_%1").arg(m_depth).toStdString());
        ++m_depth;
    } catch (const SQLite::Exception& e) {
        endWait();
        throw translate(e, QStringLiteral("開始寫入"));
    }
    endWait();
}

void SqliteStore::commit()
{
    Operation op(*this);
    if (m_depth == 0)
        return;
    try {
        if (m_depth == 1)
            m_db->exec("COMMIT");
        else
            m_db->exec(QStringLiteral("RELEASE osmira_%1").arg(m_depth - 1).toStdString());
        --m_depth;
    } catch (const SQLite::Exception& e) {
        throw translate(e, QStringLiteral("存檔"));
    }
}

void SqliteStore::rollback() noexcept
{
    if (m_depth == 0)
        return;
    --m_depth;
    // Rows gathered since the transaction (or its inner part) began go with it.
    if (m_bulk)
        m_bulk->discard();
    m_bulkFailure.reset();
    // Statements still stepping would keep the transaction from ending.
    for (auto& [key, st] : m_statements)
        st->tryReset();
    if (m_depth == 0) {
        if (!sqlite3_get_autocommit(m_db->getHandle()))
            sqlite3_exec(m_db->getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        const QByteArray name = QStringLiteral("osmira_%1").arg(m_depth).toUtf8();
        sqlite3_exec(m_db->getHandle(), ("ROLLBACK TO " + name + "; RELEASE " + name).constData(), nullptr, nullptr,
                     nullptr);
    }
    endWait();
}

} // namespace osmira::sqlite
