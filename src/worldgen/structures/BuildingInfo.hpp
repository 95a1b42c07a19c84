#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Worlds/VoxelCoord.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/PropStamp.hpp"
#include "worldgen/structures/VoxelBox.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// A summary of one built building, kept beside its voxel model.
struct BuildingInfo {
    // The small props of the furnished interior (footprint-local X and Z, world Y), empty while
    // no interior step is bound.
    std::vector<PropPlacement> MicroProps;
    std::int64_t Seed = 0;
    BuildingArchetype Archetype = BuildingArchetype::SmallHouse;
    std::uint8_t Storeys = 0;
    bool Ruined = false;
    VoxelBox StampBounds;
    Core::Worlds::VoxelCoord Entrance;

    std::string ToString() const;

    friend bool operator==(const BuildingInfo&, const BuildingInfo&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
