#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/outdoor/RegionKind.hpp"
#include "worldgen/outdoor/RegionTier.hpp"
#include "worldgen/outdoor/RiverField.hpp"
#include "worldgen/outdoor/TierWindow.hpp"
#include "worldgen/outdoor/WindowCache.hpp"
#include "worldgen/tiers/ZoneCellInfo.hpp"
#include "worldgen/tiers/ZoneKind.hpp"
#include "worldgen/wfc/TileSet.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// The finest tier: zone cells of 256 voxels (8 x 8 chunks), each with a zone kind and a mask of
// the edges that carry a street. A cell's tile is kind * 16 + road mask; tiles agree across an
// edge when both or neither carry the road there, so the solver grows a connected street grid.
// Every cell of a window's halo and outer ring is forced from per-edge hashes that both
// neighbours compute alike, so streets continue across window borders.
class ZoneTier {
public:
    // 256 tile ids, entry z * 16 + x.
    using Cells = std::array<std::int16_t, TierWindow::CellCount>;

    static constexpr std::uint64_t TierIndex = 3;
    static constexpr std::int32_t FallbackTileId = 16;
    static constexpr std::int32_t TransportHubTile = 144;

    static constexpr std::uint64_t SpawnCoreSalt = 0xC30001;
    static constexpr std::uint64_t NorthRoadSalt = 0xC30002;
    static constexpr std::uint64_t WestRoadSalt = 0xC30003;
    static constexpr std::uint64_t CellSeedSalt = 0xC30004;
    static constexpr std::uint64_t DensitySalt = 0xC30005;
    static constexpr std::uint64_t ParkAnchorSalt = 0xC30006;
    static constexpr std::uint64_t ParkShapeSalt = 0xC30007;
    static constexpr std::uint64_t SparseSalt = 0xC30008;

    // Rivers are looked for this far from a cell's centre.
    static constexpr std::int64_t RiverReach = 768;

    ZoneTier(std::uint64_t seed, std::shared_ptr<const RegionTier> regions, std::shared_ptr<const CityGrid> cities,
             std::shared_ptr<const RiverField> rivers);

    ZoneTier(const ZoneTier&) = delete;
    ZoneTier& operator=(const ZoneTier&) = delete;

    Tiers::ZoneCellInfo GetZone(std::int64_t zx, std::int64_t zz) const;
    // (road mask << 8) | kind, straight from the window.
    std::uint16_t GetZoneSurface(std::int64_t zx, std::int64_t zz) const;
    // The cell's tile id, kind * 16 + road mask.
    std::int32_t GetTile(std::int64_t zx, std::int64_t zz) const;

    // The four cells around the origin.
    static bool IsSpawnCore(std::int64_t zx, std::int64_t zz);
    // A station covers its site's cell and the two beside it: along z in blocks with an even
    // x + z, along x in the others.
    bool IsStationCell(std::int64_t zx, std::int64_t zz) const;
    // The radius (2, 4, 6 or 8) of the bus ring of a nearby city that passes through the cell, or -1.
    std::int64_t BusRingRadiusAt(std::int64_t zx, std::int64_t zz) const;
    bool IsBusRingCell(std::int64_t zx, std::int64_t zz) const;
    bool IsRiverParkCell(std::int64_t zx, std::int64_t zz) const;
    bool IsWaterfrontCell(std::int64_t zx, std::int64_t zz) const;
    bool IsLakeShoreCell(std::int64_t zx, std::int64_t zz) const;
    bool IsParkAnchor(std::int64_t zx, std::int64_t zz) const;
    // 1-3: bit 1 the park also takes the cell to the east, bit 2 the cell to the south.
    std::int32_t ParkShape(std::int64_t zx, std::int64_t zz) const;
    bool IsParkCluster(std::int64_t zx, std::int64_t zz) const;
    bool IsSparseCell(std::int64_t zx, std::int64_t zz) const;

    // Whether the north edge (north true) or the west edge of the cell carries a road.
    bool EdgeRoad(std::int64_t zx, std::int64_t zz, bool north) const;
    bool IsBusRingEdge(std::int64_t zx, std::int64_t zz, bool north) const;
    // The cell's road mask from its four edges: North 1, East 2, South 4, West 8.
    std::uint8_t EdgeNibble(std::int64_t zx, std::int64_t zz) const;
    // The tile a cell takes when it is forced: its kind from the cell predicates or a weighted
    // draw, its roads from its edges.
    std::int32_t PriorTile(std::int64_t zx, std::int64_t zz) const;
    // The density of a cell that is not a station's own transport hub.
    std::uint8_t Density(RegionKind kind, std::int64_t zx, std::int64_t zz) const;

    // The tiles of one window, cached; and one window solved without the cache.
    const Cells& GetWindow(std::int64_t wx, std::int64_t wz) const { return m_cache.Get(wx, wz); }
    Cells SolveWindow(std::int64_t wx, std::int64_t wz) const;

    // The zone kinds a region kind allows, in draw order, and the weight of each.
    static std::span<const Tiers::ZoneKind> AllowedKinds(RegionKind kind);
    std::span<const std::int32_t> KindWeights(RegionKind kind) const;
    // A kind's weight in the draw: its base times the profile summed over the 16 road masks.
    static std::int32_t KindWeight(Tiers::ZoneKind kind);
    // The weight of tile kind * 16 + mask.
    static std::int32_t TileWeight(Tiers::ZoneKind kind, std::uint8_t mask);
    // The per-mille chance of a road on an edge between cells of this region kind.
    static std::int32_t RoadPermille(RegionKind kind);

    static std::shared_ptr<const Wfc::TileSet> BuildTileSet();

    std::uint64_t Seed() const { return m_seed; }
    const std::shared_ptr<const Wfc::TileSet>& Tiles() const { return m_tiles; }
    const RegionTier& Regions() const { return *m_regions; }
    const CityGrid& Cities() const { return *m_cities; }

private:
    // What the predicates of one window's solve ask again and again, each answer computed once
    // and -1 while not yet known: the road flags of the north and west edges of the window's
    // cells and of one ring around them (local -1 ... 16, and 17 for the east and south edges of
    // the last ones), which both cells beside an edge ask; and the region kind and lake flag of
    // the region cells under the cells the predicates reach (local -8 ... 31).
    struct WindowMemo {
        static constexpr std::int32_t Span = TierWindow::Size + 3;
        static constexpr std::int32_t RegionSpan = 10;
        std::int64_t X0 = 0; // the cell of local (-1, -1)
        std::int64_t Z0 = 0;
        std::int64_t RegionX0 = 0; // the region cell under local (-8, -8)
        std::int64_t RegionZ0 = 0;
        std::array<std::int8_t, 2 * Span * Span> Roads;
        std::array<std::int8_t, RegionSpan * RegionSpan> RegionKinds;
        std::array<std::int8_t, RegionSpan * RegionSpan> LakeWater;

        WindowMemo(std::int64_t wx, std::int64_t wz);
        // The entry of the region cell in the region tables, or -1.
        std::int32_t RegionEntry(std::int64_t rx, std::int64_t rz) const;
    };

    // What lies close enough to a window's cells to matter to their predicates: a station site,
    // a city. Where nothing does, the predicates skip the city grid's look-ups; the answers are
    // the same. The cities and stations of the blocks the predicates reach are read once per
    // window into a small table (empty for a window at the wrap of the 64-bit grid).
    static constexpr std::int32_t MaxNearBlocks = 4;
    struct Near {
        bool Stations = true;
        bool Cities = true;
        std::int64_t BlockX0 = 0;
        std::int64_t BlockZ0 = 0;
        std::int32_t BlocksX = 0;
        std::int32_t BlocksZ = 0;
        std::array<const CityInfo*, MaxNearBlocks * MaxNearBlocks> BlockCities{};
        std::array<const std::vector<StationSite>*, MaxNearBlocks * MaxNearBlocks> BlockStations{};
        WindowMemo* Memo = nullptr;

        // The entry of the block in the table, or -1.
        std::int32_t BlockEntry(std::int64_t bx, std::int64_t bz) const
        {
            const std::uint64_t ix = static_cast<std::uint64_t>(bx) - static_cast<std::uint64_t>(BlockX0);
            const std::uint64_t iz = static_cast<std::uint64_t>(bz) - static_cast<std::uint64_t>(BlockZ0);
            if (ix >= static_cast<std::uint64_t>(BlocksX) || iz >= static_cast<std::uint64_t>(BlocksZ))
                return -1;
            return static_cast<std::int32_t>(iz * MaxNearBlocks + ix);
        }
    };
    static constexpr Near Anything{true, true, 0, 0, 0, 0, {}, {}, nullptr};

    Near NearWindow(std::int64_t wx, std::int64_t wz) const;
    // The window's Near, built once per window: the public predicates use it too, so that a
    // question about one cell reads the few blocks around it from the window's table.
    const Near& WindowNear(std::int64_t wx, std::int64_t wz) const;
    const Near& NearOf(std::int64_t zx, std::int64_t zz) const
    {
        return WindowNear(TierWindow::Of(zx), TierWindow::Of(zz));
    }
    // The block's city and stations, from the window's table when it holds the block.
    const CityInfo& CityOf(std::int64_t bx, std::int64_t bz, const Near& near) const;
    const std::vector<StationSite>& StationsOf(std::int64_t bx, std::int64_t bz, const Near& near) const;
    bool ComputeEdgeRoad(std::int64_t zx, std::int64_t zz, bool north, const Near& near) const;
    bool IsStationCell(std::int64_t zx, std::int64_t zz, const Near& near) const;
    std::int64_t BusRingRadiusAt(std::int64_t zx, std::int64_t zz, const Near& near) const;
    bool IsBusRingCell(std::int64_t zx, std::int64_t zz, const Near& near) const;
    bool IsParkAnchor(std::int64_t zx, std::int64_t zz, const Near& near) const;
    bool IsParkCluster(std::int64_t zx, std::int64_t zz, const Near& near) const;
    bool IsSparseCell(std::int64_t zx, std::int64_t zz, const Near& near) const;
    bool IsBusRingEdge(std::int64_t zx, std::int64_t zz, bool north, const Near& near) const;
    bool EdgeRoad(std::int64_t zx, std::int64_t zz, bool north, const Near& near) const;
    std::uint8_t EdgeNibble(std::int64_t zx, std::int64_t zz, const Near& near) const;
    std::int32_t PriorTile(std::int64_t zx, std::int64_t zz, const Near& near) const;

    struct RegionTables {
        std::vector<std::int32_t> AllIds;
        std::vector<std::int32_t> SparseIds;
        std::vector<std::int32_t> Weights;
        std::vector<std::uint64_t> AllMask;
        std::vector<std::uint64_t> SparseMask;
    };

    RegionKind RegionKindOf(std::int64_t zx, std::int64_t zz, const Near& near) const;
    bool IsLakeWater(std::int64_t rx, std::int64_t rz, const Near& near) const;
    bool IsLakeShoreCell(std::int64_t zx, std::int64_t zz, const Near& near) const;
    // Calls visit(city) for every existing city of the 3 x 3 city blocks around the cell, z offset
    // outer; stops when visit returns true and answers whether one did.
    template <typename TVisit>
    bool AnyNearbyCity(std::int64_t zx, std::int64_t zz, const Near& near, TVisit&& visit) const;
    bool HasStationSite(std::int64_t zx, std::int64_t zz, bool evenBlock, const Near& near) const;
    // The river sample at the cell's centre, when a river lies within reach.
    bool RiverAtCentre(std::int64_t zx, std::int64_t zz, RiverSample& sample) const;
    // What a river makes of the cell: a park on its banks, a city's waterfront of shops beyond
    // them, or nothing; one sample answers both.
    enum class RiverRole : std::uint8_t { None, Park, Waterfront };
    RiverRole RiverRoleOf(std::int64_t zx, std::int64_t zz, const Near& near) const;

    std::uint64_t m_seed;
    std::shared_ptr<const RegionTier> m_regions;
    std::shared_ptr<const CityGrid> m_cities;
    std::shared_ptr<const RiverField> m_rivers;
    std::shared_ptr<const Wfc::TileSet> m_tiles;
    std::array<RegionTables, RegionKindCount> m_tables;
    std::vector<std::uint64_t> m_spawnCoreMask;
    std::vector<std::uint64_t> m_parkMask;
    std::vector<std::uint64_t> m_commercialMask;
    WindowCache<Cells> m_cache;
    Seams::ConcurrentTable<Near> m_near;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
