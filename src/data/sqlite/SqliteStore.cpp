#include "data/Store.h"
#include "data/sqlite/SqliteFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringConverter>
#include <QThread>
#include <QtDebug>

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <deque>
#include <map>
#include <set>
#include <tuple>

namespace osmira {

namespace sqlite {

namespace {

using Kind = DataError::Kind;

constexpr std::chrono::milliseconds kDefaultBusyWait{5000};
constexpr int kBackupPatienceMs = 30000; // a desk holds its write lock only for the moment of a save

QString columnName(const schema::Table& table, int column)
{
    return schema::quoted(table.columns[static_cast<std::size_t>(column)].name);
}

QString sqlType(const schema::Column& c)
{
    switch (c.kind) {
    case schema::Kind::Number:
        return QStringLiteral("NUMERIC");
    case schema::Kind::Text:
        return c.searched ? QStringLiteral("TEXT COLLATE NOCASE") : QStringLiteral("TEXT");
    case schema::Kind::Date:
    case schema::Kind::LongText:
        break;
    }
    return QStringLiteral("TEXT");
}

// The pattern comparison of the finds, as an SQL function: a column holding no value matches nothing.
void likeFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const auto* pattern = reinterpret_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    const int patternBytes = sqlite3_value_bytes16(argv[0]);
    const auto* value = reinterpret_cast<const char16_t*>(sqlite3_value_text16(argv[1]));
    const int valueBytes = sqlite3_value_bytes16(argv[1]);
    const bool match =
        likeMatch(QString::fromUtf16(pattern, patternBytes / 2), QString::fromUtf16(value, valueBytes / 2));
    sqlite3_result_int(ctx, match ? 1 : 0);
}

// SQLite writes a real number with 15 digits, which for some (0.30000000000000004, or a double that came over from
// the old Access file) is another number: a copy would change it, and a write that compares with what was read
// would never find it again. Those few take the shortest text that reads back as the very same number.
QString textOf(const SQLite::Column& c)
{
    if (c.isNull())
        return QString();
    if (c.isFloat()) {
        const double number = c.getDouble();
        QString text = QString::fromUtf8(c.getText(), c.getBytes());
        bool ok = false;
        if (text.toDouble(&ok) != number || !ok)
            text = QString::number(number, 'g', QLocale::FloatingPointShortest);
        return text;
    }
    return QString::fromUtf8(c.getText(), c.getBytes());
}

std::optional<QString> valueOf(const SQLite::Column& c)
{
    if (c.isNull())
        return std::nullopt;
    return textOf(c);
}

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

// A run killed while writing (an import, a save at the desk) leaves its journal beside the file.
// SQLite puts the file back from it on the next read, but only on a connection that may write, so a
// read-only look would fail on it: let a writing connection do that first.
void rollBackInterruptedWrite(const QString& path)
{
    const QFileInfo journal(path + QStringLiteral("-journal"));
    if (!journal.exists() || journal.size() == 0 || !QFileInfo(path).isWritable())
        return;
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
        db.setBusyTimeout(5000);
        db.exec("SELECT count(*) FROM sqlite_master");
        if (!QFile::exists(journal.filePath()))
            return;
        // A run killed before its first change reached the file leaves a journal that is not hot, and
        // SQLite leaves it lying there. A write begun and rolled back makes SQLite take it away itself.
        const int version = db.execAndGet("PRAGMA user_version").getInt();
        db.setBusyTimeout(0); // a writer at work means the journal is its own: leave it be
        db.exec("BEGIN IMMEDIATE");
        db.exec("PRAGMA user_version = " + std::to_string(version));
        db.exec("ROLLBACK");
    } catch (const SQLite::Exception&) {
        // Mostly a desk saving this very moment, whose journal this is. The reading that follows waits
        // for it in its own way, and says so if the file cannot be read.
    }
}

} // namespace

bool looksLikeSqlite(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

QStringList sideFiles(const QString& path)
{
    return {path + QStringLiteral("-journal"), path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

void removeWithSideFiles(const QString& path)
{
    QFile::remove(path);
    for (const QString& side : sideFiles(path))
        QFile::remove(side);
}

QStringList createStatements()
{
    QStringList out;
    for (const auto& t : schema::tables()) {
        // AUTOINCREMENT: a row id is never handed out twice, so row order is insertion order for good.
        QString sql =
            QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY AUTOINCREMENT").arg(schema::quoted(t.name));
        for (const auto& c : t.columns)
            sql += QStringLiteral(", %1 %2").arg(schema::quoted(c.name), sqlType(c));
        sql += QLatin1Char(')');
        out << sql;
        for (const auto& c : t.columns)
            if (c.searched)
                out << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                           .arg(schema::quoted(QStringLiteral("idx_%1_%2").arg(t.name, c.name)), schema::quoted(t.name),
                                schema::quoted(c.name));
    }
    return out;
}

namespace {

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
    RowId lastRowId(const schema::Table& table) override;

    RowId insert(const schema::Table& table, const NewRow& values) override;
    void update(const schema::Table& table, RowId id, const std::vector<Change>& changes) override;
    std::unique_ptr<BulkInsert> bulkInsert(const schema::Table& table) override;

    QStringList integrityProblems(Check depth) override;
    QStringList schemaProblems() override;
    void backupTo(const QString& path) override;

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

    enum Op { kRow, kFirst, kLast, kNext, kPrevious, kFindEqual, kFindLike, kList, kLastId, kUpdate, kInsert, kExists };
    using Key = std::tuple<const schema::Table*, int, qint64>;

    void prepareConnection(bool writable);
    void checkForDesk();
    SQLite::Statement& prepared(const Key& key, const std::function<QString()>& sql);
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

QString reading(const schema::Table& table)
{
    return QStringLiteral("讀取資料表「%1」").arg(table.name);
}

QString writing(const schema::Table& table)
{
    return QStringLiteral("寫入資料表「%1」").arg(table.name);
}

SqliteStore::SqliteStore(const QString& path, Store::OpenMode mode) : m_path(path), m_name(QFileInfo(path).fileName())
{
    const QFileInfo info(path);
    const bool exists = info.exists() || info.isSymLink();
    if (mode == OpenMode::Create) {
        if (exists)
            throw DataError(Kind::Exists, QStringLiteral("檔案「%1」已經存在，不會覆寫。").arg(m_name));
    } else {
        if (!exists)
            throw DataError(Kind::Missing,
                            QStringLiteral("找不到資料庫檔案「%1」。請在存放該檔案的資料夾中啟動本程式。").arg(m_name));
        if (!info.isFile() || !looksLikeSqlite(path))
            throw DataError(
                Kind::NotShopFile,
                QStringLiteral(
                    "檔案「%1」不是本系統的資料庫（可能是舊程式的 Access 檔案或已損壞），無法開啟。若是舊程式的 "
                    "Access 檔案，請先把它改名為「舊資料庫.mdb」，再執行「osmira-admin migrate 舊資料庫.mdb」轉入。")
                    .arg(m_name));
    }

    const QByteArray native = QFile::encodeName(path);
    // Each connection is used by one thread only: SQLite's own locking of it would be wasted work.
    int flags = SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX;
    if (mode == OpenMode::ReadOnly) {
        rollBackInterruptedWrite(path);
        flags = SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX;
    } else if (mode == OpenMode::Create)
        flags |= SQLite::OPEN_CREATE;
    try {
        m_db = std::make_unique<SQLite::Database>(native.toStdString(), flags);
        prepareConnection(mode != OpenMode::ReadOnly);
        if (mode == OpenMode::Create) {
            Transaction tx(*this);
            for (const QString& statement : createStatements())
                m_db->exec(statement.toStdString());
            tx.commit();
        }
    } catch (const SQLite::Exception& e) {
        m_statements.clear();
        m_db.reset();
        if (mode == OpenMode::Create)
            removeWithSideFiles(path);
        throw translate(e, QStringLiteral("開啟"));
    } catch (...) {
        m_statements.clear();
        m_db.reset();
        if (mode == OpenMode::Create)
            removeWithSideFiles(path);
        throw;
    }
    if (mode == OpenMode::Desk)
        checkForDesk();
}

SqliteStore::~SqliteStore()
{
    m_statements.clear(); // every statement is finalized before its connection closes
}

void SqliteStore::prepareConnection(bool writable)
{
    sqlite3* handle = m_db->getHandle();
    sqlite3_busy_handler(handle, &SqliteStore::onBusy, this);
    // Nothing the file itself carries runs with the desk's rights: no triggers, no views, and functions
    // called from the schema only when they are harmless. The shop's own schema has neither.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    m_db->exec("PRAGMA trusted_schema = OFF");
    m_db->exec("PRAGMA foreign_keys = OFF");
    if (writable) {
        // A rollback journal keeps every committed write inside the one file, so a copy of the file taken
        // by any means holds every finished rental; FULL sync, so a power cut after a save loses nothing.
        SQLite::Statement journal(*m_db, "PRAGMA journal_mode");
        if (journal.executeStep() && journal.getColumn(0).getString() != "delete") {
            journal.reset();
            m_db->exec("PRAGMA journal_mode = DELETE");
        }
        m_db->exec("PRAGMA synchronous = FULL");
    }
    sqlite3_create_function(handle, "osmira_like", 2, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, &likeFunction,
                            nullptr, nullptr);
}

// The desk refuses a file it could not keep its promises on: one it cannot write, one that lacks what the
// desk needs, and one carrying triggers or views that would run with the desk's writes.
void SqliteStore::checkForDesk()
{
    const QFileInfo info(m_path);
    if (sqlite3_db_readonly(m_db->getHandle(), "main") == 1 || !info.isWritable())
        throw DataError(
            Kind::ReadOnly,
            QStringLiteral("資料庫檔案「%1」是唯讀的，櫃台存不進任何變更。請讓這個檔案可以寫入後再啟動本程式。")
                .arg(m_name));
    if (!QFileInfo(info.absolutePath()).isWritable())
        throw DataError(
            Kind::ReadOnly,
            QStringLiteral(
                "資料庫檔案「%1」所在的資料夾不能寫入，櫃台存不進任何變更。請讓資料夾可以寫入後再啟動本程式。")
                .arg(m_name));
    QStringList missing, foreign;
    for (const QString& problem : schemaProblems())
        (problem.startsWith(QStringLiteral("多出")) ? foreign : missing) << problem;
    if (!missing.isEmpty())
        throw DataError(
            Kind::NotShopFile,
            QStringLiteral("資料庫檔案「%1」的格式不符：%2。").arg(m_name, missing.join(QStringLiteral("；"))));
    if (!foreign.isEmpty())
        throw DataError(Kind::Unsafe,
                        QStringLiteral("資料庫檔案「%1」裡有本店資料庫沒有的東西（%2），為了安全不開啟。請店長用 "
                                       "osmira-admin check 檢查。")
                            .arg(m_name, foreign.join(QStringLiteral("；"))));
}

int SqliteStore::onBusy(void* self, int count)
{
    auto* store = static_cast<SqliteStore*>(self);
    if (count == 0) {
        store->m_busyDeadline = QDeadlineTimer(store->m_busyWait);
        if (!store->m_waiting) {
            store->m_waiting = true;
            if (store->m_observer)
                store->m_observer(true);
        }
    }
    if (store->m_busyDeadline.hasExpired())
        return 0;
    // Short sleeps first: the desk holds its lock only for the moment of a save.
    const qint64 step = count < 4 ? (1LL << count) : 20;
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(step, store->m_busyDeadline.remainingTime() + 1)));
    return 1;
}

void SqliteStore::endWait()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    if (m_observer)
        m_observer(false);
}

DataError SqliteStore::translate(const SQLite::Exception& e, const QString& doing) const
{
    const QString detail = QString::fromUtf8(e.what());
    qWarning().noquote() << QStringLiteral("osmira: %1: %2: %3").arg(m_name, doing, detail);
    switch (e.getErrorCode() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DataError(
            Kind::Busy,
            QStringLiteral("資料庫檔案「%1」正被其他程式使用中，%2未能完成。請稍後再試。").arg(m_name, doing), detail);
    case SQLITE_READONLY:
        return DataError(Kind::ReadOnly,
                         QStringLiteral("資料庫檔案「%1」無法寫入（唯讀），%2未能完成。").arg(m_name, doing), detail);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return DataError(
            Kind::Damaged,
            QStringLiteral("資料庫檔案「%1」已損壞，%2未能完成。請店長用 osmira-admin check 檢查。").arg(m_name, doing),
            detail);
    case SQLITE_FULL:
        return DataError(Kind::Other, QStringLiteral("磁碟已滿，%1未能完成。").arg(doing), detail);
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return DataError(Kind::Other, QStringLiteral("無法讀寫資料庫檔案「%1」，%2未能完成。").arg(m_name, doing),
                         detail);
    default:
        break;
    }
    return DataError(Kind::Other, QStringLiteral("資料庫檔案「%1」發生錯誤，%2未能完成。").arg(m_name, doing), detail);
}

SQLite::Statement& SqliteStore::prepared(const Key& key, const std::function<QString()>& sql)
{
    auto it = m_statements.find(key);
    if (it == m_statements.end())
        it = m_statements.emplace(key, std::make_unique<SQLite::Statement>(*m_db, sql().toStdString())).first;
    SQLite::Statement& st = *it->second;
    st.tryReset();
    st.clearBindings();
    return st;
}

QString SqliteStore::selectList(const schema::Table& table)
{
    auto it = m_selectLists.find(&table);
    if (it != m_selectLists.end())
        return it->second;
    QString list = QStringLiteral("rowid");
    for (const auto& c : table.columns)
        list += QStringLiteral(", ") + schema::quoted(c.name);
    return m_selectLists.emplace(&table, list).first->second;
}

std::optional<Store::Row> SqliteStore::stepRow(SQLite::Statement& st, const schema::Table& table, const QString& doing)
{
    std::optional<Row> out;
    try {
        if (st.executeStep()) {
            Row row;
            row.id = st.getColumn(0).getInt64();
            row.texts.reserve(static_cast<qsizetype>(table.columns.size()));
            for (std::size_t i = 0; i < table.columns.size(); ++i)
                row.texts << textOf(st.getColumn(static_cast<int>(i) + 1));
            out = std::move(row);
        }
        // A statement left standing on a row keeps the file's read lock: no other program could write the file.
        st.tryReset();
    } catch (const SQLite::Exception& e) {
        st.tryReset();
        throw translate(e, doing);
    }
    return out;
}

int SqliteStore::columnOrThrow(const schema::Table& table, const QString& column) const
{
    const int index = table.indexOf(column);
    if (index < 0)
        throw DataError(Kind::Usage, QStringLiteral("資料表「%1」沒有欄位「%2」").arg(table.name, column));
    return index;
}

std::optional<Store::Row> SqliteStore::row(const schema::Table& table, RowId id)
{
    Operation op(*this);
    try {
        auto& st = prepared({&table, kRow, 0}, [&] {
            return QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                .arg(selectList(table), schema::quoted(table.name));
        });
        st.bind(1, static_cast<int64_t>(id));
        return stepRow(st, table, reading(table));
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table)); // preparing reads the schema: the file may be held by another program
    }
}

std::optional<Store::Row> SqliteStore::move(const schema::Table& table, Move move, RowId from)
{
    Operation op(*this);
    static const char* const tails[] = {"ORDER BY rowid ASC LIMIT 1", "ORDER BY rowid DESC LIMIT 1",
                                        "WHERE rowid > ? ORDER BY rowid ASC LIMIT 1",
                                        "WHERE rowid < ? ORDER BY rowid DESC LIMIT 1"};
    const int which = static_cast<int>(move);
    try {
        auto& st = prepared({&table, kFirst + which, 0}, [&] {
            return QStringLiteral("SELECT %1 FROM %2 %3")
                .arg(selectList(table), schema::quoted(table.name), QLatin1String(tails[which]));
        });
        if (move == Move::Next || move == Move::Previous)
            st.bind(1, static_cast<int64_t>(from));
        return stepRow(st, table, reading(table));
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table));
    }
}

std::optional<Store::Row> SqliteStore::find(const schema::Table& table, const Criterion& criterion, bool fromLast)
{
    Operation op(*this);
    const int column = columnOrThrow(table, criterion.column);
    // A pattern without pattern characters compares exactly as equality does, and takes the index. The index
    // folds only A-Z, so a value with another cased letter (É, Σ, Ｍ) is matched row by row by the pattern
    // function, which folds every alphabet; an equality becomes the pattern of exactly its text.
    const bool beyondAscii = hasCasedLetterBeyondAscii(criterion.value);
    const bool pattern = (criterion.op == Criterion::Op::Like && hasWildcards(criterion.value)) || beyondAscii;
    const QString bound =
        beyondAscii && criterion.op == Criterion::Op::Equal ? literalPattern(criterion.value) : criterion.value;
    try {
        auto& st = prepared({&table, pattern ? kFindLike : kFindEqual, column * 2 + (fromLast ? 1 : 0)}, [&] {
            const QString name = columnName(table, column);
            const QString test = pattern ? QStringLiteral("osmira_like(?, %1)").arg(name)
                                         : QStringLiteral("%1 = ? COLLATE NOCASE").arg(name);
            return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid %4 LIMIT 1")
                .arg(selectList(table), schema::quoted(table.name), test,
                     fromLast ? QStringLiteral("DESC") : QStringLiteral("ASC"));
        });
        const std::string value = bound.toStdString();
        st.bindNoCopy(1, value);
        return stepRow(st, table, reading(table));
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table));
    }
}

QStringList SqliteStore::listColumn(const schema::Table& table, int column)
{
    Operation op(*this);
    if (column < 0 || column >= static_cast<int>(table.columns.size()))
        throw DataError(Kind::Usage, QStringLiteral("資料表「%1」沒有第 %2 欄").arg(table.name).arg(column));
    QStringList out;
    try {
        auto& st = prepared({&table, kList, column}, [&] {
            return QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                .arg(columnName(table, column), schema::quoted(table.name));
        });
        while (st.executeStep()) {
            const QString value = textOf(st.getColumn(0));
            if (!value.isEmpty())
                out << value;
        }
        st.tryReset();
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table));
    }
    return out;
}

void SqliteStore::forEachRow(const schema::Table& table, const std::vector<int>& columns,
                             const std::function<bool(RowId, const Values&)>& visit, RowId after)
{
    Operation op(*this);
    QStringList names;
    for (int c : columns) {
        if (c < 0 || c >= static_cast<int>(table.columns.size()))
            throw DataError(Kind::Usage, QStringLiteral("資料表「%1」沒有第 %2 欄").arg(table.name).arg(c));
        names << columnName(table, c);
    }
    try {
        SQLite::Statement st(*m_db, QStringLiteral("SELECT rowid%1%2 FROM %3 WHERE rowid > ? ORDER BY rowid")
                                        .arg(names.isEmpty() ? QString() : QStringLiteral(", "),
                                             names.join(QStringLiteral(", ")), schema::quoted(table.name))
                                        .toStdString());
        st.bind(1, static_cast<int64_t>(after));
        Values values(columns.size());
        while (st.executeStep()) {
            for (int i = 0; i < static_cast<int>(columns.size()); ++i)
                values[static_cast<std::size_t>(i)] = valueOf(st.getColumn(i + 1));
            if (!visit(st.getColumn(0).getInt64(), values))
                break;
        }
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table));
    }
}

Store::RowId SqliteStore::lastRowId(const schema::Table& table)
{
    Operation op(*this);
    try {
        auto& st = prepared({&table, kLastId, 0}, [&] {
            return QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM %1").arg(schema::quoted(table.name));
        });
        st.executeStep();
        const RowId id = st.getColumn(0).getInt64();
        st.tryReset();
        return id;
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table));
    }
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
        auto& exists = prepared({&table, kExists, 0}, [&] {
            return QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(schema::quoted(table.name));
        });
        exists.bind(1, static_cast<int64_t>(id));
        const bool there = exists.executeStep();
        exists.tryReset();
        if (!there)
            throw DataError(
                Kind::Gone,
                QStringLiteral("這筆資料已不在資料表「%1」中（可能已被其他程式刪除），變更未能儲存。").arg(table.name));
        throw DataError(
            Kind::ChangedElsewhere,
            QStringLiteral("這筆資料已在別處變更（資料表「%1」），剛才的變更沒有存入。畫面已顯示最新的資料，"
                           "請重新查詢後再試一次。")
                .arg(table.name));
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

QStringList SqliteStore::integrityProblems(Check depth)
{
    Operation op(*this);
    QStringList found;
    try {
        SQLite::Statement check(*m_db, depth == Check::Full ? "PRAGMA integrity_check" : "PRAGMA quick_check");
        while (check.executeStep()) {
            const QString line = textOf(check.getColumn(0));
            if (line != QLatin1String("ok"))
                found << line;
        }
    } catch (const SQLite::Exception& e) {
        const DataError error = translate(e, QStringLiteral("完整性檢查"));
        if (error.kind() != Kind::Damaged)
            throw error;
        found << error.detail();
    }
    return found;
}

QStringList SqliteStore::schemaProblems()
{
    Operation op(*this);
    QStringList found;
    try {
        SQLite::Statement info(*m_db, "SELECT name FROM pragma_table_info(?)");
        for (const auto& t : schema::tables()) {
            info.tryReset();
            info.bind(1, t.name.toStdString());
            std::set<QString> have;
            while (info.executeStep())
                have.insert(textOf(info.getColumn(0)));
            if (have.empty()) {
                found << QStringLiteral("缺少資料表「%1」").arg(t.name);
                continue;
            }
            for (const auto& c : t.columns)
                if (!have.count(c.name))
                    found << QStringLiteral("資料表「%1」缺少欄位「%2」").arg(t.name, c.name);
        }
        // The shop's schema has no triggers and no views: any in the file were put there by someone else.
        SQLite::Statement extra(*m_db, "SELECT type, name FROM sqlite_schema WHERE type IN ('trigger', 'view') "
                                       "ORDER BY type, name");
        while (extra.executeStep()) {
            const bool trigger = textOf(extra.getColumn(0)) == QLatin1String("trigger");
            found << QStringLiteral("多出%1「%2」")
                         .arg(trigger ? QStringLiteral("觸發程序") : QStringLiteral("檢視表"),
                              textOf(extra.getColumn(1)));
        }
    } catch (const SQLite::Exception& e) {
        throw translate(e, QStringLiteral("檢查資料表"));
    }
    return found;
}

void SqliteStore::backupTo(const QString& path)
{
    Operation op(*this);
    const QString copyName = QFileInfo(path).fileName();
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw DataError(Kind::Exists, QStringLiteral("檔案「%1」已經存在，不會覆寫。").arg(copyName));
    try {
        SQLite::Database copy(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        {
            // One step copies every page under one read lock: a save by the desk comes before it or after it,
            // never in the middle.
            SQLite::Backup backup(copy, *m_db);
            QDeadlineTimer patience(kBackupPatienceMs);
            for (;;) {
                const int rc = backup.executeStep(-1);
                if (rc == SQLITE_DONE)
                    break;
                if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED && rc != SQLITE_OK)
                    throw SQLite::Exception(sqlite3_errstr(rc), rc);
                if (patience.hasExpired())
                    throw SQLite::Exception("the source stayed locked", SQLITE_BUSY);
                QThread::msleep(50);
            }
        }
        // The copy stands alone in one file, whatever journal the source keeps.
        copy.exec("PRAGMA journal_mode = DELETE");
    } catch (const SQLite::Exception& e) {
        removeWithSideFiles(path);
        throw translate(e, QStringLiteral("備份"));
    } catch (...) {
        removeWithSideFiles(path);
        throw;
    }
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

} // namespace

} // namespace sqlite

std::unique_ptr<Store> openStore(const QString& location, Store::OpenMode mode)
{
    return std::make_unique<sqlite::SqliteStore>(location, mode);
}

} // namespace osmira
