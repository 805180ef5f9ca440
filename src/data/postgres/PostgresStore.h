#pragma once

#include "data/ShopRestore.h"
#include "data/Store.h"

#include <functional>
#include <memory>

// The shop's rows on a PostgreSQL server, for several desks at once. No libpq type appears here.
namespace osmira {

namespace pq {
class Connection;
}

// Opens the shop on the server named by a libpq connection string (see data/postgres/ServerSetting.h).
// Create makes the four tables on a database that has none of them. Throws DataError: Missing (no such
// database), NotShopFile, Exists (Create), Unsafe (Desk), Other (server unreachable, with the wait named).
std::unique_ptr<Store> openPostgresStore(const QString& conninfo, Store::OpenMode mode);

// Makes a new shop on the database: the fold function, the four tables, their indexes and every row fill writes,
// all in one transaction, so a failure, or a client killed half-way, leaves the database as empty as it was.
// Throws DataError: Exists when the database holds any of the shop's tables, or what the filling threw.
void createPostgresShop(const QString& conninfo, const std::function<void(Store&)>& fill);

// Puts the shop filled by fill in the place of the one on the database, in one transaction (data/ShopRestore.h):
// nobodyElse hears the other sessions on the database once the tables are locked, and may refuse. Throws
// DataError: Missing when the database holds none of the shop's tables, or what the filling or nobodyElse threw.
void restorePostgresShop(const QString& conninfo, const std::function<void(Store&)>& fill,
                         const std::function<void(const std::vector<ShopUser>&)>& nobodyElse);

} // namespace osmira
