#pragma once

#include "widgets/Platform.h"

#include <QString>

#include <memory>

namespace osmira {

class Database;

// Opens the shop's file in the given folder for a run of the desk or the back office. When it is missing, is
// no database of this shop or is kept busy by another program, the clerk is told which file and what is wrong,
// and nothing is created or changed: the result is then empty and the run ends.
std::unique_ptr<Database> openShopFile(const QString& folder, MessageBox& messages);

} // namespace osmira
