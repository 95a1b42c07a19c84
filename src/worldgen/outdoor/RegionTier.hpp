#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/outdoor/RegionCellData.hpp"
#include "worldgen/outdoor/RegionKind.hpp"
#include "worldgen/outdoor/TerrainTier.hpp"
#include "worldgen/outdoor/TierWindow.hpp"
#include "worldgen/outdoor/WindowCache.hpp"
#include "worldgen/seams/WorldScale.hpp"
#include "worldgen/wfc/TileSet.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// The third tier: region cells of 1024 voxels, four to a terrain cell on each axis. Its tiles carry
// no adjacency constraint, so every cell is a weighted draw from its own list; the lists follow the
// city-influence field, so settled kinds gather around cities, towns and the spawn.
class RegionTier {
public:
    using Cells = std::array<RegionCellData, TierWindow::CellCount>;

    // The strongest city cone over a region cell: the owning city block and a strength of 1024 at
    // the city's centre cell, falling by 128 per region cell.
    struct CityCone {
        std::int64_t BlockX = 0;
        std::int64_t BlockZ = 0;
        std::int64_t Strength = 0;

        friend bool operator==(const CityCone&, const CityCone&) = default;
    };

    static constexpr std::uint64_t TierIndex = 2;
    static constexpr std::int64_t CellSize = Seams::WorldScale::RegionSize;
    static constexpr std::int32_t FallbackTileId = 1;
    static constexpr std::uint64_t DangerSalt = 0xC20002;
    static constexpr std::uint64_t WastelandSalt = 0xC20003;

    RegionTier(std::uint64_t seed, std::shared_ptr<const TerrainTier> terrain, std::shared_ptr<const CityGrid> cities);

    RegionTier(const RegionTier&) = delete;
    RegionTier& operator=(const RegionTier&) = delete;

    RegionCellInfo GetCell(std::int64_t rx, std::int64_t rz) const;

    // City influence, 0-1024: the strongest of the spawn cone, the city cones of the surrounding
    // blocks and the town cones of the surrounding town cells.
    std::int64_t Field(std::int64_t rx, std::int64_t rz) const;
    CityCone CityConeAt(std::int64_t rx, std::int64_t rz) const;

    // The four cells around the origin.
    static bool IsSpawnPinned(std::int64_t rx, std::int64_t rz);
    // Chebyshev distance from the 2 x 2 block of cells around the origin.
    static std::int64_t SpawnDistance(std::int64_t rx, std::int64_t rz);
    // 1024 for the settled kinds, 0 otherwise.
    static std::int32_t FlattenWeight(RegionKind kind);

    bool IsWaterParent(std::int64_t rx, std::int64_t rz) const;
    bool AnyNeighborWater(std::int64_t rx, std::int64_t rz) const;
    bool IsLakeWater(std::int64_t rx, std::int64_t rz) const;

    // The kinds an unpinned land cell may take.
    std::span<const RegionKind> KindsFor(std::int64_t rx, std::int64_t rz) const;
    std::uint16_t Danger(RegionKind kind, std::int64_t rx, std::int64_t rz) const;

    // The cells of one window (entry z * 16 + x), cached.
    const Cells& GetWindow(std::int64_t wx, std::int64_t wz) const { return m_cache.Get(wx, wz); }
    // Solves one window without the cache.
    Cells SolveWindow(std::int64_t wx, std::int64_t wz) const;

    static std::shared_ptr<const Wfc::TileSet> BuildTileSet();

    std::uint64_t Seed() const { return m_seed; }
    const std::shared_ptr<const Wfc::TileSet>& Tiles() const { return m_tiles; }
    const TerrainTier& Terrain() const { return *m_terrain; }
    const CityGrid& Cities() const { return *m_cities; }

private:
    // The index of a cell's list among the restriction lists.
    std::size_t ListOf(std::int64_t rx, std::int64_t rz) const;
    // The same for a cell whose city field is already known.
    std::size_t ListOf(std::int64_t rx, std::int64_t rz, std::int64_t field) const;

    std::uint64_t m_seed;
    std::shared_ptr<const TerrainTier> m_terrain;
    std::shared_ptr<const CityGrid> m_cities;
    std::shared_ptr<const Wfc::TileSet> m_tiles;
    // Domain masks of the restriction lists, in the order of ListOf.
    std::vector<std::vector<std::uint64_t>> m_masks;
    WindowCache<Cells> m_cache;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
