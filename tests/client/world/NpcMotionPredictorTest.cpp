/*
 * Feeds motion messages into a predictor and reads back where each NPC is at a given tick. Apply
 * widens the 32-bit ticks around the client's own tick and keeps one plan per NPC id, which Find,
 * TryGetPose and TryGetJourney then read. Positions are fixed-point, 256 units to a voxel, and a
 * path is a start point followed by relative steps with their lengths in ticks. The tests cover
 * poses along and past a path, replacement and removal of plans, the sideways lane offset and
 * paths whose sums leave the 64-bit range.
 */
#include "client/world/NpcMotionPredictor.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/NpcKernel.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using Protocol::Messages::NpcMotionEntry;
using Protocol::Messages::NpcMotionMsg;
using Protocol::Messages::NpcPathStep;
using Simulation::FixedPos;

// Starts at voxel (100, 9, 50). Each step is a move in x, y and z from the point before it, then
// its duration in ticks. In flags, bit 0 makes the NPC follow the ground and bit 1 turns on the
// lane offset.
NpcMotionEntry Walking(std::int64_t id, std::int32_t startTick, std::vector<NpcPathStep> steps, std::uint8_t flags = 0)
{
    NpcMotionEntry e;
    e.NpcId = id;
    e.Moving = 1;
    e.Anim = 7;
    e.X = 256 * 100;
    e.Y = 256 * 9;
    e.Z = 256 * 50;
    e.StartTick = startTick;
    e.Flags = flags;
    e.Points = std::move(steps);
    return e;
}

// Moving, Flags and Points keep their defaults. The coordinates are raw units, so an x of 1234 is
// less than five voxels.
NpcMotionEntry Standing(std::int64_t id, std::int64_t x)
{
    NpcMotionEntry e;
    e.NpcId = id;
    e.Anim = 33;
    e.X = x;
    e.Y = 5;
    e.Z = -6;
    return e;
}

NpcMotionMsg Message(std::int32_t tick, std::vector<NpcMotionEntry> npcs)
{
    NpcMotionMsg m;
    m.Tick = tick;
    m.Npcs = std::move(npcs);
    return m;
}

TEST(NpcMotionPredictorTest, WidensLowTicksToTheNearestFullTick)
{
    struct Case {
        std::uint32_t low;
        std::int64_t current;
        std::int64_t expected;
    };
    const std::int64_t wrap = std::int64_t{1} << 32;
    // Of all full ticks with the given low 32 bits, the one closest to the current tick wins. In
    // the second row 2^32 - 0x100 is 272 ticks away, while the next candidate lies almost a full
    // wrap ahead. In the last row the closest would be 2^63, one more than the type holds, so the
    // largest tick is expected instead.
    const Case cases[] = {
        {1000, 900, 1000},
        {0xFFFFFF00u, wrap + 0x10, wrap - 0x100},   // just below 2^32 after the client passed it
        {0x10, wrap - 0x10, wrap + 0x10},           // just past 2^32 before the client did
        {0x80000000u, 0, -(std::int64_t{1} << 31)}, // half a wrap away: the earlier one
        {5, -3, 5},
        {0, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NpcMotionPredictor::WidenTick(static_cast<std::int32_t>(c.low), c.current), c.expected)
            << c.low << " around " << c.current;
}

TEST(NpcMotionPredictorTest, MovingPathPosesAndItsEnd)
{
    NpcMotionPredictor predictor;
    // Two keyframes: 10 voxels along +X in 100 ticks, then 10 along +Z in 100 more.
    predictor.Apply(Message(5000, {Walking(7, 5000, {{2560, 0, 0, 100}, {0, 0, 2560, 100}}, 1)}), 5000);
    ASSERT_EQ(predictor.Count(), 1u);
    EXPECT_EQ(predictor.Find(7)->IssueTick, 5000);

    NpcMotionPredictor::Pose pose;
    ASSERT_TRUE(predictor.TryGetPose(7, 5050, pose));
    // Tick 5050 is 50 of 100 ticks into the first step, so half of its 10 voxels are done: 100 + 5
    // = 105.
    EXPECT_EQ(pose.Position, (FixedPos{256 * 105, 256 * 9, 256 * 50}));
    EXPECT_EQ(pose.Anim, 7);
    EXPECT_TRUE(pose.Moving);
    EXPECT_TRUE(pose.FollowsGround);

    // Past the path's end: the last keyframe, no longer moving.
    ASSERT_TRUE(predictor.TryGetPose(7, 9000, pose));
    EXPECT_EQ(pose.Position, (FixedPos{256 * 110, 256 * 9, 256 * 60}));
    EXPECT_FALSE(pose.Moving);
    // 5000 + 100 + 100 = 5200 is the end itself, and the NPC already counts as standing there.
    ASSERT_TRUE(predictor.TryGetPose(7, 5200, pose));
    EXPECT_FALSE(pose.Moving);

    // The pose still holds the values of the call before, so this shows that a failed lookup
    // resets it rather than leaving an old position behind.
    EXPECT_FALSE(predictor.TryGetPose(8, 5050, pose));
    EXPECT_EQ(pose.Position, FixedPos{});
    EXPECT_FALSE(pose.Moving);
}

TEST(NpcMotionPredictorTest, StandingEntryReplacesMovingOne)
{
    NpcMotionPredictor predictor;
    // Flags 3 sets both the ground and the lane bit, so the checks below would notice either one
    // surviving the replacement.
    predictor.Apply(Message(100, {Walking(3, 100, {{2560, 0, 0, 100}}, 3)}), 100);
    predictor.Apply(Message(150, {Standing(3, 1234)}), 150);
    const auto* entry = predictor.Find(3);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->Timeline.has_value());
    NpcMotionPredictor::Pose pose;
    ASSERT_TRUE(predictor.TryGetPose(3, 150, pose));
    EXPECT_EQ(pose.Position, (FixedPos{1234, 5, -6}));
    EXPECT_EQ(pose.Anim, 33);
    EXPECT_FALSE(pose.Moving);
    EXPECT_FALSE(pose.FollowsGround);
    // Both outputs start with values that a refused call has to overwrite: the list is emptied and
    // the flag cleared.
    std::vector<FixedPos> journey{{1, 1, 1}};
    bool ground = true;
    EXPECT_FALSE(predictor.TryGetJourney(3, 150, journey, ground));
    EXPECT_TRUE(journey.empty());
    EXPECT_FALSE(ground);
}

TEST(NpcMotionPredictorTest, JourneyAtAKeyframeTickHoldsOnlyLaterKeyframes)
{
    NpcMotionPredictor predictor;
    // Keyframes fall at ticks 0, 100, 200 and 300, at x 100, 110, 120 and 120 voxels; the last
    // step moves 10 along Z instead.
    predictor.Apply(Message(0, {Walking(9, 0, {{2560, 0, 0, 100}, {2560, 0, 0, 100}, {0, 0, 2560, 100}}, 1)}), 0);
    std::vector<FixedPos> journey;
    bool ground = false;
    ASSERT_TRUE(predictor.TryGetJourney(9, 100, journey, ground));
    EXPECT_TRUE(ground);
    // The list opens with the position at the asked tick. That is the keyframe of tick 100 itself,
    // so it must not appear a second time, which would make four points.
    ASSERT_EQ(journey.size(), 3u);
    EXPECT_EQ(journey[0], (FixedPos{256 * 110, 256 * 9, 256 * 50}));
    EXPECT_EQ(journey[1], (FixedPos{256 * 120, 256 * 9, 256 * 50}));
    EXPECT_EQ(journey[2], (FixedPos{256 * 120, 256 * 9, 256 * 60}));

    // On the last stretch there is still a point ahead; at the end there is none.
    ASSERT_TRUE(predictor.TryGetJourney(9, 250, journey, ground));
    // The position at tick 250 and the keyframe at 300.
    EXPECT_EQ(journey.size(), 2u);
    EXPECT_FALSE(predictor.TryGetJourney(9, 300, journey, ground));
    EXPECT_TRUE(journey.empty());
}

TEST(NpcMotionPredictorTest, LaneOffsetRampsInFromTheStart)
{
    NpcMotionPredictor predictor;
    const std::int64_t id = 0x1234;
    predictor.Apply(Message(0, {Walking(id, 0, {{256 * 40, 0, 0, 400}}, 2)}), 0);
    const auto* entry = predictor.Find(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->LaneApplies);
    EXPECT_FALSE(entry->FollowsGround);
    EXPECT_EQ(entry->LaneOffsetUnits, Simulation::NpcKernel::LaneOffsetUnits(id));

    NpcMotionPredictor::Pose pose;
    // The offset is still zero at the first tick, so the NPC sets off exactly from the path's
    // start without a sideways jump.
    ASSERT_TRUE(predictor.TryGetPose(id, 0, pose));
    EXPECT_EQ(pose.Position, (FixedPos{256 * 100, 256 * 9, 256 * 50}));
    // Midway the full lane offset is applied sideways (the path runs along X).
    ASSERT_TRUE(predictor.TryGetPose(id, 200, pose));
    EXPECT_EQ(pose.Position.X, 256 * 120);
    // Absolute values are compared, so the test leaves open to which side of the path the offset
    // goes.
    EXPECT_EQ(std::abs(pose.Position.Z - 256 * 50), std::abs(entry->LaneOffsetUnits));

    // Without bit 1 no offset is applied anywhere.
    predictor.Apply(Message(0, {Walking(id, 0, {{256 * 40, 0, 0, 400}}, 0)}), 0);
    ASSERT_TRUE(predictor.TryGetPose(id, 200, pose));
    EXPECT_EQ(pose.Position.Z, 256 * 50);
}

TEST(NpcMotionPredictorTest, PathsBeyondSixtyFourBitsAreSkippedKeepingTheEarlierPlan)
{
    NpcMotionPredictor predictor;
    predictor.Apply(Message(0, {Standing(4, 77)}), 0);

    auto overflowing = Walking(4, 0, {{std::numeric_limits<std::int32_t>::max(), 0, 0, 10}});
    // The x of the first keyframe would be 2^63 - 6 plus 2^31 - 1, past the largest 64-bit value.
    overflowing.X = std::numeric_limits<std::int64_t>::max() - 5;
    auto lateTick = Walking(5, 0, {{1, 0, 0, 65535}});
    // Widened around the largest tick, the start tick plus the step leaves the range.
    predictor.Apply(Message(0, {overflowing}), 0);
    // The low 32 bits of the largest tick are all ones, so -1 widens to that tick itself. The
    // entry's start tick 0 is also held at the largest tick, and 65535 more ticks cannot be added.
    predictor.Apply(Message(-1, {lateTick}), std::numeric_limits<std::int64_t>::max());

    NpcMotionPredictor::Pose pose;
    ASSERT_TRUE(predictor.TryGetPose(4, 0, pose));
    // The standing plan applied first is still in place, since a refused entry neither replaces
    // nor removes what was there.
    EXPECT_EQ(pose.Position.X, 77);
    EXPECT_EQ(predictor.Find(5), nullptr);

    // Other entries of the same message are still taken.
    predictor.Apply(Message(0, {overflowing, Standing(6, 1)}), 0);
    EXPECT_NE(predictor.Find(6), nullptr);
}

TEST(NpcMotionPredictorTest, RemoveDropsAPlan)
{
    NpcMotionPredictor predictor;
    predictor.Apply(Message(0, {Standing(1, 0), Standing(2, 0)}), 0);
    EXPECT_TRUE(predictor.Remove(1));
    // Removing an id that is no longer held reports false and leaves the other plan alone.
    EXPECT_FALSE(predictor.Remove(1));
    EXPECT_EQ(predictor.Count(), 1u);
    NpcMotionPredictor::Pose pose;
    EXPECT_FALSE(predictor.TryGetPose(1, 0, pose));
    EXPECT_TRUE(predictor.TryGetPose(2, 0, pose));
}

} // namespace
} // namespace Kestrelmoor::Client::World
