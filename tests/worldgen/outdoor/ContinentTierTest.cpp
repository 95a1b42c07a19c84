/*
 * Checks the coarsest map layer, which gives each continent cell a kind from 0 to 5 and a climate
 * band. A smooth prior proposes the kinds. A tile solver then works on windows of 16 x 16 cells,
 * allowed to move at most one kind away from the prior and held to it on the window's outer ring.
 * The tests follow that path from the tile set through the prior and the climate to solved
 * windows, and end with repeatability and the limits of int64.
 */
#include "worldgen/outdoor/ContinentTier.hpp"

#include <cstdlib>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "worldgen/outdoor/OutdoorHash.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

constexpr std::uint64_t ContinentSeed = 20240601;

// The tier is built on the first call and then shared, so tests must not depend on which of them
// runs first.
const ContinentTier& Tier()
{
    static const auto tier = std::make_unique<ContinentTier>(ContinentSeed);
    return *tier;
}

// A tile is a kind plus one offset per side, where 0, 1 and 2 stand for a neighbour one kind
// lower, equal or one higher. Its id is 100 * kind + 27 * dN + 9 * dE + 3 * dS + dW + 1, so kind 3
// with four equal neighbours is 300 + 40 + 1 = 341.
TEST(ContinentTierTest, TileSetOfKindsAndNeighbourKinds)
{
    const auto& set = *Tier().Tiles();
    // Kinds 0 and 5 have two choices per side, kinds 1-4 three: 2 * 16 + 4 * 81.
    EXPECT_EQ(set.Count(), 356);
    EXPECT_EQ(set.FallbackId(), 341);
    EXPECT_EQ(ContinentTier::KindOfTile(341), 3);
    const auto& fallback = set.Tiles()[static_cast<std::size_t>(set.FallbackIndex())];
    EXPECT_EQ(fallback.Weight, 14); // four same-kind neighbours
    // The label depends only on the two kinds that meet, lower one first, so both tiles at a
    // border compute the same number. Kind 3 beside kind 3 gives 28.
    EXPECT_EQ(fallback.North, 8 * 3 + 3 + 1);
    // Tile ids ascend in insertion order (kind, dN, dE, dS, dW).
    for (std::size_t i = 1; i < set.Tiles().size(); ++i)
        EXPECT_LT(set.Tiles()[i - 1].Id, set.Tiles()[i].Id);
    // Kind 2 with north neighbour 1, east 3, south 2, west 2: label 8*min + max + 1, symmetric.
    const auto& t = set.Tiles()[static_cast<std::size_t>(set.IndexOf(ContinentTier::TileId(2, 0, 2, 1, 1)))];
    EXPECT_EQ(t.Id, 200 + 9 * 2 + 3 + 1 + 1);
    // The weight is 2 plus 3 for each neighbour of the same kind. Two of them give 8 here, and
    // four give the 14 of the fallback tile.
    EXPECT_EQ(t.Weight, 3 * 2 + 2);
    EXPECT_EQ(t.North, 8 * 1 + 2 + 1);
    EXPECT_EQ(t.East, 8 * 2 + 3 + 1);
    EXPECT_EQ(t.South, 8 * 2 + 2 + 1);
    EXPECT_EQ(set.IndexOf(ContinentTier::TileId(0, 0, 1, 1, 1)), -1); // no kind -1
    EXPECT_EQ(set.IndexOf(ContinentTier::TileId(5, 1, 1, 2, 1)), -1); // no kind 6
    // Restrictions: kind within one of the prior.
    EXPECT_EQ(Tier().Restriction(0).size(), 16u + 81u);
    // Prior 3 admits kinds 2, 3 and 4 with 81 tiles each. At the ends of the range one kind is
    // missing and the end kind has only 16 tiles.
    EXPECT_EQ(Tier().Restriction(3).size(), 3u * 81u);
    EXPECT_EQ(Tier().Restriction(5).size(), 81u + 16u);
    EXPECT_EQ(Tier().Restriction(3).front(), ContinentTier::TileId(2, 0, 0, 0, 0));
}

TEST(ContinentTierTest, PriorIsSmoothAndPriorVariantNamesATile)
{
    const auto& tier = Tier();
    int kindsSeen = 0;
    bool seen[6] = {};
    for (std::int64_t cz = -70; cz < 70; ++cz)
        for (std::int64_t cx = -70; cx < 70; ++cx) {
            const int k = tier.PriorKind(cx, cz);
            ASSERT_GE(k, 0);
            ASSERT_LE(k, 5);
            seen[k] = true;
            // Steps of at most one kind are what makes PriorVariant valid, since no tile exists
            // for a larger jump.
            ASSERT_LE(std::abs(k - tier.PriorKind(cx + 1, cz)), 1) << cx << "," << cz;
            ASSERT_LE(std::abs(k - tier.PriorKind(cx, cz + 1)), 1) << cx << "," << cz;
            const int n = tier.PriorKind(cx, cz - 1), e = tier.PriorKind(cx + 1, cz), s = tier.PriorKind(cx, cz + 1),
                      w = tier.PriorKind(cx - 1, cz);
            // The tile id formula with each offset written as neighbour - k + 1: the four offsets
            // take 40 * k away from 100 * k and add 40, which leaves 60 * k + 41.
            ASSERT_EQ(tier.PriorVariant(cx, cz), 60 * k + 41 + 27 * n + 9 * e + 3 * s + w);
            ASSERT_GE(tier.Tiles()->IndexOf(tier.PriorVariant(cx, cz)), 0);
        }
    for (bool b : seen)
        kindsSeen += b;
    EXPECT_GE(kindsSeen, 4);
    // The lattice: every 8 cells a value Mix^3(seed, 0xC00001, lx, lz) mod 1536.
    const std::int64_t v = static_cast<std::int64_t>(OutdoorHash::Hash(ContinentSeed, 0xC00001, -3, 2) % 1536);
    // Lattice point (-3, 2) is cell (-24, 16), where the prior equals the lattice value itself.
    // Values below 1536 divided by 256 give kinds 0 to 5.
    EXPECT_EQ(tier.PriorKind(-24, 16), v / 256);
}

// The bands form a triangle wave over 40 rows: with t as the row modulo 40, the band is min(t, 40
// - t) / 5. Row 21 gives 19 / 5 = 3, and row -5 has t = 35 and gives 5 / 5 = 1.
TEST(ContinentTierTest, ClimateBands)
{
    struct Case {
        std::int64_t cz;
        int band;
    };
    const Case cases[] = {
        {0, 0},
        {4, 0},
        {5, 1},
        {19, 3},
        {20, 4},
        {21, 3},
        {39, 0},
        {40, 0},
        {-1, 0},
        {-5, 1},
        {-20, 4},
        {-21, 3},
        {std::numeric_limits<std::int64_t>::min(), ContinentTier::Climate(std::numeric_limits<std::int64_t>::min())}};
    for (const auto& c : cases)
        EXPECT_EQ(ContinentTier::Climate(c.cz), c.band) << c.cz;
    // INT64_MIN mod 40 (floor) is 32: t = 8, band 1.
    EXPECT_EQ(ContinentTier::Climate(std::numeric_limits<std::int64_t>::min()), 1);
    EXPECT_EQ(Tier().GetCell(3, -21).Climate, 3);
}

TEST(ContinentTierTest, CellsAcrossWindowBordersAndNegativeCoordinates)
{
    const auto& tier = Tier();
    int inner = 0, innerDiffering = 0;
    for (std::int64_t wz = -2; wz < 2; ++wz)
        for (std::int64_t wx = -2; wx < 2; ++wx) {
            const auto& window = tier.GetWindow(wx, wz);
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) {
                    const std::int64_t cx = 16 * wx + x, cz = 16 * wz + z;
                    const ContinentCellInfo cell = tier.GetCell(cx, cz);
                    ASSERT_EQ(cell.Kind, window[static_cast<std::size_t>(z * 16 + x)]);
                    ASSERT_EQ(cell.Climate, ContinentTier::Climate(cz));
                    const int prior = tier.PriorKind(cx, cz);
                    // Windows are solved separately, so their borders match only because the outer
                    // ring equals the prior, which is itself smooth across windows.
                    if (x == 0 || x == 15 || z == 0 || z == 15) {
                        ASSERT_EQ(cell.Kind, prior) << cx << "," << cz; // pinned ring
                    } else {
                        ASSERT_LE(std::abs(cell.Kind - prior), 1) << cx << "," << cz;
                        ++inner;
                        innerDiffering += cell.Kind != prior;
                    }
                    // Neighbouring cells, also in other windows, differ by at most one kind.
                    ASSERT_LE(std::abs(cell.Kind - tier.GetCell(cx + 1, cz).Kind), 1) << cx << "," << cz;
                    ASSERT_LE(std::abs(cell.Kind - tier.GetCell(cx, cz + 1).Kind), 1) << cx << "," << cz;
                }
        }
    EXPECT_GT(innerDiffering, 0); // the solver does more than copy the prior
    EXPECT_LT(innerDiffering, inner);
    // Cell -1 is entry 15 of window -1.
    EXPECT_EQ(tier.GetCell(-1, -1).Kind, tier.GetWindow(-1, -1)[255]);
    EXPECT_EQ(tier.GetCell(-1, 0).Kind, tier.GetWindow(-1, 0)[15]);
    // Cell x = -16 is column 0 of window -1, and z = -17 is row 15 of window -2. Entries are
    // stored row by row, hence index 15 * 16.
    EXPECT_EQ(tier.GetCell(-16, -17).Kind, tier.GetWindow(-1, -2)[15 * 16]);
}

// A window solved afresh by a second tier must equal the shared tier's answer, so neither the
// instance nor earlier questions may influence it. Another seed has to change at least one of the
// six windows, not each of them.
TEST(ContinentTierTest, PureFunctionOfSeedAndWindow)
{
    const ContinentTier again(ContinentSeed);
    const ContinentTier other(ContinentSeed + 1);
    int differ = 0;
    for (std::int64_t w = -3; w < 3; ++w) {
        EXPECT_EQ(again.SolveWindow(w, -w), Tier().GetWindow(w, -w));
        EXPECT_EQ(again.SolveWindow(w, -w), again.SolveWindow(w, -w));
        differ += other.GetWindow(w, -w) != Tier().GetWindow(w, -w);
    }
    EXPECT_GT(differ, 0);
}

TEST(ContinentTierTest, ExtremeCoordinatesAreAnswered)
{
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    const auto& tier = Tier();
    // At the ends of int64 a neighbour coordinate cannot be represented, yet the kind must stay in
    // range, repeat when asked again and have a prior that names an existing tile.
    for (std::int64_t c : {lo, lo + 1, hi - 1, hi}) {
        const ContinentCellInfo a = tier.GetCell(c, c);
        EXPECT_LE(a.Kind, 5);
        EXPECT_EQ(tier.GetCell(c, c), a);
        EXPECT_GE(tier.Tiles()->IndexOf(tier.PriorVariant(c, c)), 0);
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
