#pragma once

#include <cstdint>

#include "client/world/TileKey.hpp"
#include "client/world/WorkFocus.hpp"
#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client::World {

// The priority and staleness formulas every background builder shares. Lower priorities are
// taken first.
class WorkPriority {
public:
    // The squared distance minus a bonus of 2k times the distance along the view direction, in
    // single precision and in this order: (dx*dx + dy*dy + dz*dz) - (k + k) * (dx*fx + dy*fy + dz*fz).
    static float Priority(float dx, float dy, float dz, const WorkFocus& focus, float k);

    // Measured from the chunk's centre with a bonus of 8 chunks per chunk ahead.
    static float ChunkPriority(const Core::Worlds::ChunkCoord& chunk, const WorkFocus& focus);

    // The same on the ground plane, from the tile's centre.
    static float TilePriority(const TileKey& tile, const WorkFocus& focus);

    // Whether a chunk lies more than radius + margin chunks from the focus chunk: sideways in X or
    // Z, above it or below it. The focus chunk is the floor of the focus position (NaN gives 0,
    // values outside 32 bits their nearest bound).
    static bool IsStaleChunk(const Core::Worlds::ChunkCoord& chunk, const WorkFocus& focus, std::int32_t horizontal,
                             std::int32_t up, std::int32_t down, std::int32_t margin);

    // The chunk focus of an eye at world voxel position (x, y, z) looking along forward: the
    // position in chunks and the unit forward, or no direction when forward is (nearly) zero.
    static WorkFocus ChunkFocus(float eyeX, float eyeY, float eyeZ, float forwardX, float forwardY, float forwardZ);
};

} // namespace Kestrelmoor::Client::World
