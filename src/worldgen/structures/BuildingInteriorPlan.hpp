#pragma once

#include <vector>

#include "core/Worlds/VoxelCoord.hpp"
#include "worldgen/structures/PropStamp.hpp"
#include "worldgen/structures/StoreyPlan.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// The furnished interior of one building: one plan per storey (index = storey), the furniture in
// placement order (each room's small props after its pieces, so the stamper copies both), the
// world positions of the shop tills, and the small props again on their own, in the same order.
struct BuildingInteriorPlan {
    std::vector<StoreyPlan> StoreyPlans;
    std::vector<PropPlacement> Furniture;
    std::vector<Core::Worlds::VoxelCoord> Tills;
    std::vector<PropPlacement> MicroProps;

    friend bool operator==(const BuildingInteriorPlan&, const BuildingInteriorPlan&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
