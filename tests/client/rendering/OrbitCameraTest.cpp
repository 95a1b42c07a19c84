// The orbit camera: angles, zoom, boom collision and its regrowth, and the view matrices.
#include <cmath>
#include <numbers>

#include <glm/ext/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "client/rendering/CameraFov.hpp"
#include "client/rendering/OrbitCamera.hpp"
#include "client/rendering/PoseFraming.hpp"
#include "fixtures/SolidVoxelWorld.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

using TestFixtures::SolidVoxelWorld;

TEST(OrbitCameraTest, StartsAtItsInitialPose)
{
    const OrbitCamera camera;
    EXPECT_EQ(camera.Yaw, 0.0f);
    EXPECT_EQ(camera.Pitch, 0.45f);
    EXPECT_EQ(camera.Distance, 28.0f);
    EXPECT_EQ(camera.BoomLength, 0.0f);
    EXPECT_TRUE(camera.Collision);
    EXPECT_EQ(camera.Target, glm::vec3(0.0f));
}

TEST(OrbitCameraTest, AnglesAndZoom)
{
    struct Case {
        const char* Name;
        void (*Apply)(OrbitCamera&);
        float Yaw, Pitch, Distance;
    };
    const Case cases[] = {
        {"pitch up stops at 1.5", [](OrbitCamera& c) { c.Orbit(0.0f, 10.0f); }, 0.0f, 1.5f, 28.0f},
        {"pitch down stops at -1.35", [](OrbitCamera& c) { c.Orbit(0.0f, -10.0f); }, 0.0f, -1.35f, 28.0f},
        {"yaw keeps the sign of its remainder", [](OrbitCamera& c) { c.Orbit(-7.0f, 0.0f); },
         std::fmod(-7.0f, 6.2831855f), 0.45f, 28.0f},
        {"yaw wraps past a turn", [](OrbitCamera& c) { c.SnapYaw(7.0f); }, std::fmod(7.0f, 6.2831855f), 0.45f, 28.0f},
        {"zoom in one step", [](OrbitCamera& c) { c.Zoom(1.0f); }, 0.0f, 0.45f, 28.0f / 1.15f},
        {"zoom far out", [](OrbitCamera& c) { c.Zoom(-100.0f); }, 0.0f, 0.45f, 160.0f},
        {"zoom far in", [](OrbitCamera& c) { c.Zoom(100.0f); }, 0.0f, 0.45f, 8.0f},
        {"pose without distance", [](OrbitCamera& c) { c.SetPose(7.0f, 2.0f); }, 7.0f, 1.5f, 28.0f},
        {"pose with 200", [](OrbitCamera& c) { c.SetPose(1.0f, -0.5f, 200.0f); }, 1.0f, -0.5f, 160.0f},
        {"pose with 2", [](OrbitCamera& c) { c.SetPose(1.0f, -0.5f, 2.0f); }, 1.0f, -0.5f, 8.0f},
        {"look angles wrap and clamp", [](OrbitCamera& c) { c.SetLookAngles(-7.0f, -2.0f); },
         std::fmod(-7.0f, 6.2831855f), -1.35f, 28.0f},
    };
    for (const Case& c : cases) {
        OrbitCamera camera;
        c.Apply(camera);
        EXPECT_NEAR(camera.Yaw, c.Yaw, 1e-6f) << c.Name;
        EXPECT_FLOAT_EQ(camera.Pitch, c.Pitch) << c.Name;
        EXPECT_NEAR(camera.Distance, c.Distance, 1e-3f) << c.Name;
    }
    OrbitCamera camera;
    EXPECT_FALSE(camera.AtMinDistance());
    camera.Zoom(100.0f);
    EXPECT_TRUE(camera.AtMinDistance());
    camera.Distance = 8.002f;
    EXPECT_FALSE(camera.AtMinDistance());
}

TEST(OrbitCameraTest, BoomDirection)
{
    OrbitCamera camera;
    camera.SetPose(0.0f, 0.0f);
    EXPECT_NEAR(glm::distance(camera.BoomDirection(), glm::vec3(0, 0, 1)), 0.0f, 1e-6f);
    camera.SetPose(std::numbers::pi_v<float> / 2.0f, 0.0f);
    EXPECT_NEAR(glm::distance(camera.BoomDirection(), glm::vec3(1, 0, 0)), 0.0f, 1e-6f);
    camera.SetPose(0.0f, 0.45f);
    EXPECT_NEAR(glm::distance(camera.BoomDirection(), glm::vec3(0, std::sin(0.45f), std::cos(0.45f))), 0.0f, 1e-6f);
}

// The tangent of half the horizontal field of view of a 1600 x 900 window at the neutral scale.
float SideFactor()
{
    return CameraFov::Compute(1600, 900, 1.0f).second;
}

TEST(OrbitCameraTest, BoomCollisionAgainstWallsBehindTheTarget)
{
    struct Case {
        const char* Name;
        float TargetZ;
        std::int64_t WallZ; // first solid layer of a wide, deep block behind the target
        float Length;
    };
    const Case cases[] = {
        // The first solid centre sample at t = 5.0, where the side rays are in the wall too.
        {"wall at 5", 0.25f, 5, 4.0f},
        // At t = 5.0 the side rays still fall short of a wall face at exactly 5: the hit comes at 5.5.
        {"wall face exactly at 5", 0.0f, 5, 4.5f},
        {"solid at t = 1.5", 0.0f, 1, 1.0f},
        {"solid at t = 1.0", 0.1f, 1, 1.0f},
    };
    for (const Case& c : cases) {
        SolidVoxelWorld world;
        world.Fill(-40, 0, c.WallZ, 40, 30, c.WallZ + 40);
        OrbitCamera camera;
        camera.SetPose(0.0f, 0.0f);
        camera.Target = {0.5f, 10.5f, c.TargetZ};
        const glm::vec3 eye = camera.Eye(world, SideFactor(), 1.0f / 60.0f);
        EXPECT_FLOAT_EQ(camera.BoomLength, c.Length) << c.Name;
        EXPECT_NEAR(glm::distance(eye, camera.Target + glm::vec3(0, 0, c.Length)), 0.0f, 1e-5f) << c.Name;
    }
}

TEST(OrbitCameraTest, ShortenedBoomGrowsBackAtSixtyVoxelsPerSecond)
{
    SolidVoxelWorld world;
    world.Fill(-40, 0, 5, 40, 30, 45);
    OrbitCamera camera;
    camera.SetPose(0.0f, 0.0f);
    camera.Target = {0.5f, 10.5f, 0.25f};
    camera.Eye(world, SideFactor(), 1.0f / 60.0f);
    ASSERT_FLOAT_EQ(camera.BoomLength, 4.0f);
    world.Clear();
    const float expected[] = {5.0f, 6.0f, 7.0f};
    for (const float e : expected) {
        camera.Eye(world, SideFactor(), 1.0f / 60.0f);
        EXPECT_NEAR(camera.BoomLength, e, 1e-4f);
    }
    for (int i = 0; i < 40; ++i)
        camera.Eye(world, SideFactor(), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(camera.BoomLength, 28.0f) << "never past the wanted distance";
    // A frame without elapsed time jumps straight to the clear length.
    world.Fill(-40, 0, 5, 40, 30, 45);
    camera.Eye(world, SideFactor(), 0.0f);
    world.Clear();
    camera.Eye(world, SideFactor(), 0.0f);
    EXPECT_FLOAT_EQ(camera.BoomLength, 28.0f);
    // A zoom in takes the boom with it at once.
    camera.Zoom(1.0f);
    camera.Eye(world, SideFactor(), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(camera.BoomLength, camera.Distance);
}

TEST(OrbitCameraTest, ThinObstaclesUnloadedChunksAndCollisionOffLeaveTheBoomLong)
{
    struct Case {
        const char* Name;
        bool Column;   // a single column on the boom's line instead of a wall
        bool Unloaded; // the wall's chunks are not resident
        bool Collision;
    };
    const Case cases[] = {
        {"a column only the centre ray hits", true, false, true},
        {"a wall in chunks that are not resident", false, true, true},
        {"collision off", false, false, false},
    };
    for (const Case& c : cases) {
        SolidVoxelWorld world;
        if (c.Column)
            world.Fill(0, 0, 10, 0, 30, 10);
        else
            world.Fill(-40, 0, 5, 40, 30, 45);
        if (c.Unloaded)
            for (int x = -2; x <= 1; ++x)
                for (int z = 0; z <= 1; ++z)
                    world.NotReady.insert({x, 0, z});
        OrbitCamera camera;
        camera.SetPose(0.0f, 0.0f);
        camera.Target = {0.5f, 10.5f, 0.5f};
        camera.Collision = c.Collision;
        camera.Eye(world, SideFactor(), 1.0f / 60.0f);
        EXPECT_FLOAT_EQ(camera.BoomLength, 28.0f) << c.Name;
        if (c.Unloaded) {
            EXPECT_EQ(world.NotReady.size(), 8u) << "the boom never makes a chunk generate";
        }
    }
}

TEST(OrbitCameraTest, ViewsAreRotationOnlyLookAts)
{
    OrbitCamera camera;
    camera.SetPose(0.7f, 0.3f);
    camera.Target = {100.0f, 20.0f, -50.0f};
    const glm::vec3 eye = camera.Target + camera.BoomDirection() * 28.0f;
    const glm::mat4 view = camera.ViewFromEye(eye);
    // The same matrix from GLM's own look-at with the eye at the origin.
    const glm::mat4 expected = glm::lookAt(glm::vec3(0.0f), camera.Target - eye, glm::vec3(0, 1, 0));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(view[i][j], expected[i][j], 1e-5f) << i << "," << j;
    // Row-vector reading: element (i, 2) of the documented matrix is the backward axis.
    const glm::vec3 backward = camera.BoomDirection();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(view[i][2], backward[i], 1e-5f);
    EXPECT_EQ(view[3], glm::vec4(0, 0, 0, 1)) << "no translation";
    // The target, relative to the eye, lies straight ahead (-z in view space).
    const glm::vec4 ahead = view * glm::vec4(camera.Target - eye, 1.0f);
    EXPECT_NEAR(ahead.x, 0.0f, 1e-3f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-3f);
    EXPECT_NEAR(ahead.z, -28.0f, 1e-3f);
    // First person looks the same way.
    const glm::mat4 first = camera.FirstPersonView();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(first[i][j], view[i][j], 1e-5f);
}

TEST(PoseFramingTest, TheEyeIsThePosedPoint)
{
    EXPECT_EQ(PoseFraming::Eye({1.5f, -2.0f, 3.25f}), glm::vec3(1.5f, -2.0f, 3.25f));
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
