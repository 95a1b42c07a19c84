/*
 * Checks a clock that turns local seconds into ticks at 240 per second. A reading is an offset
 * plus 240 times the seconds, held at a ceiling 360 ticks past the newest beacon tick. Anchor or a
 * first beacon sets the offset, later beacons move the target and the ceiling, Advance slews the
 * offset towards the target and TicksNow reads. The tests pass the moments in by hand, so each
 * expected reading can be worked out exactly.
 */
#include "client/scene/TransitClock.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client::Scene {
namespace {

TEST(TransitClockTest, WithoutBeaconsTheReadingStopsAtTheCeiling)
{
    TransitClock clock;
    EXPECT_FALSE(clock.IsSynced());
    clock.Anchor(1000, 10.0);
    struct Case {
        double Now, Reading;
        bool Stalled;
    };
    // Anchored at 1000, the ceiling is 1000 + 360 = 1360, reached after 1.5 s. At 11.49 the
    // reading is 1000 + 1.49 * 240 = 1357.6 and still runs; at 11.5 it touches the ceiling, which
    // already counts as stalled.
    const Case cases[] = {
        {10.0, 1000, false}, {11.0, 1240, false}, {11.49, 1357.6, false}, {11.5, 1360, true}, {30.0, 1360, true}};
    for (const Case& c : cases) {
        clock.Advance(c.Now);
        EXPECT_NEAR(clock.TicksNow(c.Now), c.Reading, 1e-6) << c.Now;
        EXPECT_EQ(clock.Stalled(), c.Stalled) << c.Now;
    }
    // Counted from the anchor at 10.0, not from the moment the ceiling was reached: 30 - 10 = 20.
    EXPECT_DOUBLE_EQ(clock.StalledSeconds(), 20.0);
    // A newer beacon raises the ceiling and the stall ends.
    EXPECT_EQ(clock.OnBeacon(1000 + 20 * 240, 30.0), 1000 + 20 * 240);
    EXPECT_NEAR(clock.TicksNow(30.0), 5800, 1e-6);
    EXPECT_FALSE(clock.Stalled());
    EXPECT_EQ(clock.StalledSeconds(), 0.0);
}

TEST(TransitClockTest, StalledSecondsStayZeroWhileRunningFreely)
{
    TransitClock clock;
    clock.Anchor(0, 0.0);
    // 1.4 s is 336 ticks, still below the 360 ticks of headroom.
    clock.TicksNow(1.4);
    EXPECT_EQ(clock.StalledSeconds(), 0.0);
    // Unsynced, nothing is stalled either.
    TransitClock fresh;
    fresh.TicksNow(100.0);
    EXPECT_EQ(fresh.StalledSeconds(), 0.0);
}

TEST(TransitClockTest, FarAheadSnapsFarBehindIsOnlyRecordedAndSlewedSlowly)
{
    TransitClock ahead;
    ahead.Anchor(1000, 10.0);
    ahead.OnBeacon(4000, 10.0);
    EXPECT_DOUBLE_EQ(ahead.TicksNow(10.0), 4000.0);
    // Taking the correction clears it, so the second call gives 0.
    EXPECT_DOUBLE_EQ(ahead.TakeSnapCorrection(), 3000.0);
    EXPECT_EQ(ahead.TakeSnapCorrection(), 0.0);

    TransitClock behind;
    behind.Anchor(10000, 10.0);
    const double offset = behind.OffsetTicks();
    behind.OnBeacon(7000, 10.0);
    EXPECT_EQ(behind.OffsetTicks(), offset);
    // Beacon minus reading, 7000 - 10000, so the value is negative while the clock leads.
    EXPECT_DOUBLE_EQ(behind.BehindTicks(), -3000.0);
    EXPECT_EQ(behind.TakeSnapCorrection(), 0.0);
    // One second later the clock has lost at most 60 ticks of its 240.
    behind.Advance(11.0);
    EXPECT_NEAR(behind.TicksNow(11.0), 10000 + 240 - 60, 1e-9);
    // A small lead is slewed at no less than 7.2 ticks per second.
    TransitClock small;
    small.Anchor(0, 0.0);
    small.OnBeacon(10, 0.0);
    small.Advance(0.1);
    EXPECT_NEAR(small.OffsetTicks(), 0.72, 1e-9);
}

TEST(TransitClockTest, BeaconsWidenToTheTickNearestThePreviousOne)
{
    TransitClock clock;
    clock.Anchor(4294967290ll, 0.0);
    // Only the low 32 bits of a beacon count. After 4294967290, a 5 means 4294967296 + 5, which is
    // 11 ticks on; -2 has the bits of 4294967294, which is 7 ticks behind the beacon before it.
    EXPECT_EQ(clock.OnBeacon(5, 0.0), 4294967301ll);
    EXPECT_EQ(clock.OnBeacon(-2, 0.0), 4294967294ll);
    // The first beacon of an unsynced clock is taken as unsigned and snaps it.
    TransitClock unsynced;
    EXPECT_EQ(unsynced.OnBeacon(-1, 3.0), 4294967295ll);
    EXPECT_TRUE(unsynced.IsSynced());
    EXPECT_DOUBLE_EQ(unsynced.TicksNow(3.0), 4294967295.0);
    // At the top of the 64-bit range the sum wraps instead of overflowing.
    TransitClock top;
    top.Anchor(std::numeric_limits<std::int64_t>::max(), 0.0);
    EXPECT_EQ(top.OnBeacon(9, 0.0), std::numeric_limits<std::int64_t>::min() + 9);
}

TEST(TransitClockTest, AnOlderBeaconSetsTheTargetOnly)
{
    TransitClock clock;
    clock.Anchor(10000, 10.0);
    clock.OnBeacon(9000, 12.0);
    // The target follows even an older tick, 9000 - 2880 = 6120, while the ceiling and the beacon
    // time stay with the highest tick so far, 10000.
    EXPECT_DOUBLE_EQ(clock.TargetOffsetTicks(), 9000.0 - 12.0 * 240.0);
    EXPECT_DOUBLE_EQ(clock.CeilingTick(), 10360.0);
    EXPECT_DOUBLE_EQ(clock.LastBeaconSeconds(), 10.0);
    clock.OnBeacon(10100, 12.5);
    EXPECT_DOUBLE_EQ(clock.CeilingTick(), 10460.0);
    EXPECT_DOUBLE_EQ(clock.LastBeaconSeconds(), 12.5);
}

TEST(TransitClockTest, AdvanceTwiceAtOneMomentDoesNothingTheSecondTime)
{
    TransitClock clock;
    clock.Anchor(1000, 0.0);
    clock.OnBeacon(1100, 0.0);
    clock.Advance(0.5);
    const double offset = clock.OffsetTicks();
    const double follow = clock.FollowOffsetTicks();
    // The offset has left its anchored value, so the equalities below compare a clock that did
    // move.
    EXPECT_GT(offset, 1000.0 - 0.0);
    clock.Advance(0.5);
    EXPECT_EQ(clock.OffsetTicks(), offset);
    EXPECT_EQ(clock.FollowOffsetTicks(), follow);
    // Unsynced, Advance is nothing at all.
    TransitClock fresh;
    fresh.Advance(5.0);
    EXPECT_EQ(fresh.OffsetTicks(), 0.0);
}

TEST(TransitClockTest, ASweepPushesTheReadingAndTheCeilingForward)
{
    // From tick 1000 to 100000 in 10 s. Halfway, at 55.0, the sweep stands at 50500 and the
    // ceiling 360 beyond it; without the sweep the clock would have stopped at 1360.
    const auto plan = Simulation::TimeSweepPlan::FromWire(1000, 100000, 10000);
    ASSERT_TRUE(plan);
    TransitClock unsynced;
    EXPECT_FALSE(unsynced.StartSweep(*plan, 50.0));
    EXPECT_FALSE(unsynced.Sweep());

    TransitClock clock;
    clock.Anchor(1000, 50.0);
    ASSERT_TRUE(clock.StartSweep(*plan, 50.0));
    clock.Advance(55.0);
    EXPECT_GE(clock.TicksNow(55.0), 50500.0);
    EXPECT_FALSE(clock.Stalled());
    EXPECT_GE(clock.CeilingTick(), 50860.0);
    clock.Advance(60.0);
    EXPECT_FALSE(clock.Sweep());
    EXPECT_GE(clock.TicksNow(60.0), 100000.0);
    // A new anchor drops a sweep.
    clock.StartSweep(*plan, 61.0);
    clock.Anchor(5, 61.0);
    EXPECT_FALSE(clock.Sweep());
}

TEST(TransitClockTest, ObservedStepsCountWhatWentBackwards)
{
    TransitClock clock;
    clock.Anchor(1000, 10.0);
    EXPECT_EQ(clock.ObserveStep(10.0), 0.0);
    EXPECT_DOUBLE_EQ(clock.ObserveStep(10.5), 120.0);
    // A quarter of a second before the last observation: -0.25 * 240 = -60.
    EXPECT_DOUBLE_EQ(clock.ObserveStep(10.25), -60.0);
    EXPECT_EQ(clock.BackwardSteps(), 1);
    EXPECT_DOUBLE_EQ(clock.MinBackwardStep(), -60.0);
    EXPECT_EQ(clock.FollowBackwardSteps(), 1);
    EXPECT_DOUBLE_EQ(clock.FollowMinBackwardStep(), -60.0);
}

TEST(TransitClockTest, ReadingsBecomeTicksWithSaturation)
{
    EXPECT_EQ(TransitClock::ToTick(1240.75), 1240);
    // Rounds down, not towards zero, so ticks stay evenly spaced across 0.
    EXPECT_EQ(TransitClock::ToTick(-2.5), -3);
    EXPECT_EQ(TransitClock::ToTick(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(TransitClock::ToTick(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(TransitClock::ToTick(std::nan("")), 0);
}

} // namespace
} // namespace Kestrelmoor::Client::Scene
