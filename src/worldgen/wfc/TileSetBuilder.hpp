#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "worldgen/wfc/TileDefinition.hpp"
#include "worldgen/wfc/TileSet.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

// Collects tile definitions and builds a checked, immutable TileSet.
class TileSetBuilder {
public:
    explicit TileSetBuilder(std::int32_t sideCount = 4) : m_sideCount(sideCount) {}

    // Appends a copy of the tile; a weight below 1 is refused.
    TileSetBuilder& Add(const TileDefinition& tile);

    // The tile that a cell without a consistent choice receives; by default the first tile added.
    TileSetBuilder& SetFallback(std::int32_t tileId);

    std::int32_t SideCount() const { return m_sideCount; }
    std::int32_t Count() const { return static_cast<std::int32_t>(m_tiles.size()); }

    // Checks the tiles (at least one, every port count equal to the side count, unique ids, the
    // fallback present) and builds the set.
    std::shared_ptr<const TileSet> Build() const;

private:
    std::vector<TileDefinition> m_tiles;
    std::int32_t m_sideCount;
    std::int32_t m_fallbackId = 0;
    bool m_hasFallback = false;
};

} // namespace Kestrelmoor::WorldGen::Wfc
