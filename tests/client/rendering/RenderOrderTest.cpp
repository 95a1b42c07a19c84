/*
 * Checks the orderings used for chunks and far tiles: which chunk to evict first, which opaque
 * chunk to draw first, and how tiles are sorted and measured. The comparison functions are handed
 * to std::sort or called directly, so they must be strict: an item never comes before its equal.
 */
#include "client/rendering/RenderOrder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Kestrelmoor::Client::Rendering::RenderOrder;
using Kestrelmoor::Core::Worlds::ChunkCoord;

TEST(RenderOrderTest, EvictionTakesTheFarthestThenTheLongestUnwanted)
{
    struct Candidate {
        ChunkCoord Chunk;
        std::int64_t LastWanted;
    };
    const ChunkCoord eye(10, 2, -4);
    std::vector<Candidate> candidates{
        {{12, 2, -4}, 50}, {{10, 2, 1}, 90}, {{10, 2, -9}, 30}, {{8, 2, -4}, 20}, {{10, 2, -4}, 1}};
    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        return RenderOrder::EvictBefore(RenderOrder::ChunkDistanceSquared(a.Chunk, eye), a.LastWanted,
                                        RenderOrder::ChunkDistanceSquared(b.Chunk, eye), b.LastWanted);
    });
    // Distance 25 (stamps 30, 90: the older first), then distance 4 (stamps 20, 50), then 0.
    const std::int64_t expectedStamps[] = {30, 90, 20, 50, 1};
    // The stamps are all different, so they are enough to identify the candidates after sorting.
    for (std::size_t i = 0; i < candidates.size(); ++i)
        EXPECT_EQ(candidates[i].LastWanted, expectedStamps[i]) << i;
    EXPECT_EQ(RenderOrder::ChunkDistanceSquared({-3, 1, 2}, {1, -1, 0}), 16 + 4 + 4);
}

TEST(RenderOrderTest, OpaqueChunksDrawFrontToBackWithNanFirst)
{
    const glm::dvec3 eye(1000016.0, 40.0, -2000000.0);
    const ChunkCoord near(31250, 1, -62500); // centre (1000016, 48, -1999984)
    const ChunkCoord far(31251, 1, -62500);
    const float nearKey = RenderOrder::ChunkCentreDistanceSquared(eye, near);
    // The eye is 0, 8 and 16 away from the centre along x, y and z, so the key is 0 + 64 + 256 =
    // 320. The next chunk along x adds 32 * 32 = 1024.
    EXPECT_EQ(nearKey, 0.0f + 64.0f + 256.0f);
    EXPECT_LT(nearKey, RenderOrder::ChunkCentreDistanceSquared(eye, far));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> keys{9.0f, nan, 1.0f, 4.0f, nan, 0.5f};
    // A plain less-than is not a valid ordering for std::sort once NaN is among the keys, so NaN
    // needs a fixed place.
    std::sort(keys.begin(), keys.end(), RenderOrder::AscendingNanFirst);
    EXPECT_TRUE(std::isnan(keys[0]));
    EXPECT_TRUE(std::isnan(keys[1]));
    EXPECT_EQ(keys[2], 0.5f);
    EXPECT_EQ(keys[5], 9.0f);
    EXPECT_FALSE(RenderOrder::AscendingNanFirst(nan, nan));
}

TEST(RenderOrderTest, FarTilesTieBreakByXThenZAndUpdateByDistance)
{
    // X decides first: 2 comes before 3 although its z is larger.
    EXPECT_TRUE(RenderOrder::TileBefore(2, 5, 3, 1));
    EXPECT_FALSE(RenderOrder::TileBefore(3, 1, 2, 5));
    EXPECT_TRUE(RenderOrder::TileBefore(2, -1, 2, 0));
    EXPECT_FALSE(RenderOrder::TileBefore(2, 0, 2, 0));
    EXPECT_EQ(RenderOrder::TileDistanceSquared(-3, 4, 0, 0), 25);
    // Each axis differs by 200000, and 2 * 200000 * 200000 does not fit in 32 bits, so the sum
    // needs 64-bit arithmetic.
    EXPECT_EQ(RenderOrder::TileDistanceSquared(100000, -100000, -100000, 100000), 80000000000LL);
}

} // namespace
