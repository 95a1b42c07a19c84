/*
 * Checks a plan that moves the clock from one tick to another within a short real time, faster
 * than the normal 240 ticks per second. A plan comes from a factory that answers implausible input
 * with an empty optional, so the tests assert a result before they read it. The plan then gives
 * the tick due at a moment in real time, following a smooth easing curve.
 */
#include "simulation/TimeSweepPlan.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace Kestrelmoor::Simulation {
namespace {

TEST(TimeSweepPlanTest, FromWireAcceptsOnlyPlausibleSweeps)
{
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t start, end;
        std::int32_t ms;
        bool accepted;
    } cases[] = {
        {0, 100000, 100, true},     {0, 24, 100, false}, // 24 ticks is no more than real time over a tenth
        {0, 25, 100, true},         {0, 100000, 150, false},  {0, 100000, 700000, false}, {0, 1000000000, 600000, true},
        {0, 100000, 0, false},      {0, 100000, -100, false}, {-1, 100000, 100, false},   {100, 100, 100, false},
        {100, 50, 100, false},      {0, Max, 600000, true}, // the widest span cannot overflow
        {Max - 1, Max, 100, false},
    };
    // The duration must be a whole number of tenths, so 150 ms fails, and 600000 ms is still
    // accepted.
    for (const auto& c : cases) {
        const auto plan = TimeSweepPlan::FromWire(c.start, c.end, c.ms);
        EXPECT_EQ(plan.has_value(), c.accepted) << c.start << " " << c.end << " " << c.ms;
    }
    const auto tenth = TimeSweepPlan::FromWire(0, 100000, 100);
    ASSERT_TRUE(tenth);
    EXPECT_EQ(tenth->DurationTenths(), 1);
    EXPECT_DOUBLE_EQ(tenth->DurationSeconds(), 0.1);
    EXPECT_EQ(tenth->ExtraTicks(), 100000 - 24);
}

TEST(TimeSweepPlanTest, PlannedTicksOfATenSecondSweep)
{
    const auto plan = TimeSweepPlan::FromWire(1000, 100000, 10000);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->StartTick(), 1000);
    EXPECT_EQ(plan->EndTick(), 100000);
    // The span of 99000 less the 2400 ticks that ten seconds take at the normal rate.
    EXPECT_EQ(plan->ExtraTicks(), 96600);
    EXPECT_DOUBLE_EQ(plan->PlannedTickAt(5), 50500);
    EXPECT_DOUBLE_EQ(plan->PlannedTickAt(-3), 1000);
    EXPECT_DOUBLE_EQ(plan->PlannedTickAt(0), 1000);
    EXPECT_DOUBLE_EQ(plan->PlannedTickAt(10), 100000);
    // Past the end, time goes on at the normal rate: 100000 + 2 * 240.
    EXPECT_DOUBLE_EQ(plan->PlannedTickAt(12), 100480);
    double previous = plan->PlannedTickAt(-1);
    // Runs from 0 s to 13 s, across the end of the sweep, where a bad join would show as a step
    // back.
    for (int i = 0; i <= 1300; ++i) {
        const double tick = plan->PlannedTickAt(i * 0.01);
        EXPECT_GE(tick, previous) << i;
        previous = tick;
    }
}

TEST(TimeSweepPlanTest, EaseIsSmootherstep)
{
    EXPECT_DOUBLE_EQ(TimeSweepPlan::Ease(-1), 0);
    EXPECT_DOUBLE_EQ(TimeSweepPlan::Ease(0), 0);
    // 6t^5 - 15t^4 + 10t^3 at 0.25 is 0.005859375 - 0.05859375 + 0.15625.
    EXPECT_DOUBLE_EQ(TimeSweepPlan::Ease(0.25), 0.103515625);
    EXPECT_DOUBLE_EQ(TimeSweepPlan::Ease(0.5), 0.5);
    EXPECT_DOUBLE_EQ(TimeSweepPlan::Ease(1), 1);
    EXPECT_DOUBLE_EQ(TimeSweepPlan::Ease(2), 1);
}

} // namespace
} // namespace Kestrelmoor::Simulation
