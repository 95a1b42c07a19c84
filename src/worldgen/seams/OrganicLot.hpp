#pragma once

#include <cstdint>
#include <string>

#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::WorldGen::Seams {

// One building lot cut from an organic street plan: the building's seed, the lot's minimum corner
// in world voxels, its size in modules of 24 voxels, the side facing the nearest street and
// whether that street lies within 50 voxels of the middle of that side.
struct OrganicLot {
    static constexpr std::int32_t ModuleSize = 24;

    std::uint64_t Seed = 0;
    std::int64_t OriginX = 0;
    std::int64_t OriginZ = 0;
    std::int32_t ModulesX = 0;
    std::int32_t ModulesZ = 0;
    Wfc::Direction Entrance = Wfc::Direction::North;
    bool FrontsStreet = false;

    std::string ToString() const;

    friend bool operator==(const OrganicLot&, const OrganicLot&) = default;
};

} // namespace Kestrelmoor::WorldGen::Seams
