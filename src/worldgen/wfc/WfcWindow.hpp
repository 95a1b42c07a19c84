#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "worldgen/wfc/TileSet.hpp"
#include "worldgen/wfc/WfcGrid.hpp"
#include "worldgen/wfc/WfcSolveResult.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

// An inner area of cells with a one-cell halo around it: inner cell (x, y) is grid cell
// (x + 1, y + 1). Callers pin the halo to what the neighbouring areas hold, so that windows solved
// independently fit together.
class WfcWindow {
public:
    WfcWindow(std::shared_ptr<const TileSet> tileSet, std::int32_t innerWidth, std::int32_t innerHeight);

    // Accepts -1 <= x <= InnerWidth and -1 <= y <= InnerHeight.
    void CheckHaloCoords(std::int32_t x, std::int32_t y) const;

    // The grid cell of halo-inclusive window coordinates (checked).
    std::int32_t GridCell(std::int32_t x, std::int32_t y) const
    {
        CheckHaloCoords(x, y);
        return (x + 1) + (y + 1) * Grid.Width;
    }

    // Forcing and restricting by halo-inclusive coordinates.
    void ForceTile(std::int32_t x, std::int32_t y, std::int32_t tileId)
    {
        Grid.State.ForceTile(GridCell(x, y), tileId);
    }
    void RestrictTo(std::int32_t x, std::int32_t y, std::span<const std::int32_t> tileIds)
    {
        Grid.State.RestrictTo(GridCell(x, y), tileIds);
    }
    void RestrictToMask(std::int32_t x, std::int32_t y, std::span<const std::uint64_t> mask)
    {
        Grid.State.RestrictToMask(GridCell(x, y), mask);
    }

    WfcSolveResult Solve(std::uint64_t seed);

    // The tile id of inner cell (x, y), or -1 while it has more than one tile.
    std::int32_t GetTile(std::int32_t x, std::int32_t y) const;

    const std::shared_ptr<const TileSet>& Tiles() const { return Grid.State.Tiles(); }

    std::int32_t InnerWidth;
    std::int32_t InnerHeight;
    WfcGrid Grid;
};

} // namespace Kestrelmoor::WorldGen::Wfc
