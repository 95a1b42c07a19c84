#pragma once

#include <span>

#include <glm/vec3.hpp>

#include "client/world/RidePrefetch.hpp"
#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Client::World {

// The band of chunks along the roads and rails near a point, generated ahead of need. Stateless.
class CorridorPrefetch {
public:
    // Samples each segment every 16 voxels or less (both ends included) and adds the chunk of each
    // sample that lies within `radius` voxels of the centre on the ground plane.
    static void CorridorChunks(std::span<const Core::Worlds::VoxelCoord> points, bool closed, const glm::vec3& centre,
                               float radius, ChunkSet& set);
};

} // namespace Kestrelmoor::Client::World
