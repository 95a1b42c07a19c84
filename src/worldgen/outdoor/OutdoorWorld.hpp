#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/outdoor/ColumnSample.hpp"
#include "worldgen/outdoor/ContinentTier.hpp"
#include "worldgen/outdoor/OrganicStreetPlanner.hpp"
#include "worldgen/outdoor/RegionTier.hpp"
#include "worldgen/outdoor/ReliefField.hpp"
#include "worldgen/outdoor/PerThreadMemo.hpp"
#include "worldgen/outdoor/RiverField.hpp"
#include "worldgen/outdoor/SingleEntryMemo.hpp"
#include "worldgen/outdoor/TerraceField.hpp"
#include "worldgen/outdoor/TerrainTier.hpp"
#include "worldgen/outdoor/ZoneTier.hpp"
#include "worldgen/seams/ConcurrentTable.hpp"
#include "worldgen/seams/IStreetPlanProvider.hpp"
#include "worldgen/tiers/ITownDirectory.hpp"
#include "worldgen/tiers/IZoneQuery.hpp"
#include "worldgen/tiers/ZoneKind.hpp"

namespace Kestrelmoor::WorldGen::Transit {
class RailNetworkGen;
} // namespace Kestrelmoor::WorldGen::Transit

namespace Kestrelmoor::WorldGen::Outdoor {

// The generated outdoor world of one seed: it owns the tiers, the city grid, the height fields and
// the organic street planner, and answers for every voxel column one ColumnSample (ground after levelling, street cuts and
// river carving; water; river and settlement parts). Nearly every generator asks for columns again
// and again, so samples are remembered in a fixed table of 262,144 slots addressed by the column's
// place in its 512 x 512 tile; a slot keeps the last column computed into it.
//
// Immutable apart from its memos; every operation may be called from any thread.
class OutdoorWorld final : public Tiers::IZoneQuery, public Tiers::ITownDirectory {
public:
    static constexpr std::size_t ColumnSlots = 262144;
    static constexpr std::int64_t RiverReach = 512;
    static constexpr std::int32_t NearRiverDistance = 96;
    static constexpr std::int32_t MetroHalfWidth = 48;
    static constexpr std::int16_t NoTerrace = TerraceField::NoLevel;

    explicit OutdoorWorld(std::uint64_t seed);
    ~OutdoorWorld() override;

    OutdoorWorld(const OutdoorWorld&) = delete;
    OutdoorWorld& operator=(const OutdoorWorld&) = delete;

    ColumnSample SampleColumn(std::int64_t x, std::int64_t z) const;
    std::int32_t GroundHeight(std::int64_t x, std::int64_t z) const { return SampleColumn(x, z).Ground; }
    // Lo <= the column's ground <= Hi, told without the zone cell's tile where only that would
    // settle whether a street surface lowers the ground by its one voxel: a far column is told
    // without solving the zone window around it. Exact (Lo == Hi) where anything else may move it.
    struct GroundRange {
        std::int32_t Lo = 0;
        std::int32_t Hi = 0;
    };
    GroundRange GroundBounds(std::int64_t x, std::int64_t z) const;
    // The water surface when water stands above the ground, else ColumnSample::NoWater.
    std::int32_t WaterLevelAt(std::int64_t x, std::int64_t z) const;
    // Sea or lake water rather than a river.
    bool IsOpenWaterColumn(std::int64_t x, std::int64_t z) const;
    // The ground of the column and of the four columns 8 away spans at most 6 voxels.
    bool IsManMadeGrade(std::int64_t x, std::int64_t z) const;
    bool ManMadeFabricAllowed(const ColumnSample& sample, std::int64_t x, std::int64_t z) const;
    // The same two tests over the ground heights groundAt(x, z) gives: a caller holding the samples
    // of a chunk answers its own columns without the memo.
    template <typename TGround>
    static bool IsManMadeGradeOver(std::int64_t x, std::int64_t z, const TGround& groundAt)
    {
        const std::int32_t c = groundAt(x, z);
        std::int32_t lo = c, hi = c;
        for (const auto& [dx, dz] : {std::pair{-8, 0}, std::pair{8, 0}, std::pair{0, -8}, std::pair{0, 8}}) {
            const std::int32_t g = groundAt(x + dx, z + dz);
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
        return hi - lo <= 6;
    }
    template <typename TGround>
    static bool ManMadeFabricAllowedOver(const ColumnSample& sample, std::int64_t x, std::int64_t z,
                                         const TGround& groundAt)
    {
        return IsWallOrStair(sample.City) || sample.NearRiver || IsManMadeGradeOver(x, z, groundAt);
    }
    // More than 160 consecutive channel columns through (x, z) along x (or along z).
    bool IsLongitudinalRiverRun(std::int64_t x, std::int64_t z, bool alongX) const;
    static std::int32_t BridgeDeckY(const ColumnSample& sample);
    // The deck, falling one voxel per two beyond the channel.
    static std::int32_t BridgeSurfaceY(const ColumnSample& sample);
    // The zone kinds with kerbside parking bays.
    static bool IsBayKind(Tiers::ZoneKind kind);

    // The bus-ring edge mask of the zone cell (low byte) and the ring's alternating-cell flags
    // (high byte).
    std::uint16_t BusRingAt(std::int64_t zx, std::int64_t zz) const;
    std::uint16_t ComputeBusRing(std::int64_t zx, std::int64_t zz) const;
    // 0 ... 1024: how strongly the column is levelled toward its settlement's target.
    std::int32_t FlattenWeightAt(std::int64_t x, std::int64_t z) const;
    // The levelled target height of the column and how it belongs to its settlement.
    std::int32_t CityTargetAt(std::int64_t x, std::int64_t z, bool withWalls, CityPart& cityPart) const;
    // The terrace level of a zone cell, NoTerrace when it has none or its streets are organic.
    std::int32_t TerraceRespectingOrganic(std::int64_t zx, std::int64_t zz) const;
    // The height at distance c (0 ... 77) from the cell edge of a street crossing from one
    // terrace level to another: stairs on the footway, a ramp on the carriageway.
    static std::int32_t CrossProfile(std::int32_t level, std::int32_t edgeLevel, std::int32_t c, bool footway,
                                     CityPart& cityPart);

    Tiers::ZoneCellInfo GetZone(std::int64_t zx, std::int64_t zz) const override;
    std::vector<Tiers::TownLabel> TownsNear(std::int64_t x, std::int64_t z, std::int64_t radius) const override;

    struct RetailParkTown {
        std::int64_t CellX = 0;
        std::int64_t CellZ = 0;
        std::uint64_t Seed = 0;
        bool Found = false;
    };
    // The town whose ring of 2 to 3 region cells holds the zone cell's region cell: the region cell
    // of the town's centre and the town's seed.
    RetailParkTown RetailParkTownAt(std::int64_t zx, std::int64_t zz) const;

    // Whether the street planner lays the zone cell out with organic streets.
    bool IsOrganicCell(std::int64_t zx, std::int64_t zz) const;
    // The street planner's overlay of a square of columns.
    std::shared_ptr<const Seams::OrganicOverlay> GetOverlay(std::int64_t x0, std::int64_t z0, std::int32_t size) const;
    // The organic street planner, the world's street-plan provider.
    const OrganicStreetPlanner& StreetPlanner() const { return *m_streetPlanner; }
    std::shared_ptr<const Seams::IStreetPlanProvider> StreetPlanProvider() const { return m_streetPlanner; }

    // The rail network of this world, made on first use and the same instance afterwards.
    const Transit::RailNetworkGen& RailGeometry() const;

    std::uint64_t Seed() const { return m_seed; }
    const ContinentTier& Continent() const { return *m_continent; }
    const TerrainTier& Terrain() const { return *m_terrain; }
    const CityGrid& Cities() const { return *m_cities; }
    const RiverField& Rivers() const { return *m_rivers; }
    const RegionTier& Regions() const { return *m_regions; }
    const ReliefField& Relief() const { return *m_relief; }
    const TerraceField& Terraces() const { return *m_terraces; }
    const ZoneTier& Zones() const { return *m_zones; }

    // The slot of the column memo a column hashes to.
    static std::size_t ColumnSlot(std::int64_t x, std::int64_t z);
    // The sample computed afresh, without the memo.
    ColumnSample ComputeColumn(std::int64_t x, std::int64_t z) const;

private:
    // A remembered column: its key and the sample packed into three words.
    struct ColMemo {
        std::int64_t X;
        std::int64_t Z;
        std::uint64_t A;
        std::uint64_t B;
        std::uint64_t C;
    };
    // The column before its street surface and its river: the natural ground levelled toward its
    // settlement, how it belongs to the settlement, the river near it, and whether a street
    // surface may lower it.
    struct ColumnBase {
        RiverSample River;
        std::int32_t Levelled = 0;
        CityPart City = CityPart::None;
        bool NearRiver = false;
        bool MayBeStreet = false;
    };
    ColumnBase BaseOfColumn(std::int64_t x, std::int64_t z) const;

    struct WeightMemo {
        std::int64_t Rx, Rz;
        std::int64_t W00, W10, W01, W11;
    };

    static ColMemo Pack(std::int64_t x, std::int64_t z, const ColumnSample& sample);
    static ColumnSample Unpack(const ColMemo& memo);
    // The target of the column with a street crossing the cell edge toward a neighbour, or false
    // when the two levels agree there.
    bool CrossingTarget(std::int32_t level, std::int64_t nx, std::int64_t nz, std::int64_t boundaryX,
                        std::int64_t boundaryZ, std::int32_t distance, bool footway, CityPart& cityPart,
                        std::int32_t& target) const;
    bool IsStreetColumn(std::int64_t zx, std::int64_t zz, std::int32_t lx, std::int32_t lz) const;

    std::unique_ptr<std::array<SingleEntryMemo<ColMemo>, ColumnSlots>> m_columns;
    // Grow-only, one entry per zone cell asked (see ConcurrentTable).
    Seams::ConcurrentTable<std::uint16_t> m_busRings;
    std::uint64_t m_seed;
    std::shared_ptr<const ContinentTier> m_continent;
    std::shared_ptr<const TerrainTier> m_terrain;
    std::shared_ptr<const CityGrid> m_cities;
    std::shared_ptr<const RiverField> m_rivers;
    std::shared_ptr<const RegionTier> m_regions;
    std::shared_ptr<const ReliefField> m_relief;
    std::shared_ptr<const TerraceField> m_terraces;
    std::shared_ptr<const ZoneTier> m_zones;
    std::shared_ptr<const OrganicStreetPlanner> m_streetPlanner;
    PerThreadMemo<WeightMemo> m_weights;
    mutable std::once_flag m_railOnce;
    mutable std::unique_ptr<const Transit::RailNetworkGen> m_rail;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
