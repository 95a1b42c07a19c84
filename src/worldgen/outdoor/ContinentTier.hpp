#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "worldgen/outdoor/ContinentCellInfo.hpp"
#include "worldgen/outdoor/LatticeField.hpp"
#include "worldgen/outdoor/TierWindow.hpp"
#include "worldgen/outdoor/WindowCache.hpp"
#include "worldgen/seams/WorldScale.hpp"
#include "worldgen/wfc/TileSet.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// The top tier: continent cells of 65,536 voxels. A smooth lattice prior proposes a kind per cell;
// the solver keeps each window's inner cells within one kind of the prior and neighbouring cells
// within one kind of each other, and pins the halo and the outer ring to the prior so that windows
// meet seamlessly.
class ContinentTier {
public:
    using Cells = std::array<ContinentKind, TierWindow::CellCount>;

    static constexpr std::uint64_t TierIndex = 0;
    static constexpr std::int64_t CellSize = Seams::WorldScale::ContinentSize;
    static constexpr std::int32_t KindCount = 6;
    static constexpr std::int32_t FallbackTileId = 341;
    static constexpr std::uint64_t LatticeSalt = 0xC00001;

    explicit ContinentTier(std::uint64_t seed);

    ContinentTier(const ContinentTier&) = delete;
    ContinentTier& operator=(const ContinentTier&) = delete;

    ContinentCellInfo GetCell(std::int64_t cx, std::int64_t cz) const;

    // The lattice prior's kind, 0-5.
    ContinentKind PriorKind(std::int64_t cx, std::int64_t cz) const;

    // The id of the tile that matches the prior of the cell and its four neighbours.
    std::int32_t PriorVariant(std::int64_t cx, std::int64_t cz) const;

    static ClimateBand Climate(std::int64_t cz);

    // The kinds of one window (entry z * 16 + x), cached.
    const Cells& GetWindow(std::int64_t wx, std::int64_t wz) const { return m_cache.Get(wx, wz); }

    // Solves one window without the cache.
    Cells SolveWindow(std::int64_t wx, std::int64_t wz) const;

    std::uint64_t Seed() const { return m_seed; }
    const std::shared_ptr<const Wfc::TileSet>& Tiles() const { return m_tiles; }

    // Tile id of kind k whose neighbours north, east, south and west have kind k + d - 1.
    static constexpr std::int32_t TileId(std::int32_t k, std::int32_t dN, std::int32_t dE, std::int32_t dS,
                                         std::int32_t dW)
    {
        return k * 100 + 27 * dN + 9 * dE + 3 * dS + dW + 1;
    }
    static constexpr ContinentKind KindOfTile(std::int32_t id) { return static_cast<ContinentKind>((id - 1) / 100); }

    // The tile ids an inner cell with this prior kind may take.
    std::span<const std::int32_t> Restriction(ContinentKind prior) const { return m_restrictions[prior]; }

    static std::shared_ptr<const Wfc::TileSet> BuildTileSet();

private:
    // Prior variant from a cell's prior kind and its neighbours' (north, east, south, west).
    static std::int32_t VariantOf(std::int32_t k, std::int32_t n, std::int32_t e, std::int32_t s, std::int32_t w);

    std::uint64_t m_seed;
    std::shared_ptr<const Wfc::TileSet> m_tiles;
    LatticeField m_field;
    std::array<std::vector<std::int32_t>, KindCount> m_restrictions;
    std::array<std::vector<std::uint64_t>, KindCount> m_restrictionMasks;
    WindowCache<Cells> m_cache;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
