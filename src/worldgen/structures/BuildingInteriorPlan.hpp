#pragma once

#include <vector>

#include "core/Worlds/VoxelCoord.hpp"
#include "worldgen/structures/PropStamp.hpp"
#include "worldgen/structures/StoreyPlan.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// The furnished interior of one building: one plan per storey (index = storey), the furniture in
// placement order and the world positions of the shop tills.
struct BuildingInteriorPlan {
    std::vector<StoreyPlan> StoreyPlans;
    std::vector<PropPlacement> Furniture;
    std::vector<Core::Worlds::VoxelCoord> Tills;

    friend bool operator==(const BuildingInteriorPlan&, const BuildingInteriorPlan&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
