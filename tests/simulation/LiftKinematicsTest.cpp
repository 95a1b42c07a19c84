/*
 * Checks the lift's travel time and its sampled state over a trip. Each sample is computed from
 * the start floor, target floor, departure tick, storey height and current tick, with no state
 * kept between calls. A trip closes the doors, rides and opens the doors again, and the cases sit
 * on and beside those boundaries, where rounding and the reported floor change.
 */
#include "simulation/LiftKinematics.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace Kestrelmoor::Simulation {
namespace {

using K = LiftKinematics;

TEST(LiftKinematicsTest, TravelTicksRunAtEightVoxelsASecondEitherWay)
{
    // Five storeys of 20 voxels make 100 voxels, which take 12.5 seconds, or 3000 ticks at 240 a
    // second.
    EXPECT_EQ(K::TravelTicks(0, 5, 20), 3000);
    EXPECT_EQ(K::TravelTicks(5, 0, 20), 3000);
    EXPECT_EQ(K::TravelTicks(3, 3, 20), 0);
    EXPECT_EQ(K::TravelTicks(0, 1, 26), 780);
}

// Floors 0 -> 3 with 20-voxel storeys, departing at tick 1000: 480 ticks of closing doors, 1800
// of ride, 240 of opening doors.
TEST(LiftKinematicsTest, TripFromFloorZeroToThree)
{
    struct Case {
        std::int64_t Now;
        LiftSample Expected;
    };
    // Heights are in 1/256 voxel, so floor 3 is 3 * 20 * 256 = 15360. Door opening is in
    // thousandths and truncates: one tick before closing ends, 1000 / 480 gives 2. The floor is -1
    // during the ride, and the flag is true only before departure and after the doors have fully
    // opened.
    const Case cases[] = {
        {999, {0, 1000, 0, true}},
        {1000, {0, 1000, 0, false}},
        {1240, {0, 500, 0, false}},
        {1479, {0, 2, 0, false}},
        {1480, {0, 0, -1, false}},
        {1480 + 900, {7680, 0, -1, false}},
        {1480 + 1799, {15351, 0, -1, false}},
        {1480 + 1800, {15360, 0, 3, false}},
        {1480 + 1800 + 120, {15360, 500, 3, false}},
        {1480 + 1800 + 239, {15360, 995, 3, false}},
        {1480 + 1800 + 240, {15360, 1000, 3, true}},
        {1'000'000'000, {15360, 1000, 3, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(K::Sample(0, 3, 1000, 20, c.Now), c.Expected) << c.Now;
}

TEST(LiftKinematicsTest, DownwardTripTruncatesTowardTheStartFloor)
{
    // Halfway down from 3 to 0 and one tick into the ride.
    EXPECT_EQ(K::Sample(3, 0, 0, 20, 480 + 900), (LiftSample{7680, 0, -1, false}));
    // One tick covers 15360 / 1800 = 8.53 units. The distance travelled is truncated to 8 before
    // it is subtracted, giving 15352; truncating the height itself would give 15351.
    EXPECT_EQ(K::Sample(3, 0, 0, 20, 481), (LiftSample{15352, 0, -1, false}));
}

TEST(LiftKinematicsTest, TripToTheSameFloorIsIdleThroughout)
{
    // With equal floors the doors do not cycle, even at the departure tick or 480 ticks after it.
    for (const std::int64_t now : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-5}, std::int64_t{0},
                                   std::int64_t{480}, std::int64_t{100'000}})
        EXPECT_EQ(K::Sample(2, 2, 0, 20, now), (LiftSample{10240, 1000, 2, true})) << now;
}

// A departure so far back that now - depart does not fit in 64 bits: the car has arrived.
TEST(LiftKinematicsTest, AncientDepartureHasArrived)
{
    constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(K::Sample(0, 3, Min, 20, Max), (LiftSample{15360, 1000, 3, true}));
    EXPECT_EQ(K::Sample(0, 3, Min, 20, 1), (LiftSample{15360, 1000, 3, true}));
    // Here the elapsed 2^62 ticks do fit, but scaling them by the ride distance would not, so
    // arrival has to be decided before any such product.
    EXPECT_EQ(K::Sample(0, 3, -(std::int64_t{1} << 62), 20, 0), (LiftSample{15360, 1000, 3, true}));
}

} // namespace
} // namespace Kestrelmoor::Simulation
