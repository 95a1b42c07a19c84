/*
 * Finds buildings that a leg's track band can run through, so that a stop can sit inside them. The
 * search lists the zone cells along the legs, screens the candidate buildings of these cells in
 * parallel, then joins the results in cell order and thins them by spacing and a cap. A candidate
 * needs room for the band, cores out of its way, distance from stops and other routes, and a
 * storey near deck level. The lookups at the end run StopsFor first, since the accepted records
 * are stored during that computation.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "core/Determinism/SeedDerivation.hpp"
#include "worldgen/seams/SharedWork.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/CoreLayout.hpp"
#include "worldgen/structures/GridPoint.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

constexpr int HostsZoneShift = 8;
// A host spans the track band and its facade spare across, and a candidate building lies inside
// its own zone cell (its tiles and the road extensions never leave the cell): only the cells
// within this reach across the leg can hold one.
constexpr std::int64_t HostsZoneReach = RailNetworkGen::HostBandHalf + RailNetworkGen::HostFacadeSpare;
constexpr std::int64_t HostsModule = Structures::BuildingPlacement::ModuleSize;
// Another route's deck band keeps this far from a host's footprint, and is looked for 2 further.
constexpr std::int64_t HostsBandAlong = 16;
constexpr std::int64_t HostsBandBelow = 16;
// One less than below, as both ends belong to the band: a leg at Cross 100 covers 84 to 115, which
// is 32 voxels.
constexpr std::int64_t HostsBandAbove = 15;
constexpr std::int64_t HostsFootprintReach = 2;

// The band rectangle meets the footprint [min, max) in the sense of a half-open footprint.
bool HostsBandMeets(const RailRect& band, std::int64_t minX, std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ)
{
    // The band's maximum is included and the footprint's is not: for a footprint from 0 to 64, a
    // band ending at 0 meets it, while a band starting at 64 does not.
    return band.MaxX >= minX && band.MinX < maxX && band.MaxZ >= minZ && band.MinZ < maxZ;
}

} // namespace

// Tests the band against whole modules across the leg only, so a core anywhere along the
// building's length counts. The band is widened by one voxel on each side: a half width of 5 at
// cross 100 tests 94 to 106. Both the position from CorePosition and the cores of the massing are
// checked.
bool RailNetworkGen::HostBandHitsCore(const Structures::BuildingPlacement& p, bool alongX, std::int64_t acrossOrigin,
                                      std::int64_t cross, std::int32_t halfWidth)
{
    const std::int64_t bottom = cross - (halfWidth + 1), top = cross + halfWidth + 1;
    const auto hit = [&](std::int64_t k) {
        const std::int64_t start = acrossOrigin + k * HostsModule;
        return top >= start && bottom < start + HostsModule;
    };
    const Structures::GridPoint core = Structures::BuildingGeometry::CorePosition(p.ModulesX, p.ModulesZ);
    if (hit(alongX ? core.Z : core.X))
        return true;
    return std::any_of(p.Massing.Cores.begin(), p.Massing.Cores.end(),
                       [&](const Structures::CoreLayout& c) { return hit(alongX ? c.ModZ : c.ModX); });
}

// Returns the lowest storey whose slab lies less than 3 voxels from the deck top, or -1. With the
// deck at 90, slab 0 at 61 and storeys of 10, storey 3 at 91 matches, provided the building has at
// least 6 storeys: the ground storey and the top two are left out, so fewer than 4 storeys never
// match.
std::int32_t RailNetworkGen::HostFlankStorey(std::int32_t deckTop, std::int32_t slab0Y, std::int32_t storeyHeight,
                                             std::int32_t storeys)
{
    for (std::int32_t i = 1; i <= storeys - 3; ++i)
        if (std::abs(std::int64_t{deckTop} - slab0Y - std::int64_t{storeyHeight} * i) < 3)
            return i;
    return -1;
}

bool RailNetworkGen::HostFootprintClearOfOtherRoutes(const RouteGeom& geom, std::int64_t minX, std::int64_t minZ,
                                                     std::int64_t maxX, std::int64_t maxZ) const
{
    for (const RouteGeomPtr& r : RoutesIntersecting(minX - HostsFootprintReach, minZ - HostsFootprintReach,
                                                    maxX + HostsFootprintReach, maxZ + HostsFootprintReach)) {
        // The route under test is recognised by its order and skipped, since its own leg runs
        // through the footprint by design.
        if (r->Order == geom.Order)
            continue;
        for (const RouteLeg& l : *r->Legs) {
            const RailRect band = l.AlongX ? RailRect{l.A0 - HostsBandAlong, l.Cross - HostsBandBelow,
                                                      l.A1 + HostsBandAlong, l.Cross + HostsBandAbove}
                                           : RailRect{l.Cross - HostsBandBelow, l.A0 - HostsBandAlong,
                                                      l.Cross + HostsBandAbove, l.A1 + HostsBandAlong};
            if (HostsBandMeets(band, minX, minZ, maxX, maxZ))
                return false;
        }
        // A rounded corner is tested through the bounds of its arc, in addition to the straight
        // legs.
        if (const auto arc = ArcFor(*r); arc && HostsBandMeets(arc->Bounds(), minX, minZ, maxX, maxZ))
            return false;
    }
    return true;
}

std::vector<RailHostSpec> RailNetworkGen::RailHostStops(const RouteGeom& geom, const std::optional<RouteArc>& arc,
                                                        std::span<const RouteStop> existing) const
{
    if (!m_hostCandidatesOfZone)
        return {};
    // The zone cells along the legs, in leg and row order; each cell's records depend on the cell
    // alone, so the cells are read on every thread waiting for this route's stops.
    struct HostCell {
        std::int32_t Leg;
        std::int64_t Zx, Zz;
    };
    std::vector<HostCell> cells;
    for (std::int32_t i = 0; i < geom.LegCount(); ++i) {
        const RouteLeg& l = geom.Leg(i);
        const RailRect area = l.AlongX ? RailRect{l.A0, l.Cross - HostsZoneReach, l.A1, l.Cross + HostsZoneReach}
                                       : RailRect{l.Cross - HostsZoneReach, l.A0, l.Cross + HostsZoneReach, l.A1};
        // The shift rounds down, so negative coordinates land in the proper cell, and both ends of
        // the area are included.
        for (std::int64_t zz = area.MinZ >> HostsZoneShift; zz <= area.MaxZ >> HostsZoneShift; ++zz)
            for (std::int64_t zx = area.MinX >> HostsZoneShift; zx <= area.MaxX >> HostsZoneShift; ++zx)
                if (HostAnchorsMayFit(geom, i, l.AlongX ? zx : zz))
                    cells.push_back({i, zx, zz});
    }
    // Each cell writes to its own list, so the threads share no container, and the order of the
    // result does not depend on which thread finishes first.
    std::vector<std::vector<RailHostSpec>> found(cells.size());
    Seams::SharedWork::ForEach(cells.size(), [&](std::size_t k) {
        const std::int32_t i = cells[k].Leg;
        const RouteLeg& l = geom.Leg(i);
        const PlacementList buildings = m_hostCandidatesOfZone(cells[k].Zx, cells[k].Zz);
        if (!buildings)
            return;
        for (const auto& bp : *buildings) {
            const Structures::BuildingPlacement& p = *bp;
            if (!HostFitsLeg(p, l))
                continue;
            const std::int64_t m = l.AlongX ? p.OriginX : p.OriginZ;
            const std::int64_t len = l.AlongX ? p.Width : p.Depth;
            // The stop sits at the middle of the building, rounded down for an odd length: from
            // 1000 with a length of 75 the anchor is 1037.
            const std::int64_t a = m + len / 2;
            if (!StopAnchorFits(geom, arc, i, a))
                continue;
            // Both ends of the building are tested, as an anchor short of the corner does not keep
            // the rest of the building short of it.
            if (arc && (arc->BeyondCorner(i, m) || arc->BeyondCorner(i, m + len)))
                continue;
            if (!FarFromStops(existing, i, a) || ConflictsWithEarlierStop(geom, i, a, NoCrossing) ||
                TownStopBlockedByEarlierRoute(geom, i, a))
                continue;
            if (!HostFootprintClearOfOtherRoutes(geom, p.OriginX, p.OriginZ, p.OriginX + p.Width, p.OriginZ + p.Depth))
                continue;
            const auto [x, z] = StopPoint(l, a);
            const std::int32_t v = StopLevelFor(x, z, l.AlongX);
            // Slab 0 lies one above GroundY, the same value that goes into the record below. A
            // building is dropped if no storey matches the deck level at its anchor.
            if (HostFlankStorey(v, p.GroundY + 1, p.StoreyHeight, p.Storeys) < 0)
                continue;
            // Four qualifying buildings in five take a station.
            if (Core::Determinism::SeedDerivation::Derive(static_cast<std::uint64_t>(p.Seed), "railhost", 0) % 1000 >=
                HostPermille)
                continue;
            // The along range is stored with its last voxel included, hence the -1, unlike the
            // half-open footprint used in the checks above.
            found[k].push_back({i, a, l.AlongX, l.Cross, p.OriginX, p.OriginZ, m, m + len - 1, v, p.GroundY + 1,
                                p.StoreyHeight, p.Storeys});
        }
    });
    std::vector<RailHostSpec> records;
    for (const std::vector<RailHostSpec>& f : found)
        records.insert(records.end(), f.begin(), f.end());
    return AcceptHostSpecs(std::move(records));
}

// A coarse test that spares reading a cell: it refuses only if the whole range of possible anchors
// fails. Cell 3 spans 768 to 1024, so with a minimum length of 48 the anchors range from 792 to
// 1000. Passing promises nothing, and RailHostStops still checks each building. The cell index
// must be the one along the leg.
bool RailNetworkGen::HostAnchorsMayFit(const RouteGeom& geom, std::int32_t leg, std::int64_t cell)
{
    // A host at least HostMinLength long inside the cell has its anchor this far inside it.
    const std::int64_t lo = (cell << HostsZoneShift) + HostMinLength / 2;
    const std::int64_t hi = (cell << HostsZoneShift) + (std::int64_t{1} << HostsZoneShift) - HostMinLength / 2;
    const RouteLeg& l = geom.Leg(leg);
    // StopAnchorFits wants the stop window with its spare inside the leg.
    if (hi - StopWindowHalf < l.A0 + StopLegSpare || lo + StopWindowHalf > l.A1 - StopLegSpare)
        return false;
    // StopAnchorFits refuses every anchor within StopEndDistance of an end on its leg.
    const auto nearEnd = [&](std::int64_t end) { return lo >= end - StopEndDistance && hi <= end + StopEndDistance; };
    // The F end matters only on the first leg and the S end only on the last; on a single leg both
    // tests apply.
    if (leg == 0 && nearEnd(geom.EndAnchorF()))
        return false;
    return !(leg == geom.LegCount() - 1 && nearEnd(geom.EndAnchorS()));
}

// Across the leg, the band must lie inside both facades with the spare left over: for an origin of
// 0, a depth of 64, a spare of 4 and a band half of 12, Cross may be 16 to 48. Along the leg, the
// building must be long enough and lie wholly within the leg's range.
bool RailNetworkGen::HostFitsLeg(const Structures::BuildingPlacement& p, const RouteLeg& leg)
{
    const std::int64_t o = leg.AlongX ? p.OriginZ : p.OriginX;
    const std::int64_t h = leg.AlongX ? p.Depth : p.Width;
    const std::int64_t m = leg.AlongX ? p.OriginX : p.OriginZ;
    const std::int64_t len = leg.AlongX ? p.Width : p.Depth;
    if (o + HostFacadeSpare > leg.Cross - HostBandHalf || leg.Cross + HostBandHalf > o + h - HostFacadeSpare)
        return false;
    if (len < HostMinLength || m < leg.A0 || m + len > leg.A1)
        return false;
    return !HostBandHitsCore(p, leg.AlongX, o, leg.Cross, HostCoreHalfWidth);
}

std::vector<RailHostSpec> RailNetworkGen::AcceptHostSpecs(std::vector<RailHostSpec> records)
{
    // Sorting makes the choice below independent of the order in which the cells were read; the
    // origin settles equal anchors.
    std::stable_sort(records.begin(), records.end(), [](const RailHostSpec& a, const RailHostSpec& b) {
        return std::tie(a.Leg, a.Anchor, a.OriginX, a.OriginZ) < std::tie(b.Leg, b.Anchor, b.OriginX, b.OriginZ);
    });
    std::vector<RailHostSpec> accepted;
    for (const RailHostSpec& r : records) {
        if (accepted.size() >= MaxHostStops)
            break;
        // The earliest anchor wins and later ones must keep their distance from it: with a spacing
        // of 200, anchors 100, 250 and 320 leave 100 and 320. Spacing counts within a leg, while
        // the cap counts for the whole route, so the first leg can use it up.
        if (std::all_of(accepted.begin(), accepted.end(), [&](const RailHostSpec& a) {
                return a.Leg != r.Leg || std::abs(a.Anchor - r.Anchor) >= StopSpacing;
            }))
            accepted.push_back(r);
    }
    return accepted;
}

RailNetworkGen::HostSpecList RailNetworkGen::HostSpecsFor(const RouteGeom& geom) const
{
    static const HostSpecList none = std::make_shared<const std::vector<RailHostSpec>>();
    // The stops' computation stores the host records: once StopsFor returns, they are there.
    StopsFor(geom);
    // A route without a stored entry gets the shared empty list, which lets TryGetHostSpec loop
    // over the result without a check.
    const HostSpecList* specs = m_hostSpecs.TryGet(OrderKey(geom.Order));
    return specs != nullptr ? *specs : none;
}

// Looks for a host at exactly this leg and anchor; a position merely inside the building does not
// match. On failure the output is reset, so no earlier host remains in it.
bool RailNetworkGen::TryGetHostSpec(const RouteGeom& geom, std::int32_t leg, std::int64_t along,
                                    RailHostSpec& host) const
{
    const HostSpecList specs = HostSpecsFor(geom);
    for (const RailHostSpec& s : *specs)
        if (s.Leg == leg && s.Anchor == along) {
            host = s;
            return true;
        }
    host = {};
    return false;
}

} // namespace Kestrelmoor::WorldGen::Transit
