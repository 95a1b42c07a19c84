#pragma once

#include <cstdint>
#include <string>

#include "worldgen/tiers/ZoneKind.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

// One zone cell: its kind, its own seed, the edges that carry a street (North 1, East 2, South 4,
// West 8), the danger of its region cell and its building density 0-255.
struct ZoneCellInfo {
    ZoneKind Kind = ZoneKind::Water;
    std::uint64_t Seed = 0;
    std::uint8_t RoadEdges = 0;
    std::int16_t DangerPermille = 0;
    std::uint8_t Density = 0;

    std::string ToString() const;

    friend bool operator==(const ZoneCellInfo&, const ZoneCellInfo&) = default;
};

} // namespace Kestrelmoor::WorldGen::Tiers
