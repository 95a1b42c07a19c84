// The barrier layer, the loading gate and the teleport monitor.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "client/physics/BarrierWorld.hpp"
#include "client/physics/LoadingGate.hpp"
#include "client/physics/PlayerController.hpp"
#include "client/physics/TeleportMonitor.hpp"
#include "fixtures/ExpectError.hpp"
#include "fixtures/SolidVoxelWorld.hpp"

namespace Kestrelmoor::Client::Physics {
namespace {

using Core::Worlds::ChunkCoord;
using TestFixtures::SolidVoxelWorld;

TEST(BarrierWorldTest, BoxesAreSolidWithInclusiveEndsAndEverythingElseIsTheInnerSource)
{
    auto inner = std::make_shared<SolidVoxelWorld>();
    inner->Fill(50, 50, 50, 50, 50, 50);
    inner->NotReady.insert({5, 0, 0});
    // Box corners are voxel coordinates and both ends count, so this one fills x 0 to 2, y 0 to 3
    // and z 0 to 4; x = 3 is the first free column.
    BarrierWorld world(inner, {{0, 0, 0, 2, 3, 4}});
    EXPECT_TRUE(world.IsSolidAt(0, 0, 0));
    EXPECT_TRUE(world.IsSolidAt(2, 3, 4));
    EXPECT_FALSE(world.IsSolidAt(3, 3, 4));
    EXPECT_FALSE(world.IsSolidAt(2, -1, 4));
    EXPECT_TRUE(world.IsSolidAt(50, 50, 50));
    EXPECT_TRUE(world.IsSolidAtIfReady(1, 1, 1));
    EXPECT_FALSE(world.IsChunkReady({5, 0, 0}));
    EXPECT_TRUE(world.IsChunkReady({4, 0, 0}));
    // Boxes is read on each query, so clearing it opens the space at once without rebuilding the
    // world.
    world.Boxes.clear();
    EXPECT_FALSE(world.IsSolidAt(0, 0, 0));
    EXPECT_EQ(world.Boxes.size(), 0u);
    TestFixtures::ExpectError<Core::ArgumentNullError>([] { BarrierWorld none(nullptr); }, "Value cannot be null.",
                                                       "inner");
}

TEST(BarrierWorldTest, ALiftFloorBarrierHoldsThePlayer)
{
    auto inner = std::make_shared<SolidVoxelWorld>();
    // The barrier is one layer of voxels at y = 9, so its top face is at y = 10, and the feet must
    // come to rest at most 0.001 above that face.
    BarrierWorld world(inner, {{-5, 9, -5, 5, 9, 5}});
    PlayerController p({0.5f, 20.0f, 0.5f});
    // Two seconds are ample: at 80 voxels/s^2 the ten-voxel fall takes half a second. The water
    // surface at -1e30 keeps swimming out of it.
    for (int i = 0; i < 120; ++i)
        p.Update(world, 1.0f / 60.0f, {0, 0}, 0.0f, false, false, false, 1e9f, -1e30f, 0.0f);
    EXPECT_TRUE(p.Grounded);
    EXPECT_GE(p.Feet.y, 10.0f);
    EXPECT_LE(p.Feet.y, 10.001f);
}

TEST(LoadingGateTest, CollectsEveryMissingChunkOfTheBlockInOrder)
{
    SolidVoxelWorld world;
    // Feet at (-1, 40, 70): chunk (-1, 1, 2).
    for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx)
                world.NotReady.insert({-1 + dx, 1 + dy, 2 + dz});
    world.NotReady.insert({5, 5, 5}); // outside the block: never reported
    std::vector<ChunkCoord> missing;
    // The feet's x of -0.5 must be floored to voxel -1 and so chunk -1; truncating towards zero
    // would centre the block on chunk 0.
    EXPECT_FALSE(LoadingGate::IsAreaResident(world, {-0.5f, 40.0f, 70.0f}, &missing));
    ASSERT_EQ(missing.size(), 27u);
    EXPECT_EQ(missing.front(), ChunkCoord(-2, 0, 1));
    EXPECT_EQ(missing[1], ChunkCoord(-1, 0, 1)); // x is the inner loop
    EXPECT_EQ(missing[3], ChunkCoord(-2, 0, 2)); // then z
    EXPECT_EQ(missing[9], ChunkCoord(-2, 1, 1)); // y outer
    EXPECT_EQ(missing.back(), ChunkCoord(0, 2, 3));
}

TEST(LoadingGateTest, ResidentBlockAndFirstMissingChunk)
{
    SolidVoxelWorld world;
    EXPECT_TRUE(LoadingGate::IsAreaResident(world, {0.0f, 0.0f, 0.0f}));
    std::vector<ChunkCoord> missing;
    EXPECT_TRUE(LoadingGate::IsAreaResident(world, {0.0f, 0.0f, 0.0f}, &missing));
    EXPECT_TRUE(missing.empty());
    // Chunk (1, 1, 1) is a corner of the block around chunk (0, 0, 0), while (1, 2, 1) lies one
    // layer above the block and must not be reported.
    world.NotReady = {{1, 1, 1}, {1, 2, 1}};
    EXPECT_FALSE(LoadingGate::IsAreaResident(world, {0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(LoadingGate::IsAreaResident(world, {0.0f, 0.0f, 0.0f}, &missing));
    EXPECT_EQ(missing, std::vector<ChunkCoord>{ChunkCoord(1, 1, 1)});
}

TEST(TeleportMonitorTest, Verdicts)
{
    const TeleportMonitor monitor{10.0, 100.0f, -50.0f};
    struct Case {
        float X, Z;
        double Now;
        std::int32_t Verdict;
    };
    // Distance is tested before the deadline, and both limits are inclusive: exactly 64 voxels
    // away has arrived, and a player still away at exactly 10.0 has failed. From (0, 0) the target
    // is about 112 voxels off.
    const Case cases[] = {
        {100.0f, -50.0f, 0.0f, TeleportMonitor::Arrived},
        {164.0f, -50.0f, 0.0f, TeleportMonitor::Arrived}, // exactly 64 away
        {100.0f, 14.0f, 20.0f, TeleportMonitor::Arrived}, // arrived even after the deadline
        {164.5f, -50.0f, 9.99, TeleportMonitor::Pending},
        {0.0f, 0.0f, 10.0, TeleportMonitor::Failed},
        {0.0f, 0.0f, 11.0, TeleportMonitor::Failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(monitor.Evaluate(c.X, c.Z, c.Now), c.Verdict) << c.X << "," << c.Z << " at " << c.Now;
}

} // namespace
} // namespace Kestrelmoor::Client::Physics
