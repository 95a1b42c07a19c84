#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "worldgen/wfc/TileSet.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

// The domains of all cells of one solve: a bitset of tile indices per cell (cell-major, Words()
// words each) and the number of tiles left in it. A new state allows every tile everywhere.
class WfcState {
public:
    WfcState(std::shared_ptr<const TileSet> tileSet, std::int32_t cellCount);

    const std::shared_ptr<const TileSet>& Tiles() const { return m_tileSet; }
    std::int32_t CellCount() const { return static_cast<std::int32_t>(Counts.size()); }

    std::span<std::uint64_t> Domain(std::int32_t cell)
    {
        return std::span<std::uint64_t>(Domains).subspan(static_cast<std::size_t>(cell) * m_words, m_words);
    }
    std::span<const std::uint64_t> Domain(std::int32_t cell) const
    {
        return std::span<const std::uint64_t>(Domains).subspan(static_cast<std::size_t>(cell) * m_words, m_words);
    }

    // The cell holds exactly this tile.
    void ForceTile(std::int32_t cell, std::int32_t tileId);

    // The cell keeps only the listed tiles it still had; the count may become 0.
    void RestrictTo(std::int32_t cell, std::span<const std::int32_t> tileIds);

    // The same with the listed tiles as a domain mask (TileSet::MaskOf), for a list applied to
    // many cells.
    void RestrictToMask(std::int32_t cell, std::span<const std::uint64_t> mask);

    // The id of the cell's tile when exactly one is left, else -1.
    std::int32_t GetTileId(std::int32_t cell) const;

    // The insertion index of a tile id of this set; throws for an unknown id.
    std::int32_t RequireIndex(std::int32_t tileId) const;

    // Throws unless the cell is in [0, CellCount()).
    void CheckCell(std::int32_t cell) const;

    std::vector<std::uint64_t> Domains;
    std::vector<std::int32_t> Counts;

private:
    std::shared_ptr<const TileSet> m_tileSet;
    std::size_t m_words = 0;
};

} // namespace Kestrelmoor::WorldGen::Wfc
