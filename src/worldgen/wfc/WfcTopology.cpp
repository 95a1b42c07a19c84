/*
 * Builds the adjacency of a rectangular grid as flat parallel arrays, and derives the seed of an
 * observation attempt from the cell's position. Grid validates the size, then either copies the
 * grid this thread built last or walks the cells row by row and remembers the result. CellSeed
 * relies on the Width that Grid stored.
 */
#include "worldgen/wfc/WfcTopology.hpp"

#include <limits>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

WfcTopology WfcTopology::Grid(std::int32_t width, std::int32_t height)
{
    if (width < 1)
        throw Core::ArgumentOutOfRangeError("Grid width must be >= 1.", "width");
    if (height < 1)
        throw Core::ArgumentOutOfRangeError("Grid height must be >= 1.", "height");
    // Cell indices and heap keys are 32-bit.
    if (static_cast<std::int64_t>(width) * height > std::numeric_limits<std::int32_t>::max())
        throw Core::ArgumentOutOfRangeError("Grid width * height must fit in 32 bits.", "height");

    // The windows of a tier all ask for the same grid: the thread's last one is copied rather
    // than built again neighbour by neighbour.
    thread_local WfcTopology last;
    // Width and cell count together fix the height, so 8 x 4 is not mistaken for 4 x 8. A fresh
    // thread's entry has width 0, which no valid request matches.
    if (last.Width == width && last.CellCount == width * height)
        return last;

    WfcTopology t;
    t.Width = width;
    t.CellCount = width * height;
    t.SideCount = 4;
    const auto cells = static_cast<std::size_t>(t.CellCount);
    t.RowStarts.reserve(cells + 1);
    t.Neighbors.reserve(cells * 4);
    t.Sides.reserve(cells * 4);
    t.BackSides.reserve(cells * 4);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            // Taken before the cell's neighbours are appended: in a 3 x 2 grid cell 0 has two
            // neighbours, so cell 1 starts at entry 2.
            t.RowStarts.push_back(static_cast<std::int32_t>(t.Neighbors.size()));
            for (Direction d : AllDirections) {
                const std::int32_t nx = x + OffsetX(d);
                const std::int32_t ny = y + OffsetZ(d);
                // Border cells simply get shorter rows; all three arrays skip the entry together
                // and so stay parallel.
                if (nx < 0 || nx >= width || ny < 0 || ny >= height)
                    continue;
                t.Neighbors.push_back(nx + ny * width);
                t.Sides.push_back(static_cast<std::uint8_t>(d));
                t.BackSides.push_back(static_cast<std::uint8_t>(Opposite(d)));
            }
        }
    // The closing entry gives the last cell an end, so RowStarts[c + 1] is valid for it too.
    t.RowStarts.push_back(static_cast<std::int32_t>(t.Neighbors.size()));
    last = t;
    return t;
}

std::uint64_t WfcTopology::CellSeed(std::uint64_t seed, std::int32_t cell, std::int32_t attempt) const
{
    // With width 3, cell 7 is mixed in as 7, x = 1 and y = 2.
    return Core::Determinism::SeedDerivation::Derive(seed, cell, cell % Width, cell / Width,
                                                     static_cast<std::uint64_t>(static_cast<std::int64_t>(attempt)));
}

} // namespace Kestrelmoor::WorldGen::Wfc
