/*
 * Walks the segments of a path in even steps and collects the chunks of those samples that lie
 * near a centre, ignoring height.
 */
#include "client/world/CorridorPrefetch.hpp"

#include <algorithm>
#include <cstdint>

#include <glm/geometric.hpp>

namespace Kestrelmoor::Client::World {

void CorridorPrefetch::CorridorChunks(std::span<const Core::Worlds::VoxelCoord> points, bool closed,
                                      const glm::vec3& centre, float radius, ChunkSet& set)
{
    if (points.size() < 2)
        return;
    const float radiusSq = radius * radius;
    const std::int32_t segments = RidePrefetch::SegmentCount(points, closed);
    for (std::int32_t i = 0; i < segments; ++i) {
        const glm::vec3 a = RidePrefetch::V(points[static_cast<std::size_t>(i)]);
        // The remainder leads the last segment of a closed path back to the first point.
        const glm::vec3 b = RidePrefetch::V(points[static_cast<std::size_t>(i + 1) % points.size()]);
        const glm::vec3 d = b - a;
        // At least one step, so a short or zero-length segment still samples both ends and the
        // division by steps below is never by zero.
        const auto steps =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(glm::length(d) / RidePrefetch::StepVoxels));
        for (std::int64_t j = 0; j <= steps; ++j) {
            const glm::vec3 p = a + d * static_cast<float>(j) / static_cast<float>(steps);
            const float ox = p.x - centre.x;
            const float oz = p.z - centre.z;
            if (ox * ox + oz * oz <= radiusSq)
                RidePrefetch::Emit(p, set);
        }
    }
}

} // namespace Kestrelmoor::Client::World
