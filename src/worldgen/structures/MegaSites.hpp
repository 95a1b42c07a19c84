#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/GridPoint.hpp"
#include "worldgen/tiers/IZoneQuery.hpp"
#include "worldgen/tiers/ZoneCellInfo.hpp"
#include "worldgen/transit/RouteLeg.hpp"

namespace Kestrelmoor::WorldGen::Structures {

class BuildingPlacement;
}

namespace Kestrelmoor::WorldGen::Outdoor {
class OutdoorWorld;
}

namespace Kestrelmoor::WorldGen::Structures {

// Where oversized buildings may stand: the crown windows of 12 x 12 zone cells, each of which
// may host one crown building, and the search for a free block of 64-voxel parcel tiles inside a
// zone cell's 4 x 4 parcel grid. Pure functions of the zone data, callable from any thread.
class MegaSites {
public:
    // A zone cell that was found, or none.
    struct CellAnswer {
        bool Found = false;
        std::int64_t X = 0;
        std::int64_t Z = 0;

        friend bool operator==(const CellAnswer&, const CellAnswer&) = default;
    };

    // A block of parcel tiles (corner and size in tiles), or none.
    struct BlockAnswer {
        bool Found = false;
        std::int32_t X = 0;
        std::int32_t Z = 0;
        std::int32_t W = 0;
        std::int32_t D = 0;

        friend bool operator==(const BlockAnswer&, const BlockAnswer&) = default;
    };

    // The mega site of a zone cell: its archetype and its block of parcel tiles, or none.
    struct Site {
        bool Found = false;
        BuildingArchetype Archetype = BuildingArchetype::SmallHouse;
        std::int32_t X = 0;
        std::int32_t Z = 0;
        std::int32_t W = 0;
        std::int32_t D = 0;

        friend bool operator==(const Site&, const Site&) = default;
    };

    using RailLegs = std::shared_ptr<const std::vector<Transit::RouteLeg>>;
    using ZoneLookup = std::function<Tiers::ZoneCellInfo(std::int64_t zx, std::int64_t zz)>;
    using CellTest = std::function<bool(std::int64_t zx, std::int64_t zz)>;
    // The parcel tiles of a cell that carry street, index z * 4 + x.
    using TileMask = std::array<bool, 16>;

    static constexpr std::int64_t WindowSize = 12;
    static constexpr std::int64_t SpawnAnchor = -6;

    // The coordinate lies in the crown windows' band of its 32-cell period (10 ... 21).
    static constexpr bool InCrownWindow(std::int64_t v) { return ((static_cast<std::uint64_t>(v) - 10) & 31) < 12; }

    // The anchor (minimum cell) of the crown window holding the cell: (-6, -6) for the spawn
    // window around the origin, else the cell with the low five bits of both coordinates set to 10.
    static CellAnswer CrownWindowAnchorFor(std::int64_t zx, std::int64_t zz);

    // Dense city kinds (high-density residential, commercial, civic) of density 200 or more.
    static bool IsCrownHost(const Tiers::ZoneCellInfo& zone);

    // The crown host of the window anchored at (ax, az): the first cell, from a seeded start in
    // the window, that is not around the origin, is a crown host, is not excluded (when a test is
    // given) and has room for a block of at least 2 x 2 tiles.
    static CellAnswer CrownScan(const ZoneLookup& zones, const CellTest& excluded, std::int64_t ax, std::int64_t az);

    // The largest block (at most maxW x maxD tiles, both sides at least minSide, the longer at
    // least minLong) that fits the cell's parcel grid beside its streets.
    static BlockAnswer TryFindBlock(std::uint8_t roadEdges, std::uint64_t seed, std::int32_t minLong,
                                    std::int32_t minSide, std::int32_t maxW, std::int32_t maxD);
    // A free position of a w x d block, searched from a seeded start, touching a street tile
    // first when the cell has streets.
    static BlockAnswer ScanShape(const TileMask& mask, std::uint8_t roadEdges, std::uint64_t seed, std::int32_t w,
                                 std::int32_t d);
    // Some position of a w x d block keeps off the street tiles of a cell with these road edges.
    // Every block a site takes keeps off them, so a cell without room for w x d holds no site that
    // large.
    static bool HasRoomFor(std::uint8_t roadEdges, std::int32_t w, std::int32_t d);
    // Some street tile borders the block on a side (corners do not count).
    static bool TouchesRoad(const TileMask& mask, std::int32_t x, std::int32_t z, std::int32_t w, std::int32_t d);

    // Some rule of TryGetMegaSite takes a cell of the zone's kind: crown buildings stand on dense
    // city kinds, retail parks on suburbs and commercial cells, malls on commercial, works on
    // industrial and residential mega blocks on high-density residential cells. With
    // mallsOrWorksOnly, only the rules whose sites are malls or works count.
    static bool KindMayHoldSite(Tiers::ZoneKind kind, bool mallsOrWorksOnly);

    // The one mega site of the cell, if any: crown buildings, retail parks, rail malls, mega malls,
    // mega works and residential mega blocks, the first rule that finds a block answering.
    static Site TryGetMegaSite(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz,
                               const Tiers::ZoneCellInfo& zone);
    // Malls and works wider or deeper than two tiles, and every crown building.
    static bool IsMegaBlock(BuildingArchetype archetype, std::int32_t w, std::int32_t d);
    // The storey count of a mall wider or deeper than two tiles.
    static std::int32_t MegaMallStoreys(std::uint64_t seed);
    // Some leg runs straight through the building's module grid along its full length, with its
    // track band clear of the facades and of the core module.
    static bool RailFitsBlock(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& zone,
                              BuildingArchetype archetype, std::int32_t x, std::int32_t z, std::int32_t w,
                              std::int32_t d, std::span<const Transit::RouteLeg> legs);
    // A free position for a w x d block where a rail leg fits through it.
    static BlockAnswer TrySnapBlockToRail(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& zone,
                                          BuildingArchetype archetype, std::int32_t w, std::int32_t d,
                                          std::span<const Transit::RouteLeg> legs);
    // The rail legs crossing the cell, read from the outdoor world's street planner or from its
    // zone adapter; null for any other zone source or when there are none.
    static RailLegs RailLegsCrossing(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz);
    // The cell has organic streets (only an outdoor world knows), and its district grid is unrotated.
    static bool IsOrganicCell(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz);
    static bool IsAxisAlignedPlanCell(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz);
    // The crown host of a window, skipping organic cells.
    static CellAnswer CrownCellOf(const Tiers::IZoneQuery& zones, std::int64_t ax, std::int64_t az);
    // The retail-park block of the cell when it is its town's park cell (outdoor world only).
    static BlockAnswer TryGetRetailPark(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz,
                                        const Tiers::ZoneCellInfo& zone);
    static bool IsRetailEligibleCell(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz,
                                     const Tiers::ZoneCellInfo& zone);
    // The town's retail-park cell: the first eligible cell of a seeded scan over the 33 x 33 cells
    // round the town whose 4-cell block lies 2 or 3 blocks from the town.
    static CellAnswer RetailParkCellOf(const Outdoor::OutdoorWorld& world, std::int64_t townX, std::int64_t townZ,
                                       std::uint64_t townSeed);

    // A mall whose tile rectangle is at least 3 tiles wide or deep.
    static bool IsMegaMall(const BuildingPlacement& placement);
    // The mall family 0..2 of a mall's seed; family 1 malls are low and have no atrium.
    static std::int32_t MallFamilyForSeed(std::uint64_t seed);
    static bool MegaMallHasAtrium(const BuildingPlacement& placement);
    // The first module of the 3 x 3-module atrium of a mall grid, off the core. Grids under 5
    // modules deep are an argument error naming "modulesZ".
    static GridPoint MallAtriumAnchor(std::int32_t modulesX, std::int32_t modulesZ);
    static bool MallAtriumContains(const BuildingPlacement& placement, std::int32_t mx, std::int32_t mz);
};

} // namespace Kestrelmoor::WorldGen::Structures
