#include "data/Database.h"

#include "data/ShopLocation.h"

namespace osmira {

Database::Database(std::unique_ptr<Store> store, QString path) : m_store(std::move(store)), m_path(std::move(path)) {}

std::unique_ptr<Database> Database::open(const QString& path, Store::OpenMode mode)
{
    return std::unique_ptr<Database>(new Database(openShopStore(path, mode), path));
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
