#include "data/sqlite/SqliteStore.h"

#include "data/DeskMark.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtDebug>

#include <sys/stat.h>

// Opening a shop file, the connection's settings, waiting for a file another program holds.
namespace osmira::sqlite {

namespace {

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

SqliteStore::SqliteStore(const QString& path, Store::OpenMode mode) : m_path(path), m_name(QFileInfo(path).fileName())
{
    const QFileInfo info(path);
    const bool exists = info.exists() || info.isSymLink();
    if (mode == OpenMode::Create) {
        if (exists)
            throw alreadyThere(m_name);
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
        // A shop holds the members' telephones and addresses: private before its first row, whatever the umask.
        if (mode == OpenMode::Create)
            ::chmod(native.constData(), 0600);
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
    if (mode == OpenMode::Desk) {
        checkForDesk();
        // Whoever tidies a folder of copies (the daily backup) leaves a file a desk works on alone.
        markOpenByADesk(m_path);
    }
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

std::unique_ptr<Store> openFile(const QString& path, Store::OpenMode mode)
{
    return std::make_unique<SqliteStore>(path, mode);
}

} // namespace osmira::sqlite
