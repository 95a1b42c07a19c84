#pragma once

#include <cstdint>

#include "worldgen/tiers/ZoneCellInfo.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

<<<<<<< HEAD
// Where generators that only need zone cells ask for them; callable from any thread.
class IZoneQuery {
public:
    virtual ~IZoneQuery() = default;
=======
// Where generators ask for the zone cell of a 256-voxel square: a pure function of the world
// seed and the cell, callable from any thread.
class IZoneQuery {
public:
    virtual ~IZoneQuery() = default;

>>>>>>> organic-streets
    virtual ZoneCellInfo GetZone(std::int64_t zx, std::int64_t zz) const = 0;
};

} // namespace Kestrelmoor::WorldGen::Tiers
