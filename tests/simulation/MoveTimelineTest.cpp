/*
 * Checks how a keyframed path turns a tick into a fixed-point position, with 256 units to the
 * voxel. Each test builds a timeline through one helper and, unless the input is meant to be
 * refused, queries it at chosen ticks together with a lane offset that shifts the result sideways.
 * The timeline is const, so the order of the queries does not matter.
 */
#include "simulation/MoveTimeline.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ExpectError.hpp"

namespace Kestrelmoor::Simulation {
namespace {

using TestFixtures::ExpectError;

// The start pose is not among the points: points[i] is reached at ticks[i], and the first segment
// runs from start at startTick to points[0].
MoveTimeline Timeline(std::vector<FixedPos> points, std::vector<std::int64_t> ticks, std::int64_t startTick = 0,
                      FixedPos start = {})
{
    return MoveTimeline(std::move(points), std::move(ticks), startTick, false, start);
}

TEST(MoveTimelineTest, WithoutKeyframesStandsAtStart)
{
    const FixedPos start{5, 6, 7};
    const MoveTimeline t = Timeline({}, {}, 100, start);
    EXPECT_EQ(t.EndTick(), 100);
    EXPECT_EQ(t.End(), start);
    // Ticks on both sides of 100 give the unshifted start although 384 is passed: without a
    // segment there is no direction to offset along.
    for (std::int64_t tick : {-1000, 99, 100, 101, 1000000})
        EXPECT_EQ(t.PositionAt(tick, 384), start) << tick;
}

TEST(MoveTimelineTest, InterpolatesAxesTruncatingTowardZero)
{
    // Start (0, 0, 0) at tick 0, then (-10, 30, 9) at tick 3, then (-10, 30, 9) again at tick 3,
    // then (20, 30, 9) at tick 13.
    const MoveTimeline t = Timeline({{-10, 30, 9}, {-10, 30, 9}, {20, 30, 9}}, {3, 3, 13});
    const struct {
        std::int64_t tick;
        FixedPos pos;
    } cases[] = {
        {-5, {0, 0, 0}},  {0, {0, 0, 0}},    {1, {-3, 10, 3}}, // -10/3 truncates to -3, not -4
        {2, {-6, 20, 6}}, {3, {-10, 30, 9}}, // exactly on the keyframe (two share its tick: no division by zero)
        {4, {-7, 30, 9}}, {12, {17, 30, 9}}, {13, {20, 30, 9}}, {50, {20, 30, 9}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.PositionAt(c.tick, 0), c.pos) << c.tick;
    EXPECT_EQ(t.EndTick(), 13);
}

TEST(MoveTimelineTest, LaneOffsetFadesInAndOutOverFourVoxels)
{
    // One long segment along +X: the perpendicular (-dz, dx) points along +Z.
    const MoveTimeline t = Timeline({{25600, 0, 0}}, {100});
    EXPECT_EQ(t.PositionAt(2, 384), (FixedPos{512, 0, 192})); // 2 voxels in: half the offset
    EXPECT_EQ(t.PositionAt(50, 384), (FixedPos{12800, 0, 384}));
    EXPECT_EQ(t.PositionAt(50, -384), (FixedPos{12800, 0, -384}));
    // At one voxel per tick, tick 99 is one voxel before the end and keeps a quarter of the
    // offset, 384 / 4 = 96.
    EXPECT_EQ(t.PositionAt(99, 384), (FixedPos{25344, 0, 96}));
    EXPECT_EQ(t.PositionAt(100, 384), (FixedPos{25600, 0, 0})); // End, without offset
}

TEST(MoveTimelineTest, LaneOffsetStaysFullAtInteriorKeyframes)
{
    const MoveTimeline t = Timeline({{25600, 0, 0}, {25600, 0, 25600}}, {100, 200});
    // Just after the corner, on the segment along +Z: the offset points along -X, at full width.
    EXPECT_EQ(t.PositionAt(101, 384), (FixedPos{25600 - 384, 0, 256}));
    // A tick exactly on the corner belongs to the segment that starts there, so the shift is
    // already along -X.
    EXPECT_EQ(t.PositionAt(100, 384), (FixedPos{25600 - 384, 0, 0}));
}

TEST(MoveTimelineTest, VerticalSegmentTakesNoLaneOffset)
{
    // dx and dz are both 0, so the horizontal perpendicular has no length to normalize.
    const MoveTimeline t = Timeline({{0, 2560, 0}}, {10});
    EXPECT_EQ(t.PositionAt(5, 384), (FixedPos{0, 1280, 0}));
}

TEST(MoveTimelineTest, RefusesInconsistentKeyframes)
{
    using Core::ArgumentError;
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    ExpectError<ArgumentError>(
        [] {
            Timeline({{1, 1, 1}}, {});
        },
        "Points and PointTicks must have the same length.", "pointTicks");
    ExpectError<ArgumentError>(
        [] {
            Timeline({{1, 1, 1}, {2, 2, 2}}, {5, 4});
        },
        "PointTicks must be non-decreasing.", "pointTicks");
    ExpectError<ArgumentError>(
        [] {
            Timeline({{Max, 0, 0}}, {1}, 0, {-1, 0, 0});
        },
        "Consecutive timeline points are too far apart.", "points");
    ExpectError<ArgumentError>(
        [] {
            // The start tick takes part in the check like a keyframe: the step from -1 to Max is
            // one more than 64 bits hold.
            Timeline({{0, 0, 0}}, {Max}, -1);
        },
        "Consecutive timeline ticks are too far apart.", "pointTicks");
}

TEST(MoveTimelineTest, ExtremePositionsDoNotOverflow)
{
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    const MoveTimeline t = Timeline({{Max, 0, Max}}, {1000}, 0, {0, 0, 0});
    const FixedPos mid = t.PositionAt(500, 384);
    EXPECT_EQ(mid.Y, 0);
    // Max * 500 needs more than 64 bits. The margin of 1000 leaves room for the lane offset, which
    // on this diagonal moves X by about 384 / sqrt(2) = 272.
    EXPECT_GT(mid.X, Max / 2 - 1000);
    EXPECT_LT(mid.X, Max / 2 + 1000);
    EXPECT_EQ(t.PositionAt(1000, 384), (FixedPos{Max, 0, Max}));
}

} // namespace
} // namespace Kestrelmoor::Simulation
