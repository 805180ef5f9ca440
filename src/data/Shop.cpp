/*
 * Wraps a Store in a Shop that either owns it (opened through openStore) or borrows it from a shop
 * being built. open picks the engine by location, openExisting and createNew are open with a fixed
 * mode, and createShop gives the fill a borrowed Shop.
 */
#include "data/Shop.h"

#include "data/ShopLocation.h"

namespace osmira {

Shop::Shop(std::unique_ptr<Store> store, QString path)
    : m_owned(std::move(store)), m_store(m_owned.get()), m_path(std::move(path))
{
}

// m_owned stays empty, so destroying this Shop leaves the borrowed store alone.
Shop::Shop(Store& borrowed, QString path) : m_store(&borrowed), m_path(std::move(path)) {}

void Shop::createShop(const QString& location, const std::function<void(Shop&)>& fill, const NewShopHooks& hooks)
{
    osmira::createShop(
        location,
        [&](Store& store) {
            // This Shop lives only for the fill call, over the store the builder hands in.
            Shop db(store, location);
            fill(db);
        },
        hooks);
}

std::unique_ptr<Shop> Shop::open(const QString& path, Store::OpenMode mode)
{
    return std::unique_ptr<Shop>(new Shop(openStore(path, mode), path));
}

std::unique_ptr<Shop> Shop::openExisting(const QString& path)
{
    return open(path, Store::OpenMode::Desk);
}

std::unique_ptr<Shop> Shop::createNew(const QString& path)
{
    return open(path, Store::OpenMode::Create);
}

} // namespace osmira
