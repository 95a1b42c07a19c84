/*
 * Locates a rider on a polyline of voxel points and gathers the chunks that lie ahead along it.
 * BestPolyline runs Project on each usable candidate and keeps the nearest; a projection of this
 * kind is the starting point for ChunksAhead, which picks a walking direction and moves along the
 * segments with Advance, calling Emit at each stop. Nothing is stored between calls, and the
 * caller's chunk set is only added to, never cleared.
 */
#include "client/world/RidePrefetch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "core/IntMath.hpp"

namespace Kestrelmoor::Client::World {

using Core::Worlds::VoxelCoord;

glm::vec3 RidePrefetch::V(const VoxelCoord& point)
{
    // Single precision holds whole numbers exactly up to 2^24 = 16777216; larger coordinates may
    // be rounded.
    return {static_cast<float>(point.X), static_cast<float>(point.Y), static_cast<float>(point.Z)};
}

std::int32_t RidePrefetch::SegmentCount(std::span<const VoxelCoord> points, bool closed)
{
    const auto count = static_cast<std::int32_t>(points.size());
    // Without this check an empty open route would count -1 segments.
    if (count == 0)
        return 0;
    return closed ? count : count - 1;
}

PolylineProjection RidePrefetch::Project(std::span<const VoxelCoord> points, const glm::vec3& position, bool closed)
{
    PolylineProjection best;
    // The distance stays infinite when there is no segment to measure, so BestPolyline can't
    // mistake the default result for a hit.
    best.DistanceSq = std::numeric_limits<float>::infinity();
    if (!points.empty())
        best.Point = V(points[0]);
    const std::int32_t segments = SegmentCount(points, closed);
    for (std::int32_t i = 0; i < segments; ++i) {
        const glm::vec3 a = V(points[static_cast<std::size_t>(i)]);
        const glm::vec3 b = V(points[static_cast<std::size_t>(i + 1) % points.size()]);
        const glm::vec3 d = b - a;
        const float lengthSq = glm::dot(d, d);
        float t = 0.0f;
        // Points that coincide keep t = 0, which avoids dividing by zero. Otherwise t is the
        // clamped foot of the perpendicular: from (0,0,0) to (10,0,0), position (4,3,0) gives 40 /
        // 100 = 0.4 and a squared distance of 9.
        if (lengthSq > 1e-6f)
            t = std::clamp(glm::dot(d, position - a) / lengthSq, 0.0f, 1.0f);
        const glm::vec3 q = a + d * t;
        const glm::vec3 offset = q - position;
        const float distanceSq = glm::dot(offset, offset);
        if (distanceSq < best.DistanceSq) {
            best.Segment = i;
            best.T = t;
            best.DistanceSq = distanceSq;
            best.Point = q;
        }
    }
    return best;
}

BestRoute RidePrefetch::BestPolyline(std::span<const RoutePolyline> candidates, const glm::vec3& position,
                                     float maxDistance)
{
    BestRoute best;
    float limit = maxDistance * maxDistance;
    for (const RoutePolyline& candidate : candidates) {
        if (candidate.Points.size() < 2)
            continue;
        const PolylineProjection projection = Project(candidate.Points, position, candidate.Closed);
        if (projection.DistanceSq < limit) {
            best.Found = true;
            // Copies the span, not the points, so the route's storage must outlive the result.
            best.Route = candidate;
            best.Projection = projection;
            limit = projection.DistanceSq;
        }
    }
    return best;
}

glm::vec3 RidePrefetch::SegmentDir(std::span<const VoxelCoord> points, std::int32_t segment)
{
    // The negative test must come before the unsigned cast below, which would turn -1 into a huge
    // index.
    if (points.empty() || segment < 0)
        return glm::vec3(0.0f);
    const auto i = static_cast<std::size_t>(segment) % points.size();
    const glm::vec3 d = V(points[(i + 1) % points.size()]) - V(points[i]);
    const float lengthSq = glm::dot(d, d);
    if (lengthSq <= 1e-6f)
        return glm::vec3(0.0f);
    return d / std::sqrt(lengthSq);
}

bool RidePrefetch::Advance(std::int32_t& segment, float& t, bool forward, std::int32_t segmentCount, bool closed)
{
    // When an open route ends, segment is left one past the range and t is unchanged, so the
    // caller must stop using both.
    if (forward) {
        ++segment;
        if (segment >= segmentCount) {
            if (!closed)
                return false;
            segment = 0;
        }
        t = 0.0f;
        return true;
    }
    --segment;
    if (segment < 0) {
        if (!closed)
            return false;
        segment = segmentCount - 1;
    }
    t = 1.0f;
    return true;
}

void RidePrefetch::Emit(const glm::vec3& point, ChunkSet& set)
{
    // Rounds down rather than toward zero, so -0.5 belongs to voxel -1 and not to voxel 0.
    const VoxelCoord voxel(Core::SaturatingFloor<std::int64_t>(point.x), Core::SaturatingFloor<std::int64_t>(point.y),
                           Core::SaturatingFloor<std::int64_t>(point.z));
    set.insert(voxel.ToChunk());
}

void RidePrefetch::ChunksAhead(std::span<const VoxelCoord> points, bool closed, const PolylineProjection& projection,
                               const glm::vec3& direction, float reach, ChunkSet& set)
{
    if (points.size() < 2)
        return;
    const std::int32_t n = SegmentCount(points, closed);
    bool forward = true;
    if (glm::dot(direction, direction) >= 1e-6f)
        forward = glm::dot(direction, SegmentDir(points, projection.Segment)) >= 0.0f;

    glm::vec3 current = projection.Point;
    // At least two points means n is at least 1, so the clamp bounds are valid.
    std::int32_t segment = std::clamp(projection.Segment, 0, n - 1);
    float t = projection.T;
    float travelled = 0.0f;
    // Every pass costs one, which ends the walk even on a closed loop whose points all coincide
    // and where travelled never grows. Ten segments allow 104 passes.
    std::int64_t budget = 4 * static_cast<std::int64_t>(n) + 64;
    for (;;) {
        // Emitting before the reach test adds the starting chunk even for a reach of zero.
        Emit(current, set);
        if (travelled >= reach || budget <= 0)
            return;
        const glm::vec3 a = V(points[static_cast<std::size_t>(segment)]);
        const glm::vec3 b = V(points[static_cast<std::size_t>(segment + 1) % points.size()]);
        const float length = glm::length(b - a);
        const float remaining = forward ? (1.0f - t) * length : t * length;
        --budget;
        // A step is at most 16 and more than 16 remains, so t can't pass the segment's end. With
        // 40 voxels left, two steps leave 8, and the code below jumps to the vertex.
        if (remaining > StepVoxels && length >= 1e-4f) {
            const float step = std::min(reach - travelled, StepVoxels);
            t = forward ? t + step / length : t - step / length;
            current = a + (b - a) * t;
            travelled += step;
            continue;
        }
        // The whole remainder is counted without trimming it to the reach, so the next stop can
        // lie up to 16 voxels beyond it.
        travelled += std::max(remaining, 0.0f);
        if (!Advance(segment, t, forward, n, closed))
            return;
        const std::size_t first = static_cast<std::size_t>(segment);
        // Walking backward enters a segment at its second point, matching the t = 1 set by
        // Advance.
        current = forward ? V(points[first]) : V(points[(first + 1) % points.size()]);
    }
}

float RidePrefetch::ReachFor(float speed)
{
    // The floor gives 1000 voxels at any speed up to 40; the cap takes over from 81.92 voxels per
    // second.
    return std::min(std::max(speed, 40.0f) * 25.0f, 2048.0f);
}

} // namespace Kestrelmoor::Client::World
