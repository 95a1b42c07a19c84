#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/outdoor/OrganicVerdict.hpp"
#include "worldgen/outdoor/PerThreadMemo.hpp"
#include "worldgen/outdoor/RegionTier.hpp"
#include "worldgen/outdoor/RiverField.hpp"
#include "worldgen/outdoor/SingleEntryMemo.hpp"
#include "worldgen/outdoor/ZoneTier.hpp"
#include "worldgen/seams/ConcurrentTable.hpp"
#include "worldgen/seams/IStreetPlanProvider.hpp"
#include "worldgen/streets/CityStreetPlan.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/tiers/IZoneQuery.hpp"
#include "worldgen/transit/RouteLeg.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// The street-plan provider of the outdoor world. It picks out the zone cells of cities that get
// organic streets instead of the square grid (Verdict), builds one city street plan per owning
// city block (PlanFor) and serves overlays and building lots from those plans. Called from every
// generation thread: one lock guards the two memo maps, and verdicts and plans are computed
// outside it, so two threads may compute the same entry; the verdict map keeps the last value
// stored, the plan map the first plan stored (both are pure functions of seed and key).
class OrganicStreetPlanner final : public Seams::IStreetPlanProvider {
public:
    using RailLegs = std::shared_ptr<const std::vector<Transit::RouteLeg>>;
    // The rail legs crossing a zone cell, or none.
    using RailLegsSource = std::function<RailLegs(std::int64_t zx, std::int64_t zz)>;

    // The zone source the planner hands to the mega-site planner: the zone tier's cells and the
    // rail legs crossing them.
    class ZoneQueryAdapter final : public Tiers::IZoneQuery {
    public:
        ZoneQueryAdapter(std::shared_ptr<const ZoneTier> zones, RailLegsSource railLegs);

        Tiers::ZoneCellInfo GetZone(std::int64_t zx, std::int64_t zz) const override;
        // The legs of the cell; an empty list without a source or when it has none.
        RailLegs RailLegsCrossingZone(std::int64_t zx, std::int64_t zz) const;

    private:
        std::shared_ptr<const ZoneTier> m_zones;
        RailLegsSource m_railLegs;
    };

    // Every city plan is built with this radius over a window of WindowCells x WindowCells zone
    // cells centred on the city's centre cell.
    static constexpr std::int32_t PlanRadius = 4608;
    static constexpr std::int32_t WindowCells = 31;
    static constexpr std::int32_t WindowHalf = 15;
    // Settled region kinds qualify only under a city cone at least this strong.
    static constexpr std::int64_t MinConeStrength = 640;
    // No organic cell has a river this close to its centre.
    static constexpr std::int64_t RiverClearance = 768;

    // Null tiers, grid or field are an argument-null error; the rail-legs source may be empty.
    OrganicStreetPlanner(std::shared_ptr<const RegionTier> regions, std::shared_ptr<const ZoneTier> zones,
                         std::shared_ptr<const CityGrid> cities, std::shared_ptr<const RiverField> rivers,
                         RailLegsSource railLegs = {});

    OrganicStreetPlanner(const OrganicStreetPlanner&) = delete;
    OrganicStreetPlanner& operator=(const OrganicStreetPlanner&) = delete;

    OrganicVerdict Verdict(std::int64_t zx, std::int64_t zz) const;
    // The plan of the city of a block; none when the block has no city.
    std::shared_ptr<const Streets::CityStreetPlan> PlanFor(std::int64_t bx, std::int64_t bz) const;
    // The cell is organic and its district has an unrotated street grid and is not a precinct.
    bool IsAxisAlignedCell(std::int64_t zx, std::int64_t zz) const;

    std::shared_ptr<const Seams::OrganicOverlay> GetOverlay(std::int64_t x0, std::int64_t z0,
                                                            std::int32_t size) const override;
    LotList GetLots(std::int64_t zx, std::int64_t zz) const override;

    // The unmemoised verdict.
    OrganicVerdict ComputeVerdict(std::int64_t zx, std::int64_t zz) const;
    // The unmemoised plan.
    std::shared_ptr<const Streets::CityStreetPlan> BuildPlan(std::int64_t bx, std::int64_t bz) const;

    const std::shared_ptr<const RegionTier> Regions;
    const std::shared_ptr<const ZoneTier> Zones;
    const std::shared_ptr<const CityGrid> Cities;
    const std::shared_ptr<const RiverField> Rivers;
    const ZoneQueryAdapter ZoneAdapter;

private:
    // The last verdict this thread asked for (cell, organic flag, block), a one-entry cache in
    // front of the verdict map.
    struct CellMemo {
        std::int64_t X;
        std::int64_t Z;
        std::int64_t Organic;
        std::int64_t Bx;
        std::int64_t Bz;
    };

    // A remembered overlay: its square (Size 1 to OverlayMemoSize) and its codes, row by row.
    // The rasters are asked per chunk (the terrain stage asks the same square for every chunk of
    // a column that holds the ground) and cost a street search per column.
    static constexpr std::int32_t OverlayMemoSize = 56;
    static constexpr std::size_t OverlaySlots = 1024;
    struct OverlayMemo {
        std::int64_t X0;
        std::int64_t Z0;
        std::int64_t Size;
        std::array<std::uint8_t, static_cast<std::size_t>(OverlayMemoSize* OverlayMemoSize)> Codes;
    };
    // The slot of a square: by its corner's 32-voxel column, so a window of 32 x 32 chunk
    // columns takes each slot once.
    static std::size_t OverlaySlot(std::int64_t x0, std::int64_t z0);
    // Writes the codes of the square, row by row, to codes (size * size of them); verdicts are
    // the organic verdicts of the cells it meets, from (cellX0, cellZ0), cellsX to a row.
    void RasterCodes(std::int64_t x0, std::int64_t z0, std::int32_t size, std::span<const OrganicVerdict> verdicts,
                     std::int64_t cellX0, std::int64_t cellZ0, std::int64_t cellsX, std::uint8_t* codes) const;

    // The ownership window of the plan of block (bx, bz)'s city, centred on the city's centre
    // cell; mouths, when given, receives the mouths where square-grid roads reach the organic
    // cells from outside.
    std::vector<Streets::CityStreetPlan::PlanCellInfo>
    WindowOf(std::int64_t bx, std::int64_t bz, const CityInfo& city,
             std::vector<Streets::CityStreetPlan::Mouth>* mouths) const;
    // Which cells of that window lie in an axis-aligned district (row-major from the window's
    // first cell). Asked of every cell a mega-site search meets, in the plans of the cities
    // around: the districts come without the streets, and without the site searches that the
    // streets wait for.
    struct AxisWindow {
        std::int64_t OriginX = 0;
        std::int64_t OriginZ = 0;
        std::vector<std::uint8_t> Aligned;
    };
    const AxisWindow& AxisWindowOf(std::int64_t bx, std::int64_t bz, const CityInfo& city) const;

    OrganicVerdict LookUpVerdict(std::int64_t zx, std::int64_t zz) const;
    // The crown host of the crown window anchored at (ax, az), scanned once per window.
    Structures::MegaSites::CellAnswer CrownHostOf(std::int64_t ax, std::int64_t az) const;

    Seams::ConcurrentTable<OrganicVerdict> m_verdictMemo;
    Seams::ConcurrentTable<std::shared_ptr<const Streets::CityStreetPlan>> m_planMemo;
    Seams::ConcurrentTable<AxisWindow> m_axisMemo;
    PerThreadMemo<CellMemo> m_lastCell;
    std::unique_ptr<std::array<SingleEntryMemo<OverlayMemo>, OverlaySlots>> m_overlays;
    // The host depends only on the window, yet every one of its 144 cells asks for it while its
    // verdict is computed; a scan reads up to 144 zone cells.
    Seams::ConcurrentTable<Structures::MegaSites::CellAnswer> m_crownHosts;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
