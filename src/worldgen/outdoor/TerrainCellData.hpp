#pragma once

#include <cstdint>
#include <string>

#include "worldgen/outdoor/TerrainKind.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// One terrain cell: its kind, the sides a river crosses (North 1, East 2, South 4, West 8) and
// its base height in voxels.
struct TerrainCellData {
    TerrainKind Kind = TerrainKind::Water;
    std::uint8_t Rivers = 0;
    std::int16_t Height = 0;

    std::string ToString() const;

    friend bool operator==(const TerrainCellData&, const TerrainCellData&) = default;
};

// What TerrainTier::GetCell answers: the window entry itself.
using TerrainCellInfo = TerrainCellData;

} // namespace Kestrelmoor::WorldGen::Outdoor
