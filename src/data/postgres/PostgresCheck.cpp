#include "data/postgres/PgStore.h"

#include "data/ShopCopy.h"
#include "data/postgres/PgSchema.h"

#include <QFile>

// The checks: whether a database is a shop a desk may open, whether every page of every table reads, whether the
// tables are as the shop's schema says; and the backup, a copy of one moment of the shop.
namespace osmira::pgstore {

void PostgresStore::checkForDesk()
{
    const QString missing = pgschema::problems(*m_conn);
    if (!missing.isEmpty())
        throw DataError(Kind::NotShopFile, QStringLiteral("%1的格式不符：%2。").arg(m_description, missing));
    const QStringList foreign = foreignObjects();
    if (!foreign.isEmpty())
        throw DataError(Kind::Unsafe,
                        QStringLiteral("%1含有本店資料表以外的觸發程序或檢視表（%2），為安全起見不予開啟。")
                            .arg(m_description, foreign.join(QStringLiteral("、"))));
    // Known once, so that a desk action's id and its copy record go with its commit without asking again.
    for (const auto& t : schema::ownTables())
        if (hasTable(t))
            m_ownThere.insert(&t);
}

QStringList PostgresStore::foreignObjects()
{
    QStringList names;
    for (const auto* t : storedTables()) {
        const auto r = m_conn->exec(QStringLiteral("SELECT tgname FROM pg_trigger WHERE NOT tgisinternal AND "
                                                   "tgrelid = to_regclass(quote_ident($1))"),
                                    {pq::text(t->name)});
        for (int i = 0; i < r.rows(); ++i)
            names << r.text(i, 0);
    }
    const auto views = m_conn->exec(
        QStringLiteral("SELECT table_name FROM information_schema.views WHERE table_schema = current_schema()"));
    for (int i = 0; i < views.rows(); ++i)
        names << views.text(i, 0);
    return names;
}

bool PostgresStore::hasTable(const schema::Table& table)
{
    tableIndex(table);
    const auto& st = statement(QStringLiteral("SELECT 1 FROM information_schema.tables "
                                              "WHERE table_schema = current_schema() AND table_name = $1"));
    return read([&] { return m_conn->run(st, {pq::text(table.name)}).rows() > 0; });
}

void PostgresStore::addOwnTable(const schema::Table& table)
{
    if (!schema::isOwnTable(table))
        throw DataError(Kind::Usage, QStringLiteral("資料表「%1」不是本程式自己的資料表").arg(table.name));
    if (hasTable(table))
        return;
    // Part of the caller's transaction when there is one; else one of its own, so the table and its indexes
    // come together. Two back offices adding it at once take turns: the second finds it made.
    Transaction tx(*this);
    write([&] {
        m_conn->exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext($1))"), {pq::text(table.name)});
        for (const QString& sql : pgschema::addTableStatements(table))
            m_conn->exec(sql);
        return 0;
    });
    tx.commit();
}

QStringList PostgresStore::integrityProblems(Check depth, const Progress& progress)
{
    QStringList found;
    const auto& tables = storedTables();
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const schema::Table& t = *tables[i];
        if (progress && !progress(static_cast<qint64>(i), static_cast<qint64>(tables.size())))
            throw cancelledError();
        if (schema::isOwnTable(t) && !hasTable(t))
            continue; // a shop made by an earlier version: nothing to read

        // Reading every row (and, for the full check, every value) makes the server read every page of
        // the table; a damaged page ends the statement with an error naming it. The whole row is read as one
        // text, whatever columns the table has: a missing column is the schema check's to name, once.
        QString sql = QStringLiteral("SELECT count(*) FROM %1").arg(schema::quoted(t.name));
        if (depth == Check::Full)
            sql = QStringLiteral("SELECT count(*), sum(length(r::text)) FROM %1 AS r").arg(schema::quoted(t.name));
        try {
            read([&] { return m_conn->exec(sql, {}); });
        } catch (const DataError& e) {
            if (e.kind() == Kind::Other && !m_conn->isBroken())
                found << QStringLiteral("資料表「%1」無法完整讀取：%2").arg(t.name, e.detail());
            else
                throw;
        }
    }
    if (progress && !progress(static_cast<qint64>(tables.size()), static_cast<qint64>(tables.size())))
        throw cancelledError();
    return found;
}

QStringList PostgresStore::schemaProblems()
{
    return read([&] {
        QStringList found;
        const QString missing = pgschema::problems(*m_conn);
        if (!missing.isEmpty())
            found = missing.split(QStringLiteral("；"));
        found += foreignObjects();
        return found;
    });
}

void PostgresStore::backupTo(const QString& path, const Progress& progress)
{
    auto file = openStore(path, OpenMode::Create);
    try {
        // One moment of the shop: a read-only snapshot over all four tables.
        inSnapshot(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"),
                   [&] { copyShop(*this, *file, progress); });
    } catch (...) {
        file.reset();
        QFile::remove(path);
        throw;
    }
}

} // namespace osmira::pgstore
