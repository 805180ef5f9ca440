#pragma once

#include "data/Store.h"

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

// Drops the four tables and the fold function again from a database where Create made them and what was to
// fill them failed (a copy that did not add up), so the database is as empty as before. Throws DataError.
void discardCreatedShop(const QString& conninfo);

} // namespace osmira
