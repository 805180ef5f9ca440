#pragma once

#include <QString>

#include <optional>

namespace osmira {

// The points calculator's last result. It outlives the calculator's window for the whole run: "確定"
// uses it, not what the clerk may have typed over it, and empty when nothing was computed yet.
struct PointsMemory {
    std::optional<QString> result;
};

} // namespace osmira
