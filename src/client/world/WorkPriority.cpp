#include "client/world/WorkPriority.hpp"

#include <cmath>

#include "core/IntMath.hpp"

namespace Kestrelmoor::Client::World {

float WorkPriority::Priority(float dx, float dy, float dz, const WorkFocus& focus, float k)
{
    const float distanceSq = dx * dx + dy * dy + dz * dz;
    const float ahead = dx * focus.ForwardX + dy * focus.ForwardY + dz * focus.ForwardZ;
    return distanceSq - (k + k) * ahead;
}

float WorkPriority::ChunkPriority(const Core::Worlds::ChunkCoord& chunk, const WorkFocus& focus)
{
    return Priority(static_cast<float>(chunk.X) + 0.5f - focus.X, static_cast<float>(chunk.Y) + 0.5f - focus.Y,
                    static_cast<float>(chunk.Z) + 0.5f - focus.Z, focus, 4.0f);
}

float WorkPriority::TilePriority(const TileKey& tile, const WorkFocus& focus)
{
    return Priority(static_cast<float>(tile.X) + 0.5f - focus.X, 0.0f, static_cast<float>(tile.Z) + 0.5f - focus.Z,
                    focus, 4.0f);
}

bool WorkPriority::IsStaleChunk(const Core::Worlds::ChunkCoord& chunk, const WorkFocus& focus,
                                std::int32_t horizontal, std::int32_t up, std::int32_t down, std::int32_t margin)
{
    // In 64 bits: chunk and focus may lie at opposite ends of the 32-bit range.
    const std::int64_t fx = Core::SaturatingFloor<std::int32_t>(focus.X);
    const std::int64_t fy = Core::SaturatingFloor<std::int32_t>(focus.Y);
    const std::int64_t fz = Core::SaturatingFloor<std::int32_t>(focus.Z);
    const std::int64_t side = static_cast<std::int64_t>(horizontal) + margin;
    const std::int64_t x = chunk.X;
    const std::int64_t y = chunk.Y;
    const std::int64_t z = chunk.Z;
    return std::abs(x - fx) > side || std::abs(z - fz) > side || y - fy > static_cast<std::int64_t>(up) + margin
        || fy - y > static_cast<std::int64_t>(down) + margin;
}

WorkFocus WorkPriority::ChunkFocus(float eyeX, float eyeY, float eyeZ, float forwardX, float forwardY, float forwardZ)
{
    WorkFocus focus;
    focus.X = eyeX * 0.03125f;
    focus.Y = eyeY * 0.03125f;
    focus.Z = eyeZ * 0.03125f;
    const float lengthSq = forwardX * forwardX + forwardY * forwardY + forwardZ * forwardZ;
    if (lengthSq > 1e-6f) {
        const float length = std::sqrt(lengthSq);
        focus.ForwardX = forwardX / length;
        focus.ForwardY = forwardY / length;
        focus.ForwardZ = forwardZ / length;
    }
    return focus;
}

} // namespace Kestrelmoor::Client::World
