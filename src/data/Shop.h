#pragma once

#include "data/DataError.h"
#include "data/NewShop.h"
#include "data/Store.h"

#include <QString>

#include <memory>

namespace osmira {

// The shop as this process has it open: its store (a file's or a server's) and the location it was opened from.
// Every cursor of every window shares it.
class Shop {
public:
    // Opens an existing shop file for the desk: never creates or changes the schema. Throws DataError
    // naming the file when it is missing, not a database of this shop, read-only, carrying triggers or
    // views of someone else's, or kept busy.
    static std::unique_ptr<Shop> openExisting(const QString& path);

    // Creates a new file with the four tables (the owner's admin tool). Throws DataError when the
    // file exists already.
    static std::unique_ptr<Shop> createNew(const QString& path);

    // Makes a new shop at location, filled through a Shop over it, published only when whole (data/NewShop.h).
    static void createShop(const QString& location, const std::function<void(Shop&)>& fill,
                           const NewShopHooks& hooks = {});

    // Any other way of opening (the admin tool reads a file it checks or copies).
    static std::unique_ptr<Shop> open(const QString& path, Store::OpenMode mode);

    Shop(const Shop&) = delete;
    Shop& operator=(const Shop&) = delete;

    Store& store() { return *m_store; }
    const QString& path() const { return m_path; }

private:
    Shop(std::unique_ptr<Store> store, QString path);
    Shop(Store& borrowed, QString path); // over a store someone else owns: a shop being built

    std::unique_ptr<Store> m_owned;
    Store* m_store = nullptr;
    QString m_path;
};

} // namespace osmira
