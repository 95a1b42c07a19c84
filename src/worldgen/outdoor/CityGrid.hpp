#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/IntMath.hpp"
#include "worldgen/outdoor/CityInfo.hpp"
#include "worldgen/outdoor/ClusterInfo.hpp"
#include "worldgen/outdoor/StationSite.hpp"
#include "worldgen/outdoor/TerrainTier.hpp"
#include "worldgen/outdoor/TownInfo.hpp"
#include "worldgen/seams/ConcurrentTable.hpp"
#include "worldgen/seams/WorldScale.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// Where the settlements of the world are: cities on 8192-voxel city blocks grouped into clusters
// of 16 x 16 blocks, towns on 4096-voxel terrain cells (each on one of its 4 x 4 region cells),
// village anchors on region cells, and one rail station per connected city. Everything is computed
// on first demand and kept.
class CityGrid {
public:
    static constexpr std::int64_t BlockSize = Seams::WorldScale::CityBlockSize;
    static constexpr std::int64_t ClusterBlocks =
        std::int64_t{1} << (Seams::WorldScale::ClusterShift - Seams::WorldScale::CityBlockShift);

    // A packed station id taken apart: block x and z (13-bit two's complement) and the slot 0-7.
    struct StationId {
        std::int32_t BlockX = 0;
        std::int32_t BlockZ = 0;
        std::int32_t Slot = 0;

        friend bool operator==(const StationId&, const StationId&) = default;
    };

    // The eight hub directions (dx, dz), north first and clockwise; 0, 2, 4, 6 are the axes.
    static constexpr std::array<std::array<std::int32_t, 2>, 8> HubDirections{{
        {0, -1},
        {1, -1},
        {1, 0},
        {1, 1},
        {0, 1},
        {-1, 1},
        {-1, 0},
        {-1, -1},
    }};

    CityGrid(std::uint64_t seed, std::shared_ptr<const TerrainTier> terrain);

    CityGrid(const CityGrid&) = delete;
    CityGrid& operator=(const CityGrid&) = delete;

    const CityInfo& GetCity(std::int64_t bx, std::int64_t bz) const;
    const ClusterInfo& GetCluster(std::int64_t cx, std::int64_t cz) const;
    // The block is its cluster's anchor and its city exists.
    bool IsClusterAnchor(std::int64_t bx, std::int64_t bz) const;
    // The city of the cluster's anchor block, when it exists.
    std::optional<CityInfo> ClusterAnchorCity(std::int64_t cx, std::int64_t cz) const;

    const TownInfo& GetTown(std::int64_t tx, std::int64_t tz) const;
    // The nearest town of the 3 x 3 town cells around the region cell whose Chebyshev distance
    // lies in [minRing, maxRing]; a town that does not exist when none does.
    TownInfo TownOwningRing(std::int64_t rx, std::int64_t rz, std::int64_t minRing, std::int64_t maxRing) const;
    std::uint64_t TownSeed(std::int64_t tx, std::int64_t tz) const;
    bool IsBigTown(std::int64_t tx, std::int64_t tz) const;
    bool IsVillageAnchor(std::int64_t rx, std::int64_t rz) const;

    // The station of a connected city: empty or one site.
    const std::vector<StationSite>& GetStations(std::int64_t bx, std::int64_t bz) const;
    std::optional<StationSite> StationAtZoneCell(std::int64_t zx, std::int64_t zz) const
    {
        return StationAtZoneCell(zx, zz, [this](std::int64_t bx, std::int64_t bz) -> const std::vector<StationSite>& {
            return GetStations(bx, bz);
        });
    }
    // Whether the north (or, with north false, the west) edge of the zone cell is the side of a
    // station cell that faces its city.
    bool IsStationAccessEdge(std::int64_t zx, std::int64_t zz, bool north) const
    {
        return IsStationAccessEdge(zx, zz, north,
                                   [this](std::int64_t bx, std::int64_t bz) -> const std::vector<StationSite>& {
                                       return GetStations(bx, bz);
                                   });
    }
    // The same with the stations of a block read through stationsOf(bx, bz), which must answer as
    // GetStations does: for a caller that holds the stations of the blocks it works in.
    template <typename TStations>
    std::optional<StationSite> StationAtZoneCell(std::int64_t zx, std::int64_t zz, TStations&& stationsOf) const;
    template <typename TStations>
    bool IsStationAccessEdge(std::int64_t zx, std::int64_t zz, bool north, TStations&& stationsOf) const;

    // Block x in bits 16-28, block z in bits 3-15 (13 bits each, wrapping), the slot in bits 0-2.
    // A slot outside 0-7 would spill into the block bits and is refused.
    static std::int32_t EncodeId(std::int64_t bx, std::int64_t bz, std::int32_t slot);
    static StationId DecodeId(std::int32_t id);
    static constexpr std::int32_t SignExtend13(std::int32_t v) { return (v & 0x1000) != 0 ? v - 8192 : v; }
    // max(|dx|, |dz|), saturated at the largest 64-bit value.
    static std::int64_t Chebyshev(std::int64_t dx, std::int64_t dz);

    // Whether the region cell's centre stands above water in the blended base heights.
    bool IsDryCentre(std::int64_t rx, std::int64_t rz) const;

    std::uint64_t Seed() const { return m_seed; }
    const TerrainTier& Terrain() const { return *m_terrain; }

private:
    CityInfo ComputeCity(std::int64_t bx, std::int64_t bz) const;
    ClusterInfo ComputeCluster(std::int64_t cx, std::int64_t cz) const;
    TownInfo ComputeTown(std::int64_t tx, std::int64_t tz) const;
    std::vector<StationSite> ComputeStations(std::int64_t bx, std::int64_t bz) const;
    bool IsWet(std::int64_t tx, std::int64_t tz) const;
    std::uint64_t H(std::uint64_t salt, std::int64_t a, std::int64_t b) const;

    std::uint64_t m_seed;
    std::shared_ptr<const TerrainTier> m_terrain;
    // Grow-only, one entry per city block, terrain cell or cluster asked (see ConcurrentTable).
    Seams::ConcurrentTable<CityInfo> m_cities;
    Seams::ConcurrentTable<std::vector<StationSite>> m_stations;
    Seams::ConcurrentTable<TownInfo> m_towns;
    Seams::ConcurrentTable<ClusterInfo> m_clusters;
};

template <typename TStations>
std::optional<StationSite> CityGrid::StationAtZoneCell(std::int64_t zx, std::int64_t zz, TStations&& stationsOf) const
{
    for (std::int64_t dz = -1; dz <= 1; ++dz)
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (const StationSite& site : stationsOf(Core::WrappingAdd(Seams::WorldScale::CityBlockOfZone(zx), dx),
                                                      Core::WrappingAdd(Seams::WorldScale::CityBlockOfZone(zz), dz)))
                if (site.ZoneX == zx && site.ZoneZ == zz)
                    return site;
    return std::nullopt;
}

template <typename TStations>
bool CityGrid::IsStationAccessEdge(std::int64_t zx, std::int64_t zz, bool north, TStations&& stationsOf) const
{
    const auto dirOf = [](const StationSite& site) { return HubDirections[static_cast<std::size_t>(site.Dir & 7)]; };
    if (north) {
        const auto here = StationAtZoneCell(zx, zz, stationsOf);
        if (here && dirOf(*here)[0] == 0 && dirOf(*here)[1] > 0)
            return true;
        const auto above = StationAtZoneCell(zx, Core::WrappingSub(zz, 1), stationsOf);
        return above && dirOf(*above)[0] == 0 && dirOf(*above)[1] < 0;
    }
    const auto here = StationAtZoneCell(zx, zz, stationsOf);
    if (here && dirOf(*here)[0] > 0)
        return true;
    const auto left = StationAtZoneCell(Core::WrappingSub(zx, 1), zz, stationsOf);
    return left && dirOf(*left)[0] < 0;
}

} // namespace Kestrelmoor::WorldGen::Outdoor
