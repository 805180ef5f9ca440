#pragma once

#include <QString>

#include <optional>

namespace osmira {

// The points calculator's last result. It outlives the calculator's window for the whole run: "確定"
// uses it, not what the clerk may have typed over it; with nothing computed yet "確定" refuses.
struct PointsMemory {
    std::optional<QString> result;
};

} // namespace osmira
