#pragma once

#include <cstdint>
#include <string>

#include "worldgen/outdoor/RegionKind.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// One region cell: its kind and its danger in per mille.
struct RegionCellData {
    RegionKind Kind = RegionKind::Water;
    std::uint16_t Danger = 0;

    std::string ToString() const;

    friend bool operator==(const RegionCellData&, const RegionCellData&) = default;
};

// What RegionTier::GetCell answers: the window entry itself.
using RegionCellInfo = RegionCellData;

} // namespace Kestrelmoor::WorldGen::Outdoor
