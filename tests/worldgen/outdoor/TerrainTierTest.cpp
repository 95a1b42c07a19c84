/*
 * Checks the terrain tier against a continent tier built from the same seed. The first tests pin
 * the fixed tables: kinds, tile ids, weights, parent sets and base heights. The cell test then
 * compares solved cells with those tables, taking the kind from the continent cell above, the
 * river bits from the neighbours, and the height from the table plus a hash. The rest cover
 * negative cells, repeatability across instances and the ends of the 64-bit range. Tests share one
 * stack through Tiers(), and the purity test builds further ones to compare with it.
 */
#include "worldgen/outdoor/TerrainTier.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "fixtures/ExpectError.hpp"
#include "worldgen/outdoor/OutdoorHash.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

using TestFixtures::ExpectError;

constexpr std::uint64_t TerrainSeed = 77;

struct TerrainStack {
    std::shared_ptr<const ContinentTier> Continent;
    std::unique_ptr<TerrainTier> Terrain;
};

const TerrainStack& Tiers()
{
    // Built on the first call and kept until the program ends, so the tests share one stack and
    // must only read from it.
    static const TerrainStack stack = [] {
        auto continent = std::make_shared<const ContinentTier>(TerrainSeed);
        auto terrain = std::make_unique<TerrainTier>(TerrainSeed, continent);
        // The continent is shared by this struct and handed to the tier as well; the terrain is a
        // unique_ptr and has to be moved.
        return TerrainStack{continent, std::move(terrain)};
    }();
    return stack;
}

std::vector<std::int32_t> Ids(std::span<const std::int32_t> ids)
{
    // std::span has no operator==, so the ids are copied into a vector that EXPECT_EQ can compare
    // and print.
    return {ids.begin(), ids.end()};
}

TEST(TerrainKindTest, ValuesAndNames)
{
    EXPECT_EQ(static_cast<int>(TerrainKind::Water), 0);
    EXPECT_EQ(static_cast<int>(TerrainKind::Peak), 5);
    EXPECT_EQ(static_cast<int>(TerrainKind::Lake), 6);
    EXPECT_EQ(ToString(TerrainKind::FloodPlain), "FloodPlain");
    EXPECT_EQ((TerrainCellData{TerrainKind::Rolling, 5, -3}).ToString(),
              "TerrainCellData { Kind = Rolling, Rivers = 5, Height = -3 }");
}

TEST(TerrainTierTest, TileSetAndParentSets)
{
    const auto& set = *Tiers().Terrain->Tiles();
    // The terms are tiles per kind, in kind order. A tile id is kind * 100 + river nibble, so 104
    // is kind 1 with nibble 4.
    EXPECT_EQ(set.Count(), 1 + 5 + 7 + 7 + 1 + 1 + 5);
    EXPECT_EQ(set.FallbackId(), 200);
    // IndexOf gives -1 for an id that is not in the set, and the cast would turn that into a huge
    // index. Pass only ids known to exist.
    const auto tile = [&](int id) { return set.Tiles()[static_cast<std::size_t>(set.IndexOf(id))]; };
    EXPECT_EQ(tile(0).Weight, 10);
    EXPECT_EQ(tile(104).Weight, 1);
    EXPECT_EQ(tile(212).Weight, 3);
    EXPECT_EQ(tile(309).Weight, 2);
    EXPECT_EQ(tile(600).Weight, 2);
    EXPECT_EQ(tile(608).Weight, 1);
    EXPECT_EQ(set.IndexOf(400 + 3), -1); // no river tiles for foothills
    // Label 2 where a river crosses: 5 = north and south.
    EXPECT_EQ(tile(305).North, 2);
    EXPECT_EQ(tile(305).East, 1);
    EXPECT_EQ(tile(305).South, 2);
    EXPECT_EQ(tile(305).West, 1);
    EXPECT_EQ(tile(108).West, 2);

    const auto nibbles = TerrainTier::NibblesFor(TerrainKind::Rolling);
    // Bits 1, 2, 4 and 8 stand for north, east, south and west. Each non-zero nibble here has two
    // bits set, so a river passes through a rolling cell and does not end in it: 3 joins north and
    // east, 10 joins east and west.
    EXPECT_EQ(std::vector<std::uint8_t>(nibbles.begin(), nibbles.end()),
              (std::vector<std::uint8_t>{0, 3, 5, 6, 9, 10, 12}));
    EXPECT_EQ(TerrainTier::NibblesFor(TerrainKind::Peak).size(), 1u);
    EXPECT_EQ(TerrainTier::BaseHeight(TerrainKind::Water), -10);
    EXPECT_EQ(TerrainTier::BaseHeight(TerrainKind::Peak), 128);
    EXPECT_EQ(TerrainTier::BaseHeight(TerrainKind::Lake), -8);

    const TerrainTier& t = *Tiers().Terrain;
    EXPECT_EQ(Ids(t.ParentIds(0)), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(Ids(t.ParentIds(1)), (std::vector<std::int32_t>{0}));
    // A parent set lists a kind with all its river nibbles. The ids 101, 102, 104 and 108 have a
    // single bit, so a river may end in kind 1.
    EXPECT_EQ(Ids(t.ParentIds(2)),
              (std::vector<std::int32_t>{0, 100, 101, 102, 104, 108, 200, 203, 205, 206, 209, 210, 212}));
    // The plain set keeps just the tiles with nibble 0, which the ring cells of a window need
    // because they carry no rivers.
    EXPECT_EQ(Ids(t.ParentPlainIds(2)), (std::vector<std::int32_t>{0, 100, 200}));
    EXPECT_EQ(Ids(t.ParentPlainIds(4)), (std::vector<std::int32_t>{300, 400, 600}));
    EXPECT_EQ(Ids(t.ParentIds(5)), (std::vector<std::int32_t>{400, 500}));

    ExpectError<Core::ArgumentNullError>([] { TerrainTier(1, nullptr); }, "Value cannot be null.", "continent");
}

// Every cell of windows (-3 ... 2)^2: kinds allowed by the parent, ring cells without rivers,
// rivers that continue into the neighbour, heights from the table and the jitter.
TEST(TerrainTierTest, CellsFollowParentsRiversAndHeights)
{
    const TerrainTier& terrain = *Tiers().Terrain;
    const ContinentTier& continent = *Tiers().Continent;
    int rivers = 0;
    bool kinds[TerrainKindCount] = {};
    for (std::int64_t wz = -3; wz < 3; ++wz)
        for (std::int64_t wx = -3; wx < 3; ++wx) {
            const auto& window = terrain.GetWindow(wx, wz);
            // One terrain window is one continent cell.
            const auto allowed = TerrainTier::AllowedUnder(continent.GetCell(wx, wz).Kind);
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) {
                    // The window origin is 16 times its index for negative windows too: window -3
                    // covers cells -48 to -33.
                    const std::int64_t tx = 16 * wx + x, tz = 16 * wz + z;
                    const TerrainCellInfo cell = terrain.GetCell(tx, tz);
                    // Cells lie in row order, so local (x, z) is at z * 16 + x. The later checks
                    // on GetCell therefore hold for GetWindow as well.
                    ASSERT_EQ(cell, window[static_cast<std::size_t>(z * 16 + x)]);
                    kinds[static_cast<int>(cell.Kind)] = true;
                    ASSERT_NE(std::find(allowed.begin(), allowed.end(), cell.Kind), allowed.end()) << tx << "," << tz;
                    const auto nib = TerrainTier::NibblesFor(cell.Kind);
                    ASSERT_NE(std::find(nib.begin(), nib.end(), cell.Rivers), nib.end());
                    // With no river on the ring, none crosses a window border, so the neighbour
                    // checks below also hold where tx + 1 or tz + 1 falls into the next window.
                    if (x == 0 || x == 15 || z == 0 || z == 15) {
                        ASSERT_EQ(cell.Rivers, 0) << tx << "," << tz;
                    }
                    rivers += cell.Rivers != 0;
                    // A river leaving east enters the east neighbour from the west, and so on.
                    ASSERT_EQ((cell.Rivers >> 1) & 1, (terrain.GetCell(tx + 1, tz).Rivers >> 3) & 1) << tx << "," << tz;
                    // South is bit 2 here and north is bit 0 in the cell below. West and north
                    // need no check of their own, because the neighbour on that side makes the
                    // same comparison.
                    ASSERT_EQ((cell.Rivers >> 2) & 1, terrain.GetCell(tx, tz + 1).Rivers & 1) << tx << "," << tz;
                    std::int32_t height = TerrainTier::BaseHeight(cell.Kind);
                    // Water and lakes stay level at -10 and -8. Other kinds move by -2 to 2: a
                    // peak whose hash leaves remainder 4 stands at 128 + 4 - 2 = 130.
                    if (cell.Kind != TerrainKind::Water && cell.Kind != TerrainKind::Lake)
                        height += static_cast<std::int32_t>(OutdoorHash::Hash(TerrainSeed, 0xC10001, tx, tz) % 5) - 2;
                    ASSERT_EQ(cell.Height, height);
                }
        }
    // Guards against an empty pass: without a single river the neighbour checks would compare
    // zeros only.
    EXPECT_GT(rivers, 0);
    int distinct = 0;
    for (bool k : kinds)
        distinct += k;
    EXPECT_GE(distinct, 3);
}

TEST(TerrainTierTest, NegativeCellsMapToFloorWindows)
{
    const TerrainTier& terrain = *Tiers().Terrain;
    EXPECT_EQ(terrain.GetCell(-1, -1), terrain.GetWindow(-1, -1)[255]);
    // Local x is 0 and local z is 15, so the index is 15 * 16 + 0 = 240. Division that truncates
    // would also put cell -1 into window 0 and fail the line above.
    EXPECT_EQ(terrain.GetCell(-16, -1), terrain.GetWindow(-1, -1)[240]);
    EXPECT_EQ(terrain.GetCell(-17, 0), terrain.GetWindow(-2, 0)[15]);
    EXPECT_EQ(terrain.GetCell(15, -16), terrain.GetWindow(0, -1)[15]);
}

TEST(TerrainTierTest, PureFunctionOfSeedAndDifferentSeedsDiffer)
{
    auto continent = std::make_shared<const ContinentTier>(TerrainSeed);
    const TerrainTier again(TerrainSeed, continent);
    auto otherContinent = std::make_shared<const ContinentTier>(TerrainSeed + 1);
    const TerrainTier other(TerrainSeed + 1, otherContinent);
    int differ = 0;
    for (std::int64_t w = -4; w < 4; ++w) {
        // The pairs (w, 1 - w) run from (-4, 5) to (3, -2), so both signs occur. A separate
        // instance with its own continent must solve the same cells as the shared one.
        EXPECT_EQ(again.SolveWindow(w, 1 - w), Tiers().Terrain->GetWindow(w, 1 - w));
        // Counts windows and not cells. One difference is enough, since two seeds may both give
        // plain water in the same window.
        differ += other.GetWindow(w, 1 - w) != again.GetWindow(w, 1 - w);
    }
    EXPECT_GT(differ, 0);
}

TEST(TerrainTierTest, ExtremeCoordinatesAreAnswered)
{
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    const TerrainTier& terrain = *Tiers().Terrain;
    for (std::int64_t x : {lo, hi})
        for (std::int64_t z : {lo, std::int64_t{0}, hi}) {
            const TerrainCellInfo a = terrain.GetCell(x, z);
            EXPECT_LT(static_cast<int>(a.Kind), TerrainKindCount);
            // Asking twice shows that the answer at the edge of the range is stable; the kind
            // check alone would accept a changing one.
            EXPECT_EQ(terrain.GetCell(x, z), a);
        }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
