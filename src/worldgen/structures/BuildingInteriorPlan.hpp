#pragma once

#include <vector>

#include "core/Worlds/VoxelCoord.hpp"
#include "worldgen/structures/PropStamp.hpp"
#include "worldgen/structures/StoreyPlan.hpp"

namespace Kestrelmoor::WorldGen::Structures {

class BuildingPlacement;

// The furnished interior of one building: one plan per storey (index = storey), the furniture in
// placement order and the world positions of the shop tills.
struct BuildingInteriorPlan {
    std::vector<StoreyPlan> StoreyPlans;
    std::vector<PropPlacement> Furniture;
    std::vector<Core::Worlds::VoxelCoord> Tills;

    friend bool operator==(const BuildingInteriorPlan&, const BuildingInteriorPlan&) = default;
};

// Stand-in storey plans, used until the room planner lays out real rooms: per storey, Void
// outside the storey's modules, every other cell room 0 of type Hall, no doors, programme
// Standard.
std::vector<StoreyPlan> StandInStoreyPlans(const BuildingPlacement& placement);

} // namespace Kestrelmoor::WorldGen::Structures
