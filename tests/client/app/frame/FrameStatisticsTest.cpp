#include "client/app/frame/FrameStatistics.hpp"

#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "client/world/SightField.hpp"

namespace Kestrelmoor::Client {
namespace {

TEST(FrameStatisticsTest, TheFrameRateStartsAtTheFirstFrameAndThenEases)
{
    FrameStatistics stats;
    EXPECT_EQ(stats.FrameRate(), 0.0f);
    stats.FeedFrame(0.0); // no time: unchanged
    EXPECT_EQ(stats.FrameRate(), 0.0f);
    stats.FeedFrame(0.02);
    EXPECT_FLOAT_EQ(stats.FrameRate(), 50.0f);
    stats.FeedFrame(0.01);
    EXPECT_FLOAT_EQ(stats.FrameRate(), 0.95f * 50.0f + 0.05f * 100.0f);
    const float before = stats.FrameRate();
    stats.FeedFrame(0.0);
    stats.FeedFrame(-1.0);
    EXPECT_EQ(stats.FrameRate(), before);
}

TEST(FrameStatisticsTest, TheSchedulerRatesArePerSecondSinceTheLastSample)
{
    FrameStatistics stats;
    // Nothing before a second of the clock.
    EXPECT_EQ(stats.SampleIfDue(0.999, {10, 10, 10, 10}), std::nullopt);
    EXPECT_EQ(stats.CurrentRates(), FrameStatistics::Rates{});
    // The first sample counts from the clock's start and totals of 0.
    EXPECT_EQ(stats.SampleIfDue(2.0, {100, 60, 4, 50}), std::optional<double>(2.0));
    EXPECT_EQ(stats.CurrentRates(), (FrameStatistics::Rates{50.0, 30.0, 2.0, 25.0}));
    EXPECT_EQ(stats.SampleIfDue(2.5, {1000, 1000, 1000, 1000}), std::nullopt);
    EXPECT_EQ(stats.SampleIfDue(4.5, {300, 160, 4, 50}), std::optional<double>(2.5));
    EXPECT_EQ(stats.CurrentRates(), (FrameStatistics::Rates{80.0, 40.0, 0.0, 0.0}));
}

using Core::Worlds::ChunkCoord;

TEST(FrameStatisticsTest, TheVisibleSetCountsTheChunksAheadOfTheEyeAndThoseProcessed)
{
    const World::SightField open = World::SightField::Build({0, 0, 0}, 4, 16.0f, {});
    // Processed: the chunks of the eye's own row of columns (dz == 0).
    const auto row = [](const ChunkCoord& c) { return c.Z == 5; };
    struct Case {
        glm::vec3 Forward;
        const char* Expected;
    };
    // A 3 x 3 x 3 box around chunk (0, 0, 5): half of it and its middle plane lie ahead.
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, " visSet 6/18"},  // dx >= 0
        {{-3.0f, 0.0f, 0.0f}, " visSet 6/18"}, // dx <= 0, any length
        {{0.0f, 0.0f, 0.0f}, " visSet 9/18"},  // no direction: north, dz >= 0
        {{0.0f, 0.0f, -1.0f}, " visSet 9/18"}, // dz <= 0
        {{1.0f, 0.0f, 1.0f}, " visSet 6/18"},  // dx + dz >= 0: 6 per layer
    };
    for (const Case& c : cases) {
        const FrameStatistics::ViewBox box{{0, 0, 5}, 1, 1, 1, c.Forward};
        EXPECT_EQ(FrameStatistics::VisibleSetTerm(&open, box, row), c.Expected)
            << c.Forward.x << "," << c.Forward.z;
    }
    // Without a sight field the term is empty.
    EXPECT_EQ(FrameStatistics::VisibleSetTerm(nullptr, {{0, 0, 5}, 1, 1, 1, {1.0f, 0.0f, 0.0f}}, row), "");
}

TEST(FrameStatisticsTest, TheVisibleSetLeavesOutTheChunksTheSightFieldDemotes)
{
    // A wall of tall buildings two to five columns east of the eye hides what stands behind it.
    const std::vector<World::SightField::Occluder> wall{{WorldGen::Structures::VoxelBox{64, 0, -256, 192, 200, 288}, false}};
    const World::SightField field = World::SightField::Build({0, 0, 0}, 8, 16.0f, wall);
    std::vector<ChunkCoord> counted;
    const auto record = [&counted](const ChunkCoord& c) {
        counted.push_back(c);
        return true;
    };
    const std::string term = FrameStatistics::VisibleSetTerm(&field, {{0, 0, 0}, 6, 0, 0, {1.0f, 0.0f, 0.0f}}, record);
    // Of the 7 x 13 chunks ahead, those behind or inside the wall are not counted.
    ASSERT_LT(counted.size(), 7u * 13u);
    EXPECT_EQ(term, " visSet " + std::to_string(counted.size()) + "/" + std::to_string(counted.size()));
    for (const ChunkCoord& c : counted)
        EXPECT_EQ(field.DemotionPenalty(c, true, true), 0.0f) << c.X << "," << c.Z;
    const std::set<std::tuple<int, int>> columns = [&] {
        std::set<std::tuple<int, int>> out;
        for (const ChunkCoord& c : counted)
            out.insert({c.X, c.Z});
        return out;
    }();
    // The near side of the wall stays in the set, the far side does not.
    EXPECT_TRUE(columns.contains({1, 0}));
    EXPECT_FALSE(columns.contains({6, 0}));
}

} // namespace
} // namespace Kestrelmoor::Client
