/*
 * Checks the plan that carries the menu's clock to the server's time of day along the shorter way
 * round the day. Ticks and a clock scale become a fraction of a day, and the signed shortest
 * difference between two fractions decides whether a sweep is needed. That difference is turned
 * back into ticks at the menu's scale, and the plan is then sampled by elapsed seconds, eased at
 * both ends.
 */
#include "client/menu/TodSweep.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

// One day at scale 24. An hour is 36000 ticks and a minute 600, which is how 36000 * 7 + 600 * 5
// reads as 07:05 below.
constexpr std::int64_t Day = 864000;

TEST(TodSweepTest, DayFractionsWrapIntoTheDayAndTheShortWayIsAtMostHalfADay)
{
    EXPECT_FLOAT_EQ(TodSweep::DayFracOf(-1, 24), static_cast<float>(Day - 1) / static_cast<float>(Day));
    EXPECT_FLOAT_EQ(TodSweep::DayFracOf(-Day / 4, 24), 0.75f);
    // Scale 48 runs the clock twice as fast: tick 216000 is half a day.
    EXPECT_FLOAT_EQ(TodSweep::DayFracOf(Day / 4, 48), 0.5f);
    for (const std::int64_t tick : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-7}, std::int64_t{3} * Day,
                                    std::numeric_limits<std::int64_t>::max()}) {
        const float f = TodSweep::DayFracOf(tick, 24);
        EXPECT_GE(f, 0.0f) << tick;
        EXPECT_LT(f, 1.0f) << tick;
    }
    struct Case {
        float From, To, Expected;
    };
    // A raw difference beyond half a day wraps by one: 0.1 - 0.9 = -0.8 becomes 0.2. An exact half
    // day is a tie and resolves to +0.5 from either side.
    for (const Case c : {Case{0.9f, 0.1f, 0.2f}, Case{0.1f, 0.9f, -0.2f}, Case{0.0f, 0.5f, 0.5f},
                         Case{0.5f, 0.0f, 0.5f}, Case{0.3f, 0.3f, 0.0f}})
        EXPECT_NEAR(TodSweep::ShortestFracDelta(c.From, c.To), c.Expected, 1e-6f) << c.From << " -> " << c.To;
}

TEST(TodSweepTest, CloseClocksNeedNoSweepAQuarterDayAheadGoesForwardAndThreeQuartersBack)
{
    const std::int64_t menu = 100000;
    EXPECT_FALSE(TodSweep::Plan(menu, 24, menu + Day / 100, 24));
    EXPECT_FALSE(TodSweep::Plan(menu, 24, menu, 24));

    const std::optional<TodSweep> ahead = TodSweep::Plan(menu, 24, menu + Day / 4, 24);
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->StartTicks, menu);
    EXPECT_GT(ahead->DurationSeconds, 2.0);
    EXPECT_LT(ahead->DurationSeconds, 2.05);
    EXPECT_NEAR(ahead->DeltaTicks, static_cast<double>(ahead->DayDelta) * Day, 1e-3);
    EXPECT_EQ(ahead->BeginText(36000 * 7 + 600 * 5),
              "ToD sync sweep: 07:05 -> server (+6.0h short way) over 2.0s, then logo fade + woosh");

    // Three quarters ahead is a difference of 0.75, which wraps to -0.25, or six hours back.
    const std::optional<TodSweep> back = TodSweep::Plan(menu, 24, menu + 3 * Day / 4, 24);
    ASSERT_TRUE(back);
    EXPECT_LT(back->DayDelta, 0.0f);
    EXPECT_EQ(back->BeginText(0),
              "ToD sync sweep: 00:00 -> server (-6.0h short way) over 2.0s, then logo fade + woosh");

    // A scale below 1 is the default 24; a faster menu clock needs fewer ticks for the same hours.
    EXPECT_EQ(TodSweep::Plan(menu, 0, menu + Day / 4, -3), ahead);
    const std::optional<TodSweep> fast = TodSweep::Plan(menu, 48, menu / 2 + Day / 8, 48);
    ASSERT_TRUE(fast);
    EXPECT_NEAR(fast->DeltaTicks, static_cast<double>(fast->DayDelta) * Day / 2, 1e-3);
}

TEST(TodSweepTest, TheSweptTickEasesInAndOutAndLandsOnTheWholeDelta)
{
    const std::optional<TodSweep> sweep = TodSweep::Plan(5000, 24, 5000 + Day / 4, 24);
    ASSERT_TRUE(sweep);
    const double d = sweep->DurationSeconds;
    EXPECT_EQ(sweep->TicksAt(-1.0), 5000);
    EXPECT_EQ(sweep->TicksAt(0.0), 5000);
    const std::int64_t end = 5000 + static_cast<std::int64_t>(std::trunc(sweep->DeltaTicks));
    EXPECT_EQ(sweep->TicksAt(d), end);
    EXPECT_EQ(sweep->TicksAt(d + 10.0), end);
    EXPECT_EQ(sweep->TicksAt(d / 2), 5000 + static_cast<std::int64_t>(sweep->DeltaTicks / 2));
    // Ticks covered in a twentieth of the sweep; starting at d / 2 - d / 40 centres that window on
    // the midpoint.
    const auto step = [&](double at) { return sweep->TicksAt(at + d / 20) - sweep->TicksAt(at); };
    EXPECT_LT(step(0.0), step(d / 2 - d / 40));
    EXPECT_LT(step(d - d / 20), step(d / 2 - d / 40));
}

} // namespace
} // namespace Kestrelmoor::Client
