#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client::Rendering {

// The sort orders of the world renderers: which chunks are evicted first, the front-to-back order
// of the opaque chunk pass and the order of far tiles. Each "Before" is a
// strict weak ordering for std::sort ("first" = earlier in the sorted list).
class RenderOrder {
public:
    // Squared distance in chunk units, dx^2 + dy^2 + dz^2.
    static std::int64_t ChunkDistanceSquared(const Core::Worlds::ChunkCoord& chunk,
                                             const Core::Worlds::ChunkCoord& eyeChunk);

    // Eviction under the video-memory budget: the farthest first; at equal distance the one
    // unwanted longest (the smaller last-wanted frame stamp) first.
    static bool EvictBefore(std::int64_t distanceSquaredA, std::int64_t lastWantedA, std::int64_t distanceSquaredB,
                            std::int64_t lastWantedB);

    // Squared distance from the eye to the chunk's centre (origin + 16 on each axis), computed in
    // double so that far from the origin near chunks still sort apart.
    static float ChunkCentreDistanceSquared(const glm::dvec3& eye, const Core::Worlds::ChunkCoord& chunk);

    // Ascending float order with NaN first (front-to-back drawing).
    static bool AscendingNanFirst(float a, float b);

    // Far-tile scheduler tie-break: X ascending, then Z ascending.
    static bool TileBefore(std::int32_t ax, std::int32_t az, std::int32_t bx, std::int32_t bz);

    // Far-tile update order: squared distance (dx^2 + dz^2) from the centre tile.
    static std::int64_t TileDistanceSquared(std::int32_t x, std::int32_t z, std::int32_t centreX, std::int32_t centreZ);
};

} // namespace Kestrelmoor::Client::Rendering
