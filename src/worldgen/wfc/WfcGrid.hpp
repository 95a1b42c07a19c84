#pragma once

#include <cstdint>
#include <memory>

#include "worldgen/wfc/TileSet.hpp"
#include "worldgen/wfc/WfcState.hpp"
#include "worldgen/wfc/WfcTopology.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

// A rectangular grid of cells (x + y * width) with a fresh state over a tile set.
class WfcGrid {
public:
    WfcGrid(std::shared_ptr<const TileSet> tileSet, std::int32_t width, std::int32_t height);

    std::int32_t CellIndex(std::int32_t x, std::int32_t y) const;

    WfcTopology Topology;
    WfcState State;
    std::int32_t Width;
    std::int32_t Height;
};

} // namespace Kestrelmoor::WorldGen::Wfc
