/*
 * Checks where escalator runs are planned in a mall and which voxels one run writes. Plan turns a
 * placement into runs, one for each pair of neighbouring storeys, and Stamp sends a run's voxels
 * to a sink. The stamping test uses a hand-written run and a map as the sink, so it needs no
 * placement.
 */
#include "worldgen/structures/MallEscalators.hpp"

#include <cstdint>
#include <map>
#include <tuple>

#include <gtest/gtest.h>

#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/MegaSites.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

TestFixtures::PlacementRecipe Mall(std::int32_t family, std::uint8_t storeys)
{
    TestFixtures::PlacementRecipe mall;
    mall.Archetype = BuildingArchetype::Mall;
    mall.TileW = 4;
    mall.TileD = 3;
    mall.ModulesX = 10;
    mall.ModulesZ = 8;
    mall.Storeys = storeys;
    mall.GroundY = 40;
    // The family follows from the seed, so the loop tries seeds from 1 upwards until one gives the
    // wanted family. It ends only if such a seed exists.
    for (mall.Seed = 1; MegaSites::MallFamilyForSeed(static_cast<std::uint64_t>(mall.Seed)) != family; ++mall.Seed) {
    }
    return mall;
}

TEST(MallEscalatorsTest, AFourStoreyAtriumMallHasThreeRuns)
{
    const auto mall = Mall(0, 4).Make();
    const GridPoint a = MegaSites::MallAtriumAnchor(10, 8);
    const auto runs = MallEscalators::Plan(*mall);
    ASSERT_EQ(runs.size(), 3u);
    // Runs switch sides from storey to storey: runs 0 and 2 start at row offset 59 on the south
    // edge, run 1 at offset 0, 20 voxels higher than run 0.
    for (std::int32_t i = 0; i < 3; ++i) {
        const MallEscalators::Run& r = runs[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.X0, 16 + a.X * 24);
        EXPECT_EQ(r.ZLo, a.Z * 24 + (i % 2 == 0 ? 59 : 0));
        EXPECT_EQ(r.BaseY, mall->FloorY + i * 20);
        EXPECT_EQ(r.Rise, 20);
        EXPECT_EQ(r.SouthEdge, i % 2 == 0);
    }
    // No atrium (family 1), a single storey, or no mega mall: no escalators.
    EXPECT_TRUE(MallEscalators::Plan(*Mall(1, 4).Make()).empty());
    EXPECT_TRUE(MallEscalators::Plan(*Mall(2, 1).Make()).empty());
    auto small = Mall(0, 4);
    // The seed is kept, so the family is still 0 and only the tile size differs from the mall that
    // has runs.
    small.TileW = 2;
    small.TileD = 2;
    EXPECT_TRUE(MallEscalators::Plan(*small.Make()).empty());
}

TEST(MallEscalatorsTest, StampedRunSpansFortyColumnsAndRises)
{
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::uint16_t> voxels;
    // A later write replaces an earlier one, so the map holds the final material. Carved air is
    // stored as 0, which differs from a voxel never written.
    const MallEscalators::Sink sink = [&](std::int32_t x, std::int32_t y, std::int32_t z, std::uint16_t m) {
        voxels[{x, y, z}] = m;
    };
    const MallEscalators::Run run{100, 50, 10, 20, true};
    MallEscalators::Stamp(sink, run);
    namespace Ids = Core::Voxels::MaterialIds;
    std::int32_t minX = 1 << 30, maxX = -(1 << 30), topTread = 0;
    for (const auto& [key, m] : voxels)
        if (m == Ids::StairStone) {
            minX = std::min(minX, std::get<0>(key));
            maxX = std::max(maxX, std::get<0>(key));
            topTread = std::max(topTread, std::get<1>(key));
        }
    EXPECT_EQ(minX, 100);
    EXPECT_EQ(maxX, 139);
    EXPECT_EQ(topTread, 30);
    // Step i: columns 100 + 2i - 2 and 100 + 2i - 1, tread at 10 + i over rows 50 .. 62.
    EXPECT_EQ(voxels.at({104, 13, 50}), Ids::StairStone);
    EXPECT_EQ(voxels.at({104, 13, 62}), Ids::StairStone);
    EXPECT_EQ(voxels.at({104, 12, 56}), Ids::Concrete);
    EXPECT_FALSE(voxels.contains({104, 13, 63}));
    // The southern lane's side rail on row ZLo; the middle rail on steps 3 .. 18 only.
    EXPECT_EQ(voxels.at({104, 14, 50}), Ids::Metal);
    EXPECT_EQ(voxels.at({104, 15, 50}), Ids::Metal);
    for (std::int32_t i = 1; i <= 20; ++i) {
        const std::int32_t x = 100 + 2 * i - 2, m = 10 + i;
        // Uses find because steps outside 3 to 18 may have no voxel here, and at() would throw.
        const auto it = voxels.find({x, m + 1, 56});
        EXPECT_EQ(it != voxels.end() && it->second == Ids::Metal, i >= 3 && i <= 18) << i;
    }
    // Landings carved to air on row ZLo + 13 at both ends.
    EXPECT_EQ(voxels.at({99, 11, 63}), 0);
    // The carved space is seven voxels high: 11 to 17 at the bottom and 31 to 37 at the top.
    EXPECT_EQ(voxels.at({102, 17, 63}), 0);
    EXPECT_EQ(voxels.at({137, 31, 63}), 0);
    EXPECT_EQ(voxels.at({140, 37, 63}), 0);
    EXPECT_FALSE(voxels.contains({140, 38, 63}));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
