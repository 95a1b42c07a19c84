/*
 * Checks how many chunk uploads a frame may make, as frame times and the number of waiting chunks
 * change, and how the fade ramps turn distance and age into opacity. The budget keeps state
 * between calls: each Next moves it a step towards its aim, so the order of calls matters.
 */
#include "client/rendering/ChunkUploadBudget.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "client/rendering/FadeRamp.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

TEST(ChunkUploadBudgetTest, WithoutAFrameTimeTheBaseHoldsAndMoreThan50WaitingRushes)
{
    ChunkUploadBudget budget;
    budget.RushedPerFrame(40);
    EXPECT_EQ(budget.Next(50), 8);
    EXPECT_EQ(budget.Next(51), 24); // the rushed 40, clamped to the maximum
    budget.RushedPerFrame(1);
    EXPECT_EQ(budget.Next(51), 2); // clamped to the minimum
}

TEST(ChunkUploadBudgetTest, FastFramesRaiseTheBudgetInHalvingStepsAndSlowOnesLowerIt)
{
    ChunkUploadBudget budget;
    // 6 ms frames with base 8 aim at 16: 8 -> 12 -> 14 -> 15 -> 16 -> 16.
    budget.FeedFrameTime(6.0);
    std::vector<int> seen;
    // Each call closes half the remaining gap, and a gap of 1 still closes: 8 + (16 - 8) / 2 = 12,
    // and later 15 goes on to 16.
    for (int i = 0; i < 5; ++i)
        seen.push_back(budget.Next(0));
    EXPECT_EQ(seen, (std::vector<int>{12, 14, 15, 16, 16}));
    // 48 ms frames want 2 (below the base), so the base 8 is the aim: 16 -> 12 -> 10 -> 9 -> 8.
    budget.FeedFrameTime(48.0);
    seen.clear();
    for (int i = 0; i < 4; ++i)
        seen.push_back(budget.Next(0));
    EXPECT_EQ(seen, (std::vector<int>{12, 10, 9, 8}));
    // Very fast frames are capped at 24.
    budget.FeedFrameTime(0.01);
    for (int i = 0; i < 10; ++i)
        budget.Next(0);
    EXPECT_EQ(budget.Current(), 24);
}

TEST(FadeRampTest, DetailAlphaIsTheSmoothstepOfTheLast128Voxels)
{
    struct Case {
        float Distance, Outer, Band, Alpha;
    };
    // With t as the distance left to the outer edge divided by the band, alpha is t x t x (3 -
    // 2t): 32 / 128 = 0.25 gives 0.0625 x 2.5 = 0.15625. A band of 0 has no ramp, so a point
    // inside the edge is fully opaque.
    const Case cases[] = {
        {640.0f - 64.0f, 640.0f, 128.0f, 0.5f},     {640.0f - 32.0f, 640.0f, 128.0f, 0.15625f},
        {640.0f, 640.0f, 128.0f, 0.0f},             {700.0f, 640.0f, 128.0f, 0.0f},
        {640.0f - 128.0f, 640.0f, 128.0f, 1.0f},    {100.0f, 640.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(FadeRamp::DetailDistanceAlpha(c.Distance, c.Outer, c.Band), c.Alpha) << c.Distance;
}

TEST(FadeRampTest, FadeInTakesThreeTenthsOfASecond)
{
    EXPECT_EQ(FadeRamp::FadeIn(0.0), 0.0f);
    EXPECT_EQ(FadeRamp::FadeIn(-1.0), 0.0f);
    EXPECT_FLOAT_EQ(FadeRamp::FadeIn(0.15), 0.5f);
    EXPECT_EQ(FadeRamp::FadeIn(0.3), 1.0f);
    EXPECT_EQ(FadeRamp::FadeIn(5.0), 1.0f);
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
