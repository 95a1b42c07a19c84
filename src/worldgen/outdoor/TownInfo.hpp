#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Outdoor {

// The town of one terrain cell: whether it exists and the region cell that holds its centre.
struct TownInfo {
    bool Exists = false;
    std::int64_t CellX = 0;
    std::int64_t CellZ = 0;

    std::string ToString() const;

    friend bool operator==(const TownInfo&, const TownInfo&) = default;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
