#pragma once

#include <cstdint>
#include <span>
#include <unordered_set>

#include <glm/vec3.hpp>

#include "core/Worlds/ChunkCoord.hpp"
#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Client::World {

using ChunkSet = std::unordered_set<Core::Worlds::ChunkCoord>;

// A route as a list of voxel points: open (a rail route) or closed (a loop whose last point joins
// the first).
struct RoutePolyline {
    std::span<const Core::Worlds::VoxelCoord> Points;
    bool Closed = false;
};

// The point of a polyline nearest to a position.
struct PolylineProjection {
    std::int32_t Segment = 0;
    float T = 0.0f;          // 0 at the segment's first point, 1 at its second
    float DistanceSq = 0.0f; // from the position, in voxels squared
    glm::vec3 Point{0.0f};
};

struct BestRoute {
    bool Found = false;
    RoutePolyline Route;
    PolylineProjection Projection;
};

// Geometry of prefetching ahead of a ride: where the rider is on a route and which chunks lie
// ahead of them along it. Stateless; positions in voxels as single-precision floats.
class RidePrefetch {
public:
    // Chunks are emitted at least this often along the route, in voxels.
    static constexpr float StepVoxels = 16.0f;

    static glm::vec3 V(const Core::Worlds::VoxelCoord& point);

    // Segments: count - 1 when open, count when closed (the last joins the last point to the first).
    static std::int32_t SegmentCount(std::span<const Core::Worlds::VoxelCoord> points, bool closed);

    // The nearest point over all segments in three dimensions; on equal distances the earlier segment.
    static PolylineProjection Project(std::span<const Core::Worlds::VoxelCoord> points, const glm::vec3& position,
                                      bool closed);

    // The candidate (of at least 2 points) nearest to the position and strictly closer than
    // maxDistance; the earlier one on equal distances.
    static BestRoute BestPolyline(std::span<const RoutePolyline> candidates, const glm::vec3& position,
                                  float maxDistance);

    // The unit direction of a segment, or zero for a segment of (nearly) no length.
    static glm::vec3 SegmentDir(std::span<const Core::Worlds::VoxelCoord> points, std::int32_t segment);

    // Moves to the next segment (forward) or the previous one, wrapping on a closed route; false
    // at the end of an open one. t becomes the start of the new segment in the walk's direction.
    static bool Advance(std::int32_t& segment, float& t, bool forward, std::int32_t segmentCount, bool closed);

    // Adds the chunk of the voxel floor(point).
    static void Emit(const glm::vec3& point, ChunkSet& set);

    // Adds the chunks along the route from the projection point for `reach` voxels, following the
    // route's order when the travel direction agrees with it (or is zero), else against it.
    static void ChunksAhead(std::span<const Core::Worlds::VoxelCoord> points, bool closed,
                            const PolylineProjection& projection, const glm::vec3& direction, float reach,
                            ChunkSet& set);

    // How far ahead to prefetch at a speed in voxels per second: 25 seconds of travel at no less
    // than 40 voxels per second, at most 2048 voxels.
    static float ReachFor(float speed);
};

} // namespace Kestrelmoor::Client::World
