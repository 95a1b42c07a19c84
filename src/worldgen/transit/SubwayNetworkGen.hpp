#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/outdoor/StationSite.hpp"
#include "worldgen/seams/ConcurrentTable.hpp"
#include "worldgen/seams/IStructureClearance.hpp"
#include "worldgen/seams/ITransitNetwork.hpp"
#include "worldgen/transit/SubwayGeom.hpp"
#include "worldgen/transit/SubwayStation.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The metro: the anchor city of every city cluster has one rectangular loop of tube 34 voxels
// below the lowest ground on its outline, stretched towards the city's rail station, with four
// stations reached from the street by a stair shaft and a kiosk. Publishes the loops as transit
// lines and keeps buildings off the kiosks.
//
// A city's geometry is computed once on first demand and kept (absent ones too; see
// ConcurrentTable), so every caller gets the same geometry object. Lines are built afresh on
// every call, so readers key them by Id.
class SubwayNetworkGen final : public Seams::ITransitNetwork, public Seams::IStructureClearance {
public:
    // LinesNear looks this much beyond the radius for blocks, and never further than this many
    // blocks from the asking point's own.
    static constexpr std::int64_t NearReach = 1024;
    static constexpr std::int64_t NearBlockLimit = 32;
    // The tube floor lies this far below the lowest ground on the outline.
    static constexpr std::int32_t TunnelDepth = 34;
    // The outline is sampled every this many voxels.
    static constexpr std::int64_t GroundStep = 16;
    // Half-size of the loop in zone cells, and on the side of the rail station.
    static constexpr std::int64_t HalfCells = 3;
    static constexpr std::int64_t StretchedCells = 7;
    // Middle of a side, shifted off the cell centre.
    static constexpr std::int64_t MidOffset = 64;

    explicit SubwayNetworkGen(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor);

    SubwayNetworkGen(const SubwayNetworkGen&) = delete;
    SubwayNetworkGen& operator=(const SubwayNetworkGen&) = delete;

    // The loops whose bounds meet the square of the radius around (x, z), by Id.
    std::vector<Seams::TransitLinePtr> LinesNear(std::int64_t x, std::int64_t z, std::int64_t radius) const override;
    // The loop of the id's city block, whatever its loop field.
    Seams::TransitLinePtr LineById(std::int64_t id) const override;
    // Forbidden over any station's kiosk, unconstrained elsewhere (even over the tube).
    std::int32_t MaxStructureTop(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                 std::int64_t maxZ) const override;

    // The memoised geometry of the city block; null when it has no metro.
    SubwayGeomPtr GeomFor(std::int64_t bx, std::int64_t bz) const;
    // Every geometry of the blocks around the box (one beyond on each side, rows outer) whose
    // bounds meet it.
    std::vector<SubwayGeomPtr> GeomsIntersecting(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                                 std::int64_t maxZ) const;

    // The loop's rectangle in zone cells (min x, min z, max x, max z) around the city's centre cell
    // (c, d), stretched towards the zone cell of the city's first rail station site, if any.
    struct CellRect {
        std::int64_t MinX = 0, MinZ = 0, MaxX = 0, MaxZ = 0;

        friend constexpr bool operator==(const CellRect&, const CellRect&) = default;
    };
    static CellRect LoopCells(std::int64_t c, std::int64_t d, const Outdoor::StationSite* site);

    // The geometry computed afresh, without the memo table.
    SubwayGeomPtr ComputeGeom(std::int64_t bx, std::int64_t bz) const;
    // The loop as a transit line, built afresh: 40 waypoints clockwise from the north-west
    // corner, the stops at 9, 19, 29 and 39.
    static Seams::TransitLinePtr BuildLine(const SubwayGeom& geom);

    // The lowest ground on the rectangle's outline, every 16 voxels and at the far corner.
    std::int32_t SampleMinGround(std::int64_t x0, std::int64_t z0, std::int64_t x1, std::int64_t z1) const;
    // No zone cell of the outline (zone-cell coordinates) lies in a sea region.
    bool RectPerimeterOnLand(std::int64_t minX, std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ) const;
    // Water stands somewhere on the kiosk's pad.
    bool KioskPadWet(const SubwayStation& station) const;
    // The first dry of 13 shifts along the platform axis (shift 0 when all are wet), with the
    // street level at the kiosk.
    SubwayStation MakeStation(std::int64_t x, std::int64_t z, bool alongX, std::int32_t outSign) const;

    // The kiosk's columns in station coordinates, where no structure may stand.
    static constexpr std::int64_t KioskA0 = 13, KioskB0 = 26, KioskA1 = 56, KioskB1 = 50;
    static RailRect KioskRect(const SubwayStation& station);

    const Outdoor::OutdoorWorld& Outdoor() const { return *m_outdoor; }

private:
    std::shared_ptr<const Outdoor::OutdoorWorld> m_outdoor;
    // City block -> its geometry or null; never evicted.
    Seams::ConcurrentTable<SubwayGeomPtr> m_geoms;
};

} // namespace Kestrelmoor::WorldGen::Transit
