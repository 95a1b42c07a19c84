#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kestrelmoor::WorldGen::Structures {

// A small fixed box of material ids placed in buildings as one piece of furniture; 0 is an empty
// cell. Cells run x fastest, then z, then y (index x + SizeX * (z + SizeZ * y)). Immutable.
class PropStamp {
public:
    // A cell payload that is not sizeX * sizeY * sizeZ long is an argument error naming "cells".
    PropStamp(std::string name, std::int32_t sizeX, std::int32_t sizeY, std::int32_t sizeZ,
              std::vector<std::uint16_t> cells);

    std::string Name;
    std::int32_t SizeX;
    std::int32_t SizeY;
    std::int32_t SizeZ;
    std::vector<std::uint16_t> Cells;

    // The cell at stamp-local (x, y, z), which must lie inside the stamp.
    std::uint16_t At(std::int32_t x, std::int32_t y, std::int32_t z) const
    {
        return Cells[static_cast<std::size_t>(x + SizeX * (z + SizeZ * y))];
    }

    friend bool operator==(const PropStamp&, const PropStamp&) = default;
};

// One stamp placed in a building: the voxel of its cell (0, 0, 0), X and Z footprint-local, Y the
// world height; the stamp extends towards +x, +y and +z.
struct PropPlacement {
    std::shared_ptr<const PropStamp> Stamp;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Z = 0;

    std::string ToString() const;

    friend bool operator==(const PropPlacement&, const PropPlacement&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
