#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Structures {

// A point of a building's grids: a module (column, row) or a footprint-local voxel column (x, z).
struct GridPoint {
    std::int32_t X = 0;
    std::int32_t Z = 0;

    std::string ToString() const;

    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
