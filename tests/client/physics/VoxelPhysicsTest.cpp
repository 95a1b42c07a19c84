// The swept box: stops short of solid faces, substeps, step-up.
#include <gtest/gtest.h>

#include "client/physics/Aabb.hpp"
#include "client/physics/VoxelPhysics.hpp"
#include "fixtures/SolidVoxelWorld.hpp"

namespace Kestrelmoor::Client::Physics {
namespace {

using TestFixtures::SolidVoxelWorld;

// The position passed in is the middle of the base: 0.9 is taken off and added along x and z,
// while y starts at the feet and runs 7 up, so 5 gives 5 to 12.
TEST(AabbTest, PlayerBoxIsOnePointEightWideAndSevenHigh)
{
    const Aabb box = Aabb::PlayerAt({10.0f, 5.0f, -3.0f});
    EXPECT_FLOAT_EQ(box.Min.x, 9.1f);
    EXPECT_FLOAT_EQ(box.Min.y, 5.0f);
    EXPECT_FLOAT_EQ(box.Min.z, -3.9f);
    EXPECT_FLOAT_EQ(box.Max.x, 10.9f);
    EXPECT_FLOAT_EQ(box.Max.y, 12.0f);
    EXPECT_FLOAT_EQ(box.Max.z, -2.1f);
    EXPECT_EQ(Aabb::PlayerAt({0, 0, 0}).ToString(), "Aabb { Min = (-0.9, 0, -0.9), Max = (0.9, 7, 0.9) }");
}

TEST(VoxelPhysicsTest, ALongFallLandsOnTheFloorWithoutTunnelling)
{
    SolidVoxelWorld world;
    world.FloorTop = 0; // voxels below y = 0 are solid
    // Unhindered, the feet would end at y -30, deep in solid ground, so a look at the end point
    // alone could not tell where the surface is.
    const MoveResult r = VoxelPhysics::Move(world, Aabb::PlayerAt({0.5f, 10.0f, 0.5f}), {0.0f, -40.0f, 0.0f}, 0.0f);
    // Substeps of exactly half a voxel reach the face itself; the next one is stopped there.
    EXPECT_GE(r.Box.Min.y, 0.0f);
    EXPECT_LE(r.Box.Min.y, 0.001f);
    EXPECT_TRUE(r.HitY);
    EXPECT_TRUE(r.Landed);
    EXPECT_FALSE(r.HitX);
    EXPECT_FALSE(r.HitZ);
}

TEST(VoxelPhysicsTest, ACeilingStopsARiseWithoutLanding)
{
    SolidVoxelWorld world;
    // A ceiling one voxel thick at y 20. The head starts at 17, so a rise of 6 would reach 23 and
    // has to end 0.001 below the ceiling instead.
    world.Fill(-5, 20, -5, 5, 20, 5);
    const MoveResult r = VoxelPhysics::Move(world, Aabb::PlayerAt({0.5f, 10.0f, 0.5f}), {0.0f, 6.0f, 0.0f}, 0.0f);
    EXPECT_NEAR(r.Box.Max.y, 19.999f, 1e-4f);
    EXPECT_TRUE(r.HitY);
    EXPECT_FALSE(r.Landed);
}

TEST(VoxelPhysicsTest, SweepsAlongEachAxisStopShortOfTheFace)
{
    struct Case {
        int Axis;
        float Delta;
        float Expected; // the leading face after the move
    };
    // A solid cube of voxels 10..12 on every axis around a box that starts at the origin.
    const Case cases[] = {{0, 3.0f, 9.999f}, {2, 3.0f, 9.999f}, {1, 3.0f, 9.999f}, {0, -3.0f, 13.001f}};
    // The backward case ends at 13.001 and not near 12 because voxel 12 reaches from 12 to 13, and
    // its far face is the one the box meets.
    for (const Case& c : cases) {
        SolidVoxelWorld world;
        // On the two axes that are not swept the box stays between 0.2 and 0.8, inside voxel 0, so
        // filling voxel 0 there is enough to block it.
        Aabb box{{0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}};
        if (c.Delta > 0.0f) {
            box.Min[c.Axis] = 7.5f;
            box.Max[c.Axis] = 8.5f;
        } else {
            box.Min[c.Axis] = 13.5f;
            box.Max[c.Axis] = 14.5f;
        }
        std::int64_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        lo[c.Axis] = 10;
        hi[c.Axis] = 12;
        world.Fill(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
        Aabb moved = box;
        const auto m = VoxelPhysics::MoveAxis(world, moved, c.Axis, c.Delta);
        EXPECT_TRUE(m.Hit) << c.Axis;
        const float face = c.Delta > 0.0f ? moved.Max[c.Axis] : moved.Min[c.Axis];
        EXPECT_NEAR(face, c.Expected, 1e-4f) << c.Axis;
        // Both faces must shift by the same amount; correcting just the leading one would shrink
        // or stretch the box.
        EXPECT_NEAR(moved.Max[c.Axis] - moved.Min[c.Axis], 1.0f, 1e-5f);
    }
}

TEST(VoxelPhysicsTest, AZeroMoveAndAFreeMoveDoNotHit)
{
    SolidVoxelWorld world;
    world.FloorTop = 0;
    Aabb box = Aabb::PlayerAt({0.5f, 0.001f, 0.5f});
    EXPECT_FALSE(VoxelPhysics::MoveAxis(world, box, 1, 0.0f).Hit);
    const auto m = VoxelPhysics::MoveAxis(world, box, 0, 0.4f);
    EXPECT_FALSE(m.Hit);
    EXPECT_FLOAT_EQ(m.Moved, 0.4f);
    // A box resting 0.001 above the floor does not count the floor voxel as part of its extent.
    EXPECT_FALSE(VoxelPhysics::SlabSolid(world, box, 0, 2));
}

TEST(VoxelPhysicsTest, StepUpClimbsOneVoxelButNotTwo)
{
    for (const int height : {1, 2}) {
        SolidVoxelWorld world;
        world.FloorTop = 0;
        // The kerb starts at x 3 and the front of the box at 2.4, so contact comes on the second
        // of the ten moves, which would reach 3.2.
        world.Fill(3, 0, -5, 20, height - 1, 5);
        Aabb box = Aabb::PlayerAt({1.5f, 0.001f, 0.5f});
        bool hit = false;
        // hit keeps the result of the tenth move, when the low kerb has long been climbed and the
        // high one is still in the way.
        for (int i = 0; i < 10; ++i)
            hit = VoxelPhysics::MoveHorizontal(world, box, 0, 0.4f, 1.0f);
        if (height == 1) {
            EXPECT_FALSE(hit);
            EXPECT_NEAR(box.Min.y, 1.001f, 1e-4f) << "settles on the kerb";
            EXPECT_NEAR(box.Min.x, 1.5f - 0.9f + 4.0f, 1e-4f);
        } else {
            EXPECT_TRUE(hit);
            EXPECT_NEAR(box.Min.y, 0.001f, 1e-5f) << "the box is put back where it was";
            EXPECT_NEAR(box.Max.x, 2.999f, 1e-4f);
        }
    }
}

TEST(VoxelPhysicsTest, ANonFiniteDeltaLeavesTheBoxInPlace)
{
    // An infinite distance cannot be cut into a finite number of half-voxel substeps. The box has
    // to come back exactly equal, with no tolerance.
    SolidVoxelWorld world;
    const Aabb box = Aabb::PlayerAt({1.0f, 2.0f, 3.0f});
    const MoveResult r = VoxelPhysics::Move(world, box, {std::numeric_limits<float>::infinity(), 0.0f, 0.0f}, 0.0f);
    EXPECT_EQ(r.Box, box);
}

} // namespace
} // namespace Kestrelmoor::Client::Physics
