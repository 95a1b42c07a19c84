#include "client/scene/ActorVisual.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "client/Pi.hpp"

namespace Kestrelmoor::Client::Scene {
namespace {

using Tests::Pi;

void Push(ActorVisual& actor, double time, std::int64_t tick, float xVoxels, std::uint16_t yawMr = 0,
          std::uint8_t anim = 0)
{
    actor.PushSnapshot(time, tick, static_cast<std::int64_t>(xVoxels * 256.0f), 256 * 9, -256 * 4, yawMr, anim);
}

TEST(ActorVisualTest, NoSnapshotSamplesZero)
{
    const ActorVisual actor(1, 0);
    const auto s = actor.SampleAt(5.0);
    EXPECT_EQ(s.Position, glm::vec3(0.0f));
    EXPECT_EQ(s.Yaw, 0.0f);
    EXPECT_EQ(actor.LastTime(), std::numeric_limits<double>::lowest());
    EXPECT_TRUE(std::isnan(actor.FirstTime()));
    EXPECT_EQ(actor.FadeAt(5.0), 1.0f);
}

TEST(ActorVisualTest, OneSnapshotAnswersForEveryTime)
{
    ActorVisual actor(1, 0);
    Push(actor, 10.0, 2400, 3.0f, 1500, 5);
    for (const double t : {0.0, 10.0, 99.0}) {
        const auto s = actor.SampleAt(t);
        EXPECT_EQ(s.Position, (glm::vec3{3.0f, 9.0f, -4.0f})) << t;
        EXPECT_FLOAT_EQ(s.Yaw, 1.5f);
        EXPECT_EQ(s.Anim, 5);
        EXPECT_EQ(actor.SampleAtTick(static_cast<double>(t * 240.0)).Position.x, 3.0f);
    }
}

TEST(ActorVisualTest, InterpolatesBetweenTheSnapshotsAroundTheTime)
{
    ActorVisual actor(1, 0);
    Push(actor, 1.00, 240, 0.0f, 0, 1);
    Push(actor, 1.05, 252, 4.0f, 0, 2);
    // Exactly at the newest: the newest, unchanged.
    EXPECT_EQ(actor.SampleAt(1.05).Position.x, 4.0f);
    EXPECT_EQ(actor.SampleAt(1.05).Anim, 2);
    // Halfway: the mean, with the newer snapshot's animation; past the newest no extrapolation.
    EXPECT_NEAR(actor.SampleAt(1.025).Position.x, 2.0f, 1e-4f);
    EXPECT_EQ(actor.SampleAt(1.025).Anim, 2);
    EXPECT_EQ(actor.SampleAt(3.0).Position.x, 4.0f);
    // By tick likewise.
    EXPECT_NEAR(actor.SampleAtTick(246.0).Position.x, 2.0f, 1e-5f);
    EXPECT_NEAR(actor.SampleAtTick(243.0).Position.x, 1.0f, 1e-5f);
}

TEST(ActorVisualTest, EqualTimesDoNotDivideByZero)
{
    ActorVisual actor(1, 0);
    Push(actor, 2.0, 480, 0.0f);
    Push(actor, 2.0, 480, 8.0f);
    Push(actor, 3.0, 480, 16.0f);
    const auto s = actor.SampleAt(2.5);
    EXPECT_TRUE(std::isfinite(s.Position.x));
    EXPECT_NEAR(s.Position.x, 12.0f, 1e-4f);
    // Three snapshots with one tick: the newest answers at that tick.
    const auto byTick = actor.SampleAtTick(480.0);
    EXPECT_EQ(byTick.Position.x, 16.0f);
}

TEST(ActorVisualTest, YawInterpolatesAlongTheShortestArc)
{
    ActorVisual actor(1, 0);
    Push(actor, 0.0, 0, 0.0f, 6200);
    Push(actor, 1.0, 240, 0.0f, 100);
    const float mid = actor.SampleAt(0.5).Yaw;
    // Halfway from 6.2 to 0.1 across 0 is 6.2 + 0.0916, not 3.15 (through pi).
    EXPECT_NEAR(mid, 6.2f + (0.1f + 2.0f * Pi - 6.2f) / 2.0f, 1e-4f);
    EXPECT_NEAR(ActorVisual::LerpYaw(6200, 100, 1.0f), 0.1f + 2.0f * Pi, 1e-4f);
    EXPECT_NEAR(ActorVisual::LerpYaw(100, 3000, 0.5f), 1.55f, 1e-5f);
}

TEST(ActorVisualTest, TheSeventeenthSnapshotOverwritesTheFirst)
{
    ActorVisual actor(1, 0);
    for (int k = 0; k < 17; ++k)
        Push(actor, k * 0.1, k * 24, static_cast<float>(k));
    EXPECT_EQ(actor.SnapshotCount(), 17);
    // Older than the oldest held (snapshot 1 at 0.1 s): the oldest held, not snapshot 0.
    EXPECT_EQ(actor.SampleAt(0.0).Position.x, 1.0f);
    EXPECT_EQ(actor.SampleAtTick(0.0).Position.x, 1.0f);
    EXPECT_NEAR(actor.SampleAt(0.15).Position.x, 1.5f, 1e-4f);
    EXPECT_NEAR(actor.SampleAt(1.55).Position.x, 15.5f, 1e-3f);
}

TEST(ActorVisualTest, FadesInAndOut)
{
    ActorVisual actor(1, 0);
    Push(actor, 10.0, 0, 0.0f);
    EXPECT_EQ(actor.FadeAt(9.0), 0.0f);
    EXPECT_EQ(actor.FadeAt(10.0), 0.0f);
    EXPECT_NEAR(actor.FadeAt(10.125), 0.5f, 1e-6f);
    EXPECT_EQ(actor.FadeAt(10.25), 1.0f);
    EXPECT_EQ(actor.FadeAt(20.0), 1.0f);

    EXPECT_TRUE(actor.BeginDespawn(10.125));
    EXPECT_FALSE(actor.BeginDespawn(11.0));
    EXPECT_EQ(actor.DespawnStart(), 10.125);
    // 0.1 s into the despawn: half of the fade-in value (0.972 at 0.225 s).
    EXPECT_NEAR(actor.FadeAt(10.225), 0.5f * 0.972f, 1e-5f);
    EXPECT_EQ(actor.FadeAt(10.4), 0.0f);
}

TEST(ActorVisualTest, LocomotionWalksTurnsAndRests)
{
    ActorVisual actor(1, 0);
    actor.UpdateLocomotion({0.0f, 0.0f, 0.0f}, 1.0, false);
    EXPECT_FALSE(actor.IsWalking());
    // 2 voxels along +X in 0.5 s: walking east at 4 voxels a second.
    actor.UpdateLocomotion({2.0f, 0.0f, 0.0f}, 1.5, false);
    EXPECT_TRUE(actor.IsWalking());
    EXPECT_NEAR(actor.PlanarSpeed(), 4.0f, 1e-5f);
    EXPECT_NEAR(actor.Heading(), Pi / 2.0f, 1e-5f);
    EXPECT_GT(actor.GaitPhase(), 0.0f);
    const float phase = actor.GaitPhase();

    // A repeated frame time changes nothing.
    actor.UpdateLocomotion({9.0f, 0.0f, 9.0f}, 1.5, false);
    EXPECT_NEAR(actor.PlanarSpeed(), 4.0f, 1e-5f);

    // Turning to +Z is smoothed at the turn rate.
    actor.UpdateLocomotion({2.0f, 0.0f, 0.4f}, 1.6, false);
    EXPECT_NEAR(actor.Heading(), Pi / 2.0f - 0.38f, 1e-4f);

    // Suppressed (an idle pose): no walking and the phase stays.
    const float before = actor.GaitPhase();
    actor.UpdateLocomotion({2.0f, 0.0f, 2.0f}, 1.7, true);
    EXPECT_FALSE(actor.IsWalking());
    EXPECT_EQ(actor.GaitPhase(), before);
    EXPECT_NE(before, phase);

    // Standing still: below the walking speed.
    actor.UpdateLocomotion({2.0f, 0.0f, 2.0f}, 1.8, false);
    EXPECT_FALSE(actor.IsWalking());
    EXPECT_EQ(actor.PlanarSpeed(), 0.0f);
}

TEST(ActorVisualTest, IdlePosesIgnoreTheTopBit)
{
    EXPECT_FALSE(ActorVisual::IsIdlePose(0));
    EXPECT_FALSE(ActorVisual::IsIdlePose(31));
    EXPECT_TRUE(ActorVisual::IsIdlePose(32));
    EXPECT_TRUE(ActorVisual::IsIdlePose(127));
    EXPECT_FALSE(ActorVisual::IsIdlePose(0x80 | 5));
    EXPECT_TRUE(ActorVisual::IsIdlePose(0x80 | 40));
}

} // namespace
} // namespace Kestrelmoor::Client::Scene
