/*
 * Pins down the movement maths for a rider inside or on top of a vehicle, with positions in voxels
 * local to that vehicle. The movement tests set a local point, let Step or StepOnTop change it in
 * place and read the returned flag as having left the vehicle. The later tests turn local points
 * back into world ones, pick the camera target and convert floats to fixed units and milliradian
 * yaws. The expected distances depend on the interiors of vehicle kinds 2 and 3, so changing those
 * dimensions changes the results here.
 */
#include "client/world/RiderMotion.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "simulation/RiderFrame.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using Simulation::FixedPos;
using Simulation::VehicleInterior;

// The static copy keeps the returned reference valid for the whole run. Kind 2 has to exist, since
// the result of ForKind is dereferenced directly.
const VehicleInterior& TrainCar()
{
    static const VehicleInterior interior = *VehicleInterior::ForKind(2);
    return interior;
}

TEST(RiderMotionTest, ZeroInputStillSnapsToTheFloorAndClamps)
{
    // Each coordinate starts out of bounds: x 9 is pulled to the wall at 5, y 40 drops to the
    // floor at 2 and z 100 stops at 31. An early return on zero input would skip this.
    glm::vec3 local{9.0f, 40.0f, 100.0f};
    EXPECT_FALSE(RiderMotion::Step(local, {0.0f, 0.0f}, 0.3f, 1.1f, false, 0.5f, TrainCar(), false, 0));
    EXPECT_FLOAT_EQ(local.x, 5.0f);
    EXPECT_FLOAT_EQ(local.y, 2.0f);
    EXPECT_FLOAT_EQ(local.z, 31.0f);
}

TEST(RiderMotionTest, SideWallsOpenOnlyAtAnOpenDoorBayOnTheDoorSide)
{
    struct Case {
        const char* name;
        float z;
        float direction; // +1 walks towards +X (camera and vehicle yaw 0)
        bool doorsOpen;
        std::int32_t doorSide;
        float seconds;
        float expectedX;
        bool expectedOut;
    };
    // Walking covers 16 voxels a second, so 0.375 s ends at x = 6, still inside, and 0.4 s at 6.4,
    // which is out. A full second would reach 16 but is held at 10 through an open door and at 5
    // by a wall. A doorSide of 1 or -1 opens that side of X, and 0 opens both.
    const Case cases[] = {
        {"bay, open, side +1, far", 15.0f, 1.0f, true, 1, 1.0f, 10.0f, true},
        {"bay, open, side +1, at the outer wall", 15.0f, 1.0f, true, 1, 0.375f, 6.0f, false},
        {"bay, open, side +1, just past the wall", 15.0f, 1.0f, true, 1, 0.4f, 6.4f, true},
        {"bay, open, side -1, other wall", 15.0f, -1.0f, true, 1, 1.0f, -5.0f, false},
        {"bay, open, side -1", 15.0f, 1.0f, true, -1, 1.0f, 5.0f, false},
        {"bay, open, both sides", 15.0f, -1.0f, true, 0, 1.0f, -10.0f, true},
        {"bay, closed", 15.0f, 1.0f, false, 1, 1.0f, 5.0f, false},
        {"outside a bay, open", 0.0f, 1.0f, true, 0, 1.0f, 5.0f, false},
        {"outside a bay, open, left", 0.0f, -1.0f, true, 0, 1.0f, -5.0f, false},
    };
    for (const auto& c : cases) {
        glm::vec3 local{0.0f, 2.0f, c.z};
        const bool out = RiderMotion::Step(local, {c.direction, 0.0f}, 0.0f, 0.0f, false, c.seconds, TrainCar(),
                                           c.doorsOpen, c.doorSide);
        EXPECT_NEAR(local.x, c.expectedX, 1e-5f) << c.name;
        EXPECT_EQ(out, c.expectedOut) << c.name;
        EXPECT_FLOAT_EQ(local.z, c.z) << c.name;
    }
}

TEST(RiderMotionTest, MovementTurnsByCameraAndVehicleYawAndRuns)
{
    // Camera turned a quarter: forward input walks world -X; a vehicle turned the same quarter
    // sees that as its own -Z.
    glm::vec3 local{0.0f, 2.0f, 0.0f};
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    // Running covers 28 voxels a second, so 0.1 s gives 2.8, against 1.6 for the walk below.
    RiderMotion::Step(local, {0.0f, 1.0f}, quarter, 0.0f, true, 0.1f, TrainCar(), false, 0);
    EXPECT_NEAR(local.x, -2.8f, 1e-4f);
    EXPECT_NEAR(local.z, 0.0f, 1e-4f);

    glm::vec3 turned{0.0f, 2.0f, 0.0f};
    RiderMotion::Step(turned, {0.0f, 1.0f}, quarter, quarter, false, 0.1f, TrainCar(), false, 0);
    EXPECT_NEAR(turned.x, 0.0f, 1e-4f);
    EXPECT_NEAR(turned.z, -1.6f, 1e-4f);

    // The input is normalised: a diagonal walks no faster.
    glm::vec3 diagonal{0.0f, 2.0f, 0.0f};
    // Without normalising, the step would be 1.6 on both axes, about 2.26 in all.
    RiderMotion::Step(diagonal, {1.0f, 1.0f}, 0.0f, 0.0f, false, 0.1f, TrainCar(), false, 0);
    EXPECT_NEAR(std::hypot(diagonal.x, diagonal.z), 1.6f, 1e-4f);
}

TEST(RiderMotionTest, RoofWalkOffPastTheEnds)
{
    const VehicleInterior bus = *VehicleInterior::ForKind(3);
    // 5376 fixed units are 21 voxels at 256 to the voxel. The distances below fit this length
    // only, so the test stops here if it changes.
    ASSERT_EQ(bus.InnerHalfLength, 5376);
    glm::vec3 local{0.0f, 0.0f, 0.0f};
    // 22 voxels along the bus: still on the roof, standing at its top.
    EXPECT_FALSE(RiderMotion::StepOnTop(local, {0.0f, 1.0f}, 0.0f, 0.0f, false, 22.0f / 16.0f, bus));
    EXPECT_FLOAT_EQ(local.y, 14.0f);
    EXPECT_NEAR(local.z, -22.0f, 1e-4f);
    local = {0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(RiderMotion::StepOnTop(local, {0.0f, 1.0f}, 0.0f, 0.0f, false, 23.0f / 16.0f, bus));
    EXPECT_NEAR(local.z, -23.0f, 1e-4f);
    // Sideways: the half width (6) plus half a voxel.
    local = {6.4f, 0.0f, 0.0f};
    // Zero input leaves x where it was put, so the result depends on position alone: 6.4 is within
    // the limit of 6.5 and -6.6 is beyond it.
    EXPECT_FALSE(RiderMotion::StepOnTop(local, {0.0f, 0.0f}, 0.0f, 0.0f, false, 1.0f, bus));
    local = {-6.6f, 0.0f, 0.0f};
    EXPECT_TRUE(RiderMotion::StepOnTop(local, {0.0f, 0.0f}, 0.0f, 0.0f, false, 1.0f, bus));
}

TEST(RiderMotionTest, LocalToWorldUndoesTheRiderFrame)
{
    // Near 3000 a float still resolves 1/4096 of a voxel, well below the tolerance, so the float
    // side does not hide a real error.
    const FixedPos vehicle{256 * 1000 + 77, 256 * 20, -256 * 3000 + 5};
    const FixedPos points[] = {{256 * 1004, 256 * 23, -256 * 3010}, {256 * 990, 256 * 20, -256 * 2990}, vehicle};
    const std::int32_t yaws[] = {0, 1571, 3000, 4712, 6282};
    // The rider frame rounds to whole fixed units: within one unit on each axis.
    constexpr float Tolerance = 1.0f / 256.0f;
    for (const std::int32_t yawMr : yaws) {
        for (const auto& q : points) {
            const FixedPos l = Simulation::RiderFrame::ToLocal(vehicle, yawMr, q);
            // ToLocal works in fixed units and milliradians, LocalToWorld in voxels and radians,
            // hence the divisions by 256 and 1000.
            const glm::vec3 world = RiderMotion::LocalToWorld(
                {vehicle.X / 256.0f, vehicle.Y / 256.0f, vehicle.Z / 256.0f}, static_cast<float>(yawMr) / 1000.0f,
                {l.X / 256.0f, l.Y / 256.0f, l.Z / 256.0f});
            EXPECT_NEAR(world.x, q.X / 256.0f, Tolerance) << yawMr;
            EXPECT_NEAR(world.y, q.Y / 256.0f, Tolerance) << yawMr;
            EXPECT_NEAR(world.z, q.Z / 256.0f, Tolerance) << yawMr;
        }
    }
}

TEST(RiderMotionTest, RideViewRaisesTheRidePositionOnlyWhileActive)
{
    const glm::vec3 eye{1.0f, 2.0f, 3.0f};
    // The target sits 6 above the ride position, and the eye is ignored while the ride is active.
    EXPECT_EQ(RideView::CameraTarget({true, {10.0f, 20.0f, 30.0f}}, eye), (glm::vec3{10.0f, 26.0f, 30.0f}));
    EXPECT_EQ(RideView::CameraTarget({false, {10.0f, 20.0f, 30.0f}}, eye), eye);
}

TEST(TransitBoardingTest, ConversionsToFixedUnits)
{
    EXPECT_EQ(TransitBoarding::ToFixed({1.5f, -2.25f, 0.001953125f}), (FixedPos{384, -576, 0})); // 0.5 rounds to even
    // 0.005859375 * 256 is 1.5, which rounds to the even 2. NaN becomes 0, and values too large
    // for 64 bits stop at the limits instead of overflowing.
    EXPECT_EQ(TransitBoarding::ToFixed({0.005859375f, std::numeric_limits<float>::quiet_NaN(), 1e30f}),
              (FixedPos{2, 0, std::numeric_limits<std::int64_t>::max()}));
    EXPECT_EQ(TransitBoarding::ToFixed({-1e30f, 0.0f, 0.0f}).X, std::numeric_limits<std::int64_t>::min());

    struct Case {
        float radians;
        std::uint16_t expected;
    };
    const float pi = std::numbers::pi_v<float>;
    // Angles wrap into one turn before rounding: -pi/2 becomes 3pi/2, or 4712, and 4pi + 1 becomes
    // 1000. NaN gives 65535, which no real yaw can reach because a turn ends at 6283.
    const Case cases[] = {
        {-pi / 2.0f, 4712}, {2.0f * pi - 0.0001f, 6283}, {0.0f, 0},
        {pi, 3142},         {4.0f * pi + 1.0f, 1000},    {std::numeric_limits<float>::quiet_NaN(), 65535},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransitBoarding::ToYawMr(c.radians), c.expected) << c.radians;
}

} // namespace
} // namespace Kestrelmoor::Client::World
