/*
 * Feeds FrameStatistics made-up frame lengths and running scheduler totals, with clock values
 * passed in as plain numbers, and checks the eased frame rate and the per-second rates that come
 * back.
 */
#include "client/app/FrameStatistics.hpp"

#include <optional>

#include <gtest/gtest.h>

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
    // An ordinary frame moves the rate a twentieth of the way: from 50 toward 100 gives 52.5.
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
    // The refused call at 2.5 left no mark: the rates still count from the sample at 2.0, so (300
    // - 100) / 2.5 = 80 and (160 - 60) / 2.5 = 40, and unchanged totals give 0.
    EXPECT_EQ(stats.SampleIfDue(4.5, {300, 160, 4, 50}), std::optional<double>(2.5));
    EXPECT_EQ(stats.CurrentRates(), (FrameStatistics::Rates{80.0, 40.0, 0.0, 0.0}));
}

} // namespace
} // namespace Kestrelmoor::Client
