#pragma once

#include <cstdint>

#include "worldgen/tiers/ZoneCellInfo.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

// Where generators ask for the zone cell of a 256-voxel square: a pure function of the world
// seed and the cell, callable from any thread.
class IZoneQuery {
public:
    virtual ~IZoneQuery() = default;

    virtual ZoneCellInfo GetZone(std::int64_t zx, std::int64_t zz) const = 0;
};

} // namespace Kestrelmoor::WorldGen::Tiers
