/*
 * Places one metro loop per qualifying city block and turns it into a transit line on request. A
 * loop is computed from its block coordinates and the outdoor world: a rectangle of cells around
 * the city centre, rejected if its perimeter meets water, then given a tunnel depth and four
 * stations. Every query goes through GeomFor, which keeps results in m_geoms, so line lookups,
 * intersection queries and structure limits work on the same geometry. Cell, block and voxel
 * coordinates are all plain 64-bit integers here, so check the unit before passing one on.
 */
#include "worldgen/transit/SubwayNetworkGen.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/Errors.hpp"
#include "core/Worlds/VoxelCoord.hpp"
#include "simulation/TransitLine.hpp"
#include "simulation/TransitStop.hpp"
#include "worldgen/outdoor/RegionKind.hpp"
#include "worldgen/seams/BusLoops.hpp"
#include "worldgen/tiers/CityNameGenerator.hpp"
#include "worldgen/transit/NearBlocks.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

// Blocks are 8192 voxels wide and cells 256. Right shifts by these floor, so voxel -1 belongs to
// block -1 and cell -1.
constexpr int SubwayBlockShift = 13;
constexpr int SubwayCellShift = 8;
constexpr std::int64_t SubwayCellCentre = 128;

constexpr std::int64_t SubwayCellCentreOf(std::int64_t cell)
{
    // Cell 3 gives 896 and cell -1 gives -128, the middle of -256 to -1.
    return cell * 256 + SubwayCellCentre;
}

// Shifts tried along the platform axis for a dry kiosk pad, in this order.
constexpr std::array<std::int64_t, 13> StationShifts = {0, 16, -16, 32, -32, 48, -48, 64, -64, 96, -96, 128, -128};

// The kiosk pad in station coordinates.
constexpr std::int64_t PadA0 = 15, PadA1 = 54, PadB0 = 28, PadB1 = 48;
// Where the street level of a station is read.
constexpr std::int64_t StreetA = 34, StreetB = 34;
// A stop waits on the platform this far out from the tube's centre line.
constexpr std::int64_t PlatformB = 12;

} // namespace

SubwayNetworkGen::SubwayNetworkGen(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor) : m_outdoor(std::move(outdoor))
{
    // The member is tested, not the parameter, which has already been moved from.
    if (!m_outdoor)
        throw Core::ArgumentNullError("outdoor");
}

std::vector<Seams::TransitLinePtr> SubwayNetworkGen::LinesNear(std::int64_t x, std::int64_t z,
                                                               std::int64_t radius) const
{
    // Wide arithmetic: the radius is the caller's and may be anything.
    const __int128 d = static_cast<__int128>(radius) + NearReach;
    const auto [bz0, bz1] = NearBlocks::Around(z, d, NearBlockLimit);
    const auto [bx0, bx1] = NearBlocks::Around(x, d, NearBlockLimit);
    // Kept at 128 bits so that x - r and x + r below cannot overflow for a huge radius.
    const __int128 r = radius;
    std::vector<Seams::TransitLinePtr> near;
    for (std::int64_t bz = bz0; bz <= bz1; ++bz)
        for (std::int64_t bx = bx0; bx <= bx1; ++bx) {
            const SubwayGeomPtr geom = GeomFor(bx, bz);
            if (!geom)
                continue;
            // The block range is only a coarse filter; this inclusive box test decides, and a line
            // is built only for loops that pass it.
            const RailRect b = geom->Bounds();
            if (b.MaxX >= x - r && b.MinX <= x + r && b.MaxZ >= z - r && b.MinZ <= z + r)
                near.push_back(BuildLine(*geom));
        }
    // Sorting by id makes the order independent of how the blocks were scanned.
    std::sort(near.begin(), near.end(),
              [](const Seams::TransitLinePtr& a, const Seams::TransitLinePtr& b) { return a->Id < b->Id; });
    return near;
}

Seams::TransitLinePtr SubwayNetworkGen::LineById(std::int64_t id) const
{
    // The id carries the block coordinates, so a line can be found without having been listed
    // before; a block without a loop gives null.
    const Seams::BusLoops::LineKey key = Seams::BusLoops::DecodeLineId(id);
    const SubwayGeomPtr geom = GeomFor(key.BlockX, key.BlockZ);
    return geom ? BuildLine(*geom) : nullptr;
}

SubwayGeomPtr SubwayNetworkGen::GeomFor(std::int64_t bx, std::int64_t bz) const
{
    return m_geoms.GetOrAdd(bx, bz, [&] { return ComputeGeom(bx, bz); });
}

std::vector<SubwayGeomPtr> SubwayNetworkGen::GeomsIntersecting(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                                               std::int64_t maxZ) const
{
    const RailRect box{minX, minZ, maxX, maxZ};
    std::vector<SubwayGeomPtr> geoms;
    // One extra block on each side catches loops that reach over the edge of the block they belong
    // to: for minX = 8192 the scan starts at block 0, not 1.
    for (std::int64_t bz = (minZ >> SubwayBlockShift) - 1; bz <= (maxZ >> SubwayBlockShift) + 1; ++bz)
        for (std::int64_t bx = (minX >> SubwayBlockShift) - 1; bx <= (maxX >> SubwayBlockShift) + 1; ++bx)
            if (SubwayGeomPtr geom = GeomFor(bx, bz); geom && geom->Bounds().Meets(box))
                geoms.push_back(std::move(geom));
    return geoms;
}

RailRect SubwayNetworkGen::KioskRect(const SubwayStation& station)
{
    // The station's axis and outward sign decide which corner has the lower coordinates, so both
    // axes are sorted before the rectangle is made.
    const auto [x0, z0] = station.Column(KioskA0, KioskB0);
    const auto [x1, z1] = station.Column(KioskA1, KioskB1);
    return {std::min(x0, x1), std::min(z0, z1), std::max(x0, x1), std::max(z0, z1)};
}

std::int32_t SubwayNetworkGen::MaxStructureTop(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                               std::int64_t maxZ) const
{
    const RailRect box{minX, minZ, maxX, maxZ};
    // The loop's bounds select candidates and the kiosk rectangle decides. Stations is
    // dereferenced unchecked, which relies on ComputeGeom filling it for every loop it returns.
    for (const SubwayGeomPtr& geom : GeomsIntersecting(minX, minZ, maxX, maxZ))
        for (const SubwayStation& station : *geom->Stations)
            if (KioskRect(station).Meets(box))
                return Forbidden;
    return Unconstrained;
}

SubwayGeomPtr SubwayNetworkGen::ComputeGeom(std::int64_t bx, std::int64_t bz) const
{
    const Outdoor::CityGrid& cities = m_outdoor->Cities();
    if (!cities.IsClusterAnchor(bx, bz))
        return nullptr;
    const Outdoor::CityInfo& city = cities.GetCity(bx, bz);
    const std::int64_t c = city.CenterX >> SubwayCellShift, d = city.CenterZ >> SubwayCellShift;
    const std::vector<Outdoor::StationSite>& sites = cities.GetStations(bx, bz);
    const auto [minX, minZ, maxX, maxZ] = LoopCells(c, d, sites.empty() ? nullptr : &sites.front());
    // Tested while the coordinates are still cells, and before the costlier ground and kiosk
    // sampling.
    if (!RectPerimeterOnLand(minX, minZ, maxX, maxZ))
        return nullptr;

    auto geom = std::make_shared<SubwayGeom>();
    geom->BlockX = bx;
    geom->BlockZ = bz;
    geom->CitySeed = city.Seed;
    geom->RectMinX = SubwayCellCentreOf(minX);
    geom->RectMinZ = SubwayCellCentreOf(minZ);
    geom->RectMaxX = SubwayCellCentreOf(maxX);
    geom->RectMaxZ = SubwayCellCentreOf(maxZ);
    // The depth is taken from the lowest ground sampled along all four sides, so one level floor
    // serves the whole loop.
    geom->TunnelY = SampleMinGround(geom->RectMinX, geom->RectMinZ, geom->RectMaxX, geom->RectMaxZ) - TunnelDepth;
    const std::int64_t midX = (geom->RectMinX + geom->RectMaxX) / 2 + MidOffset;
    const std::int64_t midZ = (geom->RectMinZ + geom->RectMaxZ) / 2 + MidOffset;
    // The order north, east, south, west must match Legs(), and BuildLine pairs station k with
    // corner arc k. The last argument points away from the loop's middle: -1 on the low-coordinate
    // sides, 1 on the high ones.
    geom->Stations = std::make_shared<const std::vector<SubwayStation>>(std::vector<SubwayStation>{
        MakeStation(midX, geom->RectMinZ, true, -1),
        MakeStation(geom->RectMaxX, midZ, false, 1),
        MakeStation(midX, geom->RectMaxZ, true, 1),
        MakeStation(geom->RectMinX, midZ, false, -1),
    });
    return geom;
}

SubwayNetworkGen::CellRect SubwayNetworkGen::LoopCells(std::int64_t c, std::int64_t d, const Outdoor::StationSite* site)
{
    // Each axis is handled on its own and only the side facing the site moves: with c = 10 and
    // ZoneX = 14, MaxX becomes 10 + StretchedCells while MinX stays 10 - HalfCells. A site level
    // with the centre leaves that axis symmetric.
    CellRect r{c - HalfCells, d - HalfCells, c + HalfCells, d + HalfCells};
    // The loop stretches towards the rail station.
    if (site) {
        if (site->ZoneX > c)
            r.MaxX = c + StretchedCells;
        else if (site->ZoneX < c)
            r.MinX = c - StretchedCells;
        if (site->ZoneZ > d)
            r.MaxZ = d + StretchedCells;
        else if (site->ZoneZ < d)
            r.MinZ = d - StretchedCells;
    }
    return r;
}

Seams::TransitLinePtr SubwayNetworkGen::BuildLine(const SubwayGeom& geom)
{
    using Core::Worlds::VoxelCoord;
    const std::int64_t railY = geom.RailY();
    const std::array<RouteArc, 4> arcs = geom.CornerArcs();
    std::vector<VoxelCoord> waypoints;
    std::vector<Simulation::TransitStop> stops;
    waypoints.reserve(40);
    stops.reserve(4);
    // The path runs north-west corner, north station, north-east corner, east station and so on
    // round to the west station. Four arcs of 9 points plus 4 anchors make the 40 waypoints
    // reserved above.
    for (std::size_t k = 0; k < arcs.size(); ++k) {
        // Arcs 0 and 2 are walked from their second tangent point to their first.
        const bool reversed = k % 2 == 0;
        for (std::int32_t i = 0; i <= 8; ++i) {
            const auto [x, z] = arcs[k].RadialPoint(reversed ? 8 - i : i, arcs[k].Radius);
            waypoints.emplace_back(x, railY, z);
        }
        if (k < geom.Stations->size()) {
            const SubwayStation& station = (*geom.Stations)[k];
            const auto [px, pz] = station.Column(0, PlatformB);
            // The stop must be pushed before its waypoint: the current size is then the index the
            // anchor is about to take, giving 9, 19, 29 and 39. The stop's own position lies out
            // on the platform, while the waypoint stays on the tube's centre line.
            stops.push_back({static_cast<std::int32_t>(waypoints.size()), VoxelCoord(px, railY, pz)});
            waypoints.emplace_back(station.AnchorX, railY, station.AnchorZ);
        }
    }
    return std::make_shared<const Simulation::TransitLine>(Simulation::TransitLine{
        Seams::BusLoops::EncodeLineId(geom.BlockX, geom.BlockZ, 0),
        std::make_shared<const std::vector<VoxelCoord>>(std::move(waypoints)),
        std::make_shared<const std::vector<Simulation::TransitStop>>(std::move(stops)),
        Tiers::CityNameGenerator::Generate(geom.CitySeed) + " Metro",
    });
}

std::int32_t SubwayNetworkGen::SampleMinGround(std::int64_t x0, std::int64_t z0, std::int64_t x1, std::int64_t z1) const
{
    std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
    const auto sample = [&](std::int64_t x, std::int64_t z) {
        lowest = std::min(lowest, m_outdoor->SampleColumn(x, z).Ground);
    };
    // Every 16 voxels along each side, the last sample exactly on the far corner.
    const auto walk = [](std::int64_t from, std::int64_t to, const auto& at) {
        // From 0 to 40 this visits 0, 16, 32 and then 40, the overshoot to 48 being clamped. The
        // exit test comes after the sample, so the far end is included and a side of zero length
        // is still sampled once.
        for (std::int64_t v = from;; v += GroundStep) {
            at(std::min(v, to));
            if (v >= to)
                break;
        }
    };
    walk(x0, x1, [&](std::int64_t x) {
        sample(x, z0);
        sample(x, z1);
    });
    walk(z0, z1, [&](std::int64_t z) {
        sample(x0, z);
        sample(x1, z);
    });
    return lowest;
}

bool SubwayNetworkGen::RectPerimeterOnLand(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                           std::int64_t maxZ) const
{
    const auto onLand = [this](std::int64_t x, std::int64_t z) {
        // The arguments are cells, and four of them span one region cell, so cells 4 to 7 all look
        // up region cell 1. Smaller waters inside a land region pass here; KioskPadWet checks the
        // pads column by column.
        return m_outdoor->Regions().GetCell(x >> 2, z >> 2).Kind != Outdoor::RegionKind::Water;
    };
    for (std::int64_t x = minX; x <= maxX; ++x)
        if (!onLand(x, minZ) || !onLand(x, maxZ))
            return false;
    for (std::int64_t z = minZ; z <= maxZ; ++z)
        if (!onLand(minX, z) || !onLand(maxX, z))
            return false;
    return true;
}

bool SubwayNetworkGen::KioskPadWet(const SubwayStation& station) const
{
    // Up to 40 * 21 = 840 columns are sampled, and a fully dry pad costs them all; the first wet
    // column ends the search.
    for (std::int64_t a = PadA0; a <= PadA1; ++a)
        for (std::int64_t b = PadB0; b <= PadB1; ++b) {
            const auto [x, z] = station.Column(a, b);
            if (m_outdoor->SampleColumn(x, z).HasWater())
                return true;
        }
    return false;
}

SubwayStation SubwayNetworkGen::MakeStation(std::int64_t x, std::int64_t z, bool alongX, std::int32_t outSign) const
{
    // The shift applies to the platform axis alone, so the anchor stays on the tube's centre line.
    const auto at = [&](std::int64_t shift) {
        return SubwayStation{alongX ? x + shift : x, alongX ? z : z + shift, alongX, outSign, 1};
    };
    // This unshifted station is the fallback when all 13 candidates are wet. Otherwise the first
    // dry one wins: if 0 and 16 are wet and -16 is dry, -16 is taken.
    SubwayStation station = at(0);
    for (const std::int64_t shift : StationShifts)
        if (SubwayStation candidate = at(shift); !KioskPadWet(candidate)) {
            station = candidate;
            break;
        }
    const auto [sx, sz] = station.Column(StreetA, StreetB);
    // The street level is read only once the shift is settled, because it belongs to the final
    // position; it is kept at 1 or more.
    station.StreetY = std::max(1, m_outdoor->SampleColumn(sx, sz).Ground);
    return station;
}

} // namespace Kestrelmoor::WorldGen::Transit
