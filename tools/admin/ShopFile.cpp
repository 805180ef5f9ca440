/*
 * Writes the options table of a SQLite shop file. It can create a new file with its first settings
 * person and clerk, add a clerk, change a clerk's password, or set the settings person. Creation
 * builds the database in a temporary file beside the target and renames it into place only after
 * fill finishes. Every change checks the name and password first, stores names trimmed and
 * passwords hashed, and runs in one transaction. SQLite exceptions are turned into AdminError.
 */
#include "admin/ShopFile.h"

#include "admin/AdminError.h"
#include "data/Database.h"
#include "admin/Interrupts.h"
#include "access/Passwords.h"
#include "admin/ShopTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

namespace osmira::admin {

namespace {

QString optionsName()
{
    return QString::fromUtf8(schema::kOptions);
}

void requireName(const QString& name)
{
    if (name.trimmed().isEmpty())
        throw AdminError(QStringLiteral("姓名不可以是空的。"));
}

void requirePassword(const QString& password)
{
    // A row without a password never signs in at the desk, so an empty one would lock the person out.
    if (password.isEmpty())
        throw AdminError(QStringLiteral("密碼不可以是空的。"));
}

// Also removes SQLite's rollback journal, which sits beside the database under the same name with
// "-journal" appended.
void removeWithJournal(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

QString writeFailure(const SQLite::Exception& e)
{
    return QStringLiteral("無法寫入資料庫：%1").arg(QString::fromUtf8(e.what()));
}

} // namespace

// Refuses a path that already exists, including a dangling symlink, and a path whose folder is
// missing. A stale temporary left beside the path is cleared before a new one is made. On any
// failure the temporary and its journal are deleted; DataError and SQLite errors are rethrown as
// AdminError, and anything else is rethrown as it is.
void createShopFile(const QString& path, const std::function<void(Database&)>& fill)
{
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink())
        throw AdminError(QStringLiteral("檔案「%1」已經存在，不會更動它。").arg(target.fileName()));
    if (!target.dir().exists())
        throw AdminError(QStringLiteral("資料夾「%1」不存在。").arg(target.dir().path()));

    interrupts::clearStaleBeside(path, QStringLiteral("建立中"));
    const QString temporary = interrupts::temporaryBeside(path, QStringLiteral("建立中"));
    interrupts::PendingFile pending(temporary);
    try {
        {
            auto db = Database::createNew(temporary);
            fill(*db);
        }
        // Rename without replacing: if someone made the file meanwhile, theirs stays.
        if (!QFile::rename(temporary, path))
            throw AdminError(QStringLiteral("無法建立檔案「%1」（可能已有同名檔案）。").arg(target.fileName()));
    } catch (const DataError& e) {
        removeWithJournal(temporary);
        throw AdminError(e.message());
    } catch (const SQLite::Exception& e) {
        removeWithJournal(temporary);
        throw AdminError(writeFailure(e));
    } catch (...) {
        removeWithJournal(temporary);
        throw;
    }
}

void initShopFile(const QString& path, const Account& settings, const Account& clerk)
{
    requireName(settings.name);
    requirePassword(settings.password);
    requireName(clerk.name);
    requirePassword(clerk.password);
    createShopFile(path, [&](Database& db) {
        const auto& options = schema::table(optionsName());
        SQLite::Transaction tx(db.sql());
        RowInserter rows(db.sql(), options);
        // Each row is built column-wide with empty strings. The settings person and the clerk go
        // into two separate rows, settings person first, and RowInserter binds their empty Number
        // and Date cells as NULL.
        QStringList first(static_cast<qsizetype>(options.columns.size()));
        first[options.indexOf(QStringLiteral("設定人員"))] = settings.name.trimmed();
        first[options.indexOf(QStringLiteral("設定人員密碼"))] = passwords::hash(settings.password);
        rows.insert(first);
        QStringList staff(static_cast<qsizetype>(options.columns.size()));
        staff[options.indexOf(QStringLiteral("員工姓名"))] = clerk.name.trimmed();
        staff[options.indexOf(QStringLiteral("員工密碼"))] = passwords::hash(clerk.password);
        rows.insert(staff);
        tx.commit();
    });
}

// Matches the trimmed name exactly; any row holding it counts, whatever else that row contains.
bool staffExists(Database& db, const QString& name)
{
    SQLite::Statement exists(db.sql(),
                             QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                                 .arg(schema::quoted(optionsName()), schema::quoted(QStringLiteral("員工姓名")))
                                 .toStdString());
    exists.bind(1, name.trimmed().toStdString());
    return exists.executeStep();
}

void addStaff(Database& db, const Account& clerk)
{
    requireName(clerk.name);
    requirePassword(clerk.password);
    const QString name = clerk.name.trimmed();
    // A duplicate name throws AdminError from inside the transaction, so the transaction is
    // destroyed uncommitted and SQLiteCpp rolls it back; only SQLite errors are converted.
    try {
        SQLite::Transaction tx(db.sql());
        if (staffExists(db, name))
            throw AdminError(QStringLiteral("已經有員工「%1」；要換密碼請用 staff passwd。").arg(name));
        const auto& options = schema::table(optionsName());
        QStringList row(static_cast<qsizetype>(options.columns.size()));
        row[options.indexOf(QStringLiteral("員工姓名"))] = name;
        row[options.indexOf(QStringLiteral("員工密碼"))] = passwords::hash(clerk.password);
        RowInserter(db.sql(), options).insert(row);
        tx.commit();
    } catch (const SQLite::Exception& e) {
        throw AdminError(writeFailure(e));
    }
}

void changeStaffPassword(Database& db, const Account& clerk)
{
    requireName(clerk.name);
    requirePassword(clerk.password);
    const QString name = clerk.name.trimmed();
    const QString table = schema::quoted(optionsName());
    const QString nameColumn = schema::quoted(QStringLiteral("員工姓名"));
    try {
        SQLite::Transaction tx(db.sql());
        // Only the lowest-rowid row with this name is updated; if the name appears on more rows,
        // the others keep their password.
        SQLite::Statement first(db.sql(), QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ? ORDER BY rowid LIMIT 1")
                                              .arg(table, nameColumn)
                                              .toStdString());
        first.bind(1, name.toStdString());
        if (!first.executeStep())
            throw AdminError(QStringLiteral("找不到員工「%1」。").arg(name));
        const int64_t rowId = first.getColumn(0).getInt64();
        SQLite::Statement update(db.sql(), QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                                               .arg(table, schema::quoted(QStringLiteral("員工密碼")))
                                               .toStdString());
        update.bind(1, passwords::hash(clerk.password).toStdString());
        update.bind(2, rowId);
        update.exec();
        tx.commit();
    } catch (const SQLite::Exception& e) {
        throw AdminError(writeFailure(e));
    }
}

void setSettingsPerson(Database& db, const Account& person)
{
    requireName(person.name);
    requirePassword(person.password);
    const QString table = schema::quoted(optionsName());
    try {
        SQLite::Transaction tx(db.sql());
        // The settings person lives in the first row by rowid. When the table has no rows, a new
        // row holding only the person is inserted.
        SQLite::Statement first(db.sql(),
                                QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 1").arg(table).toStdString());
        const QString hashed = passwords::hash(person.password);
        if (first.executeStep()) {
            SQLite::Statement update(db.sql(), QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE rowid = ?")
                                                   .arg(table, schema::quoted(QStringLiteral("設定人員")),
                                                        schema::quoted(QStringLiteral("設定人員密碼")))
                                                   .toStdString());
            update.bind(1, person.name.trimmed().toStdString());
            update.bind(2, hashed.toStdString());
            update.bind(3, first.getColumn(0).getInt64());
            update.exec();
        } else {
            const auto& options = schema::table(optionsName());
            QStringList row(static_cast<qsizetype>(options.columns.size()));
            row[options.indexOf(QStringLiteral("設定人員"))] = person.name.trimmed();
            row[options.indexOf(QStringLiteral("設定人員密碼"))] = hashed;
            RowInserter(db.sql(), options).insert(row);
        }
        tx.commit();
    } catch (const SQLite::Exception& e) {
        throw AdminError(writeFailure(e));
    }
}

} // namespace osmira::admin
