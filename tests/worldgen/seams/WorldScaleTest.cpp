/*
 * Checks the cell sizes of the world grid and the arithmetic between voxels and cells along one
 * axis. A table of voxels is converted to each cell size directly and again through finer cells,
 * and both routes must agree, below zero too.
 */
#include "worldgen/seams/WorldScale.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace Kestrelmoor::WorldGen::Seams {
namespace {

using S = WorldScale;

TEST(WorldScaleTest, SizesNest)
{
    EXPECT_EQ(S::ChunkSize, 32);
    EXPECT_EQ(S::ZoneSize, 256);
    EXPECT_EQ(S::RegionSize, 1024);
    EXPECT_EQ(S::TerrainSize, 4096);
    EXPECT_EQ(S::CityBlockSize, 8192);
    EXPECT_EQ(S::ContinentSize, 65536);
    EXPECT_EQ(S::ClusterShift - S::CityBlockShift, 4); // 16 x 16 blocks
}

// Every conversion floors: the voxel or cell just below zero belongs to cell -1.
TEST(WorldScaleTest, ConversionsFloor)
{
    struct Case {
        std::int64_t Voxel, Chunk, Zone, Region, Terrain, Block, Continent;
    };
    // Rows sit on or beside cell edges. Block -1 covers voxels -8192 to -1, so -8193 falls in
    // block -2, where truncating division would give -1.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {-1, -1, -1, -1, -1, -1, -1},
        {255, 7, 0, 0, 0, 0, 0},
        {256, 8, 1, 0, 0, 0, 0},
        {8191, 255, 31, 7, 1, 0, 0},
        {-8193, -257, -33, -9, -3, -2, -1},
        {65536, 2048, 256, 64, 16, 8, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S::ChunkOfVoxel(c.Voxel), c.Chunk) << c.Voxel;
        EXPECT_EQ(S::ZoneOfVoxel(c.Voxel), c.Zone) << c.Voxel;
        EXPECT_EQ(S::RegionOfVoxel(c.Voxel), c.Region) << c.Voxel;
        EXPECT_EQ(S::TerrainOfVoxel(c.Voxel), c.Terrain) << c.Voxel;
        EXPECT_EQ(S::CityBlockOfVoxel(c.Voxel), c.Block) << c.Voxel;
        EXPECT_EQ(S::ContinentOfVoxel(c.Voxel), c.Continent) << c.Voxel;
        // Going through the finer cells gives the same coarse cell.
        EXPECT_EQ(S::RegionOfZone(c.Zone), c.Region);
        EXPECT_EQ(S::TerrainOfZone(c.Zone), c.Terrain);
        EXPECT_EQ(S::CityBlockOfZone(c.Zone), c.Block);
        EXPECT_EQ(S::TerrainOfRegion(c.Region), c.Terrain);
        EXPECT_EQ(S::CityBlockOfRegion(c.Region), c.Block);
        EXPECT_EQ(S::ContinentOfTerrain(c.Terrain), c.Continent);
    }
    // Clusters floor too: block -1 is in cluster -1, and block 16 is the first of cluster 1.
    EXPECT_EQ(S::ClusterOfCityBlock(-1), -1);
    EXPECT_EQ(S::ClusterOfCityBlock(16), 1);
}

TEST(WorldScaleTest, OriginsCentresAndOffsets)
{
    EXPECT_EQ(S::ZoneOrigin(-3), -768);
    // A centre is the origin plus half a cell: -768 + 128 = -640.
    EXPECT_EQ(S::ZoneCentre(-3), -640);
    EXPECT_EQ(S::RegionCentre(2), 2560);
    EXPECT_EQ(S::TerrainOrigin(-1), -4096);
    EXPECT_EQ(S::CityBlockOrigin(3), 24576);
    EXPECT_EQ(S::FirstRegionOfTerrain(-2), -8);
    EXPECT_EQ(S::FirstCityBlockOfCluster(3), 48);
    // Offsets count up from the cell's low edge, so they stay non-negative: -1 - (-4096) = 4095,
    // where % would give -1.
    EXPECT_EQ(S::TerrainOffset(-1), 4095);
    EXPECT_EQ(S::RegionOffset(1025), 1);
    // Origins wrap at 64 bits instead of overflowing.
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max() / 16;
    // The expected product is taken unsigned because signed overflow is undefined; big is 2^59 -
    // 1, so it wraps to -256.
    EXPECT_EQ(S::ZoneOrigin(big), static_cast<std::int64_t>(static_cast<std::uint64_t>(big) * 256));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Seams
