/*
 * Checks a city world generated from a seed, in cells 64 voxels wide that hold streets, kerbs and
 * either a house or a park. CellLayout::Create turns a seed and a cell into a plan, MaterialAt
 * answers for a single voxel, and TryGetChunk builds and caches 32-voxel chunks that must agree
 * with it. The house and park tests read the layout first and then probe the voxels it predicts,
 * so they hold for whatever sizes the seed yields. Chunk and cell counts show what gets built,
 * kept and dropped as the focus moves.
 */
#include "client/world/DevPatternWorld.hpp"

#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"

namespace Kestrelmoor::Client::World {
namespace {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Voxels::MaterialRegistry;
using Core::Worlds::ChunkCoord;

std::string NameAt(DevPatternWorld& world, std::int64_t x, std::int64_t y, std::int64_t z)
{
    return MaterialRegistry::Get(world.MaterialAt(x, y, z)).Name;
}

// The first cell (scanning x then z from the origin) whose layout has a house, or a park.
std::pair<std::int64_t, std::int64_t> FindPatternCell(std::uint64_t seed, bool house)
{
    // Only cells with non-negative indices are searched, 64 by 64 of them, and the first match
    // wins, so a given seed leads to the same cell on every run.
    for (std::int64_t cz = 0; cz < 64; ++cz)
        for (std::int64_t cx = 0; cx < 64; ++cx)
            if (CellLayout::Create(seed, cx, cz).HasBuilding == house)
                return {cx, cz};
    // The gtest FAIL macro returns without a value and would not compile in this function, so the
    // failure is recorded here and the caller carries on with cell (0, 0).
    ADD_FAILURE() << "no such cell";
    return {0, 0};
}

TEST(DevPatternWorldTest, GroundStreetsAndKerbsAtKnownVoxels)
{
    DevPatternWorld world(DevPatternWorld::DefaultSeed);
    struct Case {
        std::int64_t X, Y, Z;
        const char* Name;
    };
    // The pattern repeats every 64 voxels, also below zero: x = -57 is local 7 and still asphalt,
    // x = -1 is local 63 and sidewalk, and (-54, -54) is local (10, 10), grass like the voxel at
    // (10, 10). The surface lies at y = 8, with dirt below the grass down to y = 0 and stone from
    // y = -1.
    const Case cases[] = {
        {3, 8, 100, "asphalt"},  {8, 8, 20, "sidewalk"},  {20, 8, 20, "grass"},    {20, 5, 20, "dirt"},
        {20, -1, 20, "stone"},   {20, -900, 20, "stone"}, {20, 0, 20, "dirt"},     {9, 8, 30, "sidewalk"},
        {10, 8, 10, "grass"},    {62, 8, 30, "sidewalk"}, {30, 8, 63, "sidewalk"}, {64, 8, 20, "asphalt"},
        {-1, 8, 20, "sidewalk"}, {-57, 8, 20, "asphalt"}, {-54, 8, -54, "grass"},  {3, 9, 100, ""},
        {8, 9, 20, ""},          {3, 40, 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameAt(world, c.X, c.Y, c.Z), c.Name) << c.X << "," << c.Y << "," << c.Z;
}

TEST(DevPatternWorldTest, VerticalRangeOfChunks)
{
    DevPatternWorld world(DevPatternWorld::DefaultSeed);
    // Chunk layers run from -16 to 47 inclusive. Outside them the answer is null, while an all-air
    // chunk inside them, such as layer 47, is a real chunk flagged empty.
    EXPECT_EQ(world.TryGetChunk({0, -17, 0}), nullptr);
    EXPECT_EQ(world.TryGetChunk({0, 48, 0}), nullptr);
    const auto top = world.TryGetChunk({0, 47, 0});
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsEmpty);
    const auto bottom = world.TryGetChunk({0, -16, 0});
    ASSERT_NE(bottom, nullptr);
    EXPECT_FALSE(bottom->IsEmpty);
    EXPECT_EQ(bottom->Get(5, 5, 5), Ids::Stone);
    EXPECT_EQ(world.TryGetChunk({0, -16, 0}), bottom) << "built once, then cached";
    // Only the top and bottom chunks count: the two null answers leave no entry, and the repeated
    // request for the bottom one adds none.
    EXPECT_EQ(world.Cache().Count(), 2);
}

TEST(DevPatternWorldTest, ChunksHoldWhatMaterialAtSaysUpToHeight48)
{
    DevPatternWorld world(DevPatternWorld::DefaultSeed);
    // A cell spans two chunks on each axis, so cell cx owns chunk columns cx * 2 and cx * 2 + 1.
    // Cell 3, for example, covers voxels 192..255, which are chunks 6 and 7.
    const auto [cx, cz] = FindPatternCell(DevPatternWorld::DefaultSeed, true);
    // The four chunk columns of a house cell, ground and storeys, and one at negative indices.
    for (const ChunkCoord c :
         {ChunkCoord(static_cast<std::int32_t>(cx * 2), 0, static_cast<std::int32_t>(cz * 2)),
          ChunkCoord(static_cast<std::int32_t>(cx * 2 + 1), 1, static_cast<std::int32_t>(cz * 2)),
          ChunkCoord(static_cast<std::int32_t>(cx * 2), 0, static_cast<std::int32_t>(cz * 2 + 1)),
          ChunkCoord(static_cast<std::int32_t>(cx * 2 + 1), 1, static_cast<std::int32_t>(cz * 2 + 1)),
          ChunkCoord(-3, 0, -5), ChunkCoord(-3, -1, -5)}) {
        const auto chunk = world.TryGetChunk(c);
        ASSERT_NE(chunk, nullptr);
        const auto origin = c.Origin();
        // Differences are counted and checked once per chunk, since an expectation for each of the
        // 32768 voxels could flood the log when a chunk is wrong.
        int mismatches = 0;
        bool anySolid = false;
        for (int y = 0; y < 32; ++y)
            for (int z = 0; z < 32; ++z)
                for (int x = 0; x < 32; ++x) {
                    // Layer 1 covers heights 32..63, so its voxels from 49 up are expected to be
                    // air without asking MaterialAt.
                    const std::int64_t wy = origin.Y + y;
                    const std::uint16_t expected =
                        wy > 48 ? Ids::Air : world.MaterialAt(origin.X + x, wy, origin.Z + z);
                    mismatches += chunk->Get(x, y, z) != expected;
                    anySolid = anySolid || expected != Ids::Air;
                }
        EXPECT_EQ(mismatches, 0) << c.ToString();
        // The flag must be right both ways: set when no voxel is solid, and clear as soon as one
        // is.
        EXPECT_EQ(chunk->IsEmpty, !anySolid) << c.ToString();
    }
}

TEST(DevPatternWorldTest, HousesHaveDoorsWindowsFloorsAndARoof)
{
    const std::uint64_t seed = DevPatternWorld::DefaultSeed;
    DevPatternWorld world(seed);
    const auto [cx, cz] = FindPatternCell(seed, true);
    const CellLayout layout = CellLayout::Create(seed, cx, cz);
    ASSERT_TRUE(layout.HasBuilding);
    EXPECT_GE(layout.Storeys, 2);
    EXPECT_LE(layout.Storeys, 5);
    // The bounds are inclusive, hence the + 1: MinX = 20 and MaxX = 35 make a house 16 voxels
    // wide.
    EXPECT_GE(layout.MaxX - layout.MinX + 1, 16);
    EXPECT_LE(layout.MaxX - layout.MinX + 1, 24);
    EXPECT_GE(layout.MinX, 12);
    EXPECT_LE(layout.MaxX, 58);
    EXPECT_GE(layout.MinZ, 12);
    EXPECT_LE(layout.MaxZ, 58);
    // The division rounds down. With MinX = 20 and MaxX = 35 the door starts at 20 + 16 / 2 = 28
    // and fills columns 28 and 29.
    EXPECT_EQ(layout.DoorX, layout.MinX + (layout.MaxX - layout.MinX + 1) / 2);
    const std::set<std::uint16_t> walls{Ids::PlasterPink, Ids::PlasterBlue, Ids::BrickYellow};
    EXPECT_TRUE(walls.contains(layout.WallMaterial));

    const std::int64_t ox = cx * 64;
    const std::int64_t oz = cz * 64;
    // Takes cell-local x and z and a height above the ground surface: h = 0 is world y = 9, the
    // first voxel over the surface at 8.
    const auto at = [&](std::int32_t lx, std::int32_t h, std::int32_t lz) {
        return world.MaterialAt(ox + lx, 9 + h, oz + lz);
    };
    // Each storey is 5 voxels high and the roof lies directly on the last one: 3 storeys put it at
    // h = 15, which is world y = 24.
    const std::int32_t top = layout.Storeys * 5;
    // The door: two columns, three voxels high, in the wall of minimum z.
    for (std::int32_t h = 0; h < 3; ++h) {
        EXPECT_EQ(at(layout.DoorX, h, layout.MinZ), Ids::DoorWood);
        EXPECT_EQ(at(layout.DoorX + 1, h, layout.MinZ), Ids::DoorWood);
    }
    EXPECT_NE(at(layout.DoorX, 3, layout.MinZ), Ids::DoorWood);
    EXPECT_NE(at(layout.DoorX + 2, 0, layout.MinZ), Ids::DoorWood);
    // Roof over the whole box, air above, wood floors inside every 5 voxels, air between.
    for (std::int32_t lx = layout.MinX; lx <= layout.MaxX; ++lx)
        for (std::int32_t lz = layout.MinZ; lz <= layout.MaxZ; ++lz) {
            EXPECT_EQ(at(lx, top, lz), Ids::RoofRed);
            EXPECT_EQ(at(lx, top + 1, lz), Ids::Air);
        }
    const std::int32_t mx = (layout.MinX + layout.MaxX) / 2;
    const std::int32_t mz = (layout.MinZ + layout.MaxZ) / 2;
    // The ground storey has no wood floor at h = 0; the first one is the ceiling of that storey,
    // at h = 5.
    EXPECT_EQ(at(mx, 0, mz), Ids::Air);
    EXPECT_EQ(at(mx, 5, mz), Ids::WoodFloor);
    EXPECT_EQ(at(mx, 6, mz), Ids::Air);
    // Walls: corners are solid wall all the way up; windows at storey levels 2 and 3 where the
    // offset along the wall is 1 or 2 modulo 4.
    for (std::int32_t h = 0; h < top; ++h) {
        // Corners override the window pattern. In a house 18 wide, the far corner has offset 17,
        // which is 1 modulo 4 and would otherwise be glass at level 2.
        EXPECT_EQ(at(layout.MinX, h, layout.MinZ), layout.WallMaterial) << h;
        EXPECT_EQ(at(layout.MaxX, h, layout.MaxZ), layout.WallMaterial) << h;
    }
    EXPECT_EQ(at(layout.MinX + 1, 2, layout.MaxZ), Ids::Glass);
    EXPECT_EQ(at(layout.MinX + 2, 3, layout.MaxZ), Ids::Glass);
    EXPECT_EQ(at(layout.MinX + 3, 2, layout.MaxZ), layout.WallMaterial);
    // Offset 5 is 1 modulo 4, and h = 7 is level 2 of the second storey, so the pattern repeats
    // along the wall and upwards.
    EXPECT_EQ(at(layout.MinX + 5, 7, layout.MaxZ), Ids::Glass);
    EXPECT_EQ(at(layout.MinX + 5, 4, layout.MaxZ), layout.WallMaterial);
    EXPECT_EQ(at(layout.MaxX, 2, layout.MinZ + 1), Ids::Glass);
    EXPECT_EQ(at(layout.MaxX, 2, layout.MinZ + 4), layout.WallMaterial);
    // Outside the box, away from the tree: air.
    EXPECT_EQ(at(layout.MinX - 1, 0, layout.MaxZ + 1), Ids::Air);

    // Its one tree stands beside the house.
    ASSERT_EQ(layout.Trees.size(), 1u);
    // The fatal size check above must come first, because indexing an empty vector is undefined.
    const auto tree = layout.Trees[0];
    // The tree goes 4 voxels to the low-x side only when that keeps it at 13 or more; with MinX =
    // 16 or less it moves to the high-x side.
    EXPECT_EQ(tree.X, layout.MinX > 16 ? layout.MinX - 4 : layout.MaxX + 4);
    EXPECT_EQ(tree.Z, layout.MinZ + (layout.MaxZ - layout.MinZ + 1) / 2);
    // The trunk fills heights 0 to Height - 1 and leaves continue above it. A tree of height 4 has
    // trunk at h = 0..3 and leaves over its centre at h = 4 and 5.
    for (std::int32_t h = 0; h < tree.Height; ++h)
        EXPECT_EQ(at(tree.X, h, tree.Z), Ids::TreeTrunk);
    EXPECT_EQ(at(tree.X, tree.Height, tree.Z), Ids::TreeLeaves);
    EXPECT_EQ(at(tree.X, tree.Height + 1, tree.Z), Ids::TreeLeaves);
    EXPECT_EQ(at(tree.X + 1, tree.Height, tree.Z + 1), Ids::TreeLeaves);
    EXPECT_EQ(at(tree.X + 1, tree.Height + 1, tree.Z + 1), Ids::Air) << "the crown's corners only at trunk height";
    EXPECT_EQ(at(tree.X + 1, tree.Height - 1, tree.Z), Ids::TreeLeaves);
    EXPECT_TRUE(world.IsSolidAt(ox + tree.X, 9, oz + tree.Z));
}

TEST(DevPatternWorldTest, ParksHoldThreeToFiveTreesInsideTheBlock)
{
    const std::uint64_t seed = DevPatternWorld::DefaultSeed;
    DevPatternWorld world(seed);
    const auto [cx, cz] = FindPatternCell(seed, false);
    const CellLayout park = CellLayout::Create(seed, cx, cz);
    EXPECT_FALSE(park.HasBuilding);
    EXPECT_GE(park.Trees.size(), 3u);
    EXPECT_LE(park.Trees.size(), 5u);
    for (const auto& tree : park.Trees) {
        EXPECT_GE(tree.X, 12);
        EXPECT_LE(tree.X, 58);
        EXPECT_GE(tree.Z, 12);
        EXPECT_LE(tree.Z, 58);
        EXPECT_GE(tree.Height, 3);
        EXPECT_LE(tree.Height, 5);
        EXPECT_EQ(world.MaterialAt(cx * 64 + tree.X, 9, cz * 64 + tree.Z), Ids::TreeTrunk);
    }
    // About a quarter of the cells are parks.
    int parks = 0;
    // The indices visit each cell of a 20 by 20 square once, so a quarter would be 100 parks. The
    // wide bounds allow for an uneven spread, and the fixed seed keeps the count the same on every
    // run.
    for (int i = 0; i < 400; ++i)
        parks += !CellLayout::Create(seed, i % 20, i / 20).HasBuilding;
    EXPECT_GT(parks, 60);
    EXPECT_LT(parks, 140);
}

TEST(DevPatternWorldTest, LayoutsArePureFunctionsOfSeedAndCell)
{
    EXPECT_EQ(CellLayout::Create(7, -3, 12), CellLayout::Create(7, -3, 12));
    int differing = 0;
    // Different seeds may still produce the same layout for some cell, so more than half of the 16
    // must differ, not all of them.
    for (int i = 0; i < 16; ++i)
        differing += !(CellLayout::Create(7, i, -i) == CellLayout::Create(8, i, -i));
    EXPECT_GT(differing, 8);
    // Two worlds of one seed agree voxel for voxel whatever they were asked before.
    DevPatternWorld a(99);
    DevPatternWorld b(99);
    // Only b builds a chunk beforehand, so any dependence on earlier requests would show up as a
    // difference from a.
    b.TryGetChunk({5, 0, 5});
    for (std::int64_t x = -70; x < 70; x += 3)
        for (std::int64_t y = 8; y < 40; y += 2)
            ASSERT_EQ(a.MaterialAt(x, y, 2 * x + 1), b.MaterialAt(x, y, 2 * x + 1));
}

TEST(DevPatternWorldTest, SolidityBuildsNoChunk)
{
    DevPatternWorld world(DevPatternWorld::DefaultSeed);
    EXPECT_TRUE(world.IsSolidAt(3, 8, 100));
    EXPECT_TRUE(world.IsSolidAt(20, -1, 20));
    EXPECT_FALSE(world.IsSolidAt(3, 9, 100));
    // Checked before the calls below, which do build a chunk; solidity has to come from the
    // pattern alone.
    EXPECT_EQ(world.Cache().Count(), 0);
    // The defaults of the other operations: a ready chunk is built on demand.
    EXPECT_TRUE(world.IsChunkReady({0, 0, 0}));
    EXPECT_NE(world.TryGetChunkIfReady({0, 0, 0}), nullptr);
    EXPECT_TRUE(world.IsSolidAtIfReady(3, 8, 100));
}

TEST(DevPatternWorldTest, BuiltChunksAndLayoutsStayBoundedOnceFocused)
{
    // Keep radius 2 and a budget of 10 chunks.
    DevPatternWorld world(DevPatternWorld::DefaultSeed, 2, 10 * BoundedChunkCache::BytesPerChunk);
    world.SetFocus({0, 0, 0});
    for (int x = 0; x < 40; ++x)
        for (int z = 0; z < 20; ++z)
            world.TryGetChunk({x, 0, z});
    // Eviction runs in sweeps rather than on every insertion, so the count may exceed the budget
    // of 10 by up to one sweep interval.
    EXPECT_LE(world.Cache().Count(), 10 + DevPatternWorld::SweepInterval);
    EXPECT_LT(world.Cache().Count(), 800);
    // The 40 by 20 chunks touch 20 by 10 = 200 cells. Their layouts are not held to the chunk
    // budget, so many remain.
    EXPECT_GT(world.CachedCellCount(), 100);

    world.SetFocus({100, 0, 100});
    // The focus change itself drops the far layouts, as no chunk is requested in between.
    EXPECT_EQ(world.CachedCellCount(), 0) << "no cell near the new focus was asked for yet";
    world.TryGetChunk({100, 0, 100});
    // Chunk 100 starts at voxel 3200, which is the start of cell 50, so the chunk lies inside one
    // cell and needs just that layout.
    EXPECT_EQ(world.CachedCellCount(), 1);
    // A layout dropped and made again is the same layout.
    EXPECT_EQ(world.TryGetChunk({1, 0, 1})->Voxels,
              DevPatternWorld(DevPatternWorld::DefaultSeed).TryGetChunk({1, 0, 1})->Voxels);
}

} // namespace
} // namespace Kestrelmoor::Client::World
