#include "data/NewShop.h"

#include "data/ShopLocation.h"
#include "data/postgres/PostgresStore.h"
#include "data/sqlite/SqliteFiles.h"

namespace osmira {

// Each engine makes a new shop its own way, inside its own folder; here only the choice between them.
void createShop(const QString& location, const std::function<void(Store&)>& fill, const NewShopHooks& hooks)
{
    if (isServerLocation(location)) {
        createPostgresShop(location, fill);
        return;
    }
    sqlite::createShopFile(location, fill, hooks);
}

TableCounts copyShopTo(Store& from, const QString& location, const NewShopHooks& hooks)
{
    if (isServerLocation(location)) {
        TableCounts counts;
        createPostgresShop(location, [&](Store& to) { counts = copyShop(from, to); });
        return counts;
    }
    return sqlite::copyShopToFile(from, location, hooks);
}

} // namespace osmira
