#pragma once

#include <cstdint>
#include <vector>

#include "core/Voxels/Chunk32.hpp"
#include "worldgen/structures/VoxelBox.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// The voxels of one stamped building: a dense box of material ids (0 = air) over Bounds, x fastest,
// then z, then y. Inside Clear the model also writes its air into chunks, so a building replaces
// whatever the earlier stages put there; in the margin outside Clear it only adds solid voxels.
// Written by the stamper before it is published; afterwards only read, from any thread.
class BuildingModel {
public:
    // Fails with std::overflow_error when an extent of bounds does not fit a signed 32-bit integer
    // or the voxel count does not fit memory sizes, and with an argument error naming "bounds" for
    // an inverted box.
    BuildingModel(const VoxelBox& bounds, const VoxelBox& clear);

    VoxelBox Bounds;
    VoxelBox Clear;
    std::int32_t SizeX = 0;
    std::int32_t SizeY = 0;
    std::int32_t SizeZ = 0;
    std::vector<std::uint16_t> Voxels;

    // The index of world voxel (x, y, z), which must lie inside Bounds.
    std::size_t IndexOf(std::int64_t x, std::int64_t y, std::int64_t z) const
    {
        return static_cast<std::size_t>(x - Bounds.MinX) +
               static_cast<std::size_t>(SizeX) *
                   (static_cast<std::size_t>(z - Bounds.MinZ) +
                    static_cast<std::size_t>(SizeZ) * static_cast<std::size_t>(y - Bounds.MinY));
    }

    // 0 outside Bounds, else the stored id.
    std::uint16_t GetWorld(std::int64_t x, std::int64_t y, std::int64_t z) const
    {
        return Bounds.Contains(x, y, z) ? Voxels[IndexOf(x, y, z)] : std::uint16_t{0};
    }

    // Writes the model's part of one chunk: every non-air voxel, and air inside Clear.
    void CopyTo(Core::Voxels::Chunk32& chunk) const;
};

} // namespace Kestrelmoor::WorldGen::Structures
