/*
 * Checks the measures and arithmetic that decide where riders stand, board and pass through doors,
 * with 256 units to a voxel. The tests compare tables of inputs with literal results and share no
 * state, so they can run in any order. A vehicle's kind number picks both an interior and a
 * boarding box, and the two must agree on the body's half width. The remaining tests cover door
 * timing, the turn from world to vehicle frame and the border check on routes, some with inputs at
 * the ends of the integer range, where overflow would show.
 */
#include "simulation/VehicleInterior.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/BoardingEnvelope.hpp"
#include "simulation/RiderFrame.hpp"
#include "simulation/RouteBorderPolicy.hpp"
#include "simulation/TransitDoors.hpp"
#include "simulation/TransitYaw.hpp"

namespace Kestrelmoor::Simulation {
namespace {

using Core::Worlds::VoxelCoord;

TEST(VehicleInteriorTest, KindsWithInteriorsHoldTheirMeasuresAndOthersHaveNone)
{
    struct Case {
        std::uint8_t Kind;
        std::int64_t HalfWidth, InnerHalfWidth, InnerHalfLength, Floor, Ceiling;
        std::vector<DoorBay> Bays;
    };
    // In each row the inner half width is 256 units, one voxel, less than the outer one: 1536 -
    // 1280 for kind 2. A bay is given as its first voxel along Z and its width.
    const std::vector<Case> cases = {
        {2, 1536, 1280, 7936, 512, 3584, {{-18, 4}, {14, 4}}},
        {3, 1536, 1280, 5376, 768, 3328, {{-16, 4}, {6, 4}}},
        {4, 1408, 1152, 5376, 512, 3072, {{-13, 3}, {10, 3}}},
        {8, 1152, 896, 2560, 512, 2560, {{0, 5}}},
    };
    for (const Case& c : cases) {
        const auto interior = VehicleInterior::ForKind(c.Kind);
        // This has to be an ASSERT, because the lines below dereference the result. The cast to
        // int prints the kind as a number; a uint8_t would be streamed as a character.
        ASSERT_TRUE(interior) << int{c.Kind};
        EXPECT_EQ(interior->HalfWidth, c.HalfWidth) << int{c.Kind};
        EXPECT_EQ(interior->InnerHalfWidth, c.InnerHalfWidth) << int{c.Kind};
        EXPECT_EQ(interior->InnerHalfLength, c.InnerHalfLength) << int{c.Kind};
        EXPECT_EQ(interior->FloorUnits, c.Floor) << int{c.Kind};
        EXPECT_EQ(interior->CeilingUnits, c.Ceiling) << int{c.Kind};
        EXPECT_EQ(std::vector<DoorBay>(interior->Bays.begin(), interior->Bays.end()), c.Bays) << int{c.Kind};
        EXPECT_EQ(BoardingEnvelope::HalfWidthUnits(c.Kind), c.HalfWidth);
    }
    // A kind without an interior reports a half width of 0; 255 is the largest value the type
    // holds.
    for (const std::uint8_t kind : {0, 1, 5, 6, 7, 9, 255}) {
        EXPECT_FALSE(VehicleInterior::ForKind(kind)) << int{kind};
        EXPECT_EQ(BoardingEnvelope::HalfWidthUnits(kind), 0) << int{kind};
    }
    EXPECT_EQ(DoorBay({-18, 4}).ToString(), "DoorBay { ZMinVoxels = -18, WidthVoxels = 4 }");
}

TEST(VehicleInteriorTest, DoorBaysIncludeTheirStartAndExcludeTheirEnd)
{
    const auto car = *VehicleInterior::ForKind(2);
    // A bay covers start <= z < start + width: {-18, 4} runs from -4608 up to but not including
    // -3584, so -3585 is the last unit inside.
    EXPECT_TRUE(car.InDoorBay(-18 * 256));
    EXPECT_TRUE(car.InDoorBay(-14 * 256 - 1));
    EXPECT_FALSE(car.InDoorBay(-14 * 256));
    EXPECT_FALSE(car.InDoorBay(-18 * 256 - 1));
    EXPECT_FALSE(car.InDoorBay(0));
    EXPECT_TRUE(car.InDoorBay(14 * 256));
    EXPECT_FALSE(car.InDoorBay(18 * 256));
}

TEST(VehicleInteriorTest, DoorsOpenWithinASecondAndCloseOverTheLastTwo)
{
    struct Case {
        std::int64_t Remaining, Dwell;
        std::int32_t Permille;
    };
    // The expected values follow the smaller of two ramps, capped at 1000: elapsed time (dwell
    // minus remaining) over 240 and remaining time over 480. For 300 of 600 that is min(300/240,
    // 300/480) = 0.625, so 625. A negative remaining time, one longer than the dwell, or a dwell
    // of zero or less gives 0.
    const Case cases[] = {
        {-1, 3600, 0},      {-500, 3600, 0},   {3600, 3600, 0},  {3480, 3600, 500}, {3360, 3600, 1000},
        {1000, 3600, 1000}, {480, 3600, 1000}, {240, 3600, 500}, {0, 3600, 0},      {300, 600, 625},
        {9000, 3600, 0},    {100, 0, 0},       {100, -5, 0},     {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransitDoors::OpenPermille(c.Remaining, c.Dwell), c.Permille) << c.Remaining << " of " << c.Dwell;
}

TEST(VehicleInteriorTest, WorldYawFacesMinusZAtZero)
{
    // Angles are in milliradians, 6283 to a turn, and the result is 4712 - k wrapped into 0 to
    // 6282. 4713 gives -1, which wraps to 6282; 65535 gives -60823, and ten added turns make 2007.
    const std::pair<std::uint16_t, std::int32_t> cases[] = {{0, 4712},    {1571, 3141}, {4712, 0},    {6283, 4712},
                                                            {3141, 1571}, {4713, 6282}, {65535, 2007}};
    for (const auto& [k, w] : cases)
        EXPECT_EQ(TransitYaw::ToWorldYawMr(k), w) << k;
}

TEST(VehicleInteriorTest, RiderFrameRunsAcrossInXAndAlongInZ)
{
    const FixedPos vehicle{1000, 200, -3000};
    // World yaw 0 faces -Z: a point ahead lies at negative local Z, a point to +X at positive X.
    EXPECT_EQ(RiderFrame::ToLocal(vehicle, 0, {1000, 250, -3512}), (FixedPos{0, 50, -512}));
    EXPECT_EQ(RiderFrame::ToLocal(vehicle, 0, {1300, 200, -3000}), (FixedPos{300, 0, 0}));
    // A quarter turn: the world's +X axis becomes the vehicle's lengthwise axis.
    const FixedPos turned = RiderFrame::ToLocal(vehicle, 1571, {1256, 100, -3000});
    // 1571 is a quarter turn rounded to whole milliradians, yet X must come out as exactly 0. The
    // yaw leaves the height alone: Y is 100 - 200.
    EXPECT_EQ(turned.X, 0);
    EXPECT_EQ(turned.Z, 256);
    EXPECT_EQ(turned.Y, -100);
    // Far-apart points saturate instead of overflowing.
    const auto far =
        RiderFrame::ToLocal({std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min(), 0}, 0,
                            {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), 0});
    // The true difference is 2^64 - 1, which a signed 64-bit subtraction would wrap to -1.
    EXPECT_EQ(far.X, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(far.Y, std::numeric_limits<std::int64_t>::max());
}

TEST(VehicleInteriorTest, BoardingDistanceCountsFromTheBodyBox)
{
    // A train car heading world yaw 0 (along Z) at the origin.
    const FixedPos at{0, 0, 0};
    struct Case {
        std::uint8_t Kind;
        bool Docked;
        FixedPos Point;
        std::int64_t Distance;
    };
    // Each point leaves the box along one axis at most, so the expected distance is the overshoot
    // on that axis, or 0 inside.
    const std::vector<Case> cases = {
        // 22 voxels beside the centre line, within the car's length: 22 * 256 - 1536, in range.
        {2, false, {22 * 256, 0, 1000}, 4096},
        {2, false, {23 * 256, 0, 0}, 4352},
        // The height does not count for a train car, it does for a bus and the metro.
        {2, false, {0, 5000, 0}, 0},
        {3, false, {0, 5000, 0}, 5000},
        {4, true, {0, -700, 0}, 700},
        // Lengthwise past the body: a car is 64 voxels, a bus 44, a metro car 44 and the docked
        // metro train 132.
        {2, false, {0, 0, 8192 + 100}, 100},
        {3, false, {0, 0, -(5632 + 10)}, 10},
        {4, false, {0, 0, 6000}, 6000 - 5632},
        {4, true, {0, 0, 6000}, 0},
        {4, true, {0, 0, 17000}, 104},
        // Nobody boards a truck, a freight train or a car.
        {5, false, {0, 0, 0}, std::numeric_limits<std::int64_t>::max()},
        {6, false, {0, 0, 0}, std::numeric_limits<std::int64_t>::max()},
        {7, false, {0, 0, 0}, std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoardingEnvelope::DistanceUnits(c.Kind, at, 0, c.Docked, c.Point), c.Distance)
            << int{c.Kind} << " " << c.Point.ToString();
    // Accepting 4096 and refusing 4352 holds the range of kind 2 between those values without
    // fixing its exact number.
    EXPECT_LE(BoardingEnvelope::DistanceUnits(2, at, 0, false, {22 * 256, 0, 0}), BoardingEnvelope::RangeUnits(2));
    EXPECT_GT(BoardingEnvelope::DistanceUnits(2, at, 0, false, {23 * 256, 0, 0}), BoardingEnvelope::RangeUnits(2));
    EXPECT_EQ(BoardingEnvelope::RangeUnits(3), 3072);
    EXPECT_EQ(BoardingEnvelope::RangeUnits(4), 3584);
    // Kind 8 has an interior but no boarding range: -1 is below even the distance 0 of a point
    // inside a body.
    EXPECT_EQ(BoardingEnvelope::RangeUnits(8), -1);
    EXPECT_EQ(BoardingEnvelope::HalfLengthUnits(8, true), 0);
}

TEST(VehicleInteriorTest, BorderTestIsChebyshevAndExactAtTheExtremes)
{
    const std::vector<VoxelCoord> route = {{-90, 0, 10}, {100, 500, -100}, {0, -5, 40}};
    // The largest offset from the centre in X or Z decides, and the border itself counts as
    // inside: here it is 100, so 100 passes and 99 fails. Y is ignored, or the height of 500 would
    // fail.
    EXPECT_TRUE(RouteBorderPolicy::IsRouteInsideBorder(route, 0, 0, 100));
    EXPECT_FALSE(RouteBorderPolicy::IsRouteInsideBorder(route, 0, 0, 99));
    // Moving the centre to x = 11 puts the first point 101 away.
    EXPECT_FALSE(RouteBorderPolicy::IsRouteInsideBorder(route, 11, 0, 100));
    // Around (5, -30) the X offsets reach 95 on both sides and the Z offsets only 70.
    EXPECT_TRUE(RouteBorderPolicy::IsRouteInsideBorder(route, 5, -30, 95));
    // No border: everything passes, however far.
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    const std::vector<VoxelCoord> far = {{-big - 1, 0, big}};
    EXPECT_TRUE(RouteBorderPolicy::IsRouteInsideBorder(far, 0, 0, 0));
    EXPECT_TRUE(RouteBorderPolicy::IsRouteInsideBorder(far, 0, 0, -5));
    // The difference of the extremes does not wrap around into the border.
    EXPECT_FALSE(RouteBorderPolicy::IsRouteInsideBorder(far, big, -big - 1, 1000));
    // From this centre the same point is 1 away in X and 0 in Z, so huge coordinates alone do not
    // put it outside.
    EXPECT_TRUE(RouteBorderPolicy::IsRouteInsideBorder(far, -big, big, 1));
    EXPECT_TRUE(RouteBorderPolicy::IsRouteInsideBorder({}, 0, 0, 1));
}

} // namespace
} // namespace Kestrelmoor::Simulation
