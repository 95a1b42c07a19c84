/*
 * Checks the angle and timing helpers behind a walking actor's pose, all static calls that need no
 * object. Angles are in radians and speeds in voxels a second. Movement gives a heading, a stored
 * heading is turned toward a target at a limited rate, and the walking phase feeds the body bob.
 * Head looks depend on the actor id and the time passed in.
 */
#include "client/scene/ActorGait.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "client/Pi.hpp"

namespace Kestrelmoor::Client::Scene {
namespace {

using Tests::Pi;

TEST(ActorGaitTest, WrapAndShortestArc)
{
    EXPECT_NEAR(ActorGait::WrapPi(3.0f * Pi / 2.0f), -Pi / 2.0f, 1e-5f);
    EXPECT_NEAR(ActorGait::WrapPi(-3.0f * Pi / 2.0f), Pi / 2.0f, 1e-5f);
    EXPECT_NEAR(ActorGait::WrapPi(0.25f), 0.25f, 1e-6f);
    // The plain difference is -6.1; a full turn added makes it about 0.183, the short way through
    // 0. The next line is the mirror case.
    EXPECT_NEAR(ActorGait::ShortestArc(6.2f, 0.1f), 0.1f - 6.2f + 2.0f * Pi, 1e-5f);
    EXPECT_NEAR(ActorGait::ShortestArc(0.1f, 6.2f), 6.2f - 0.1f - 2.0f * Pi, 1e-5f);
}

TEST(ActorGaitTest, HeadingNeedsTimeAndWalkingSpeed)
{
    EXPECT_FALSE(ActorGait::HeadingOf(1.0f, 0.0f, 0.0f).has_value());
    // 0.3 voxels a second counts as standing, so there is no heading to report.
    EXPECT_FALSE(ActorGait::HeadingOf(0.3f, 0.0f, 1.0f).has_value());
    const auto east = ActorGait::HeadingOf(1.0f, 0.0f, 1.0f);
    ASSERT_TRUE(east.has_value());
    // Heading runs from +Z toward +X, so east is a quarter turn.
    EXPECT_NEAR(*east, Pi / 2.0f, 1e-6f);
    EXPECT_NEAR(*ActorGait::HeadingOf(0.0f, 2.0f, 1.0f), 0.0f, 1e-6f);
}

TEST(ActorGaitTest, TurnTowardStepsAtTheTurnRateAcrossZero)
{
    // 0.1 s allows 0.38 rad; the target lies 0.6 rad away across 0.
    EXPECT_NEAR(ActorGait::TurnToward(-0.3f, 0.3f, 0.1f), 0.08f, 1e-5f);
    // The arc is 0.783, longer than the 0.38 step, so the turn reaches 3.38 and wraps to about
    // -2.903.
    EXPECT_NEAR(ActorGait::TurnToward(3.0f, -2.5f, 0.1f), 3.38f - 2.0f * Pi, 1e-5f);
    // Only 0.283 is left, less than one step, so the turn lands on the target without
    // overshooting.
    EXPECT_NEAR(ActorGait::TurnToward(3.0f, -3.0f, 0.1f), -3.0f, 1e-6f);
    EXPECT_NEAR(ActorGait::TurnToward(0.0f, 0.2f, 0.1f), 0.2f, 1e-6f);
    EXPECT_NEAR(ActorGait::TurnToward(0.0f, 0.2f, -1.0f), 0.0f, 1e-6f);
}

TEST(ActorGaitTest, PhaseCadenceIsClampedAndBobFollowsThePhase)
{
    // At this speed the walk runs one cycle a second, so 0.25 s is a quarter turn.
    const float stride = 12.0f * std::sin(0.5f);
    EXPECT_NEAR(ActorGait::AdvancePhase(0.0f, stride, 0.25f), Pi / 2.0f, 1e-4f);
    // Very slow and very fast walks are held to 0.4 and 4.5 cycles a second.
    EXPECT_NEAR(ActorGait::AdvancePhase(0.0f, 0.01f, 0.5f), 0.4f * 2.0f * Pi * 0.5f, 1e-4f);
    EXPECT_NEAR(ActorGait::AdvancePhase(0.0f, 1000.0f, 0.1f), 4.5f * 2.0f * Pi * 0.1f, 1e-4f);
    const float wrapped = ActorGait::AdvancePhase(6.0f, stride, 0.25f);
    EXPECT_GE(wrapped, 0.0f);
    EXPECT_LT(wrapped, 2.0f * Pi);
    EXPECT_NEAR(ActorGait::BodyBob(Pi / 2.0f), 0.13f, 1e-6f);
    EXPECT_NEAR(ActorGait::BodyBob(-Pi / 2.0f), 0.13f, 1e-6f);
    EXPECT_NEAR(ActorGait::BodyBob(0.0f), 0.0f, 1e-7f);
}

TEST(ActorGaitTest, HeadLookStaysWithinItsRangeAndGlancesBlend)
{
    for (const std::int64_t id : {1LL, 42LL, -7LL, 0x7FFFFFFFFFFFFFFFLL}) {
        const float period = ActorGait::LookPeriod(id);
        EXPECT_GE(period, 4.0f);
        EXPECT_LT(period, 7.0f);
        EXPECT_GE(ActorGait::ActorPhase(id), 0.0f);
        EXPECT_LT(ActorGait::ActorPhase(id), 2.0f * Pi);
        for (float t = 0.0f; t < 20.0f; t += 0.37f)
            EXPECT_LE(std::abs(ActorGait::HeadLookYaw(id, t)), 0.55f);
    }
    EXPECT_NE(ActorGait::LookPeriod(1), ActorGait::LookPeriod(2));
    EXPECT_NEAR(ActorGait::HeadYawWithGlance(0.2f, 1.0f, 0.5f), 0.6f, 1e-6f);
    EXPECT_NEAR(ActorGait::HeadYawWithGlance(0.2f, 1.0f, 3.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(ActorGait::HeadYawWithGlance(0.2f, 1.0f, -1.0f), 0.2f, 1e-6f);
    EXPECT_NEAR(ActorGait::HeadYawWithGlance(0.0f, 2.0f, 1.0f), 1.4f, 1e-6f);
    // The angle is wrapped before it is limited; otherwise 6.18 would be cut to 1.4 instead of
    // becoming -0.1.
    EXPECT_NEAR(ActorGait::HeadYawWithGlance(0.0f, 2.0f * Pi - 0.1f, 1.0f), -0.1f, 1e-5f);
}

} // namespace
} // namespace Kestrelmoor::Client::Scene
