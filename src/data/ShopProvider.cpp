/*
 * Sends every question about a location to the one provider that claims it, asking the table's
 * providers in turn: the server first, then the file. Opening, creating, copying into and
 * restoring a shop, as well as describing a location and looking at it, are each a single forward
 * to that provider's function. Only isDatabaseFile asks every provider, since a file may belong to
 * any engine.
 */
#include "data/ShopLocation.h"

#include "data/Schema.h"
#include "data/ShopProvider.h"

#include <QDir>

#include <array>

namespace osmira {

QString defaultShopLocation(const QString& workingFolder)
{
    if (const auto conninfo = settingServer(workingFolder))
        return *conninfo;
    return QDir(workingFolder).filePath(QString::fromUtf8(schema::kFileName));
}

QString reportShopLocation(const QString& workingFolder)
{
    if (const auto conninfo = reportServer(workingFolder))
        return *conninfo;
    return defaultShopLocation(workingFolder);
}

namespace {

// The server's kind is told by the text's form; every other location is a file's path, so the file comes last.
const std::array<const ShopProvider*, 2>& providers()
{
    // Order matters: the server is told by the text's form, and the file provider is meant to take
    // whatever is left, so it must be asked last.
    static const std::array<const ShopProvider*, 2> table = {&serverProvider(), &fileProvider()};
    return table;
}

} // namespace

const ShopProvider& providerFor(const QString& location)
{
    for (const ShopProvider* provider : providers())
        if (provider->claims(location))
            return *provider;
    // Reached only when no provider in the table claims the location; such a location is then
    // treated as a file's path.
    return fileProvider();
}

QString describeLocation(const QString& location)
{
    return providerFor(location).describe(location);
}

LocationState locationState(const QString& location)
{
    return providerFor(location).state(location);
}

bool inFileSystem(const QString& location)
{
    // Any state but Unknown means the file system was looked at, so a missing file still counts as
    // in the file system.
    return locationState(location) != LocationState::Unknown;
}

bool isDatabaseFile(const QString& path)
{
    // ownsFile is null for an engine that keeps no files, so it is checked before the call; any
    // one provider owning the file is enough.
    for (const ShopProvider* provider : providers())
        if (provider->ownsFile && provider->ownsFile(path))
            return true;
    return false;
}

std::unique_ptr<Store> openStore(const QString& location, Store::OpenMode mode)
{
    return providerFor(location).open(location, mode);
}

void createShop(const QString& location, const std::function<void(Store&)>& fill, const NewShopHooks& hooks)
{
    providerFor(location).create(location, fill, hooks);
}

TableCounts copyShopTo(Store& from, const QString& location, const NewShopHooks& hooks)
{
    return providerFor(location).copyInto(from, location, hooks);
}

} // namespace osmira

namespace osmira {

TableCounts restoreShop(Store& from, const QString& location, const RestoreHooks& hooks)
{
    return providerFor(location).restoreFrom(from, location, hooks);
}

} // namespace osmira
