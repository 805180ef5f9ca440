#pragma once

#include "data/Store.h"

#include <QString>

#include <memory>

// Which shop the desk and the owner's tool open. A location is either the path of a shop file or a libpq
// connection string of a server (a postgresql:// address, or key=value pairs such as
// "host=db.shop dbname=osmira user=clerk"); it never holds a password (see data/postgres/ServerSetting.h).
namespace osmira {

// True for a connection string, false for a file path.
bool isServerLocation(const QString& location);

// The shop of the working folder: the server named by OSMIRA_DATABASE or osmira.conf when one is set, else the
// file Osmira影片資料庫.mdb in that folder. Throws DataError (Usage) when the setting holds a password or does
// not parse.
QString defaultShopLocation(const QString& workingFolder);

// Where reports read: the server named for reports by OSMIRA_REPORT_DATABASE or a "report:" line of osmira.conf
// (a standby, so that a long report does not weigh on the counters), else the shop of the working folder.
QString reportShopLocation(const QString& workingFolder);

// How messages name the shop: the file's name, or the server and its database.
QString describeLocation(const QString& location);

// Opens the store of either kind.
std::unique_ptr<Store> openShopStore(const QString& location, Store::OpenMode mode);

} // namespace osmira
