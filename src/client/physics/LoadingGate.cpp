/*
 * Checks that the 27 chunks in and around the player's own are ready, either stopping at the first
 * gap or collecting every gap for the caller.
 */
#include "client/physics/LoadingGate.hpp"

#include "core/IntMath.hpp"
#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Client::Physics {

bool LoadingGate::IsAreaResident(World::IChunkSource& world, const glm::vec3& position,
                                 std::vector<Core::Worlds::ChunkCoord>* missing)
{
    // Flooring matters below zero: -0.5 lies in voxel -1, where truncation would pick voxel 0.
    const Core::Worlds::ChunkCoord centre = Core::Worlds::VoxelCoord(Core::SaturatingFloor<std::int64_t>(position.x),
                                                                     Core::SaturatingFloor<std::int64_t>(position.y),
                                                                     Core::SaturatingFloor<std::int64_t>(position.z))
                                                .ToChunk();
    bool resident = true;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dx = -1; dx <= 1; ++dx) {
                const Core::Worlds::ChunkCoord coord = centre.Offset(dx, dy, dz);
                if (world.IsChunkReady(coord))
                    continue;
                if (!missing)
                    return false;
                // Entries are appended without clearing the list, so a caller reusing it between
                // calls must empty it first.
                missing->push_back(coord);
                resident = false;
            }
        }
    }
    return resident;
}

} // namespace Kestrelmoor::Client::Physics
