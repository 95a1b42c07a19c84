#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

// Nothing may stand on this much of a station around its anchor, along and across the platforms.
constexpr std::int64_t ClearStationAlong = 219;
constexpr std::int64_t ClearStationAcross = 49;
// A deck keeps buildings this far below it, over its band and a little past its ends.
constexpr std::int64_t ClearBandBelow = 16;
constexpr std::int64_t ClearBandAbove = 15;
constexpr std::int64_t ClearBandAlong = 16;
constexpr std::int32_t ClearUnderDeck = 4;
constexpr std::int64_t ClearArcGrow = 2;
// A host deck must run level this far past the building on both sides.
constexpr std::int64_t HostLevelSpare = 2;
// The probe: how far across a leg's centre line (asymmetric like the deck band), and around an
// arc's radius, a column is tested, and how deep below the ground a deck counts as a cutting.
constexpr std::int64_t CutBelow = 15;
constexpr std::int64_t CutAbove = 14;
constexpr std::int32_t CutDepth = 19;

RailRect ClearStationArea(const StationHalf& h)
{
    const std::int64_t hx = h.AlongX ? ClearStationAlong : ClearStationAcross;
    const std::int64_t hz = h.AlongX ? ClearStationAcross : ClearStationAlong;
    return {h.AnchorX - hx, h.AnchorZ - hz, h.AnchorX + hx, h.AnchorZ + hz};
}

bool CutInDepth(std::int32_t ground, std::int32_t deck)
{
    const std::int64_t d = std::int64_t{ground} - deck;
    return d > 0 && d < CutDepth;
}

} // namespace

std::int32_t RailNetworkGen::MaxStructureTop(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                             std::int64_t maxZ) const
{
    const RailRect q{minX, minZ, maxX, maxZ};
    std::int32_t result = Unconstrained;
    for (const RouteGeom* gp : StoredRoutesIntersecting(minX, minZ, maxX, maxZ)) {
        const RouteGeom& g = *gp;
        // Settled before the route's profile and stops are asked for.
        if (ClearStationArea(g.F).Meets(q) || ClearStationArea(g.S).Meets(q))
            return Forbidden;
        // A route whose bounds meet q only because it turns a corner far away asks nothing more.
        const std::optional<RouteArc> arc = ArcFor(g);
        if (!ClearanceReaches(g, arc, q))
            continue;
        const ProfilePtr& profile = ProfileFor(g);
        const StopList& stops = StopsFor(g);
        const std::int32_t top = RouteClearance(g, *profile, *stops, arc, q, [&](const RouteStop& s) {
            RailHostSpec host;
            return s.Host && TryGetHostSpec(g, s.Leg, s.Along, host) && HostResolve(g, host).Ok;
        });
        if (top == Forbidden)
            return Forbidden;
        result = std::min(result, top);
    }
    return result;
}

bool RailNetworkGen::ClearanceReaches(const RouteGeom& g, const std::optional<RouteArc>& arc, const RailRect& q)
{
    // Stops stand inside their legs, so a stop box lies within its leg grown by a box; the deck
    // band is narrower than the box on every side.
    static_assert(StopBoxAcross >= ClearBandBelow && StopBoxAcross >= ClearBandAbove && StopBoxAlong >= ClearBandAlong);
    for (const RouteLeg& l : *g.Legs) {
        const std::int64_t a0 = l.A0 - StopBoxAlong, a1 = l.A1 + StopBoxAlong;
        const std::int64_t c0 = l.Cross - StopBoxAcross, c1 = l.Cross + StopBoxAcross;
        if ((l.AlongX ? RailRect{a0, c0, a1, c1} : RailRect{c0, a0, c1, a1}).Meets(q))
            return true;
    }
    if (!arc)
        return false;
    const RailRect b = arc->Bounds();
    return RailRect{b.MinX - ClearArcGrow, b.MinZ - ClearArcGrow, b.MaxX + ClearArcGrow, b.MaxZ + ClearArcGrow}.Meets(
        q);
}

std::int32_t RailNetworkGen::RouteClearance(const RouteGeom& g, const RouteProfile& profile,
                                            std::span<const RouteStop> stops, const std::optional<RouteArc>& arc,
                                            const RailRect& q, const std::function<bool(const RouteStop&)>& hosted)
{
    if (ClearStationArea(g.F).Meets(q) || ClearStationArea(g.S).Meets(q))
        return Forbidden;
    // A station inside a building that really hosts it leaves the building standing.
    for (const RouteStop& s : stops)
        if (StopBox(g.Leg(s.Leg), s.Along).Meets(q) && !hosted(s))
            return Forbidden;
    std::int32_t result = Unconstrained;
    for (std::int32_t i = 0; i < g.LegCount(); ++i) {
        const RouteLeg& l = g.Leg(i);
        const std::int64_t acrossLo = l.AlongX ? q.MinZ : q.MinX, acrossHi = l.AlongX ? q.MaxZ : q.MaxX;
        if (l.Cross + ClearBandAbove < acrossLo || l.Cross - ClearBandBelow > acrossHi)
            continue;
        const std::int64_t lo = std::max(l.AlongX ? q.MinX : q.MinZ, l.A0 - ClearBandAlong);
        const std::int64_t hi = std::min(l.AlongX ? q.MaxX : q.MaxZ, l.A1 + ClearBandAlong);
        if (lo > hi)
            continue;
        result = std::min(result, profile.MinOver(i, lo, hi) - ClearUnderDeck);
    }
    if (arc) {
        const RailRect b = arc->Bounds();
        const RailRect grown{b.MinX - ClearArcGrow, b.MinZ - ClearArcGrow, b.MaxX + ClearArcGrow,
                             b.MaxZ + ClearArcGrow};
        if (grown.Meets(q))
            result = std::min(result, profile.At(0, arc->CenterX()) - ClearUnderDeck);
    }
    return result;
}

// ---- Stations inside buildings.

RailNetworkGen::HostResolution RailNetworkGen::HostResolve(const RouteGeom& geom, const RailHostSpec& host) const
{
    Key key = OrderKey(geom.Order);
    key.D = host.Anchor;
    key.E = host.Leg;
    return Memoised(m_hostResolutions, key, [&] { return ComputeHostResolve(geom, host); });
}

RailNetworkGen::HostResolution RailNetworkGen::ComputeHostResolve(const RouteGeom& geom, const RailHostSpec& host) const
{
    if (EdgeCulled(geom))
        return {};
    const ProfilePtr profile = ProfileFor(geom);
    const HumpList humps = HumpsFor(geom);
    return HostResolveOver(host, *profile, *humps);
}

RailNetworkGen::HostResolution RailNetworkGen::HostResolveOver(const RailHostSpec& host, const RouteProfile& profile,
                                                               std::span<const DeckHump> humps)
{
    const std::int32_t b = profile.At(host.Leg, host.Anchor);
    for (std::int64_t p = host.AlongMin - HostLevelSpare; p <= host.AlongMax + HostLevelSpare; ++p)
        if (RouteGeom::DeckTopAt(host.Leg, p, profile, humps) != b)
            return {};
    const std::int32_t f = HostFlankStorey(b, host.Slab0Y, host.StoreyHeight, host.Storeys);
    if (f < 0)
        return {};
    return {b, f, true};
}

std::shared_ptr<const Structures::RailCutout>
RailNetworkGen::HostCutoutFor(const Structures::BuildingPlacement& placement) const
{
    if (!m_hostCandidatesOfZone)
        return nullptr;
    const std::int64_t x0 = placement.OriginX, z0 = placement.OriginZ;
    for (const RouteGeom* g : StoredRoutesIntersecting(x0, z0, x0 + placement.Width, z0 + placement.Depth)) {
        const HostSpecList hosts = HostSpecsFor(*g);
        for (const RailHostSpec& host : *hosts) {
            if (host.OriginX != x0 || host.OriginZ != z0)
                continue;
            const HostResolution r = HostResolve(*g, host);
            if (!r.Ok)
                return nullptr;
            return std::make_shared<const Structures::RailCutout>(
                Structures::RailCutout{host.AlongX, host.Cross, host.Anchor, r.DeckTop, r.FlankStorey});
        }
    }
    return nullptr;
}

// ---- The surface-cut probe.

const RailNetworkGen::SurfaceCutPtr& RailNetworkGen::NoSurfaceCut()
{
    static const SurfaceCutPtr never =
        std::make_shared<const SurfaceCut>([](std::int64_t, std::int64_t) { return false; });
    return never;
}

RailNetworkGen::SurfaceCutPtr RailNetworkGen::SurfaceCutProbe(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                                              std::int64_t maxZ) const
{
    const std::vector<RouteGeomPtr> routes = RoutesIntersecting(minX, minZ, maxX, maxZ);
    if (routes.empty())
        return NoSurfaceCut();
    auto entries = std::make_shared<std::vector<CutEntry>>();
    entries->reserve(routes.size());
    for (const RouteGeomPtr& g : routes)
        entries->push_back({g, ProfileFor(*g), HumpsFor(*g), ArcFor(*g)});
    // The world outlives every tile builder that holds a probe.
    const Outdoor::OutdoorWorld* world = m_outdoor.get();
    return std::make_shared<const SurfaceCut>([entries =
                                                   std::shared_ptr<const std::vector<CutEntry>>(std::move(entries)),
                                               world](std::int64_t x, std::int64_t z) {
        return DeckJustBelow(*entries, x, z,
                             [world](std::int64_t cx, std::int64_t cz) { return world->SampleColumn(cx, cz).Ground; });
    });
}

bool RailNetworkGen::DeckJustBelow(std::span<const CutEntry> entries, std::int64_t x, std::int64_t z,
                                   const std::function<std::int32_t(std::int64_t, std::int64_t)>& ground)
{
    for (const CutEntry& e : entries) {
        const RouteGeom& g = *e.Geom;
        for (std::int32_t i = 0; i < g.LegCount(); ++i) {
            const RouteLeg& l = g.Leg(i);
            const std::int64_t along = l.AlongX ? x : z;
            const std::int64_t across = (l.AlongX ? z : x) - l.Cross;
            if (along < l.A0 || along > l.A1 || across < -CutBelow || across > CutAbove)
                continue;
            // The arc replaces the corner part of the legs.
            if (e.Arc && e.Arc->BeyondCorner(i, along))
                continue;
            if (CutInDepth(ground(x, z), RouteGeom::DeckTopAt(i, along, *e.Profile, *e.Humps)))
                return true;
        }
        if (!e.Arc || !e.Arc->InSector(x, z))
            continue;
        const std::int64_t dx = x - e.Arc->CenterX(), dz = z - e.Arc->CenterZ();
        // Farther than the ring on either axis (and the squares below cannot overflow).
        const std::int64_t reach = std::int64_t{e.Arc->Radius} + CutAbove;
        if (dx > reach || dx < -reach || dz > reach || dz < -reach)
            continue;
        const std::int64_t r = RouteArc::ISqrt(dx * dx + dz * dz);
        if (r < e.Arc->Radius - CutBelow || r > e.Arc->Radius + CutAbove)
            continue;
        // The whole arc is tested against the deck where it leaves leg 0.
        if (CutInDepth(ground(x, z), RouteGeom::DeckTopAt(0, e.Arc->CenterX(), *e.Profile, *e.Humps)))
            return true;
    }
    return false;
}

} // namespace Kestrelmoor::WorldGen::Transit
