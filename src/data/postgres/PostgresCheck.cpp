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
}

QStringList PostgresStore::foreignObjects()
{
    QStringList names;
    for (const auto& t : schema::tables()) {
        const auto r = m_conn->exec(QStringLiteral("SELECT tgname FROM pg_trigger WHERE NOT tgisinternal AND "
                                                   "tgrelid = to_regclass(quote_ident($1))"),
                                    {pq::text(t.name)});
        for (int i = 0; i < r.rows(); ++i)
            names << r.text(i, 0);
    }
    const auto views = m_conn->exec(
        QStringLiteral("SELECT table_name FROM information_schema.views WHERE table_schema = current_schema()"));
    for (int i = 0; i < views.rows(); ++i)
        names << views.text(i, 0);
    return names;
}

QStringList PostgresStore::integrityProblems(Check depth)
{
    QStringList found;
    for (const auto& t : schema::tables()) {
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

void PostgresStore::backupTo(const QString& path)
{
    auto file = openStore(path, OpenMode::Create);
    try {
        // One moment of the shop: a read-only snapshot over all four tables.
        inSnapshot(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"), [&] { copyShop(*this, *file); });
    } catch (...) {
        file.reset();
        QFile::remove(path);
        throw;
    }
}

} // namespace osmira::pgstore
