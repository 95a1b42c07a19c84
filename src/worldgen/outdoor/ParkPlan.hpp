#pragma once

#include <cstdint>
#include <vector>

#include "worldgen/outdoor/ParkFeature.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// The layout of one park zone cell: main paths to some of its sides, fences toward built-up
// neighbours with gates where a road or path meets them, up to four features with spurs to the
// centre lines, an optional pond, two tree species and a split into 32 x 32 planting modules.
// Positions are local to the cell (0 ... 255); sides are North (lower z) 1, East 2, South 4,
// West 8. Immutable once built.
struct ParkPlan {
    std::uint64_t Seed = 0;
    std::vector<ParkFeature> Features;
    std::int32_t PondX = 0;
    std::int32_t PondZ = 0;
    std::int32_t PondRadius = 0;
    std::int32_t PondLevel = 0;
    std::uint16_t TrunkA = 0;
    std::uint16_t LeavesA = 0;
    std::uint16_t TrunkB = 0;
    std::uint16_t LeavesB = 0;
    std::uint8_t RoadEdges = 0;
    std::uint8_t PathEdges = 0;
    std::uint8_t FencedEdges = 0;
    bool HasPond = false;

    bool OnPath(std::int32_t x, std::int32_t z) const;
    // 0 outside the pond, 1 rim, 2 shallow bed, 3 deep bed.
    std::int32_t PondRing(std::int32_t x, std::int32_t z) const;
    // No tree, shrub or flower may stand here.
    bool BlocksPlanting(std::int32_t x, std::int32_t z) const;
    // 0 lawn, 1 grove, 2 flower bed; constant over each 32 x 32 module.
    std::int32_t ModuleClass(std::int32_t x, std::int32_t z) const;
    // A fence voxel stands here.
    bool RailAt(std::int32_t x, std::int32_t z) const;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
