#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "worldgen/outdoor/ContinentTier.hpp"
#include "worldgen/outdoor/TerrainCellData.hpp"
#include "worldgen/outdoor/TerrainKind.hpp"
#include "worldgen/outdoor/TierWindow.hpp"
#include "worldgen/outdoor/WindowCache.hpp"
#include "worldgen/seams/WorldScale.hpp"
#include "worldgen/wfc/TileSet.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// The second tier: terrain cells of 4096 voxels, sixteen to a continent cell, so one window covers
// exactly one continent cell. The continent kind decides which terrain kinds a cell may take;
// rivers run only inside a window's inner 14 x 14 cells, so windows never need to agree on them.
class TerrainTier {
public:
    using Cells = std::array<TerrainCellData, TierWindow::CellCount>;

    static constexpr std::uint64_t TierIndex = 1;
    static constexpr std::int64_t CellSize = Seams::WorldScale::TerrainSize;
    static constexpr std::int32_t FallbackTileId = 200;
    static constexpr std::uint64_t JitterSalt = 0xC10001;

    TerrainTier(std::uint64_t seed, std::shared_ptr<const ContinentTier> continent);

    TerrainTier(const TerrainTier&) = delete;
    TerrainTier& operator=(const TerrainTier&) = delete;

    TerrainCellInfo GetCell(std::int64_t tx, std::int64_t tz) const;

    // The cells of one window (entry z * 16 + x), cached.
    const Cells& GetWindow(std::int64_t wx, std::int64_t wz) const { return m_cache.Get(wx, wz); }

    // Solves one window without the cache.
    Cells SolveWindow(std::int64_t wx, std::int64_t wz) const;

    std::uint64_t Seed() const { return m_seed; }
    const std::shared_ptr<const Wfc::TileSet>& Tiles() const { return m_tiles; }
    const ContinentTier& Continent() const { return *m_continent; }

    // River masks of a kind's tiles: 0 first, then the kind's river masks.
    static std::span<const std::uint8_t> NibblesFor(TerrainKind kind);

    // Base height of a kind before jitter.
    static std::int16_t BaseHeight(TerrainKind kind);

    // Terrain kinds allowed under a continent kind.
    static std::span<const TerrainKind> AllowedUnder(ContinentKind parent);

    // Tile ids allowed under a continent kind: every river mask, or the plain tiles only.
    std::span<const std::int32_t> ParentIds(ContinentKind parent) const { return m_parentIds[parent]; }
    std::span<const std::int32_t> ParentPlainIds(ContinentKind parent) const { return m_parentPlainIds[parent]; }

    static std::shared_ptr<const Wfc::TileSet> BuildTileSet();

private:
    void BuildParentSets();

    std::uint64_t m_seed;
    std::shared_ptr<const ContinentTier> m_continent;
    std::shared_ptr<const Wfc::TileSet> m_tiles;
    std::array<std::vector<std::int32_t>, ContinentTier::KindCount> m_parentIds;
    std::array<std::vector<std::int32_t>, ContinentTier::KindCount> m_parentPlainIds;
    std::array<std::vector<std::uint64_t>, ContinentTier::KindCount> m_parentMasks;
    std::array<std::vector<std::uint64_t>, ContinentTier::KindCount> m_parentPlainMasks;
    WindowCache<Cells> m_cache;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
