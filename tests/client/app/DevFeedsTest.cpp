/*
 * Checks the made-up person and vehicles that move on circles as a pure function of time, and
 * their arrival in the scene. States carry positions at 256 to the unit and yaw in thousandths of
 * a radian.
 */
#include "client/app/DevFeeds.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "client/scene/GameScene.hpp"

namespace Kestrelmoor::Client {
namespace {

TEST(DevFeedsTest, ThePersonWalksItsCircle)
{
    // At time 0 the angle is 0, so X is the centre 32 plus the radius 10.
    const auto start = DevFeeds::NpcState(0.0);
    EXPECT_EQ(start.ActorId, DevFeeds::NpcId);
    EXPECT_EQ(start.X, 256 * 42);
    EXPECT_EQ(start.Y, 2304);
    EXPECT_EQ(start.Z, 256 * 32);
    EXPECT_EQ(start.YawMr, 1570); // a quarter turn, truncated
    EXPECT_EQ(start.Anim, 1);
    EXPECT_EQ(start.Kind, 0);
    // A quarter of the way round (a = pi / 2).
    const auto quarter = DevFeeds::NpcState(std::numbers::pi / 2.0 / 0.35);
    // The time was chosen as (pi / 2) / 0.35 because the angle grows by 0.35 a second; X is back
    // at the centre and Z has the full radius.
    EXPECT_NEAR(static_cast<double>(quarter.X), 256.0 * 32.0, 1.0);
    EXPECT_NEAR(static_cast<double>(quarter.Z), 256.0 * 42.0, 1.0);
    EXPECT_EQ(quarter.YawMr, 3141);
}

TEST(DevFeedsTest, VehiclesCircleTheSpawnFacingTheirWay)
{
    const auto states = DevFeeds::VehicleStates(0.0, 100.0f, -50.0f, DevFeeds::PatternVehicleHeight);
    for (std::size_t i = 0; i < states.size(); ++i) {
        const auto& s = states[i];
        EXPECT_EQ(s.ActorId, DevFeeds::FirstVehicleId + static_cast<std::int64_t>(i));
        EXPECT_EQ(s.Kind, 2 + i);
        EXPECT_EQ(s.Y, 256 * 14);
        // The vehicles stand a third of a circle apart.
        const double b = static_cast<double>(i) * 2.0 * std::numbers::pi / 3.0;
        EXPECT_NEAR(static_cast<double>(s.X), 256.0 * (100.0 + 40.0 * std::cos(b)), 1.0);
        EXPECT_NEAR(static_cast<double>(s.Z), 256.0 * (-50.0 + 40.0 * std::sin(b)), 1.0);
    }
    // At angle 0 the first travels towards +Z: world yaw atan2(0, -1) = pi.
    EXPECT_EQ(states[0].YawMr, 3141);
    // Negative angles gain a full turn first: -1.5708 + 6.2832 = 4.7124, cut to 4712.
    EXPECT_EQ(DevFeeds::WrapMr(-std::numbers::pi / 2.0), 4712);
    EXPECT_EQ(DevFeeds::WrapMr(2.0 * std::numbers::pi + 0.001), 1);
}

TEST(DevFeedsTest, FeedsArriveInTheSceneAsSnapshots)
{
    Scene::GameScene scene;
    DevFeeds::FeedDevNpc(scene, 2.0);
    DevFeeds::FeedDevVehicles(scene, 2.0, 8.0f, 8.0f, DevFeeds::PatternVehicleHeight);
    DevFeeds::FeedDevNpc(scene, 2.5);
    // One person and three vehicles; the person's second feed adds a snapshot, not an actor.
    ASSERT_EQ(scene.Actors().size(), 4u);
    const auto* npc = scene.Find(DevFeeds::NpcId);
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(npc->SnapshotCount(), 2);
    EXPECT_EQ(npc->Kind(), 0);
    // Ticks run at 240 a second, so tick 600 is 2.5 s.
    EXPECT_EQ(npc->SampleAtTick(600.0).Position, npc->SampleAt(2.5).Position);
    EXPECT_EQ(scene.Find(DevFeeds::FirstVehicleId + 2)->Kind(), 4);
}

} // namespace
} // namespace Kestrelmoor::Client
