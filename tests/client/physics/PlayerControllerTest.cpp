// Walking, falling, jumping, climbing, swimming and flying of the player box.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "client/physics/LoadingGate.hpp"
#include "client/physics/PlayerController.hpp"
#include "fixtures/SolidVoxelWorld.hpp"

namespace Kestrelmoor::Client::Physics {
namespace {

using TestFixtures::SolidVoxelWorld;

constexpr float Dt = 1.0f / 60.0f;
// A surface at minus infinity lies below any feet, so the water depth can never reach the swimming
// threshold.
constexpr float NoWater = -std::numeric_limits<float>::infinity();
constexpr float NoCap = std::numeric_limits<float>::infinity();
const glm::vec2 Idle{0.0f, 0.0f};
const glm::vec2 Right{1.0f, 0.0f}; // +x at camera yaw 0

// One fixed step at camera yaw 0 with the given keys.
bool Step(PlayerController& p, SolidVoxelWorld& world, glm::vec2 move, bool up = false, bool down = false,
          float water = NoWater, float pitch = 0.0f, bool sprint = false)
{
    return p.Update(world, Dt, move, 0.0f, sprint, up, down, NoCap, water, pitch);
}

// A player standing on the endless floor whose top is y = 0.
PlayerController Standing(SolidVoxelWorld& world, glm::vec3 feet)
{
    // Changes the caller's world as well as building the player. The idle step is needed because a
    // new player is not grounded: gravity has to press the box onto the floor once before a jump
    // or a step up a kerb is allowed. Callers pass feet at 0.001, the gap the controller keeps
    // above a surface, so the player does not visibly settle.
    world.FloorTop = 0;
    PlayerController p(feet);
    Step(p, world, Idle);
    EXPECT_TRUE(p.Grounded);
    return p;
}

// A player two steps into climbing a wall three voxels high (the first step meets the wall).
PlayerController Climbing(SolidVoxelWorld& world)
{
    // Voxels 0 to 2 put the top at y = 3. The box reaches 0.9 to each side, so from x = 9 its
    // front is at 9.9, and a step of 0.267 closes the remaining 0.1 and touches the wall.
    world.Fill(10, 0, -5, 20, 2, 5);
    PlayerController p = Standing(world, {9.0f, 0.001f, 0.5f});
    Step(p, world, Right);
    Step(p, world, Right);
    EXPECT_TRUE(p.Climbing());
    return p;
}

TEST(PlayerControllerTest, DerivedPointsAndSpeedMultipliers)
{
    PlayerController p({1.0f, 2.0f, 3.0f});
    // The eye is 6.4 above the feet and the body centre 3.5 above them; Feet is the position that
    // is stored.
    EXPECT_EQ(p.EyePosition(), glm::vec3(1.0f, 8.4f, 3.0f));
    EXPECT_EQ(p.BodyCenter(), glm::vec3(1.0f, 5.5f, 3.0f));
    // NaN stands for "no climb", so test it with isnan or Climbing(), never with ==.
    EXPECT_TRUE(std::isnan(p.ClimbTargetY));
    EXPECT_EQ(p.FlyMode, 0);
    EXPECT_EQ(PlayerController::SpeedMultiplier(0), 1.0f);
    EXPECT_EQ(PlayerController::SpeedMultiplier(1), 1.0f);
    // The multipliers apply to the walking speed of 16, giving 320 for mode 2 and 960 for mode 3.
    // Mode 1 flies at walking speed.
    EXPECT_EQ(PlayerController::SpeedMultiplier(2), 20.0f);
    EXPECT_EQ(PlayerController::SpeedMultiplier(3), 60.0f);
}

TEST(PlayerControllerTest, HorizontalSpeedsAndHeadings)
{
    struct Case {
        glm::vec2 Move;
        float CameraYaw;
        bool Sprint;
        std::int32_t FlyMode;
        glm::vec3 Velocity; // horizontal part expected
        float BodyYaw;
    };
    const float halfPi = 1.5707964f;
    // Yaw is 0 towards -z and grows to the left, so walking right gives minus a quarter turn. For
    // the stick (3, 4) the length 5 is divided out, leaving (0.6, 0.8) times 16, that is 9.6 along
    // x and 12.8 along -z. A stick shorter than 1 keeps its length and scales the speed.
    const Case cases[] = {
        {{0, 1}, 0.0f, false, 0, {0, 0, -16}, 0.0f},     // forward walks toward -z
        {{1, 0}, 0.0f, false, 0, {16, 0, 0}, -halfPi},   // right toward +x
        {{0, 1}, 0.0f, true, 0, {0, 0, -28}, 0.0f},      // sprint
        {{0, 0.5f}, 0.0f, false, 0, {0, 0, -8}, 0.0f},   // half a stick, half the speed
        {{0, 1}, halfPi, false, 0, {-16, 0, 0}, halfPi}, // camera turned a quarter
        {{0, 1}, 0.0f, false, 1, {0, 0, -16}, 0.0f},     // flying: 16, 320, 960
        {{0, 1}, 0.0f, false, 2, {0, 0, -320}, 0.0f},
        {{0, 1}, 0.0f, false, 3, {0, 0, -960}, 0.0f},
        {{3, 4}, 0.0f, false, 0, {9.6f, 0, -12.8f}, -0.6435011f}, // longer than 1: direction only
    };
    for (const Case& c : cases) {
        SolidVoxelWorld world;
        // High up in an empty world nothing can block the box, so the velocity after a single step
        // is the full commanded one; there is no run-up to wait for.
        PlayerController p({0.5f, 100.0f, 0.5f});
        p.FlyMode = c.FlyMode;
        p.NoClip = c.FlyMode != 0;
        p.Update(world, Dt, c.Move, c.CameraYaw, c.Sprint, false, false, NoCap, NoWater, 0.0f);
        EXPECT_NEAR(p.Velocity.x, c.Velocity.x, 1e-3f) << c.FlyMode << " " << c.Move.x << "," << c.Move.y;
        EXPECT_NEAR(p.Velocity.z, c.Velocity.z, 1e-3f) << c.FlyMode << " " << c.Move.x << "," << c.Move.y;
        EXPECT_NEAR(p.Yaw, c.BodyYaw, 1e-5f);
        EXPECT_TRUE(p.IsWalking);
    }
}

TEST(PlayerControllerTest, MaxSpeedCapsAndReleasingTheInputStopsAtOnce)
{
    SolidVoxelWorld world;
    PlayerController p = Standing(world, {0.5f, 0.001f, 0.5f});
    // Sprinting would give 28; the cap of 5 is applied after the sprint speed has been chosen.
    p.Update(world, Dt, {0, 1}, 0.0f, true, false, false, 5.0f, NoWater, 0.0f);
    EXPECT_NEAR(p.Velocity.z, -5.0f, 1e-5f);
    Step(p, world, Idle);
    EXPECT_EQ(p.Velocity.x, 0.0f);
    EXPECT_EQ(p.Velocity.z, 0.0f);
    EXPECT_FALSE(p.IsWalking);
}

TEST(PlayerControllerTest, GravityReachesTerminalSpeedAndStaysThere)
{
    SolidVoxelWorld world; // nothing to land on
    PlayerController p({0.5f, 0.0f, 0.5f});
    Step(p, world, Idle);
    EXPECT_NEAR(p.Velocity.y, -80.0f / 60.0f, 1e-4f);
    // With the step above this makes 120 steps of 80 / 60 each, which add up to 160 within
    // rounding. The loop after it compares exactly, because from then on the speed is clamped to
    // the limit and no longer accumulated.
    for (int i = 0; i < 119; ++i)
        Step(p, world, Idle);
    EXPECT_NEAR(p.Velocity.y, -160.0f, 1e-3f) << "two seconds of 80 voxels/s^2";
    for (int i = 0; i < 60; ++i) {
        Step(p, world, Idle);
        EXPECT_EQ(p.Velocity.y, -160.0f);
    }
    EXPECT_FALSE(p.Grounded);
}

TEST(PlayerControllerTest, FallingOntoAFloorLandsAndStops)
{
    SolidVoxelWorld world;
    world.FloorTop = 0;
    PlayerController p({0.5f, 30.0f, 0.5f});
    int steps = 0;
    // The fall of 30 voxels takes under a second, about 52 steps; the bound of 600 only keeps a
    // player who never lands from hanging the test.
    while (!p.Grounded && steps < 600) {
        Step(p, world, Idle);
        ++steps;
    }
    ASSERT_TRUE(p.Grounded);
    EXPECT_NEAR(p.Feet.y, 0.001f, 1e-4f);
    EXPECT_EQ(p.Velocity.y, 0.0f);
    // Standing still stays grounded on the same spot, step after step.
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(Step(p, world, Idle));
    EXPECT_NEAR(p.Feet.y, 0.001f, 1e-4f);
}

TEST(PlayerControllerTest, WalkingIntoAWallStopsShortAndSetsWallContact)
{
    // 16 voxels/s for 1/60 s is 0.267 voxels; the wall's face is 0.2 ahead of the box.
    SolidVoxelWorld world;
    world.Fill(10, 0, -5, 10, 20, 5);
    PlayerController p = Standing(world, {10.0f - 0.2f - 0.9f, 0.001f, 0.5f});
    Step(p, world, Right);
    // The box halts 0.001 short of the face, the same gap it keeps above a floor.
    EXPECT_NEAR(p.Feet.x + 0.9f, 9.999f, 1e-4f);
    EXPECT_TRUE(p.WallContact);
    EXPECT_TRUE(p.Grounded);
    EXPECT_NEAR(p.Feet.y, 0.001f, 1e-4f);
}

TEST(PlayerControllerTest, WalkingIntoAWallAlongZSetsWallContactToo)
{
    SolidVoxelWorld world;
    // The voxel at z = -10 spans -10 to -9, so a player coming from larger z meets its face at -9,
    // and the box's leading side is Feet.z - 0.9.
    world.Fill(-5, 0, -10, 5, 20, -10); // face at z = -9
    PlayerController p = Standing(world, {0.5f, 0.001f, -9.0f + 0.2f + 0.9f});
    Step(p, world, {0, 1});
    EXPECT_NEAR(p.Feet.z - 0.9f, -8.999f, 1e-4f);
    EXPECT_TRUE(p.WallContact);
}

TEST(PlayerControllerTest, AKerbIsSteppedUpWithoutJumping)
{
    SolidVoxelWorld world;
    world.Fill(3, 0, -5, 30, 0, 5); // one voxel high, top at y = 1
    PlayerController p = Standing(world, {1.5f, 0.001f, 0.5f});
    // Twenty steps of 0.267 cover 5.3 voxels, from x = 1.5 to about 6.8, so passing x = 5 shows
    // that the kerb did not hold the player up.
    for (int i = 0; i < 20; ++i)
        Step(p, world, Right);
    EXPECT_GT(p.Feet.x, 5.0f);
    EXPECT_NEAR(p.Feet.y, 1.001f, 1e-3f);
    EXPECT_TRUE(p.Grounded);
    EXPECT_TRUE(std::isnan(p.ClimbTargetY));
}

TEST(PlayerControllerTest, AKerbIsNotSteppedUpInMidAir)
{
    SolidVoxelWorld world;
    world.Fill(3, 5, -5, 30, 5, 5);
    // The block's top at y = 6 is only 0.8 above the feet, low enough for a step up if the player
    // were grounded. Unblocked, four steps would carry the box's front from 2.4 to about 3.47,
    // past the face at 3.
    PlayerController p({1.5f, 5.2f, 0.5f}); // falling past the block's side
    Step(p, world, Right);
    for (int i = 0; i < 3; ++i)
        Step(p, world, Right);
    EXPECT_LT(p.Feet.x + 0.9f, 3.0f);
}

TEST(PlayerControllerTest, ATwoVoxelWallStopsThePlayerUntilALedgeClimbStarts)
{
    SolidVoxelWorld world;
    world.Fill(3, 0, -5, 30, 1, 5); // two voxels high, top at y = 2
    PlayerController p = Standing(world, {1.5f, 0.001f, 0.5f});
    int steps = 0;
    // The front starts 0.6 from the wall, so contact comes on the third step. Two voxels are too
    // high for the kerb step, which leaves the player standing at the foot of the wall.
    while (!p.WallContact && steps < 10) {
        Step(p, world, Right);
        ++steps;
    }
    ASSERT_TRUE(p.WallContact);
    EXPECT_NEAR(p.Feet.x + 0.9f, 2.999f, 1e-4f);
    EXPECT_NEAR(p.Feet.y, 0.001f, 1e-4f);
    // The next step finds the ledge two voxels up and climbs.
    Step(p, world, Right);
    // ClimbTargetY is the world height of the ledge's top, not a height above the feet.
    EXPECT_FLOAT_EQ(p.ClimbTargetY, 2.0f);
    EXPECT_FLOAT_EQ(p.Velocity.y, 26.0f);
}

TEST(PlayerControllerTest, LedgeClimbAtTwentySixVoxelsPerSecondOntoAThreeVoxelWall)
{
    SolidVoxelWorld world;
    // The wall runs on to x = 200 so that a player who keeps moving right still has ground to land
    // on.
    world.Fill(10, 0, -5, 200, 2, 5); // top at y = 3, three voxels above the feet
    PlayerController p = Standing(world, {10.0f - 0.9f - 0.1f, 0.001f, 0.5f});
    Step(p, world, Right);
    ASSERT_TRUE(p.WallContact);
    // Contact and climb fall in separate steps: the climb starts from the WallContact left by the
    // step before.
    ASSERT_FALSE(p.Climbing());
    Step(p, world, Right);
    ASSERT_TRUE(p.Climbing());
    EXPECT_FLOAT_EQ(p.ClimbTargetY, 3.0f);
    EXPECT_FLOAT_EQ(p.Velocity.y, 26.0f);
    EXPECT_NEAR(p.Feet.y, 0.001f + 26.0f * Dt, 1e-3f);
    Step(p, world, Right);
    ASSERT_TRUE(p.Climbing());
    // The feet are only at about 0.87 here, so the wall still blocks the box. Velocity.x therefore
    // holds the commanded speed, not the distance covered.
    EXPECT_NEAR(p.Velocity.x, 14.0f, 1e-4f) << "horizontal speed is held to 14 while climbing";
    int steps = 0;
    // Each step rises 26 / 60 = 0.433, so from 0.87 the feet pass 3.05 after six more steps, at
    // about 3.47. The speed is checked before each step because the last one ends the climb. It
    // stays at 26 throughout, so gravity does not act while climbing.
    while (p.Climbing() && steps < 60) {
        EXPECT_FLOAT_EQ(p.Velocity.y, 26.0f);
        Step(p, world, Right);
        ++steps;
    }
    EXPECT_FALSE(p.Climbing());
    EXPECT_GE(p.Feet.y, 3.05f) << "the climb ends 0.05 above the ledge";
    EXPECT_LT(steps, 10);
    // Still rising when the climb ends, the player comes down on top of the wall.
    steps = 0;
    while (!p.Grounded && steps < 240) {
        Step(p, world, Right);
        ++steps;
    }
    EXPECT_GT(p.Feet.x - 0.9f, 10.0f) << "on top of the wall";
    EXPECT_NEAR(p.Feet.y, 3.001f, 1e-3f);
    EXPECT_TRUE(p.Grounded);
}

TEST(PlayerControllerTest, ReleasingTheInputEndsAClimb)
{
    SolidVoxelWorld world;
    PlayerController p = Climbing(world);
    // A climb lasts only while the player keeps pushing; with no input the upward speed drops
    // below 26 in this same step.
    Step(p, world, Idle);
    EXPECT_FALSE(p.Climbing());
    EXPECT_LT(p.Velocity.y, 26.0f);
}

TEST(PlayerControllerTest, JumpNeedsGroundFromThePreviousStep)
{
    SolidVoxelWorld world;
    PlayerController p = Standing(world, {0.5f, 0.001f, 0.5f});
    // The jump sets the speed to 24 and gravity acts within the same step, leaving 22.67. The feet
    // move by that reduced speed, about 0.378. Standing's idle step supplies the ground contact
    // that the jump needs.
    Step(p, world, Idle, true);
    EXPECT_NEAR(p.Velocity.y, 24.0f - 80.0f / 60.0f, 1e-4f);
    EXPECT_FALSE(p.Grounded);
    EXPECT_NEAR(p.Feet.y, 0.001f + (24.0f - 80.0f / 60.0f) * Dt, 1e-4f);
    // Up held in mid-air does nothing more: only gravity acts.
    const float before = p.Velocity.y;
    Step(p, world, Idle, true);
    EXPECT_NEAR(p.Velocity.y, before - 80.0f / 60.0f, 1e-4f);
    // A player who has never landed cannot jump either.
    PlayerController falling({0.5f, 50.0f, 0.5f});
    Step(falling, world, Idle, true);
    EXPECT_LT(falling.Velocity.y, 0.0f);
}

TEST(PlayerControllerTest, SwimmingStartsAtThreePointTwoAndStopsBelowTwoPointSix)
{
    struct Case {
        bool AlreadySwimming;
        float Depth;
        bool Swimming;
    };
    // Two thresholds keep a player from flickering between walking and swimming at one depth.
    // Between 2.6 and 3.2 the earlier state persists: at 3.0 a swimmer goes on swimming, while at
    // 2.8 a walker does not start. Both limits themselves count as swimming.
    const Case cases[] = {{false, 3.2f, true}, {false, 3.19f, false}, {true, 3.0f, true},
                          {true, 2.6f, true},  {true, 2.59f, false},  {false, 2.8f, false}};
    for (const Case& c : cases) {
        SolidVoxelWorld world;
        // With the feet at y = 0 the surface height passed to Step is the depth itself.
        PlayerController p({0.5f, 0.0f, 0.5f});
        p.Swimming = c.AlreadySwimming;
        Step(p, world, Idle, false, false, c.Depth);
        EXPECT_EQ(p.Swimming, c.Swimming) << c.AlreadySwimming << " " << c.Depth;
    }
    // Flying never swims.
    SolidVoxelWorld world;
    PlayerController flyer({0.5f, 10.0f, 0.5f});
    flyer.FlyMode = 1;
    Step(flyer, world, Idle, false, false, 100.0f);
    EXPECT_FALSE(flyer.Swimming);
}

TEST(PlayerControllerTest, SwimmingUpStopsWithTheFeetFiveAndAHalfBelowTheSurface)
{
    SolidVoxelWorld world;
    world.FloorTop = 0;
    const float surface = 30.0f;
    PlayerController p({0.5f, 2.0f, 0.5f});
    // The peak is tracked as well as the final height, so that shooting past the limit and sinking
    // back would also fail.
    float highest = p.Feet.y;
    for (int i = 0; i < 600; ++i) {
        Step(p, world, Idle, true, false, surface);
        highest = std::max(highest, p.Feet.y);
        EXPECT_TRUE(p.Swimming);
    }
    EXPECT_LE(highest, surface - 5.5f + 1e-4f);
    EXPECT_NEAR(p.Feet.y, surface - 5.5f, 1e-2f);
    // Resting at 5.5 below the surface puts the eye, 6.4 above the feet, 0.9 out of the water.
    // That depth is well over 2.6, so the player goes on swimming there.
    EXPECT_NEAR(p.EyePosition().y, surface + 0.9f, 1e-2f);
}

TEST(PlayerControllerTest, SwimmingVerticalTargets)
{
    struct Case {
        bool Up;
        bool Down;
        glm::vec2 Move;
        float Pitch;
        float Target;
    };
    // Pitch counts only while moving forward and looking clearly up or down: 14 * sin(-1) is about
    // -11.8, so the first step gives -1.18. At a pitch of 0.3 the same formula would lift the
    // player at 4.1, yet the sinking speed of -3 applies.
    const Case cases[] = {
        {false, true, {0, 0}, 0.0f, -14.0f},                    // down
        {true, false, {0, 0}, 0.0f, 14.0f},                     // up (rising is capped near the surface; deep here)
        {false, false, {0, 1}, -1.0f, 14.0f * std::sin(-1.0f)}, // swim where one looks
        {false, false, {0, 1}, 0.3f, -3.0f},                    // looking nearly level: sink slowly
        {false, false, {0, 0}, -1.0f, -3.0f},                   // not moving forward
    };
    for (const Case& c : cases) {
        SolidVoxelWorld world;
        PlayerController p({0.5f, 10.0f, 0.5f});
        Step(p, world, c.Move, c.Up, c.Down, 100.0f, c.Pitch);
        // One step eases the vertical speed by min(1, 6 dt) = 0.1 of the way from 0.
        EXPECT_NEAR(p.Velocity.y, 0.1f * c.Target, 1e-4f) << c.Up << c.Down << c.Pitch;
        // Looking down does not shorten the horizontal part: moving forward keeps the full 14 even
        // while the player dives.
        EXPECT_NEAR(std::hypot(p.Velocity.x, p.Velocity.z), c.Move.y * 14.0f, 1e-4f);
    }
}

TEST(PlayerControllerTest, NoClipFlightPassesThroughSolidVoxels)
{
    SolidVoxelWorld world;
    world.FloorTop = 100; // everything below y = 100 solid
    PlayerController p({0.5f, 50.0f, 0.5f});
    p.FlyMode = 2;
    p.NoClip = true;
    // Both directions get the full 320, or 5.33 voxels in one step; moving sideways and down
    // together is not scaled back to a single length.
    p.Update(world, Dt, {1, 0}, 0.0f, false, false, true, NoCap, NoWater, 0.0f);
    EXPECT_NEAR(p.Feet.x, 0.5f + 320.0f * Dt, 1e-3f);
    EXPECT_NEAR(p.Feet.y, 50.0f - 320.0f * Dt, 1e-3f);
    EXPECT_FALSE(p.Grounded);
    EXPECT_FALSE(p.WallContact);
    // Without clipping the world is not asked at all, so Grounded and WallContact stay false even
    // inside solid voxels.
    EXPECT_EQ(world.SolidQueries, 0);
}

TEST(PlayerControllerTest, FlyingWithCollisionsStopsAtTheFloorWithoutGravity)
{
    SolidVoxelWorld world;
    world.FloorTop = 0;
    PlayerController p({0.5f, 3.0f, 0.5f});
    // FlyMode alone turns gravity off; collisions stay on until NoClip is set too.
    p.FlyMode = 1;
    Step(p, world, Idle);
    EXPECT_EQ(p.Velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(p.Feet.y, 3.0f);
    for (int i = 0; i < 30; ++i)
        Step(p, world, Idle, false, true);
    EXPECT_NEAR(p.Feet.y, 0.001f, 1e-4f);
    EXPECT_TRUE(p.Grounded);
}

TEST(PlayerControllerTest, TeleportAttachAndFreeze)
{
    SolidVoxelWorld world;
    PlayerController p = Climbing(world);
    // Set by hand, since the climb leaves it false and the reset below would otherwise prove
    // nothing.
    p.Swimming = true;
    p.TeleportTo({100.0f, 40.0f, -3.0f});
    EXPECT_EQ(p.Feet, glm::vec3(100.0f, 40.0f, -3.0f));
    EXPECT_EQ(p.Velocity, glm::vec3(0.0f));
    EXPECT_FALSE(p.Grounded);
    EXPECT_FALSE(p.Swimming);
    EXPECT_FALSE(p.Climbing());

    // TeleportTo has just cleared these, so they are dirtied again to show that AttachTo does its
    // own reset.
    p.Velocity = {1, 2, 3};
    p.Grounded = true;
    p.AttachTo({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(p.Feet, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(p.Velocity, glm::vec3(0.0f));
    EXPECT_FALSE(p.Grounded);

    p.Velocity = {1, 2, 3};
    p.IsWalking = true;
    p.ClimbTargetY = 5.0f;
    p.FreezeForLoading();
    // Freezing clears the motion but leaves the feet where AttachTo put them.
    EXPECT_EQ(p.Feet, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(p.Velocity, glm::vec3(0.0f));
    EXPECT_FALSE(p.IsWalking);
    EXPECT_FALSE(p.Climbing());
}

TEST(PlayerControllerTest, NeverFallsThroughAChunkThatIsNotLoaded)
{
    // The shell's choice each step: freeze while the chunks around the feet are missing, else move.
    SolidVoxelWorld world;
    world.FloorTop = 0;
    const glm::vec3 spawn(0.5f, 20.0f, 0.5f);
    // The feet are in chunk (0, 0, 0), whose block needs layers -1 to 1; layer -2 is marked
    // missing as well, one below what the gate looks at.
    for (int dy = -2; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx)
                world.NotReady.insert({dx, dy, dz});
    PlayerController p(spawn);
    auto shellStep = [&] {
        // The gate has to come before Update: a step taken first would already add gravity and
        // move the feet, and the exact comparison with spawn below would fail.
        if (!LoadingGate::IsAreaResident(world, p.Feet))
            p.FreezeForLoading();
        else
            Step(p, world, Idle);
    };
    for (int i = 0; i < 120; ++i)
        shellStep();
    EXPECT_EQ(p.Feet, spawn);
    EXPECT_EQ(p.Velocity, glm::vec3(0.0f));
    // The ground arrives: the player falls and lands on it.
    world.NotReady.clear();
    // The 20-voxel fall takes about 0.7 s, some 43 steps, so 120 leave time to land and settle.
    for (int i = 0; i < 120; ++i)
        shellStep();
    EXPECT_TRUE(p.Grounded);
    EXPECT_NEAR(p.Feet.y, 0.001f, 1e-4f);
}

TEST(PlayerControllerTest, FindClimbableLedgeAhead)
{
    struct Case {
        const char* Name;
        glm::vec3 Direction;
        float TopY;
        bool Found;
        float LedgeY;
    };
    // Feet at (0.5, 0, 0.5): column x = 2 (1.5 ahead) holds voxels 0..2, x = 3 (2.5 ahead) 0..4.
    const Case cases[] = {
        {"ahead", {1, 0, 0}, 4.5f, true, 3.0f},
        {"vertical direction only", {0, 1, 0}, 4.5f, false, 0.0f},
        {"top below the feet", {1, 0, 0}, 0.5f, false, 0.0f},
        {"low reach: every face below it is covered", {1, 0, 0}, 2.0f, false, 0.0f},
        {"nothing the other way", {-1, 0, 0}, 4.5f, false, 0.0f},
        {"high reach at the second distance", {1, 0.5f, 0}, 6.0f, true, 5.0f},
    };
    for (const Case& c : cases) {
        SolidVoxelWorld world;
        world.Fill(2, 0, 0, 2, 2, 0);
        world.Fill(3, 0, 0, 3, 4, 0);
        if (std::string(c.Name) == "high reach at the second distance") {
            // The near top at 4 now has just two free voxels below the block at 6, too few to
            // stand in, so the search moves on to the far column's top at 5. The direction's y
            // must be left out before scaling: normalised with it, the 2.5 probe would end at x =
            // 2.74, still in the near column.
            world.Fill(2, 3, 0, 2, 3, 0); // the near column's top is now 4, covered at 6
            world.Fill(2, 6, 0, 2, 6, 0);
        }
        const auto ledge = PlayerController::FindClimbableLedgeAhead(world, {0.5f, 0.0f, 0.5f}, c.Direction, c.TopY);
        EXPECT_EQ(ledge.Found, c.Found) << c.Name;
        if (c.Found) {
            EXPECT_FLOAT_EQ(ledge.LedgeY, c.LedgeY) << c.Name;
        }
    }
}

} // namespace
} // namespace Kestrelmoor::Client::Physics
