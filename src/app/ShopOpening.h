#pragma once

#include "widgets/Platform.h"

#include <QString>

#include <memory>

namespace osmira {

class Shop;

// Opens the shop's file in the given folder for a run of the desk or the back office. When it is missing, is
// no database of this shop or is kept busy by another program, the clerk is told which file and what is wrong,
// and nothing is created or changed: the result is then empty and the run ends.
std::unique_ptr<Shop> openShopFile(const QString& folder, MessageBox& messages);

// True when the folder's shop is a file that is not there yet (no server is set for it): a first run, where the
// desk and the back office offer to make one. A setting that does not read is not a first run: openShopFile says
// what is wrong with it.
bool shopIsMissing(const QString& folder);

// While another program holds the file (or the server makes a desk wait) a save or a lookup waits for it: the
// clerk sees the wait cursor rather than a window that seems frozen. Only paint events run meanwhile, never the
// clerk's input.
void showWaitsOnTheCursor(Shop& db);

// What openShopFile says of a folder without a shop: which file is missing and the command that makes one there.
QString missingShopMessage(const QString& folder);

} // namespace osmira
