#include "data/sqlite/SqliteStore.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <SQLiteCpp/Backup.h>

#include <set>

// The file's own check (integrity and the shop's schema) and the page-by-page backup.
namespace osmira::sqlite {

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
        const auto columnsOf = [&](const schema::Table& t) {
            info.tryReset();
            info.bind(1, t.name.toStdString());
            std::set<QString> have;
            while (info.executeStep())
                have.insert(textOf(info.getColumn(0)));
            return have;
        };
        for (const auto& t : schema::tables()) {
            const std::set<QString> have = columnsOf(t);
            if (have.empty()) {
                found << QStringLiteral("缺少資料表「%1」").arg(t.name);
                continue;
            }
            for (const auto& c : t.columns)
                if (!have.count(c.name))
                    found << QStringLiteral("資料表「%1」缺少欄位「%2」").arg(t.name, c.name);
        }
        // A table of the program's own may be missing (a shop made by an earlier version); one that is there must
        // have its columns.
        for (const auto& t : schema::ownTables()) {
            const std::set<QString> have = columnsOf(t);
            for (const auto& c : t.columns)
                if (!have.empty() && !have.count(c.name))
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
        throw alreadyThere(copyName);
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

} // namespace osmira::sqlite
