/*
 * Opens a shop by its location: server locations go to the Postgres store, any other location goes
 * to openStore.
 */
#include "data/ShopLocation.h"

#include "data/postgres/PostgresStore.h"

namespace osmira {

std::unique_ptr<Store> openShopStore(const QString& location, Store::OpenMode mode)
{
    if (isServerLocation(location))
        return openPostgresStore(location, mode);
    return openStore(location, mode);
}

} // namespace osmira
