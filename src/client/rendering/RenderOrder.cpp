/*
 * Supplies the distance keys and comparisons by which chunks and far tiles are sorted. The
 * functions keep no state: a caller computes squared distances first and passes them to the
 * comparison, and no square root is needed because squares keep the same order.
 */
#include "client/rendering/RenderOrder.hpp"

#include <cmath>

#include <glm/geometric.hpp>

namespace Kestrelmoor::Client::Rendering {

std::int64_t RenderOrder::ChunkDistanceSquared(const Core::Worlds::ChunkCoord& chunk,
                                               const Core::Worlds::ChunkCoord& eyeChunk)
{
    // Widened before subtracting and multiplying: a gap of 50,000 chunks squares to 2,500,000,000,
    // which is past the 32-bit range.
    const std::int64_t dx = std::int64_t{chunk.X} - eyeChunk.X;
    const std::int64_t dy = std::int64_t{chunk.Y} - eyeChunk.Y;
    const std::int64_t dz = std::int64_t{chunk.Z} - eyeChunk.Z;
    return dx * dx + dy * dy + dz * dz;
}

bool RenderOrder::EvictBefore(std::int64_t distanceSquaredA, std::int64_t lastWantedA, std::int64_t distanceSquaredB,
                              std::int64_t lastWantedB)
{
    if (distanceSquaredA != distanceSquaredB)
        return distanceSquaredA > distanceSquaredB;
    return lastWantedA < lastWantedB;
}

float RenderOrder::ChunkCentreDistanceSquared(const glm::dvec3& eye, const Core::Worlds::ChunkCoord& chunk)
{
    const auto origin = chunk.Origin();
    const glm::dvec3 centre(static_cast<double>(origin.X) + 16.0, static_cast<double>(origin.Y) + 16.0,
                            static_cast<double>(origin.Z) + 16.0);
    const glm::dvec3 d = centre - eye;
    // Only the finished square is narrowed to float; narrowing the positions first would lose the
    // small offsets.
    return static_cast<float>(glm::dot(d, d));
}

bool RenderOrder::AscendingNanFirst(float a, float b)
{
    // Two NaNs count as equal. A bare a < b would make NaN equivalent to both 1 and 2 although 1 <
    // 2, which breaks the ordering std::sort requires.
    if (std::isnan(a))
        return !std::isnan(b);
    if (std::isnan(b))
        return false;
    return a < b;
}

bool RenderOrder::TileBefore(std::int32_t ax, std::int32_t az, std::int32_t bx, std::int32_t bz)
{
    if (ax != bx)
        return ax < bx;
    return az < bz;
}

std::int64_t RenderOrder::TileDistanceSquared(std::int32_t x, std::int32_t z, std::int32_t centreX,
                                              std::int32_t centreZ)
{
    const std::int64_t dx = std::int64_t{x} - centreX;
    const std::int64_t dz = std::int64_t{z} - centreZ;
    return dx * dx + dz * dz;
}

} // namespace Kestrelmoor::Client::Rendering
