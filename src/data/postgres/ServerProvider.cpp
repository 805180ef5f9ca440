#include "data/ShopCopy.h"
#include "data/ShopProvider.h"
#include "data/postgres/PostgresStore.h"
#include "data/postgres/ServerSetting.h"

// The shop on a PostgreSQL server as a provider of the engine table.
namespace osmira {

namespace {

void createOnServer(const QString& conninfo, const std::function<void(Store&)>& fill, const NewShopHooks&)
{
    // One transaction on the server: nothing is built aside, and nothing there is ever replaced.
    createPostgresShop(conninfo, fill);
}

TableCounts copyOntoServer(Store& from, const QString& conninfo, const NewShopHooks& hooks)
{
    TableCounts counts;
    // The server checks every row as it takes it, inside the one transaction: there is no check of its own after.
    createPostgresShop(conninfo, [&](Store& to) { counts = copyShop(from, to, hooks.copying); });
    return counts;
}

TableCounts restoreOnServer(Store& from, const QString& conninfo, const RestoreHooks& hooks)
{
    TableCounts counts;
    // The server checks every row as it takes it, inside the one transaction, as for a copy onto it.
    restorePostgresShop(
        conninfo, [&](Store& to) { counts = copyShop(from, to, hooks.copying); }, hooks.nobodyElse);
    return counts;
}

} // namespace

const ShopProvider& serverProvider()
{
    static const ShopProvider provider{
        .claims = &server::isConnectionString,
        .open = &openPostgresStore,
        .describe = &server::describe,
        .state = [](const QString&) { return LocationState::Unknown; },
        .create = &createOnServer,
        .copyInto = &copyOntoServer,
        .restoreFrom = &restoreOnServer,
        .ownsFile = nullptr,
    };
    return provider;
}

std::optional<QString> settingServer(const QString& workingFolder)
{
    return server::setting(workingFolder);
}

std::optional<QString> reportServer(const QString& workingFolder)
{
    return server::reportSetting(workingFolder);
}

QString serverSettingVariable()
{
    return QString::fromLatin1(server::kVariable);
}

QString serverSettingFile()
{
    return QString::fromLatin1(server::kConfFile);
}

} // namespace osmira
