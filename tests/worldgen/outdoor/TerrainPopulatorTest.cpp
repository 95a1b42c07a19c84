/*
 * Checks the voxels that terrain generation writes. Whole chunks are generated through a pipeline
 * and compared with the column samples of its world, while the static stamps and lookups are
 * called directly on blank chunks or bare coordinates. Stamps take positions local to a chunk and
 * may start outside it, so both the clipped part and the part inside matter.
 */
#include "worldgen/outdoor/TerrainPopulator.hpp"

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/outdoor/WorldPipeline.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

using Core::Voxels::Chunk32;
using Tiers::ZoneKind;
namespace Ids = Core::Voxels::MaterialIds;

constexpr std::uint64_t TerrainPopulatorSeed = 77;

const WorldPipeline& Pipeline()
{
    // Built on first use and then shared by the tests, so its settings must stay as they are; a
    // test that needs others builds its own pipeline.
    static const WorldPipeline pipeline(SharedOutdoorWorld(TerrainPopulatorSeed));
    return pipeline;
}

int CountInChunk(const Chunk32& chunk, std::uint16_t id)
{
    int n = 0;
    for (const std::uint16_t v : chunk.Voxels)
        n += v == id;
    return n;
}

TEST(TerrainPopulatorTest, SkyChunksStayEmptyAndBuriedChunksAreStone)
{
    const auto sky = Pipeline().GenerateChunk({0, 20, 0});
    EXPECT_TRUE(sky->IsEmpty);
    EXPECT_EQ(CountInChunk(*sky, 0), Chunk32::VoxelCount);
    // The spawn's ground lies at 7 and 8: chunk Y -1 (y -32 ... -1) lies more than 3 below it and
    // is stone throughout; chunk Y 0 holds the surface.
    const auto buried = Pipeline().GenerateChunk({0, -1, 0});
    EXPECT_FALSE(buried->IsEmpty);
    EXPECT_EQ(CountInChunk(*buried, Ids::Stone), Chunk32::VoxelCount);
    const auto surface = Pipeline().GenerateChunk({0, 0, 0});
    EXPECT_GT(CountInChunk(*surface, 0), 0);
    EXPECT_LT(CountInChunk(*surface, Ids::Stone), Chunk32::VoxelCount);
}

// Every column of a few surface chunks is layered as its sample says: body four and more below
// the ground, the surface material above it, water up to the water surface, and nothing solid
// left of the natural ground above the top except dressing.
TEST(TerrainPopulatorTest, ColumnsAreLayeredByTheirSamples)
{
    const auto& world = Pipeline().Outdoor();
    const TerrainPopulator& terrain = Pipeline().Terrain();
    int checked = 0, water = 0;
    // The chunks lie far apart and on negative coordinates too; the last two are stacked, so
    // ground near y 0 is followed across a chunk border.
    for (const Core::Worlds::ChunkCoord c :
         {Core::Worlds::ChunkCoord{0, 0, 0}, Core::Worlds::ChunkCoord{3, 0, -5}, Core::Worlds::ChunkCoord{-40, 0, 17},
          Core::Worlds::ChunkCoord{150, 0, -220}, Core::Worlds::ChunkCoord{150, -1, -220}}) {
        const auto chunk = Pipeline().GenerateChunk(c);
        for (int lz = 0; lz < 32; ++lz)
            for (int lx = 0; lx < 32; ++lx) {
                const std::int64_t x = c.X * 32 + lx, z = c.Z * 32 + lz;
                const ColumnSample s = world.SampleColumn(x, z);
                const Tiers::ZoneCellInfo zone = world.GetZone(x >> 8, z >> 8);
                if (s.NearRiver || zone.Kind == ZoneKind::Park)
                    continue; // bridges and ponds rewrite their columns
                // Five below the ground, as a height inside this chunk. With ground 3 it is -2 in
                // chunk Y 0, which is passed over, and 30 in chunk Y -1, where it is checked.
                const int deep = s.Ground - 5 - c.Y * 32;
                if (deep >= 0 && deep < 32) {
                    const std::uint16_t body = chunk->Get(lx, deep, lz);
                    EXPECT_TRUE(body == Ids::Stone || body == Ids::RetainingWall || body == Ids::QuayStone) << body;
                    ++checked;
                }
                const int top = s.Ground - c.Y * 32;
                if (top >= 0 && top < 32 && chunk->Get(lx, top, lz) != Ids::Sand) {
                    EXPECT_TRUE(Core::Voxels::MaterialRegistry::IsSolid(chunk->Get(lx, top, lz)))
                        << x << "," << z << " " << chunk->Get(lx, top, lz);
                }
                // Water starts one above the ground and includes WaterY itself; heights in other
                // chunks are passed over.
                if (s.HasWater())
                    for (int y = s.Ground + 1; y <= s.WaterY; ++y)
                        if (y - c.Y * 32 >= 0 && y - c.Y * 32 < 32) {
                            EXPECT_EQ(chunk->Get(lx, y - c.Y * 32, lz), Ids::Water);
                            ++water;
                        }
                (void)terrain;
            }
    }
    EXPECT_GT(checked, 1000);
}

TEST(TerrainPopulatorTest, SetIfAirWritesOnlyInsideAndOnlyAir)
{
    Chunk32 chunk;
    struct Case {
        int X, Y, Z;
        bool Written;
    };
    // Both extreme corners count as inside, and each axis is overrun by one at both ends.
    const Case cases[] = {{0, 0, 0, true},   {31, 31, 31, true}, {32, 0, 0, false}, {0, 32, 0, false},
                          {0, 0, 32, false}, {-1, 0, 0, false},  {0, -1, 0, false}, {0, 0, -1, false}};
    for (const Case& c : cases) {
        TerrainPopulator::SetIfAir(chunk, c.X, c.Y, c.Z, Ids::Metal);
        if (c.Written) {
            EXPECT_EQ(chunk.Get(c.X, c.Y, c.Z), Ids::Metal);
        }
    }
    // An unchecked x of 32 could land on some other voxel of the chunk; the total of 2 shows that
    // none of the six outside writes did.
    EXPECT_EQ(CountInChunk(chunk, Ids::Metal), 2);
    EXPECT_FALSE(chunk.IsEmpty);
    TerrainPopulator::SetIfAir(chunk, 0, 0, 0, Ids::Glass);
    EXPECT_EQ(chunk.Get(0, 0, 0), Ids::Metal) << "the first stamp keeps its voxel";
    Chunk32 empty;
    TerrainPopulator::SetIfAir(empty, 40, 0, 0, Ids::Metal);
    // A rejected write must not clear IsEmpty either.
    EXPECT_TRUE(empty.IsEmpty);
}

TEST(TerrainPopulatorTest, TheBusStencilReadsBusAtItsAlongPositions)
{
    using T = TerrainPopulator;
    // Flag set, lane running +1: row r at along 170 + r, columns from base + 1.
    std::string rows;
    // Eleven columns hold three letters of three with a gap of one between them: row 170 splits
    // into 111 0 101 0 111.
    for (std::int32_t along = 170; along <= 174; ++along) {
        for (std::int32_t across = 107; across <= 117; ++across)
            rows += T::StencilOrLane(1, 1, along, across, 1, 106) == Ids::RoadPaint ? '1' : '0';
        rows += '/';
    }
    EXPECT_EQ(rows, "11101010111/10101010100/11001010111/10101010001/11101110111/");
    // Running -1 the rows stand at 82 ... 86.
    EXPECT_EQ(T::StencilOrLane(4, 4, 82, 131, -1, 130), Ids::RoadPaint);
    // One row short of the letters and one row past them are plain lane.
    EXPECT_EQ(T::StencilOrLane(4, 4, 81, 131, -1, 130), Ids::BusLane);
    EXPECT_EQ(T::StencilOrLane(4, 4, 87, 131, -1, 130), Ids::BusLane);
    // Without the flag, only the lane.
    EXPECT_EQ(T::StencilOrLane(0, 1, 170, 107, 1, 106), Ids::BusLane);
    // Column 118 is base + 12, one past the eleventh and last letter column.
    EXPECT_EQ(T::StencilOrLane(1, 1, 170, 118, 1, 106), Ids::BusLane);
}

TEST(TerrainPopulatorTest, StreetFurnitureAtJunctionsAndAlongArms)
{
    using T = TerrainPopulator;
    struct Case {
        std::uint8_t Edges;
        std::int32_t Cx, Cz;
        std::int32_t Expected;
    };
    // Edges is a set of arms: 1 toward low z, 2 toward high x, 4 toward high z, 8 toward low x.
    // Positions across an arm mirror about the middle of a 256-wide cell, so 99 pairs with 156 and
    // 105 with 150, each pair adding up to 255. Along an arm the pattern comes back after 32: 16
    // and 48 both give 2.
    const Case cases[] = {
        {15, 96, 96, 6}, {15, 159, 159, 6}, {15, 96, 99, 7}, {15, 159, 156, 7}, {15, 100, 100, 0},
        {5, 96, 96, 0}, // a straight street has no junction furniture
        {1, 99, 16, 2},  {1, 156, 48, 2},   {1, 99, 18, 3},  {1, 99, 19, 3},    {1, 105, 8, 1},
        {1, 105, 9, 5},  {1, 150, 40, 1},   {1, 150, 41, 5}, {1, 99, 200, 0}, // no south arm
        {4, 99, 208, 2}, {8, 16, 99, 2},    {8, 8, 105, 1},  {2, 200, 150, 0},  {2, 232, 150, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(T::StreetFurniture(c.Edges, c.Cx, c.Cz), c.Expected) << int(c.Edges) << " " << c.Cx << "," << c.Cz;
    EXPECT_TRUE(T::IsCorridorEdge(1, 94, 20));
    EXPECT_FALSE(T::IsCorridorEdge(1, 94, 200));
    EXPECT_TRUE(T::IsCorridorEdge(2, 200, 161));
    EXPECT_FALSE(T::IsCorridorEdge(2, 100, 161));
}

TEST(TerrainPopulatorTest, StampsHaveTheirShapes)
{
    using T = TerrainPopulator;
    {
        Chunk32 chunk;
        // Planted in the middle, so a crown of radius 6 stays within 10 ... 22 and no leaf is
        // clipped from the count.
        T::StampStreetTree(chunk, 16, 16, 0, 0);
        EXPECT_EQ(CountInChunk(chunk, Ids::TreeTrunk), 16);
        // Four slabs of radius 4 (|dx| + |dz| <= 6: 69 voxels), three of 6 (<= 9: 145), one of 2 (<= 3: 21).
        EXPECT_EQ(CountInChunk(chunk, Ids::TreeLeaves), 4 * 69 + 3 * 145 + 21);
    }
    {
        Chunk32 chunk;
        T::StampLamp(chunk, 3, 3, 0, 2);
        EXPECT_EQ(chunk.Get(3, 3, 3), Ids::LampPost);
        EXPECT_EQ(chunk.Get(3, 22, 3), Ids::LampPost);
        EXPECT_EQ(chunk.Get(3, 23, 3), Ids::LampLight);
        EXPECT_EQ(chunk.Get(3, 24, 3), Ids::LampLight);
        EXPECT_EQ(chunk.Get(3, 25, 3), 0);
    }
    {
        Chunk32 chunk;
        T::StampTrafficSignal(chunk, 5, 5, 0, 0);
        EXPECT_EQ(chunk.Get(5, 12, 5), Ids::LampPost);
        EXPECT_EQ(chunk.Get(5, 13, 5), Ids::SignalGreen);
        EXPECT_EQ(chunk.Get(5, 14, 5), Ids::SignalAmber);
        EXPECT_EQ(chunk.Get(5, 15, 5), Ids::SignalRed);
        T::StampSignPost(chunk, 20, 20, 0, 0);
        EXPECT_EQ(chunk.Get(23, 8, 20), Ids::TransitSign);
        EXPECT_EQ(chunk.Get(20, 7, 23), Ids::TransitSign);
        EXPECT_EQ(CountInChunk(chunk, Ids::TransitSign), 6);
    }
    {
        Chunk32 chunk;
        T::StampFountain(chunk, 10, 10, 0, 0);
        EXPECT_EQ(chunk.Get(10, 1, 10), Ids::PondRim);
        EXPECT_EQ(chunk.Get(10, 5, 10), Ids::Water);
        // The squared distance from the centre picks the ring: water up to 5, rim up to 12,
        // nothing beyond.
        EXPECT_EQ(chunk.Get(12, 1, 10), Ids::Water);   // 4 <= 5
        EXPECT_EQ(chunk.Get(13, 1, 10), Ids::PondRim); // 9
        EXPECT_EQ(chunk.Get(13, 1, 12), 0);            // 13 > 12
        T::StampPlayground(chunk, 10, 10, 0, 5);
        // The ground is 5 this time and the sand lies at that height, not on top of it.
        EXPECT_EQ(chunk.Get(10, 5, 17), Ids::Sand) << "the sand pit replaces the ground";
        EXPECT_EQ(chunk.Get(6, 12, 10), Ids::Metal);
        EXPECT_EQ(chunk.Get(7, 6, 17), Ids::AwningRed);
    }
    {
        Chunk32 chunk;
        T::StampStatue(chunk, 10, 10, 0, 0);
        EXPECT_EQ(chunk.Get(10, 2, 8), Ids::PlaqueBrass);
        EXPECT_EQ(chunk.Get(10, 10, 10), Ids::StatueBronze);
        EXPECT_EQ(chunk.Get(11, 8, 10), Ids::StatueBronze);
        // At this height the bronze reaches toward +x and not toward -x, so a mirrored statue
        // would fail.
        EXPECT_EQ(chunk.Get(9, 8, 10), 0);
        T::StampBenchPair(chunk, 20, 20, 0, 0);
        EXPECT_EQ(CountInChunk(chunk, Ids::FurnitureWood), 8);
        T::StampBandstand(chunk, 16, 16, 10, 10);
        EXPECT_EQ(chunk.Get(22, 2, 16), Ids::WoodDark);
        EXPECT_EQ(chunk.Get(16, 12, 16), Ids::RoofCopper);
    }
}

// Trees and canopies reach into a chunk from columns beyond its edge.
TEST(TerrainPopulatorTest, ATreeBeyondTheEdgeStillWritesItsCanopyInside)
{
    int reaching = 0;
    for (std::uint64_t k = 0; k < 256; ++k) {
        // The product wraps modulo 2^64, which is defined for unsigned types, and spreads small k
        // into the upper bits that choose height and kind.
        const std::uint64_t h = k * 0x9E3779B97F4A7C15ull;
        Chunk32 chunk;
        TerrainPopulator::StampTree(chunk, -6, 16, 16, 0, h, Ids::TreeTrunk,
                                    Ids::TreeLeaves); // crowns inside the chunk's height
        EXPECT_EQ(CountInChunk(chunk, Ids::TreeTrunk), 0);
        // Reads h the way the stamp is expected to: a height of 16 ... 44 from bit 16 up, and a
        // conifer when the value from bit 14 up divides by 3. For k = 0 that is a conifer of
        // height 16. A change to the stamp's reading must be repeated here.
        const auto height = static_cast<std::int32_t>((h >> 16) % 29) + 16;
        const bool conifer = (h >> 14) % 3 == 0;
        // Broadleaf crowns of radius 7 (height 35 and more) reach six columns and more.
        if (!conifer && height >= 35) {
            // From column -6 a reach of six gets to column 0, the first inside; a reach of five
            // ends at -1.
            EXPECT_GT(CountInChunk(chunk, Ids::TreeLeaves), 0) << k;
            ++reaching;
        }
        // Conifers are at most five wide and stay out.
        if (conifer) {
            EXPECT_EQ(CountInChunk(chunk, Ids::TreeLeaves), 0) << k;
        }
    }
    EXPECT_GT(reaching, 0);
}

// With a footprint query that blocks every crown, no tree or shrub of the countryside is planted;
// without one, the same chunks have trees.
TEST(TerrainPopulatorTest, TheFootprintQueryCanBlockTrees)
{
    // Answers 1 to every query, whatever the arguments; the planting must take that as a refusal.
    struct BlockAll final : Seams::IFootprintQuery {
        std::int64_t TreeVerdict(std::int64_t, std::int64_t, std::int32_t) const override { return 1; }
    };
    const auto world = SharedOutdoorWorld(TerrainPopulatorSeed);
    // A separate pipeline over the same world keeps the query away from the shared one, and the
    // query is set before this one generates its first chunk.
    WorldPipeline blocked(world);
    blocked.Terrain().SetFootprintQuery(std::make_shared<BlockAll>());
    int free = 0, stopped = 0;
    for (std::int32_t cx = 60; cx < 70; ++cx)
        for (std::int32_t cy = 0; cy <= 3; ++cy) {
            const Core::Worlds::ChunkCoord c{cx, cy, -300};
            free += CountInChunk(*Pipeline().GenerateChunk(c), Ids::TreeTrunk);
            stopped += CountInChunk(*blocked.GenerateChunk(c), Ids::TreeTrunk);
        }
    // Trunks in the open run give the zero below its meaning: these chunks are planted unless the
    // query stops it.
    EXPECT_GT(free, 0);
    EXPECT_EQ(stopped, 0);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
