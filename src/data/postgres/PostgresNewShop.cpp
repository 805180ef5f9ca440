#include "data/postgres/PgStore.h"
#include "data/postgres/PostgresStore.h"

#include "data/postgres/PgSchema.h"

// Making a new shop on a database: its tables, and (for a shop made whole) its rows in the same transaction.
namespace osmira::pgstore {

// The shop's tables on a database that has none (a store opened to create them).
void PostgresStore::create()
{
    if (pgschema::hasAnyTable(*m_conn))
        throw DataError(Kind::Exists, QStringLiteral("%1已有本店的資料表，不會覆寫。").arg(m_description));
    pq::Transaction tx(*m_conn);
    for (const QString& statement : pgschema::createStatements())
        m_conn->exec(statement);
    tx.commit();
}

// The tables and the rows in one transaction: nobody sees a shop with empty tables, and a client killed
// half-way leaves nothing, since the server rolls back what a lost connection began.
void PostgresStore::createFilled(const std::function<void(Store&)>& fill)
{
    Transaction tx(*this);
    control([&] {
        if (pgschema::hasAnyTable(*m_conn))
            throw DataError(Kind::Exists, QStringLiteral("%1已有本店的資料表，不會覆寫。").arg(m_description));
        for (const QString& statement : pgschema::createStatements())
            m_conn->exec(statement);
        return 0;
    });
    fill(*this);
    const QString missing = control([&] { return pgschema::problems(*m_conn); });
    if (!missing.isEmpty())
        throw DataError(Kind::Damaged, QStringLiteral("%1上新建的資料表不完整：%2。").arg(m_description, missing));
    tx.commit();
}

} // namespace osmira::pgstore

namespace osmira {

void createPostgresShop(const QString& conninfo, const std::function<void(Store&)>& fill)
{
    auto store = openPostgresStore(conninfo, Store::OpenMode::Owner);
    static_cast<pgstore::PostgresStore&>(*store).createFilled(fill);
}

} // namespace osmira
