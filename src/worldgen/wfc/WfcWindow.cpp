/*
 * Translates window coordinates, in which the halo sits at -1 and at the inner size, into cells of
 * a grid two larger each way. Construction checks the inner size and builds that grid, the caller
 * then pins or restricts cells, Solve settles the grid in place and GetTile reads the inner cells
 * back.
 */
#include "worldgen/wfc/WfcWindow.hpp"

#include <limits>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "worldgen/wfc/WfcSolver.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

namespace {

// The inner sizes are checked here, width first, before the border of one cell on each side is added.
WfcGrid MakeGrid(std::shared_ptr<const TileSet> tileSet, std::int32_t innerWidth, std::int32_t innerHeight)
{
    if (innerWidth < 1)
        throw Core::ArgumentOutOfRangeError("Inner width must be >= 1.", "innerWidth");
    if (innerHeight < 1)
        throw Core::ArgumentOutOfRangeError("Inner height must be >= 1.", "innerHeight");
    // Bounding each size first keeps the + 2 below from overflowing a 32-bit integer.
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max() - 2;
    if (innerWidth > largest || innerHeight > largest)
        throw Core::ArgumentOutOfRangeError("Grid width * height must fit in 32 bits.", "height");
    return WfcGrid(std::move(tileSet), innerWidth + 2, innerHeight + 2);
}

} // namespace

WfcWindow::WfcWindow(std::shared_ptr<const TileSet> tileSet, std::int32_t innerWidth, std::int32_t innerHeight)
    : InnerWidth(innerWidth),
      InnerHeight(innerHeight),
      Grid(MakeGrid(std::move(tileSet), innerWidth, innerHeight))
{}

void WfcWindow::CheckHaloCoords(std::int32_t x, std::int32_t y) const
{
    // Both ends are inclusive: -1 and InnerWidth are the two halo columns.
    if (x < -1 || x > InnerWidth)
        throw Core::ArgumentOutOfRangeError(fmt::format("x must be in [-1, {}] (halo inclusive).", InnerWidth), "x");
    if (y < -1 || y > InnerHeight)
        throw Core::ArgumentOutOfRangeError(fmt::format("y must be in [-1, {}] (halo inclusive).", InnerHeight), "y");
}

WfcSolveResult WfcWindow::Solve(std::uint64_t seed)
{
    // The tile set comes from the grid's own state, so the solver reads the domain bits with the
    // set that laid them out.
    return WfcSolver::Solve(Grid.State.Tiles(), Grid, seed);
}

std::int32_t WfcWindow::GetTile(std::int32_t x, std::int32_t y) const
{
    // The unsigned cast turns a negative x into a huge value, so one comparison covers both ends.
    // Halo cells are refused here, unlike in GridCell.
    if (static_cast<std::uint32_t>(x) >= static_cast<std::uint32_t>(InnerWidth))
        throw Core::ArgumentOutOfRangeError(fmt::format("x must be in [0, {}).", InnerWidth), "x");
    if (static_cast<std::uint32_t>(y) >= static_cast<std::uint32_t>(InnerHeight))
        throw Core::ArgumentOutOfRangeError(fmt::format("y must be in [0, {}).", InnerHeight), "y");
    // With an inner width of 4 the grid is 6 wide, and inner cell (0, 0) is grid cell 1 + 1 * 6 =
    // 7.
    return Grid.State.GetTileId((x + 1) + (y + 1) * Grid.Width);
}

} // namespace Kestrelmoor::WorldGen::Wfc
