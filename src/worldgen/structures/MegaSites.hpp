#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "worldgen/structures/GridPoint.hpp"
#include "worldgen/tiers/ZoneCellInfo.hpp"

namespace Kestrelmoor::WorldGen::Structures {

class BuildingPlacement;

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

    using ZoneLookup = std::function<Tiers::ZoneCellInfo(std::int64_t zx, std::int64_t zz)>;
    using CellTest = std::function<bool(std::int64_t zx, std::int64_t zz)>;
    // The parcel tiles of a cell that carry street, index z * 4 + x.
    using TileMask = std::array<bool, 16>;

    static constexpr std::int64_t WindowSize = 12;
    static constexpr std::int64_t SpawnAnchor = -6;

    // The coordinate lies in the crown windows' band of its 32-cell period (10 ... 21).
    static constexpr bool InCrownWindow(std::int64_t v)
    {
        return ((static_cast<std::uint64_t>(v) - 10) & 31) < 12;
    }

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
    // Some street tile borders the block on a side (corners do not count).
    static bool TouchesRoad(const TileMask& mask, std::int32_t x, std::int32_t z, std::int32_t w, std::int32_t d);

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
