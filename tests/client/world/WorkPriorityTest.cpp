#include "client/world/WorkPriority.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client::World {
namespace {

using Core::Worlds::ChunkCoord;

WorkFocus Focus(float x, float y, float z, float fx = 0.0f, float fy = 0.0f, float fz = 0.0f)
{
    return WorkFocus{x, y, z, fx, fy, fz};
}

TEST(WorkPriorityTest, ChunkPriorityIsSquaredDistanceFromTheCentreMinusEightPerChunkAhead)
{
    struct Case {
        ChunkCoord Chunk;
        WorkFocus Focus;
        float Expected;
    };
    const Case cases[] = {
        // (0.5² × 3) with no direction.
        {{0, 0, 0}, Focus(0, 0, 0), 0.75f},
        // Looking along +X: 0.75 - 8 × 0.5.
        {{0, 0, 0}, Focus(0, 0, 0, 1, 0, 0), -3.25f},
        // Two chunks ahead: 6.25 + 0.25 + 0.25 - 8 × 2.5.
        {{2, 0, 0}, Focus(0, 0, 0, 1, 0, 0), -13.25f},
        // Two chunks behind: 2.25 + 0.5 + 8 × 1.5.
        {{-2, 0, 0}, Focus(0, 0, 0, 1, 0, 0), 14.75f},
        // Off to the side, focus inside a chunk: dx 1, dy 0, dz -2 -> 5 - 8 × (-2 × -1).
        {{3, 1, -4}, Focus(2.5f, 1.5f, -1.5f, 0, 0, -1), -11.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(WorkPriority::ChunkPriority(c.Chunk, c.Focus), c.Expected) << c.Chunk.ToString();
}

TEST(WorkPriorityTest, PriorityIsEvaluatedInSinglePrecisionLeftToRight)
{
    // dx² = 2^24 absorbs each of the two 1s added after it; exact or regrouped sums would give 2^24 + 2.
    const WorkFocus focus = Focus(0.5f, -0.5f, -0.5f);
    EXPECT_EQ(WorkPriority::ChunkPriority({4096, 0, 0}, focus), 16777216.0f);
    EXPECT_EQ(WorkPriority::Priority(4096.0f, 1.0f, 1.0f, focus, 4.0f), 16777216.0f);
    // k + k multiplies the whole dot product: 9 - 2 × 2.5 × (3 × 0.6) with forward not unit.
    EXPECT_FLOAT_EQ(WorkPriority::Priority(3.0f, 0.0f, 0.0f, Focus(0, 0, 0, 0.6f, 0, 0), 2.5f), 0.0f);
}

TEST(WorkPriorityTest, TilePriorityIgnoresHeight)
{
    const WorkFocus focus = Focus(1.0f, 100.0f, 2.0f, 0, 0, 1);
    // dx = 0.5, dz = 1.5: 0.25 + 2.25 - 8 × 1.5.
    EXPECT_FLOAT_EQ(WorkPriority::TilePriority(TileKey{1, 3}, focus), -9.5f);
}

TEST(WorkPriorityTest, StaleChunksLieBeyondTheRadiusPlusMargin)
{
    const WorkFocus focus = Focus(10.7f, 5.2f, -3.1f); // focus chunk (10, 5, -4)
    struct Case {
        ChunkCoord Chunk;
        bool Stale;
    };
    const Case cases[] = {
        {{10, 5, -4}, false},
        {{15, 5, -4}, false},
        {{16, 5, -4}, true},
        {{5, 5, -4}, false},
        {{4, 5, -4}, true},
        {{10, 5, 1}, false},
        {{10, 5, 2}, true},
        {{10, 5, -9}, false},
        {{10, 5, -10}, true},
        // Up radius 2 + margin 1, down radius 0 + margin 1.
        {{10, 8, -4}, false},
        {{10, 9, -4}, true},
        {{10, 4, -4}, false},
        {{10, 3, -4}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkPriority::IsStaleChunk(c.Chunk, focus, 4, 2, 0, 1), c.Stale) << c.Chunk.ToString();
}

TEST(WorkPriorityTest, StalenessOfANonFiniteFocusNeitherOverflowsNorCrashes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN counts as chunk 0.
    EXPECT_FALSE(WorkPriority::IsStaleChunk({1, 0, -1}, Focus(nan, nan, nan), 1, 1, 1, 0));
    EXPECT_TRUE(WorkPriority::IsStaleChunk({5, 0, 0}, Focus(nan, nan, nan), 1, 1, 1, 0));
    // Infinities saturate: the far corner of the 32-bit range is near, the other end is far (no wrap).
    EXPECT_FALSE(WorkPriority::IsStaleChunk({INT32_MAX, INT32_MAX, INT32_MAX}, Focus(inf, inf, inf), 0, 0, 0, 0));
    EXPECT_TRUE(WorkPriority::IsStaleChunk({INT32_MIN, 0, 0}, Focus(inf, 0, 0), INT32_MAX, 0, 0, 0));
    EXPECT_FALSE(WorkPriority::IsStaleChunk({INT32_MIN, 0, 0}, Focus(-inf, 0, 0), 0, 0, 0, 0));
    // Radius plus margin beyond 32 bits.
    EXPECT_FALSE(WorkPriority::IsStaleChunk({INT32_MIN, 0, 0}, Focus(1e9f, 0, 0), INT32_MAX, 0, 0, INT32_MAX));
}

TEST(WorkPriorityTest, ChunkFocusScalesToChunksAndNormalisesTheDirection)
{
    const WorkFocus focus = WorkPriority::ChunkFocus(64.0f, -16.0f, 320.0f, 0.0f, 3.0f, 4.0f);
    EXPECT_EQ(focus, Focus(2.0f, -0.5f, 10.0f, 0.0f, 0.6f, 0.8f));
    const WorkFocus still = WorkPriority::ChunkFocus(32.0f, 0.0f, 0.0f, 0.0f, 0.0005f, 0.0f);
    EXPECT_EQ(still, Focus(1.0f, 0.0f, 0.0f));
    // Without a direction the priority is the plain squared distance.
    EXPECT_FLOAT_EQ(WorkPriority::ChunkPriority({1, 0, 0}, still), 0.25f + 0.25f + 0.25f);
}

TEST(WorkFocusTest, EqualityCountsNaNsInTheSameFieldAsEqual)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Focus(nan, 1, 2), Focus(nan, 1, 2));
    EXPECT_NE(Focus(nan, 1, 2), Focus(0, 1, 2));
    EXPECT_NE(Focus(1, 2, 3, 0, 0, 1), Focus(1, 2, 3, 0, 1, 0));
    EXPECT_EQ(Focus(1.5f, -2, 0.25f, 0, 0, 1).ToString(),
              "WorkFocus { X = 1.5, Y = -2, Z = 0.25, ForwardX = 0, ForwardY = 0, ForwardZ = 1 }");
}

} // namespace
} // namespace Kestrelmoor::Client::World
