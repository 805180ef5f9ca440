#include "data/postgres/PgStore.h"
#include "data/postgres/PostgresStore.h"

#include "data/Schema.h"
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

// In one transaction, so that a desk never sees the shop half restored and a client killed half-way leaves it as it
// was: the tables are locked first (a desk that connects meanwhile waits for the end, and then sees the restored
// shop), then the sessions still connected are named, then the rows go and the copy's come in.
void PostgresStore::restoreFilled(const std::function<void(Store&)>& fill,
                                  const std::function<void(const std::vector<ShopUser>&)>& nobodyElse)
{
    Transaction tx(*this);
    std::vector<const schema::Table*> present;
    for (const schema::Table* t : storedTables())
        if (hasTable(*t))
            present.push_back(t);
    if (present.empty())
        throw DataError(Kind::Missing, QStringLiteral("%1沒有本店的資料表，無法還原。").arg(m_description));
    control([&] {
        for (const schema::Table* t : present)
            m_conn->exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(schema::quoted(t->name)));
        return 0;
    });
    if (nobodyElse) {
        // Another account's session shows no more than its process, account and name to an owner who is not the
        // server's administrator (no address, no kind): it counts as a desk's all the same.
        // Every other session on the database, a desk's or anyone's, but those of this very program (the back
        // office's own pages, idle while it restores): the server shows them all, by the name each program gives its
        // sessions (pq::sessionName), the account and the computer they come from.
        const auto sessions = control([&] {
            return m_conn->exec(
                QStringLiteral(
                    "SELECT pid, application_name, usename, coalesce(host(client_addr), '') FROM pg_stat_activity "
                    "WHERE datname = current_database() AND pid <> pg_backend_pid() "
                    "AND coalesce(backend_type, 'client backend') = 'client backend' AND application_name IS DISTINCT "
                    "FROM $1 ORDER BY pid"),
                {pq::text(QString::fromStdString(pq::sessionName()))});
        });
        std::vector<ShopUser> others;
        for (int i = 0; i < sessions.rows(); ++i) {
            const QString host = sessions.text(i, 3);
            others.push_back(
                {sessions.toInt64(i, 0), sessions.text(i, 1),
                 host.isEmpty() ? sessions.text(i, 2) : QStringLiteral("%1@%2").arg(sessions.text(i, 2), host)});
        }
        nobodyElse(others);
    }
    control([&] {
        for (const schema::Table* t : present)
            m_conn->exec(QStringLiteral("DELETE FROM %1").arg(schema::quoted(t->name)));
        return 0;
    });
    fill(*this);
    const QString missing = control([&] { return pgschema::problems(*m_conn); });
    if (!missing.isEmpty())
        throw DataError(Kind::Damaged, QStringLiteral("%1還原後的資料表不完整：%2。").arg(m_description, missing));
    tx.commit();
}

} // namespace osmira::pgstore

namespace osmira {

void restorePostgresShop(const QString& conninfo, const std::function<void(Store&)>& fill,
                         const std::function<void(const std::vector<ShopUser>&)>& nobodyElse)
{
    auto store = openPostgresStore(conninfo, Store::OpenMode::Owner);
    static_cast<pgstore::PostgresStore&>(*store).restoreFilled(fill, nobodyElse);
}

void createPostgresShop(const QString& conninfo, const std::function<void(Store&)>& fill)
{
    auto store = openPostgresStore(conninfo, Store::OpenMode::Owner);
    static_cast<pgstore::PostgresStore&>(*store).createFilled(fill);
}

} // namespace osmira
