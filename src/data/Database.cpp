#include "data/Database.h"

#include "data/Criterion.h"
#include "data/Schema.h"

#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

namespace osmira {

namespace {

constexpr int kBusyWaitMs = 5000;

void likeFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0); // a column that holds no value matches nothing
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

bool looksLikeSqlite(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

bool isBusy(const SQLite::Exception& e)
{
    return (e.getErrorCode() & 0xff) == SQLITE_BUSY || (e.getErrorCode() & 0xff) == SQLITE_LOCKED;
}

QString busyMessage(const QString& path)
{
    return QStringLiteral("資料庫檔案「%1」正被其他程式使用中，請關閉其他程式後再試。").arg(QFileInfo(path).fileName());
}

} // namespace

void prepareConnection(SQLite::Database& db)
{
    db.setBusyTimeout(kBusyWaitMs);
    db.exec("PRAGMA foreign_keys = OFF");
    // A rollback journal keeps every committed write inside the one file: a shop that copies the file
    // gets everything. FULL sync so a power cut after a save loses nothing.
    {
        SQLite::Statement mode(db, "PRAGMA journal_mode");
        if (mode.executeStep() && mode.getColumn(0).getString() != "delete")
            db.exec("PRAGMA journal_mode = DELETE");
    }
    db.exec("PRAGMA synchronous = FULL");
    sqlite3_create_function(db.getHandle(), "osmira_like", 2, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                            &likeFunction, nullptr, nullptr);
}

Database::Database(std::unique_ptr<SQLite::Database> db, QString path) : m_db(std::move(db)), m_path(std::move(path)) {}

Database::~Database() = default;

std::unique_ptr<Database> Database::openExisting(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo::exists(path))
        throw DataError(QStringLiteral("找不到資料庫檔案「%1」。請在存放該檔案的資料夾中啟動本程式。").arg(name));
    if (!QFileInfo(path).isFile() || !looksLikeSqlite(path))
        throw DataError(
            QStringLiteral(
                "檔案「%1」不是本系統的資料庫（可能是舊程式的 Access 檔案或已損壞），無法開啟。若是舊程式的 "
                "Access 檔案，請先把它改名為「舊資料庫.mdb」，再執行「osmira-admin migrate 舊資料庫.mdb」轉入。")
                .arg(name));
    try {
        auto db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
        db->setBusyTimeout(kBusyWaitMs);
        const QString wrong = schema::problems(*db);
        if (!wrong.isEmpty())
            throw DataError(QStringLiteral("資料庫檔案「%1」的格式不符：%2。").arg(name, wrong));
        prepareConnection(*db);
        return std::unique_ptr<Database>(new Database(std::move(db), path));
    } catch (const SQLite::Exception& e) {
        if (isBusy(e))
            throw DataError(busyMessage(path));
        throw DataError(QStringLiteral("無法開啟資料庫檔案「%1」：%2").arg(name, QString::fromUtf8(e.what())));
    }
}

std::unique_ptr<Database> Database::createNew(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (QFileInfo::exists(path))
        throw DataError(QStringLiteral("檔案「%1」已經存在，不會覆寫。").arg(name));
    try {
        auto db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        prepareConnection(*db);
        SQLite::Transaction tx(*db);
        for (const QString& statement : schema::createStatements())
            db->exec(statement.toStdString());
        tx.commit();
        return std::unique_ptr<Database>(new Database(std::move(db), path));
    } catch (const SQLite::Exception& e) {
        QFile::remove(path);
        throw DataError(QStringLiteral("無法建立資料庫檔案「%1」：%2").arg(name, QString::fromUtf8(e.what())));
    }
}

} // namespace osmira
