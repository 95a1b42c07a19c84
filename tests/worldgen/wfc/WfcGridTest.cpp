/*
 * Checks the layers between a tile set and its solver: the neighbour lists and cell seeds of a
 * topology, the per-cell domains of a state, the grid that joins them, and the window that
 * surrounds a grid with a halo. Coordinates become a cell index, and that index selects a domain
 * which ForceTile and the Restrict calls narrow. A tile id can be read back once one candidate is
 * left. Many cases pass two bad arguments at once, which fixes the order of the checks as well as
 * their messages. The last test ties a grid to the very set instance it was built from.
 */
#include "worldgen/wfc/WfcGrid.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "fixtures/ExpectError.hpp"
#include "worldgen/wfc/TileSetBuilder.hpp"
#include "worldgen/wfc/WfcSolver.hpp"
#include "worldgen/wfc/WfcState.hpp"
#include "worldgen/wfc/WfcTopology.hpp"
#include "worldgen/wfc/WfcWindow.hpp"

namespace Kestrelmoor::WorldGen::Wfc {
namespace {

using Core::Determinism::SeedDerivation;
using TestFixtures::ExpectError;

// The tiles differ in id alone; 4, 8 and 15 sit at indices 0, 1 and 2, so their domain bits are
// 0b001, 0b010 and 0b100. Each call builds a new instance, which the solver test at the end relies
// on.
std::shared_ptr<const TileSet> ThreeTiles()
{
    TileSetBuilder b(4);
    for (int id : {4, 8, 15}) {
        TileDefinition t;
        t.Id = id;
        b.Add(t);
    }
    return b.Build();
}

TEST(WfcTopologyTest, GridAdjacencyInSideOrder)
{
    const WfcTopology t = WfcTopology::Grid(3, 2);
    EXPECT_EQ(t.CellCount, 6);
    EXPECT_EQ(t.Width, 3);
    EXPECT_EQ(t.SideCount, 4);
    ASSERT_EQ(t.RowStarts.size(), 7u);
    // The entries of cell c lie between RowStarts[c] and RowStarts[c + 1], which is why 6 cells
    // need 7 row starts. Each entry reads as neighbour, side towards it, and side back from it.
    const auto entries = [&](int c) {
        std::vector<std::vector<int>> e;
        for (int i = t.RowStarts[static_cast<std::size_t>(c)]; i < t.RowStarts[static_cast<std::size_t>(c) + 1]; ++i)
            e.push_back({t.Neighbors[static_cast<std::size_t>(i)], t.Sides[static_cast<std::size_t>(i)],
                         t.BackSides[static_cast<std::size_t>(i)]});
        return e;
    };
    // Cell 0 is a corner: cell 1 lies to the East (1) and sees it to the West (3), and cell 3 lies
    // to the South (2) and sees it to the North (0). Sides that leave the grid have no entry.
    EXPECT_EQ(entries(0), (std::vector<std::vector<int>>{{1, 1, 3}, {3, 2, 0}}));
    // Cell 4 is (1, 1) in the bottom row, so its entries go North, East, West with South skipped.
    EXPECT_EQ(entries(4), (std::vector<std::vector<int>>{{1, 0, 2}, {5, 1, 3}, {3, 3, 1}}));
    EXPECT_EQ(entries(2), (std::vector<std::vector<int>>{{5, 2, 0}, {1, 3, 1}}));
    EXPECT_EQ(WfcTopology::Grid(1, 1).Neighbors.size(), 0u);

    // Both sizes are bad here, and the width is reported.
    ExpectError<Core::ArgumentOutOfRangeError>([] { WfcTopology::Grid(0, 0); }, "Grid width must be >= 1.", "width");
    ExpectError<Core::ArgumentOutOfRangeError>([] { WfcTopology::Grid(2, -1); }, "Grid height must be >= 1.", "height");
}

TEST(WfcTopologyTest, CellSeedSaltIsTheAttempt)
{
    const WfcTopology t = WfcTopology::Grid(5, 4);
    const std::uint64_t seed = 0xDEADBEEF;
    // Cell 13 is (3, 2). Attempt 0 mixes no salt; attempt k mixes k.
    const std::uint64_t base = SeedDerivation::Mix(SeedDerivation::Mix(SeedDerivation::Mix(seed, 13), 3), 2);
    EXPECT_EQ(t.CellSeed(seed, 13, 0), base);
    // Derive takes the cell index, x, y and then the salt; with salt 0 it must equal the three
    // plain mixes, so a zero salt adds no step.
    EXPECT_EQ(t.CellSeed(seed, 13, 0), SeedDerivation::Derive(seed, 13, 3, 2, 0));
    EXPECT_EQ(t.CellSeed(seed, 13, 1), SeedDerivation::Mix(base, 1));
    EXPECT_EQ(t.CellSeed(seed, 13, 8), SeedDerivation::Mix(base, 8));
    EXPECT_NE(t.CellSeed(seed, 13, 0), t.CellSeed(seed, 14, 0));
}

TEST(WfcGridTest, ConstructionAndCellIndexErrors)
{
    const auto set = ThreeTiles();
    ExpectError<Core::ArgumentNullError>([] { WfcGrid(nullptr, 2, 2); }, "Value cannot be null.", "tileSet");
    ExpectError<Core::ArgumentOutOfRangeError>([&] { WfcGrid(set, 0, 0); }, "Grid width must be >= 1.", "width");
    ExpectError<Core::ArgumentOutOfRangeError>([&] { WfcGrid(set, 3, 0); }, "Grid height must be >= 1.", "height");

    const WfcGrid grid(set, 3, 2);
    EXPECT_EQ(grid.Width, 3);
    EXPECT_EQ(grid.Height, 2);
    EXPECT_EQ(grid.State.CellCount(), 6);
    // 2 + 1 * 3: the index runs along a row first, then to the next row.
    EXPECT_EQ(grid.CellIndex(2, 1), 5);
    EXPECT_EQ(grid.CellIndex(0, 0), 0);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    // It checks that the range test copes with the extreme value.
    for (int x : {-1, 3, -2147483647 - 1})
        ExpectError<Core::ArgumentOutOfRangeError>([&] { grid.CellIndex(x, 0); }, "x must be in [0, 3).", "x");
    for (int y : {-1, 2})
        ExpectError<Core::ArgumentOutOfRangeError>([&] { grid.CellIndex(0, y); }, "y must be in [0, 2).", "y");
    // A fresh state allows every tile.
    EXPECT_EQ(grid.State.Counts, std::vector<std::int32_t>(6, 3));
    EXPECT_EQ(grid.State.Domain(4)[0], 0b111ull);
}

TEST(WfcStateTest, ForceRestrictAndReadTiles)
{
    const auto set = ThreeTiles();
    ExpectError<Core::ArgumentNullError>([] { WfcState(nullptr, 4); }, "Value cannot be null.", "tileSet");
    ExpectError<Core::ArgumentOutOfRangeError>([&] { WfcState(set, 0); }, "Cell count must be >= 1.", "cellCount");

    WfcState state(set, 4);
    // -1 means that the cell does not have exactly one candidate: here three are left, and further
    // down the same value is returned for an empty domain.
    EXPECT_EQ(state.GetTileId(0), -1);
    state.ForceTile(1, 15);
    EXPECT_EQ(state.Counts[1], 1);
    EXPECT_EQ(state.GetTileId(1), 15);

    // The order of the list does not matter: 8 and 4 set bits 1 and 0, giving 0b011.
    const std::vector<std::int32_t> two{8, 4};
    state.RestrictTo(2, two);
    EXPECT_EQ(state.Counts[2], 2);
    EXPECT_EQ(state.Domain(2)[0], 0b011ull);
    const std::vector<std::int32_t> eight{8};
    state.RestrictTo(2, eight);
    EXPECT_EQ(state.GetTileId(2), 8);
    // Intersection: 15 is no longer in cell 2's domain.
    const std::vector<std::int32_t> fifteen{15};
    state.RestrictTo(2, fifteen);
    EXPECT_EQ(state.Counts[2], 0);
    EXPECT_EQ(state.GetTileId(2), -1);
    // An empty list is valid input and empties the domain, leaving a contradiction for the solver
    // to handle.
    state.RestrictTo(3, {});
    EXPECT_EQ(state.Counts[3], 0);

    // ForceTile checks the id first; RestrictTo checks the cell first and changes nothing on error.
    ExpectError<Core::ArgumentError>([&] { state.ForceTile(9, 99); }, "Tile id 99 is not in this state's TileSet.",
                                     "tileId");
    ExpectError<Core::ArgumentOutOfRangeError>([&] { state.ForceTile(4, 8); }, "Cell must be in [0, 4).", "cell");
    // The first id is valid on purpose: if ids were applied one at a time, cell 0 would already
    // have changed when 99 is refused. Its count staying at 3 rules that out.
    const std::vector<std::int32_t> unknown{4, 99};
    ExpectError<Core::ArgumentOutOfRangeError>([&] { state.RestrictTo(-1, unknown); }, "Cell must be in [0, 4).",
                                               "cell");
    ExpectError<Core::ArgumentError>([&] { state.RestrictTo(0, unknown); },
                                     "Tile id 99 is not in this state's TileSet.", "tileId");
    EXPECT_EQ(state.Counts[0], 3);
    ExpectError<Core::ArgumentOutOfRangeError>([&] { state.GetTileId(4); }, "Cell must be in [0, 4).", "cell");
    EXPECT_EQ(state.RequireIndex(15), 2);

    // The mask form restricts alike.
    WfcState masked(set, 2);
    const std::vector<std::int32_t> fourFifteen{4, 15};
    masked.RestrictToMask(1, set->MaskOf(fourFifteen));
    EXPECT_EQ(masked.Counts[1], 2);
    EXPECT_EQ(masked.Domain(1)[0], 0b101ull);
    // Three tiles need one word, so two are refused. The same mask with cell 2 then reports the
    // cell, which shows that the cell is checked before the mask's length.
    const std::vector<std::uint64_t> twoWords{1, 1};
    ExpectError<Core::ArgumentError>([&] { masked.RestrictToMask(0, twoWords); },
                                     "A domain mask of this TileSet has 1 words.");
    ExpectError<Core::ArgumentOutOfRangeError>([&] { masked.RestrictToMask(2, twoWords); }, "Cell must be in [0, 2).",
                                               "cell");
}

TEST(WfcWindowTest, HaloAddressingAndErrors)
{
    const auto set = ThreeTiles();
    ExpectError<Core::ArgumentOutOfRangeError>([&] { WfcWindow(set, 0, 0); }, "Inner width must be >= 1.",
                                               "innerWidth");
    ExpectError<Core::ArgumentOutOfRangeError>([&] { WfcWindow(set, 2, -3); }, "Inner height must be >= 1.",
                                               "innerHeight");
    ExpectError<Core::ArgumentNullError>([] { WfcWindow(nullptr, 2, 2); }, "Value cannot be null.", "tileSet");

    WfcWindow window(set, 4, 3);
    // The halo adds one cell on each side: 4 + 2 by 3 + 2.
    EXPECT_EQ(window.Grid.Width, 6);
    EXPECT_EQ(window.Grid.Height, 5);
    // Opposite halo corners, both accepted; a throw here would fail the test.
    window.CheckHaloCoords(-1, -1);
    window.CheckHaloCoords(4, 3);
    ExpectError<Core::ArgumentOutOfRangeError>([&] { window.CheckHaloCoords(-2, 0); },
                                               "x must be in [-1, 4] (halo inclusive).", "x");
    // Both coordinates are out of range, and x is reported.
    ExpectError<Core::ArgumentOutOfRangeError>([&] { window.CheckHaloCoords(5, 9); },
                                               "x must be in [-1, 4] (halo inclusive).", "x");
    ExpectError<Core::ArgumentOutOfRangeError>([&] { window.CheckHaloCoords(0, 4); },
                                               "y must be in [-1, 3] (halo inclusive).", "y");
    // Halo cell (-1, -1) is grid cell 0; inner (0, 0) is grid cell (1, 1).
    EXPECT_EQ(window.GridCell(-1, -1), 0);
    // Inner coordinates shift by one in each direction: (0 + 1) + (0 + 1) * 6 = 7.
    EXPECT_EQ(window.GridCell(0, 0), 7);
    window.ForceTile(0, 0, 8);
    EXPECT_EQ(window.Grid.State.GetTileId(7), 8);
    EXPECT_EQ(window.GetTile(0, 0), 8);

    // Before solving, an unrestricted cell of a multi-tile set has no tile.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            if (x != 0 || y != 0) {
                EXPECT_EQ(window.GetTile(x, y), -1);
            }
        }
    // Reading is limited to inner cells, so -1 is refused here although CheckHaloCoords accepts
    // it.
    ExpectError<Core::ArgumentOutOfRangeError>([&] { window.GetTile(-1, 0); }, "x must be in [0, 4).", "x");
    ExpectError<Core::ArgumentOutOfRangeError>([&] { window.GetTile(4, 0); }, "x must be in [0, 4).", "x");
    ExpectError<Core::ArgumentOutOfRangeError>([&] { window.GetTile(0, 3); }, "y must be in [0, 3).", "y");

    window.Solve(1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_NE(window.GetTile(x, y), -1);
}

TEST(WfcSolverTest, GridOfAnotherTileSetIsRefused)
{
    const auto a = ThreeTiles();
    const auto b = ThreeTiles(); // equal content, another instance
    WfcGrid grid(a, 2, 2);
    // The sets are compared by identity, not by content. Domains are bit masks over tile indices,
    // so they mean something only together with their own set.
    ExpectError<Core::ArgumentError>([&] { WfcSolver::Solve(b, grid, 1); },
                                     "Grid was built for a different TileSet instance.", "grid");
    ExpectError<Core::ArgumentNullError>([&] { WfcSolver::Solve(nullptr, grid, 1); }, "Value cannot be null.",
                                         "tileSet");
    // The refused calls left the grid usable: solving with its own set succeeds without a
    // contradiction.
    EXPECT_EQ(WfcSolver::Solve(a, grid, 1), (WfcSolveResult{0, 0}));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Wfc
