// The frame's camera decision: the eased target, holds, the eye by case and the projection.
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "client/app/frame/FrameCamera.hpp"
#include "client/physics/PlayerController.hpp"
#include "client/rendering/CameraFov.hpp"
#include "client/rendering/OrbitCamera.hpp"
#include "fixtures/SolidVoxelWorld.hpp"

namespace Kestrelmoor::Client {
namespace {

using Physics::PlayerController;
using Rendering::OrbitCamera;
using TestFixtures::SolidVoxelWorld;

// Every easing figure in these tests is for this step. The simulated clock passed as the first
// argument of BeginFrame is separate from it and may jump further between calls.
constexpr float CameraDt = 1.0f / 60.0f;
const std::optional<glm::vec3> NoPoint;

// Compares component by component with an absolute tolerance, so a failure names the axis. Results
// that must be exact use EXPECT_EQ on the whole vector instead.
void ExpectCameraNear(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(FrameCameraTest, TheFirstFrameAndTheFirstAfterAResetPlaceTheTargetExactly)
{
    PlayerController player({10.0f, 5.0f, -20.0f});
    OrbitCamera camera;
    FrameCamera frame(false, true); // --follow eases every frame once placed
    // The player is attached here too, yet the target comes from the followed point: (50, 0, 50)
    // raised by 2.5, not from the feet at (10, 5, -20).
    frame.BeginFrame(1.0, CameraDt, true, glm::vec3(1.0f), glm::vec3(50.0f, 0.0f, 50.0f), player, camera);
    EXPECT_EQ(frame.SmoothedTarget, glm::vec3(50.0f, 2.5f, 50.0f));
    EXPECT_EQ(camera.Target, frame.SmoothedTarget);
    frame.BeginFrame(1.1, CameraDt, false, NoPoint, glm::vec3(80.0f, 0.0f, 50.0f), player, camera);
    // The followed point jumped from x = 50 to 80. With a target already placed, one frame covers
    // only part of those 30 units, so x must stay below 80.
    EXPECT_LT(frame.SmoothedTarget.x, 80.0f) << "eased";
    // Without this call the next frame would ease from the old position, and the camera would
    // sweep across the world toward x = 200. After it, the next BeginFrame counts as a first frame
    // and lands exactly.
    frame.ResetTarget(); // a forced teleport
    frame.BeginFrame(1.2, CameraDt, false, NoPoint, glm::vec3(200.0f, 0.0f, 50.0f), player, camera);
    EXPECT_EQ(frame.SmoothedTarget, glm::vec3(200.0f, 2.5f, 50.0f));
}

TEST(FrameCameraTest, RawTargets)
{
    struct Case {
        const char* Name;
        bool Attached;
        bool FollowGiven;
        std::optional<glm::vec3> FollowPoint;
        // Riding adds 2.5 to the body centre, so 2 + 3.5 + 2.5 = 8. A followed point gets the same
        // 2.5 but no body height, so 8 + 2.5 = 10.5.
        glm::vec3 Target;
    };
    // Feet at (1, 2, 3): the body centre is 3.5 above them.
    const Case cases[] = {
        {"on foot: the body centre", false, false, std::nullopt, {1.0f, 5.5f, 3.0f}},
        {"riding: raised by 2.5", true, false, std::nullopt, {1.0f, 8.0f, 3.0f}},
        {"following: the followed point raised", false, true, glm::vec3(7.0f, 8.0f, 9.0f), {7.0f, 10.5f, 9.0f}},
        {"following with no one found", false, true, std::nullopt, {1.0f, 5.5f, 3.0f}},
        {"a follow point without --follow", false, false, glm::vec3(7.0f, 8.0f, 9.0f), {1.0f, 5.5f, 3.0f}},
    };
    for (const Case& c : cases) {
        PlayerController player({1.0f, 2.0f, 3.0f});
        OrbitCamera camera;
        // A new FrameCamera for each case makes each BeginFrame a first frame. The raw target then
        // reaches the camera without easing, and exact comparison is possible.
        FrameCamera frame(false, c.FollowGiven);
        frame.BeginFrame(0.0, CameraDt, c.Attached, NoPoint, c.FollowPoint, player, camera);
        EXPECT_EQ(camera.Target, c.Target) << c.Name;
    }
}

TEST(FrameCameraTest, EasingIsFrameRateIndependentAndStandsStillWithoutTime)
{
    PlayerController player({0.0f, 0.0f, 0.0f});
    OrbitCamera camera;
    FrameCamera frame(false, false);
    frame.BeginFrame(0.0, CameraDt, true, glm::vec3(0.0f), NoPoint, player, camera);
    // The feet move only after the target was placed at x = 0, which leaves a gap of 100 to ease
    // over.
    player.Feet = {100.0f, 0.0f, 0.0f};
    // Riding a vehicle: the target eases toward the rider.
    frame.BeginFrame(0.1, 0.0f, true, glm::vec3(0.0f), NoPoint, player, camera);
    // The clock went from 0.0 to 0.1 here while dt was 0. The easing must therefore be driven by
    // dt alone, or a paused frame would still move the camera.
    EXPECT_EQ(frame.SmoothedTarget.x, 0.0f) << "dt = 0 moves nothing";
    frame.BeginFrame(0.2, CameraDt, true, glm::vec3(0.0f), NoPoint, player, camera);
    // The share of the gap closed in one frame is 1 - exp(-8 dt). At 1/60 s that is about 0.125,
    // so the target moves from 0 to about 12.5.
    EXPECT_NEAR(frame.SmoothedTarget.x, 100.0f * (1.0f - std::exp(-8.0f / 60.0f)), 1e-3f);
    // Two frames of 1/120 s come to the same as one of 1/60 s.
    FrameCamera a(false, false), b(false, false);
    OrbitCamera ca, cb;
    // Both cameras need a first frame at the origin, and player already stands at x = 100, so a
    // second controller supplies the starting point.
    PlayerController start({0.0f, 0.0f, 0.0f});
    a.BeginFrame(0.0, CameraDt, true, glm::vec3(0.0f), NoPoint, start, ca);
    b.BeginFrame(0.0, CameraDt, true, glm::vec3(0.0f), NoPoint, start, cb);
    a.BeginFrame(0.1, CameraDt, true, glm::vec3(0.0f), NoPoint, player, ca);
    b.BeginFrame(0.1, CameraDt / 2.0f, true, glm::vec3(0.0f), NoPoint, player, cb);
    b.BeginFrame(0.1, CameraDt / 2.0f, true, glm::vec3(0.0f), NoPoint, player, cb);
    // What remains of the gap multiplies from frame to frame: exp(-8/120) twice equals exp(-8/60).
    // A linear factor such as 8 * dt would not agree, since two half steps would close less than
    // one whole step.
    EXPECT_NEAR(a.SmoothedTarget.x, b.SmoothedTarget.x, 1e-3f);
}

TEST(FrameCameraTest, GettingOffEasesForHalfASecondThenFollowsExactly)
{
    PlayerController player({0.0f, 0.0f, 0.0f});
    OrbitCamera camera;
    FrameCamera frame(false, false);
    // The first frame puts the target at the rider's height, 3.5 + 2.5 = 6, and sets the latch.
    // The next frame can recognise getting off only by finding the latch set while the player is
    // no longer attached.
    frame.BeginFrame(9.9, CameraDt, true, glm::vec3(0.0f), NoPoint, player, camera);
    EXPECT_TRUE(frame.AttachmentLatch);
    // Off at t = 10: the target falls from the raised rider target to the body centre.
    frame.BeginFrame(10.0, CameraDt, false, NoPoint, NoPoint, player, camera);
    EXPECT_FALSE(frame.AttachmentLatch);
    // The deadline is the time of getting off plus half a second, on the clock given to BeginFrame
    // and not on summed dt.
    EXPECT_DOUBLE_EQ(frame.SmoothingDeadline, 10.5);
    // The target started at 6 and is on its way down to 3.5. Being still above 3.5 shows that it
    // did not snap on the frame of getting off.
    EXPECT_GT(frame.SmoothedTarget.y, 3.5f);
    player.Feet = {30.0f, 0.0f, 0.0f};
    frame.BeginFrame(10.49, CameraDt, false, NoPoint, NoPoint, player, camera);
    EXPECT_LT(frame.SmoothedTarget.x, 30.0f) << "still easing";
    // The comparison with the deadline is strict: 10.49 still eases, 10.5 no longer does. From
    // here the remaining gap is closed in one step, whatever its size.
    frame.BeginFrame(10.5, CameraDt, false, NoPoint, NoPoint, player, camera);
    EXPECT_EQ(frame.SmoothedTarget, glm::vec3(30.0f, 3.5f, 0.0f)) << "exact from the deadline on";
    // Walking on foot without a ride never eases.
    player.Feet = {60.0f, 0.0f, 0.0f};
    // The feet jump 30 units in one frame with the deadline long past, and the target follows at
    // once.
    frame.BeginFrame(20.0, CameraDt, false, NoPoint, NoPoint, player, camera);
    EXPECT_EQ(frame.SmoothedTarget, glm::vec3(60.0f, 3.5f, 0.0f));
}

TEST(FrameCameraTest, AimAndHolds)
{
    OrbitCamera camera;
    // The arguments are the eye, then the point looked at. The eye is 10 up and 10 along +z, so
    // the yaw is 0 and the pitch is 45 degrees, or 0.785 radians.
    FrameCamera::Aim(camera, {0.0f, 10.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(camera.Yaw, 0.0f, 1e-6f);
    EXPECT_NEAR(camera.Pitch, 0.7853982f, 1e-5f);
    FrameCamera::Aim(camera, {-10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    // An eye on the -x side gives a yaw of minus a quarter turn, so the yaw is measured from +z
    // toward +x.
    EXPECT_NEAR(camera.Yaw, -1.5707964f, 1e-5f);
    EXPECT_NEAR(camera.Pitch, 0.0f, 1e-6f);
    // The two points are 0.0005 apart. Their direction alone would turn the yaw to half a turn, so
    // keeping the earlier -1.57 proves that the call left the camera as it was.
    FrameCamera::Aim(camera, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0005f}); // too close: unchanged
    EXPECT_NEAR(camera.Yaw, -1.5707964f, 1e-5f);

    PlayerController player({0.0f, 0.0f, 0.0f});
    FrameCamera frame(false, false);
    const FrameCamera::Pose flight{{5.0f, 50.0f, 5.0f}, {0.0f, 10.0f, 0.0f}};
    const FrameCamera::Pose menu{{-5.0f, 40.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    frame.BeginFrame(0.0, CameraDt, false, NoPoint, NoPoint, player, camera);
    // A hold writes the eye override, the camera's target and the smoothed target together. If the
    // smoothed target were left behind, later easing would start from a point the camera was not
    // looking at.
    EXPECT_TRUE(frame.Hold(camera, flight));
    EXPECT_EQ(frame.EyeOverride, flight.Eye);
    EXPECT_EQ(camera.Target, flight.Look);
    EXPECT_EQ(frame.SmoothedTarget, flight.Look);
    // The first hold of a frame wins. The refused call must also leave MenuHoldPose empty, because
    // a stored pose would claim a hold that never took place.
    EXPECT_FALSE(frame.HoldAtMenu(camera, menu)) << "the flight holds this frame already";
    EXPECT_FALSE(frame.MenuHoldPose.has_value());
    // The next frame starts without an override; the title menu may hold it.
    frame.BeginFrame(0.1, CameraDt, false, NoPoint, NoPoint, player, camera);
    // BeginFrame drops the override, so a hold lasts one frame and has to be asked for again after
    // each BeginFrame.
    EXPECT_FALSE(frame.EyeOverride.has_value());
    EXPECT_TRUE(frame.HoldAtMenu(camera, menu));
    EXPECT_EQ(frame.MenuHoldPose, menu);
    EXPECT_EQ(frame.EyeOverride, menu.Eye);
}

TEST(FrameCameraTest, TheEyeByCase)
{
    enum class Hold { None, Flight };
    struct Case {
        const char* Name;
        bool PoseGiven;
        bool FirstPerson;
        Hold HoldKind;
        glm::vec3 Eye;
        bool FirstPersonView;
    };
    // Feet at (10, 20, 30); the flight's eye is (0, 100, 0); no walls, so the orbit boom is 28 long.
    OrbitCamera reference;
    // The same yaw and pitch as each case's camera below, so both have the same boom direction.
    reference.SetPose(0.3f, 0.45f);
    // The orbit starts at the body centre, 20 + 3.5 = 23.5 high, and not at the feet. First person
    // uses an eye 6.4 above the feet, which gives 26.4.
    const glm::vec3 orbitEye = glm::vec3(10.0f, 23.5f, 30.0f) + reference.BoomDirection() * 28.0f;
    // The order of precedence is --pose, then a held eye, then first person, then orbit.
    // FirstPersonView tells which view matrix is expected: a held eye uses the ordinary
    // eye-to-target view even when first person is on.
    const Case cases[] = {
        {"orbit", false, false, Hold::None, orbitEye, false},
        {"first person: the player's eye", false, true, Hold::None, {10.0f, 26.4f, 30.0f}, true},
        {"--pose: the feet themselves", true, false, Hold::None, {10.0f, 20.0f, 30.0f}, true},
        {"--pose wins over first person", true, true, Hold::None, {10.0f, 20.0f, 30.0f}, true},
        {"a held eye", false, false, Hold::Flight, {0.0f, 100.0f, 0.0f}, false},
        {"a held eye over first person", false, true, Hold::Flight, {0.0f, 100.0f, 0.0f}, false},
        {"--pose ignores holds", true, false, Hold::Flight, {10.0f, 20.0f, 30.0f}, true},
    };
    for (const Case& c : cases) {
        SolidVoxelWorld world;
        PlayerController player({10.0f, 20.0f, 30.0f});
        OrbitCamera camera;
        camera.SetPose(0.3f, 0.45f);
        FrameCamera frame(c.PoseGiven, false);
        frame.BeginFrame(0.0, CameraDt, false, NoPoint, NoPoint, player, camera);
        if (c.HoldKind == Hold::Flight)
            frame.Hold(camera, {{0.0f, 100.0f, 0.0f}, {10.0f, 20.0f, 30.0f}});
        const auto view = frame.ComputeView(1600, 900, 1.0f, 4000.0f, c.FirstPerson, CameraDt, player, camera, world);
        ExpectCameraNear(view.Eye, c.Eye);
        // The expected matrix is built from the camera after ComputeView, so it includes whatever
        // the hold and the frame changed in it. The eye itself is checked separately above.
        const glm::mat4 expected = c.FirstPersonView ? camera.FirstPersonView() : camera.ViewFromEye(view.Eye);
        EXPECT_EQ(view.View, expected) << c.Name;
        // The frame keeps a copy of the eye and the combined matrix for later readers. They must
        // match the returned view exactly.
        EXPECT_EQ(frame.FrameEye, view.Eye) << c.Name;
        EXPECT_EQ(frame.FrameViewProjection, view.ViewProjection) << c.Name;
    }
}

TEST(FrameCameraTest, TheOrbitEyeIsPulledInByWalls)
{
    SolidVoxelWorld world;
    // The block begins at z = 5. With yaw and pitch 0 the boom runs along +z from the target at z
    // = 0.25, so it meets the wall after 4.75, far short of 28.
    world.Fill(-40, 0, 5, 40, 40, 45);
    PlayerController player({0.5f, 7.0f, 0.25f});
    OrbitCamera camera;
    camera.SetPose(0.0f, 0.0f);
    FrameCamera frame(false, false);
    frame.BeginFrame(0.0, CameraDt, false, NoPoint, NoPoint, player, camera);
    const auto view = frame.ComputeView(1600, 900, 1.0f, 4000.0f, false, CameraDt, player, camera, world);
    // The boom stops at 4, short of the wall, and the eye lands at 0.25 + 4 = 4.25. This happens
    // in the first ComputeView, so pulling in does not take several frames.
    EXPECT_FLOAT_EQ(camera.BoomLength, 4.0f);
    ExpectCameraNear(view.Eye, glm::vec3(0.5f, 10.5f, 4.25f));
}

TEST(FrameCameraTest, ProjectionMapsTheNearAndFarPlanesToZeroAndOne)
{
    const float fovY = Rendering::CameraFov::Compute(1600, 900, 1.0f).first;
    const glm::mat4 p = FrameCamera::Projection(fovY, 16.0f / 9.0f, 0.2f, 4000.0f);
    // The cotangent of half the vertical field of view is the y scale of the matrix. The x scale
    // is the same value divided by the aspect.
    const float s = 1.0f / std::tan(fovY / 2.0f);
    struct Case {
        glm::vec3 ViewPoint;
        glm::vec3 Ndc;
    };
    // The third point is 10 in front of the eye, so each clip value is divided by 10. Its depth
    // comes to about 0.98, which shows how strongly depth gathers near the far plane when the near
    // plane is at 0.2.
    const Case cases[] = {
        {{0.0f, 0.0f, -0.2f}, {0.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, -4000.0f}, {0.0f, 0.0f, 1.0f}},
        {{1.0f, 2.0f, -10.0f},
         {s / (16.0f / 9.0f) / 10.0f, 2.0f * s / 10.0f,
          (-10.0f * 4000.0f / -3999.8f + 0.2f * 4000.0f / -3999.8f) / 10.0f}},
    };
    for (const Case& c : cases) {
        const glm::vec4 clip = p * glm::vec4(c.ViewPoint, 1.0f);
        // The view looks along -z, so w must be the positive distance in front of the eye. A wrong
        // sign would mirror x and y after the division.
        EXPECT_NEAR(clip.w, -c.ViewPoint.z, 1e-4f);
        ExpectCameraNear(glm::vec3(clip) / clip.w, c.Ndc, 1e-4f);
    }
    // Row-vector elements: M34 = -1 and M43 = n f / (n - f).
    EXPECT_EQ(p[2][3], -1.0f);
    // glm indexes column first, so p[3][2] is the third row of the last column. Its value is about
    // -0.2.
    EXPECT_FLOAT_EQ(p[3][2], 0.2f * 4000.0f / (0.2f - 4000.0f));

    EXPECT_FLOAT_EQ(FrameCamera::Aspect(1600, 900), 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(FrameCamera::Aspect(800, 800), 1.0f);
    // A zero in either dimension gives 16:9, not only a zero height. A zero width would otherwise
    // make the aspect 0, and the projection divides by it.
    EXPECT_FLOAT_EQ(FrameCamera::Aspect(800, 0), 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(FrameCamera::Aspect(0, 600), 16.0f / 9.0f);
}

TEST(FrameCameraTest, TheFrustumComesFromTheViewProjection)
{
    SolidVoxelWorld world;
    PlayerController player({0.0f, 0.0f, 0.0f});
    OrbitCamera camera;
    camera.SetPose(0.0f, 0.0f);
    FrameCamera frame(false, false);
    frame.BeginFrame(0.0, CameraDt, false, NoPoint, NoPoint, player, camera);
    const auto view = frame.ComputeView(1600, 900, 1.0f, 1000.0f, false, CameraDt, player, camera, world);
    EXPECT_EQ(view.ViewProjection, view.Projection * view.View);
    EXPECT_EQ(view.Frustum, Rendering::Frustum::FromViewProjection(view.ViewProjection));
    // The eye sits 28 voxels along +z from the target and looks back toward -z: the player is in
    // view, a box behind the eye is not.
    const glm::vec3 playerRel = camera.Target - view.Eye;
    // Boxes are given relative to the eye, so the target is at about (0, 0, -28). In world
    // coordinates the second box, at z = 10 to 12, would lie in front of the eye at z = 28, so a
    // caller that forgot to subtract the eye would get wrong answers.
    EXPECT_TRUE(view.Frustum.IntersectsAabb(playerRel - glm::vec3(1.0f), playerRel + glm::vec3(1.0f)));
    EXPECT_FALSE(view.Frustum.IntersectsAabb(glm::vec3(-1.0f, -1.0f, 10.0f), glm::vec3(1.0f, 1.0f, 12.0f)));
    // Height 0: the aspect falls back to 16:9 instead of dividing by zero.
    const auto minimised = frame.ComputeView(1600, 0, 1.0f, 1000.0f, false, CameraDt, player, camera, world);
    EXPECT_TRUE(std::isfinite(minimised.Projection[0][0]));
}

} // namespace
} // namespace Kestrelmoor::Client
