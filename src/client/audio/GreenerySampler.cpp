/*
 * Measures how much foliage stands around a position by reading single voxels and counting the
 * leafy ones. Update turns its caller's clock into a sampling schedule: a due call reads twelve
 * directions at two radii and three heights through IsLeafAt, turns the count into a share and
 * moves Fraction part of the way toward it. Between readings Fraction and NextSampleTime stay as
 * they are, so it can be called every frame.
 */
#include "client/audio/GreenerySampler.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "client/world/IChunkSource.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "core/Worlds/ChunkCoord.hpp"
#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Client::Audio {

namespace {

constexpr std::array<float, 2> GreeneryRadii{11.0f, 22.0f};
constexpr std::array<std::int64_t, 3> GreeneryHeights{-2, 4, 10};
// This many leafy samples of the 72 count as fully green.
constexpr float GreeneryFullShare = 0.15f;
constexpr float GreeneryEase = 0.3f;

// The sine and cosine of the twelve directions, worked out once.
struct GreeneryDirections {
    std::array<double, GreenerySampler::Directions> Sin{};
    std::array<double, GreenerySampler::Directions> Cos{};

    GreeneryDirections()
    {
        for (int j = 0; j < GreenerySampler::Directions; ++j) {
            const double angle = 2.0 * std::numbers::pi * j / GreenerySampler::Directions;
            Sin[static_cast<std::size_t>(j)] = std::sin(angle);
            Cos[static_cast<std::size_t>(j)] = std::cos(angle);
        }
    }
};

// Floors instead of truncating, so -0.5 lands in voxel -1 and not in 0. NaN becomes 0 and huge
// values are held inside the 64-bit range, since casting either to an integer would be undefined.
std::int64_t FloorToVoxel(double v)
{
    constexpr double limit = 9.0e18;
    if (std::isnan(v))
        return 0;
    return static_cast<std::int64_t>(std::floor(std::clamp(v, -limit, limit)));
}

} // namespace

bool GreenerySampler::IsLeafAt(World::IChunkSource& chunks, std::int64_t x, std::int64_t y, std::int64_t z)
{
    const Core::Worlds::VoxelCoord voxel(x, y, z);
    const Core::Voxels::Chunk32Ptr chunk = chunks.TryGetChunkIfReady(voxel.ToChunk());
    if (chunk == nullptr)
        return false;
    const Core::Worlds::LocalVoxel local = voxel.LocalInChunk();
    switch (chunk->Get(local.X, local.Y, local.Z)) {
    case Core::Voxels::MaterialIds::TreeLeaves:
    case Core::Voxels::MaterialIds::LeavesDark:
    case Core::Voxels::MaterialIds::LeavesAutumn:
    case Core::Voxels::MaterialIds::LeavesBlossom: return true;
    default: return false;
    }
}

void GreenerySampler::Update(World::IChunkSource& chunks, const glm::vec3& position, double time)
{
    if (NextSampleTime > time)
        return;
    NextSampleTime = time + SampleInterval;
    static const GreeneryDirections directions;
    const std::int64_t baseY = FloorToVoxel(position.y);
    int hits = 0;
    for (int j = 0; j < Directions; ++j) {
        const auto i = static_cast<std::size_t>(j);
        for (const float radius : GreeneryRadii) {
            const std::int64_t x = FloorToVoxel(directions.Sin[i] * radius + position.x);
            const std::int64_t z = FloorToVoxel(directions.Cos[i] * radius + position.z);
            for (const std::int64_t offset : GreeneryHeights)
                if (IsLeafAt(chunks, x, baseY + offset, z))
                    ++hits;
        }
    }
    // Full green is reached at 72 * 0.15 = 10.8 hits, so 11 leafy samples give 1 and 5 give about
    // 0.46.
    const float fraction = std::clamp(static_cast<float>(hits) / (SampleCount * GreeneryFullShare), 0.0f, 1.0f);
    // Closes 30 % of the gap per reading: from 0 toward a steady 1 it goes 0.3, 0.51, 0.657.
    Fraction += (fraction - Fraction) * GreeneryEase;
}

} // namespace Kestrelmoor::Client::Audio
