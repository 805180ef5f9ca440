/*
 * Builds Database objects over a Store. open and its two shorthands own the store they open, while
 * createShop wraps the new shop's store in a Database that only borrows it.
 */
#include "data/Database.h"

#include "data/ShopLocation.h"

namespace osmira {

Database::Database(std::unique_ptr<Store> store, QString path)
    : m_owned(std::move(store)), m_store(m_owned.get()), m_path(std::move(path))
{
}

// This constructor leaves m_owned empty and keeps only a raw pointer, so the store must outlive
// the Database.
Database::Database(Store& borrowed, QString path) : m_store(&borrowed), m_path(std::move(path)) {}

void Database::createShop(const QString& location, const std::function<void(Database&)>& fill,
                          const NewShopHooks& hooks)
{
    osmira::createShop(
        location,
        [&](Store& store) {
            // db exists only for this callback, so fill must not keep it after returning.
            Database db(store, location);
            fill(db);
        },
        hooks);
}

std::unique_ptr<Database> Database::open(const QString& path, Store::OpenMode mode)
{
    return std::unique_ptr<Database>(new Database(openStore(path, mode), path));
}

std::unique_ptr<Database> Database::openExisting(const QString& path)
{
    return open(path, Store::OpenMode::Desk);
}

std::unique_ptr<Database> Database::createNew(const QString& path)
{
    return open(path, Store::OpenMode::Create);
}

} // namespace osmira
