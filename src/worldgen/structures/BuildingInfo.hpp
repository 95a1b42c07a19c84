#pragma once

#include <cstdint>
#include <string>

#include "core/Worlds/VoxelCoord.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/VoxelBox.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// A summary of one built building, kept beside its voxel model.
struct BuildingInfo {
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
