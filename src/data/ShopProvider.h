#pragma once

#include "data/NewShop.h"
#include "data/ShopLocation.h"
#include "data/ShopRestore.h"
#include "data/Store.h"

#include <QString>

#include <functional>
#include <memory>

// The one table of engines. Each provider says whether a location is its kind, opens it, names it for messages and
// makes a new shop there, built aside and published only when whole (data/NewShop.h). The rest of the system asks
// data/ShopLocation.h, data/NewShop.h and openStore (data/Store.h) its questions; only those look a provider up.
namespace osmira {

struct ShopProvider {
    // True when the location is this engine's kind. The last provider of the table takes every location.
    bool (*claims)(const QString& location);
    std::unique_ptr<Store> (*open)(const QString& location, Store::OpenMode mode);
    QString (*describe)(const QString& location);
    // What can be known of the location without opening it.
    LocationState (*state)(const QString& location);
    // A new shop at the location filled by fill, or a whole copy of another shop there, built aside.
    void (*create)(const QString& location, const std::function<void(Store&)>& fill, const NewShopHooks& hooks);
    TableCounts (*copyInto)(Store& from, const QString& location, const NewShopHooks& hooks);
    // A whole copy of another shop put in the place of the shop at the location (data/ShopRestore.h).
    TableCounts (*restoreFrom)(Store& from, const QString& location, const RestoreHooks& hooks);
    // True when the file at path is one of this engine's own files (a database, journal or log of any shop or
    // none), told by its content. Null for an engine that keeps no files of the owner's.
    bool (*ownsFile)(const QString& path);
};

// Defined each in its engine's folder.
const ShopProvider& serverProvider();
const ShopProvider& fileProvider();

// The provider whose kind location is.
const ShopProvider& providerFor(const QString& location);

} // namespace osmira
