#pragma once

#include <cstdint>
#include <string>

#include "worldgen/structures/VoxelBox.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// The coarse outline of one massing volume of a building, for distant rendering, maps and
// occlusion; Building is the placement's index in its zone cell's placement list.
struct BuildingShell {
    VoxelBox Bounds;
    std::uint16_t ColorMaterial = 0;
    std::int32_t Building = 0;

    std::string ToString() const;

    friend bool operator==(const BuildingShell&, const BuildingShell&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
