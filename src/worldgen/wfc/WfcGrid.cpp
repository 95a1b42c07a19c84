/*
 * Ties a grid topology to a solver state with one domain per cell, and maps coordinates to
 * row-major cell indices.
 */
#include "worldgen/wfc/WfcGrid.hpp"

#include <fmt/format.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

namespace {

const std::shared_ptr<const TileSet>& RequireTileSet(const std::shared_ptr<const TileSet>& tileSet)
{
    if (!tileSet)
        throw Core::ArgumentNullError("tileSet");
    return tileSet;
}

} // namespace

// The comma expression rejects a null set before anything is built. Topology is declared before
// State, so its CellCount is ready when State needs it.
WfcGrid::WfcGrid(std::shared_ptr<const TileSet> tileSet, std::int32_t width, std::int32_t height)
    : Topology(WfcTopology::Grid((RequireTileSet(tileSet), width), height)),
      State(std::move(tileSet), Topology.CellCount),
      Width(width),
      Height(height)
{}

std::int32_t WfcGrid::CellIndex(std::int32_t x, std::int32_t y) const
{
    // The unsigned casts turn negative coordinates into huge values, so one comparison covers both
    // bounds.
    if (static_cast<std::uint32_t>(x) >= static_cast<std::uint32_t>(Width))
        throw Core::ArgumentOutOfRangeError(fmt::format("x must be in [0, {}).", Width), "x");
    if (static_cast<std::uint32_t>(y) >= static_cast<std::uint32_t>(Height))
        throw Core::ArgumentOutOfRangeError(fmt::format("y must be in [0, {}).", Height), "y");
    return x + y * Width;
}

} // namespace Kestrelmoor::WorldGen::Wfc
