#pragma once

// The store over one SQLite file, shared by the files of this folder that implement it by concern: opening and the
// connection (SqliteOpen.cpp), reads and finds (SqliteReads.cpp), writes and bulk inserts (SqliteWrites.cpp), the
// check and the backup (SqliteCheck.cpp). Nothing outside data/sqlite includes this.

#include "data/Store.h"
#include "data/sqlite/SqliteFiles.h"

#include <QDeadlineTimer>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <deque>
#include <map>
#include <optional>
#include <tuple>

namespace osmira::sqlite {

using Kind = DataError::Kind;

constexpr std::chrono::milliseconds kDefaultBusyWait{5000};
constexpr int kBackupPatienceMs = 30000; // a desk holds its write lock only for the moment of a save
constexpr int kPauseBetweenStepsMs = 2;  // a backup lets the file go this long between two steps

// The quoted name of a table's column, for a statement's text.
QString columnName(const schema::Table& table, int column);
// The pattern comparison of the finds, as an SQL function: a column holding no value matches nothing.
void likeFunction(sqlite3_context* ctx, int, sqlite3_value** argv);
// A column's value as the shop reads it (see SqliteReads.cpp for real numbers); no value for NULL.
QString textOf(const SQLite::Column& c);
std::optional<QString> valueOf(const SQLite::Column& c);
// The empty text in a number or date column is no value at all; an empty text stays an empty text.
bool storedAsNoValue(const schema::Column& column, const QString& value);
// Binds one value; the UTF-8 bytes are kept alive by `keep` until the statement has run.
void bindValue(SQLite::Statement& st, int slot, const schema::Column& column, const std::optional<QString>& value,
               std::deque<std::string>& keep);
// How a message names what was being done to a table.
QString reading(const schema::Table& table);
QString writing(const schema::Table& table);

class SqliteBulkInsert;

// The store over one SQLite connection. Statements are prepared once, on first use, and kept: an indexed find
// takes microseconds, and building and preparing its text anew each time would cost as much again.
class SqliteStore final : public Store {
public:
    SqliteStore(const QString& path, Store::OpenMode mode);
    ~SqliteStore() override;

    QString description() const override { return m_name; }

    std::optional<Row> row(const schema::Table& table, RowId id) override;
    std::optional<Row> move(const schema::Table& table, Move move, RowId from) override;
    std::optional<Row> find(const schema::Table& table, const Criterion& criterion, bool fromLast) override;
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

    // A commit on the file is never in doubt: it returns, or it throws and the journal takes it back. Nothing is
    // written for an action; the table is there in a new shop all the same, as on a server, and a copy carries its
    // rows.
    void recordAction(const QString&) override {}
    void appendOwnRow(const schema::Table& table, const NewRow& values) override;
    bool actionLanded(const QString& action) override;

    QStringList integrityProblems(Check depth, const Progress& progress) override;
    QStringList schemaProblems() override;
    void backupTo(const QString& path, const Progress& progress) override;

    void setBusyWait(std::chrono::milliseconds wait) override { m_busyWait = wait; }
    void setWaitObserver(WaitObserver observer) override { m_observer = std::move(observer); }

    void begin() override;
    void commit() override;
    void rollback() noexcept override;

    // Turns SQLite's failure into the shop's words; SQLite's own text goes to the log only.
    DataError translate(const SQLite::Exception& e, const QString& doing) const;

private:
    friend class SqliteBulkInsert;

    // Ends a wait the observer was told of, whatever way the operation leaves. Rows a bulk insert still holds
    // are written first, so every read and write sees them.
    class Operation {
    public:
        explicit Operation(SqliteStore& store) : m_store(store) { m_store.finishBulk(); }
        ~Operation() { m_store.endWait(); }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        SqliteStore& m_store;
    };

    enum Op {
        kRow,
        kFirst,
        kLast,
        kNext,
        kPrevious,
        kFindEqual,
        kFindLike,
        kList,
        kLastId,
        kUpdate,
        kInsert,
        kExists,
        kRemove
    };
    using Key = std::tuple<const schema::Table*, int, qint64>;

    void prepareConnection(bool writable);
    // Waits until no other connection has saved for a moment (a backup about to start over); progress may stop it.
    bool waitForQuiet(const Progress& progress);
    void checkForDesk();
    SQLite::Statement& prepared(const Key& key, const std::function<QString()>& sql);
    DataError notWritten(const schema::Table& table, RowId id);
    QString selectList(const schema::Table& table);
    std::optional<Row> stepRow(SQLite::Statement& st, const schema::Table& table, const QString& doing);
    int columnOrThrow(const schema::Table& table, const QString& column) const;
    static int onBusy(void* self, int count);
    void endWait();
    // Writes the rows the open bulk insert holds, or throws what failed when an earlier one wrote its last.
    void finishBulk();

    QString m_path;
    QString m_name;
    std::unique_ptr<SQLite::Database> m_db;
    std::map<Key, std::unique_ptr<SQLite::Statement>> m_statements;
    std::map<const schema::Table*, QString> m_selectLists;
    std::chrono::milliseconds m_busyWait = kDefaultBusyWait;
    WaitObserver m_observer;
    bool m_waiting = false;
    QDeadlineTimer m_busyDeadline;
    int m_depth = 0;
    SqliteBulkInsert* m_bulk = nullptr; // the one bulk insert that may hold rows not yet written
    std::optional<DataError> m_bulkFailure;
};

} // namespace osmira::sqlite
