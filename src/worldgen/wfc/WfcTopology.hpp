#pragma once

#include <cstdint>
#include <vector>

namespace Kestrelmoor::WorldGen::Wfc {

// Cells and their adjacency in compressed rows: the entries of cell c are RowStarts[c] ..
// RowStarts[c + 1] - 1, each naming the neighbour, the side of c that faces it and the side of
// the neighbour that faces back.
struct WfcTopology {
    std::vector<std::int32_t> RowStarts;
    std::vector<std::int32_t> Neighbors;
    std::vector<std::uint8_t> Sides;
    std::vector<std::uint8_t> BackSides;
    std::int32_t Width = 0;
    std::int32_t CellCount = 0;
    std::int32_t SideCount = 4;

    // A width x height grid, cells numbered x + y * width, sides North, East, South, West.
    static WfcTopology Grid(std::int32_t width, std::int32_t height);

    // The seed of one observation attempt at a cell; attempt 0 mixes no salt.
    std::uint64_t CellSeed(std::uint64_t seed, std::int32_t cell, std::int32_t attempt) const;
};

} // namespace Kestrelmoor::WorldGen::Wfc
