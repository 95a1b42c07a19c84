#pragma once

#include <cstdint>
#include <cstdlib>

#include "client/world/TileKey.hpp"
#include "client/world/WorkFocus.hpp"
#include "core/IntMath.hpp"
#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client::World {

// The priority and staleness formulas every background builder shares. Lower priorities are
// taken first. Defined here so that a queue's scan over thousands of keys can inline them.
class WorkPriority {
public:
    // The squared distance minus a bonus of 2k times the distance along the view direction, in
    // single precision and in this order: (dx*dx + dy*dy + dz*dz) - (k + k) * (dx*fx + dy*fy + dz*fz).
    static float Priority(float dx, float dy, float dz, const WorkFocus& focus, float k)
    {
        const float distanceSq = dx * dx + dy * dy + dz * dz;
        const float ahead = dx * focus.ForwardX + dy * focus.ForwardY + dz * focus.ForwardZ;
        return distanceSq - (k + k) * ahead;
    }

    // Measured from the chunk's centre with a bonus of 8 chunks per chunk ahead.
    static float ChunkPriority(const Core::Worlds::ChunkCoord& chunk, const WorkFocus& focus)
    {
        return Priority(static_cast<float>(chunk.X) + 0.5f - focus.X, static_cast<float>(chunk.Y) + 0.5f - focus.Y,
                        static_cast<float>(chunk.Z) + 0.5f - focus.Z, focus, 4.0f);
    }

    // The same on the ground plane, from the tile's centre.
    static float TilePriority(const TileKey& tile, const WorkFocus& focus)
    {
        return Priority(static_cast<float>(tile.X) + 0.5f - focus.X, 0.0f, static_cast<float>(tile.Z) + 0.5f - focus.Z,
                        focus, 4.0f);
    }

    // Whether a chunk lies more than radius + margin chunks from the focus chunk: sideways in X or
    // Z, above it or below it. The focus chunk is the floor of the focus position (NaN gives 0,
    // values outside 32 bits their nearest bound).
    static bool IsStaleChunk(const Core::Worlds::ChunkCoord& chunk, const WorkFocus& focus, std::int32_t horizontal,
                             std::int32_t up, std::int32_t down, std::int32_t margin)
    {
        // In 64 bits: chunk and focus may lie at opposite ends of the 32-bit range.
        const std::int64_t fx = Core::SaturatingFloor<std::int32_t>(focus.X);
        const std::int64_t fy = Core::SaturatingFloor<std::int32_t>(focus.Y);
        const std::int64_t fz = Core::SaturatingFloor<std::int32_t>(focus.Z);
        const std::int64_t side = static_cast<std::int64_t>(horizontal) + margin;
        const std::int64_t x = chunk.X;
        const std::int64_t y = chunk.Y;
        const std::int64_t z = chunk.Z;
        return std::abs(x - fx) > side || std::abs(z - fz) > side || y - fy > static_cast<std::int64_t>(up) + margin ||
               fy - y > static_cast<std::int64_t>(down) + margin;
    }

    // The chunk focus of an eye at world voxel position (x, y, z) looking along forward: the
    // position in chunks and the unit forward, or no direction when forward is (nearly) zero.
    static WorkFocus ChunkFocus(float eyeX, float eyeY, float eyeZ, float forwardX, float forwardY, float forwardZ);
};

// The orders chunk and tile owners hand to their queues, as types the queue's scan can inline.
struct ChunkPriorityOrder {
    static constexpr bool FocusOnly = true; // the priority depends on the key and the focus alone
    float operator()(const Core::Worlds::ChunkCoord& chunk, const WorkFocus& focus) const
    {
        return WorkPriority::ChunkPriority(chunk, focus);
    }
    int operator()(const Core::Worlds::ChunkCoord& a, const Core::Worlds::ChunkCoord& b) const
    {
        return Core::Worlds::ChunkCoord::Compare(a, b);
    }
};

struct TilePriorityOrder {
    static constexpr bool FocusOnly = true;
    float operator()(const TileKey& tile, const WorkFocus& focus) const
    {
        return WorkPriority::TilePriority(tile, focus);
    }
    int operator()(const TileKey& a, const TileKey& b) const { return TileKey::Compare(a, b); }
};

} // namespace Kestrelmoor::Client::World
