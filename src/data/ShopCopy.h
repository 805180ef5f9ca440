#pragma once

#include "data/Store.h"

#include <vector>

namespace osmira {

// Rows copied per table, in the order of schema::tables().
using TableCounts = std::vector<qint64>;

// Copies every row of the four tables, and of the program's own where the source has them, from one shop into
// another that has just been created (a file onto a server, a server into a file), in row order, all in one
// transaction on the target: all or nothing. The counts are the four tables'. The
// values go over exactly as stored, a column without a value as one without a value (never the empty text, which
// a pattern find matches), and the staff passwords as the hashes they are. Before the target
// commits, its row counts are compared with what was read; a difference throws DataError and leaves the
// target empty. Opened read-only, a server source is read as of one moment. Progress hears the rows copied of
// the rows the four tables hold, and may stop the copy (the target is left empty).
TableCounts copyShop(Store& from, Store& to, const Store::Progress& progress = {});

} // namespace osmira
