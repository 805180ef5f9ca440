#pragma once

#include "data/Store.h"

#include <vector>

namespace osmira {

// Rows copied per table, in the order of schema::tables().
using TableCounts = std::vector<qint64>;

// Copies every row of the four tables from one shop into another that has just been created (a file onto a
// server, a server into a file), in row order, all in one transaction on the target: all or nothing. The
// texts go over exactly as stored, so the staff passwords stay the hashes they are. Before the target
// commits, its row counts are compared with what was read; a difference throws DataError and leaves the
// target empty. Opened read-only, a server source is read as of one moment.
TableCounts copyShop(Store& from, Store& to);

} // namespace osmira
