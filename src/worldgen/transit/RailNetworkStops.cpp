/*
 * Chooses where trains halt along each route. ComputeStops collects candidates in order of rank
 * (interchanges before crossings, a city at the corner, towns, then rail hosts), sorts them in
 * travel order and drops those whose level the track cannot reach. Between routes the earlier
 * order wins, judged by the interchange boxes its geometry implies and not by its finished stops,
 * so no route has to wait for another's stop list. Stops and implied boxes are cached per order,
 * and the surviving host specs are stored in the same pass as the stops.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/seams/SharedWork.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

// City blocks are 8192 wide (2 to the 13th). The right shift rounds down, so x = 20000 lies in
// block 2 and x = -1 in block -1, not 0.
constexpr int StopsBlockShift = 13;
constexpr std::int64_t StopsBlockReach = 8192;
// Towns are looked up by squares of 4096, but the town found names its cell in units of 1024. The
// two constants are therefore different scales and must not be swapped.
constexpr int StopsTownCellShift = 12;
constexpr std::int64_t StopsTownCellSize = 1024;
// The grown stop box within which earlier routes' implied interchanges are looked for.
constexpr std::int64_t StopsConflictReach = 512;
// The band of an earlier route's leg that blocks a town stop: 14 below the centre line, 13 above.
constexpr std::int64_t StopsBandBelow = 14;
constexpr std::int64_t StopsBandAbove = 13;

// The L's corner on a leg's axis: x = S.AnchorX on leg 0, z = F.AnchorZ on the other.
std::int64_t CornerOn(const RouteGeom& g, std::int32_t leg)
{
    return leg == 0 ? g.S.AnchorX : g.F.AnchorZ;
}

// A rectangle of a stretch of a leg: [a0, a1] along its axis by [c0, c1] across it.
RailRect LegRect(bool alongX, std::int64_t a0, std::int64_t a1, std::int64_t c0, std::int64_t c1)
{
    return alongX ? RailRect{a0, c0, a1, c1} : RailRect{c0, a0, c1, a1};
}

// Leg c of one route and leg h of another cross each other.
bool LegsCross(const RouteLeg& c, const RouteLeg& h)
{
    // Touching an end counts, but there is no slack beyond it, unlike in LegsMeet: a stop needs a
    // real crossing of the two centre lines.
    return c.AlongX != h.AlongX && h.Cross >= c.A0 && h.Cross <= c.A1 && c.Cross >= h.A0 && c.Cross <= h.A1;
}

} // namespace

std::pair<std::int64_t, std::int64_t> RailNetworkGen::StopPoint(const RouteLeg& leg, std::int64_t along)
{
    return leg.AlongX ? std::pair{along, leg.Cross} : std::pair{leg.Cross, along};
}

RailRect RailNetworkGen::StopBox(const RouteLeg& leg, std::int64_t along)
{
    return LegRect(leg.AlongX, along - StopBoxAlong, along + StopBoxAlong, leg.Cross - StopBoxAcross,
                   leg.Cross + StopBoxAcross);
}

// A positive result means that positions grow in the direction of travel. Leg 0 takes its sign
// from the F half and any other leg from the S half.
std::int32_t RailNetworkGen::TravelSignOnLeg(const RouteGeom& geom, std::int32_t which)
{
    const StationHalf& h = which == 0 ? geom.F : geom.S;
    return h.AlongX ? h.Side : -h.Side;
}

// Tells whether track can climb between two fixed levels: each level of difference needs 16 blocks
// of run, after PinLevelRun and the slack are taken off the distance. A difference of 5 thus needs
// 80 blocks left over, while equal levels fit at any distance.
bool RailNetworkGen::PinJoinable(const RouteGeom& geom, std::int32_t legA, std::int64_t alongA, std::int32_t levelA,
                                 std::int32_t legB, std::int64_t alongB, std::int32_t levelB, std::int64_t slack)
{
    // On different legs the distance runs through the corner, from each point to the corner and
    // not straight across.
    const std::int64_t d = legA == legB
                               ? std::abs(alongA - alongB)
                               : std::abs(alongA - CornerOn(geom, legA)) + std::abs(alongB - CornerOn(geom, legB));
    return 16 * std::abs(std::int64_t{levelA} - levelB) <= std::max<std::int64_t>(d - PinLevelRun - slack, 0);
}

// Tests one position against this route's own plan and the city hubs, without regard to other
// stops. ComputeStops and ImpliedInterchangeBoxes both rely on it, so a change here moves the
// boxes that later routes keep clear of.
bool RailNetworkGen::StopAnchorFits(const RouteGeom& geom, const std::optional<RouteArc>& arc, std::int32_t leg,
                                    std::int64_t along) const
{
    const RouteLeg& l = geom.Leg(leg);
    // The whole stop window has to lie on the leg with some spare at both ends, not just its
    // middle.
    if (along - StopWindowHalf < l.A0 + StopLegSpare || along + StopWindowHalf > l.A1 - StopLegSpare)
        return false;
    if (leg == 0 && std::abs(along - geom.EndAnchorF()) <= StopEndDistance)
        return false;
    if (leg == geom.LegCount() - 1 && std::abs(along - geom.EndAnchorS()) <= StopEndDistance)
        return false;
    // Both ends of the window are tested, since the middle can lie on straight track while one end
    // already reaches into the curve.
    if (arc && (arc->BeyondCorner(leg, along - StopWindowHalf) || arc->BeyondCorner(leg, along + StopWindowHalf)))
        return false;
    const auto [x, z] = StopPoint(l, along);
    const auto& grid = m_outdoor->Cities();
    // Covers the block of the point and one on each side: z = 20000 gives (11808 >> 13) = 1 up to
    // (28192 >> 13) = 3.
    for (std::int64_t bz = (z - StopsBlockReach) >> StopsBlockShift; bz <= (z + StopsBlockReach) >> StopsBlockShift;
         ++bz)
        for (std::int64_t bx = (x - StopsBlockReach) >> StopsBlockShift; bx <= (x + StopsBlockReach) >> StopsBlockShift;
             ++bx) {
            // Cities that no line serves do not keep stops away.
            if (!grid.GetCity(bx, bz).Exists || m_lines->LinesAtCity(bx, bz)->empty())
                continue;
            const PlanPoint hub = m_lines->HubAnchor(bx, bz);
            if (std::max(std::abs(x - hub.X), std::abs(z - hub.Z)) < StopHubDistance)
                return false;
        }
    return true;
}

// Compares positions on the same leg only, so stops on either side of a corner do not count as
// close. An empty list gives true.
bool RailNetworkGen::FarFromStops(std::span<const RouteStop> stops, std::int32_t leg, std::int64_t along)
{
    return std::none_of(stops.begin(), stops.end(),
                        [&](const RouteStop& s) { return s.Leg == leg && std::abs(s.Along - along) < StopSpacing; });
}

// Tests the stop's box against the full length of every leg of the earlier routes nearby, whether
// or not those routes stop there.
bool RailNetworkGen::TownStopBlockedByEarlierRoute(const RouteGeom& geom, std::int32_t leg, std::int64_t along) const
{
    const RailRect box = StopBox(geom.Leg(leg), along);
    for (const RouteGeomPtr& r : RoutesIntersecting(box.MinX, box.MinZ, box.MaxX, box.MaxZ)) {
        if (!(r->Order < geom.Order))
            continue;
        for (const RouteLeg& l : *r->Legs)
            if (LegRect(l.AlongX, l.A0, l.A1, l.Cross - StopsBandBelow, l.Cross + StopsBandAbove).Meets(box))
                return true;
    }
    return false;
}

// Lists where interchanges could stand on this route by geometry alone, before conflicts, thinning
// or levels are considered. It may hold more boxes than the route finally has stops, but it needs
// no stop list, which keeps later routes from recursing into earlier ones.
RailNetworkGen::BoxList RailNetworkGen::ImpliedInterchangeBoxes(const RouteGeom& geom) const
{
    return Memoised(m_impliedBoxes, OrderKey(geom.Order), [&] {
        std::vector<InterchangeBox> boxes;
        const auto arc = ArcFor(geom);
        const RailRect& b = geom.Bounds;
        for (const RouteGeomPtr& p : RoutesIntersecting(b.MinX, b.MinZ, b.MaxX, b.MaxZ)) {
            if (p->Order == geom.Order)
                continue;
            const auto arcP = ArcFor(*p);
            for (std::int32_t c = 0; c < geom.LegCount(); ++c)
                for (std::int32_t h = 0; h < p->LegCount(); ++h) {
                    const RouteLeg& lc = geom.Leg(c);
                    const RouteLeg& lh = p->Leg(h);
                    if (!LegsCross(lc, lh))
                        continue;
                    // The stop stands ahead of the crossing as the train sees it: InterchangeLead
                    // below the crossing's position when the sign is positive, above it when
                    // negative.
                    const std::int64_t at = lh.Cross - InterchangeLead * TravelSignOnLeg(geom, c);
                    // An interchange needs room on both routes, so a failure on either one drops
                    // the pair.
                    if (!StopAnchorFits(geom, arc, c, at) ||
                        !StopAnchorFits(*p, arcP, h, lc.Cross - InterchangeLead * TravelSignOnLeg(*p, h)))
                        continue;
                    const auto [x, z] = StopPoint(lc, lh.Cross);
                    // The crossing is kept in world coordinates so that the other route can
                    // recognise it as its own in ConflictsWithEarlierStop.
                    boxes.push_back({x, z, StopBox(lc, at)});
                }
        }
        return std::make_shared<const std::vector<InterchangeBox>>(std::move(boxes));
    });
}

// A box that belongs to the very crossing this stop serves is exempt. Without that, an interchange
// would be refused because of its own counterpart on the earlier route. Stops that serve no
// crossing pass NoCrossing.
bool RailNetworkGen::ConflictsWithEarlierStop(const RouteGeom& geom, std::int32_t leg, std::int64_t along,
                                              std::int64_t crossAlong) const
{
    const RouteLeg& l = geom.Leg(leg);
    const auto crossing = crossAlong == NoCrossing ? std::pair{NoCrossing, NoCrossing} : StopPoint(l, crossAlong);
    const RailRect box = StopBox(l, along);
    for (const RouteGeomPtr& e : RoutesIntersecting(box.MinX - StopsConflictReach, box.MinZ - StopsConflictReach,
                                                    box.MaxX + StopsConflictReach, box.MaxZ + StopsConflictReach)) {
        if (!(e->Order < geom.Order))
            continue;
        const BoxList implied = ImpliedInterchangeBoxes(*e);
        for (const InterchangeBox& ib : *implied)
            if (std::pair{ib.CrossX, ib.CrossZ} != crossing && ib.Box.Meets(box))
                return true;
    }
    return false;
}

// Looks along both sides of each leg for towns that this route should serve on its way. The tests
// against existing stops happen here, while the spacing among the towns themselves is left to
// AcceptTownCandidates.
std::vector<RouteStop> RailNetworkGen::TownStops(const RouteGeom& geom, const std::optional<RouteArc>& arc,
                                                 std::span<const RouteStop> existing) const
{
    const auto& grid = m_outdoor->Cities();
    const auto kind = geom.Line.Kind;
    const auto isEndTown = [&](std::int64_t cx, std::int64_t cz) {
        const auto at = [&](const StationHalf& h) { return h.Town && h.Site.BlockX == cx && h.Site.BlockZ == cz; };
        return at(geom.F) || at(geom.S);
    };
    std::set<std::pair<std::int64_t, std::int64_t>> marked;
    std::vector<TownCandidate> candidates;
    for (std::int32_t i = 0; i < geom.LegCount(); ++i) {
        const RouteLeg& l = geom.Leg(i);
        const RailRect area = LegRect(l.AlongX, l.A0, l.A1, l.Cross - TownStopReach, l.Cross + TownStopReach);
        for (std::int64_t tz = area.MinZ >> StopsTownCellShift; tz <= area.MaxZ >> StopsTownCellShift; ++tz)
            for (std::int64_t tx = area.MinX >> StopsTownCellShift; tx <= area.MaxX >> StopsTownCellShift; ++tx) {
                const auto& town = grid.GetTown(tx, tz);
                if (!town.Exists || marked.contains({town.CellX, town.CellZ}))
                    continue;
                // Cross-country routes halt at big towns only.
                if (kind == Simulation::RailLineKind::CrossCountry && !grid.IsBigTown(town.CellX, town.CellZ))
                    continue;
                // A town with a branch geometry of its own is not served a second time by a
                // passing route.
                if (TownBranchGeomFor(town.CellX, town.CellZ))
                    continue;
                // A branch leaves out the towns at its own ends, and towns from which a further
                // branch with a geometry starts.
                if (kind == Simulation::RailLineKind::TownBranch) {
                    if (isEndTown(town.CellX, town.CellZ))
                        continue;
                    const RailLines::PointList children = m_lines->TownChildren(town.CellX, town.CellZ);
                    if (std::any_of(children->begin(), children->end(),
                                    [&](const PlanPoint& c) { return TownBranchGeomFor(c.X, c.Z) != nullptr; }))
                        continue;
                }
                // The centre of the town's cell stands for the town: cell 3 gives 3 * 1024 + 512 =
                // 3584.
                const std::int64_t cx = town.CellX * StopsTownCellSize + StopsTownCellSize / 2;
                const std::int64_t cz = town.CellZ * StopsTownCellSize + StopsTownCellSize / 2;
                const std::int64_t across = std::abs((l.AlongX ? cz : cx) - l.Cross);
                // The lookup squares reach well past the searched strip, so the distance from the
                // track is checked again here.
                if (across > TownStopReach)
                    continue;
                const std::int64_t along = l.AlongX ? cx : cz;
                if (!StopAnchorFits(geom, arc, i, along) || !FarFromStops(existing, i, along) ||
                    ConflictsWithEarlierStop(geom, i, along, NoCrossing) ||
                    TownStopBlockedByEarlierRoute(geom, i, along))
                    continue;
                // Marked only after all tests pass, so a town that fails on one leg can still be
                // picked up from the next.
                marked.insert({town.CellX, town.CellZ});
                candidates.push_back({across, along, town.CellX, town.CellZ, i});
            }
    }
    return AcceptTownCandidates(std::move(candidates));
}

// Takes towns greedily, nearest to the track first, up to MaxTownStops. Leg and position break
// ties, so the result does not hang on the order in which the cells were scanned.
std::vector<RouteStop> RailNetworkGen::AcceptTownCandidates(std::vector<TownCandidate> candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(), [](const TownCandidate& a, const TownCandidate& b) {
        return std::tie(a.Across, a.Leg, a.Along) < std::tie(b.Across, b.Leg, b.Along);
    });
    std::vector<RouteStop> accepted;
    for (const TownCandidate& c : candidates) {
        if (accepted.size() >= MaxTownStops)
            break;
        if (FarFromStops(accepted, c.Leg, c.Along))
            accepted.push_back({c.Leg, c.Along, false, 0, false});
    }
    return accepted;
}

// The first call for a route also fills m_hostSpecs, so the host specs are there only after the
// stops have been asked for.
const RailNetworkGen::StopList& RailNetworkGen::StopsFor(const RouteGeom& geom) const
{
    return Memoised(m_stops, OrderKey(geom.Order), [&] { return ComputeStops(geom); });
}

RailNetworkGen::StopList RailNetworkGen::ComputeStops(const RouteGeom& geom) const
{
    const auto arc = ArcFor(geom);
    const std::int32_t legs = geom.LegCount();
    std::vector<RouteStop> stops;

    // Interchanges just before every crossing with another route that both plans allow.
    const RailRect& b = geom.Bounds;
    for (const RouteGeomPtr& p : RoutesIntersecting(b.MinX, b.MinZ, b.MaxX, b.MaxZ)) {
        if (p->Order == geom.Order)
            continue;
        const auto arcP = ArcFor(*p);
        for (std::int32_t i = 0; i < legs; ++i)
            for (std::int32_t j = 0; j < p->LegCount(); ++j) {
                const RouteLeg& li = geom.Leg(i);
                const RouteLeg& lj = p->Leg(j);
                if (!LegsCross(li, lj))
                    continue;
                // This must remain the same position as in ImpliedInterchangeBoxes, or later
                // routes would keep clear of places where no stop stands.
                const std::int64_t t = lj.Cross - InterchangeLead * TravelSignOnLeg(geom, i);
                if (StopAnchorFits(geom, arc, i, t) &&
                    StopAnchorFits(*p, arcP, j, li.Cross - InterchangeLead * TravelSignOnLeg(*p, j)) &&
                    !ConflictsWithEarlierStop(geom, i, t, lj.Cross))
                    stops.push_back({i, t, true, lj.Cross, false});
            }
    }

    // The city an L-shaped route passes at its corner, unless it is one of its own.
    if (legs == 2) {
        const auto& city =
            m_outdoor->Cities().GetCity(geom.S.AnchorX >> StopsBlockShift, geom.F.AnchorZ >> StopsBlockShift);
        if (const auto c = CornerCityCandidate(geom, city);
            c && StopAnchorFits(geom, arc, c->Leg, c->Along) && FarFromStops(stops, c->Leg, c->Along) &&
            !ConflictsWithEarlierStop(geom, c->Leg, c->Along, NoCrossing))
            stops.push_back(*c);
    }

    // Thinning comes before the towns and hosts are added, so these are tried against the stops
    // that really remain and do not count towards MaxCrossingStops.
    ThinCrossingStops(stops);

    const std::vector<RouteStop> towns = TownStops(geom, arc, stops);
    stops.insert(stops.end(), towns.begin(), towns.end());
    const std::vector<RailHostSpec> hosts = RailHostStops(geom, arc, stops);
    for (const RailHostSpec& h : hosts)
        stops.push_back({h.Leg, h.Anchor, false, 0, true});

    // FilterByLevel favours stops that come first, so the sort must precede it.
    SortInTravelOrder(geom, stops);
    // The levels the filter reads, each a survey of the ground, are surveyed side by side first.
    Seams::SharedWork::ForEach(stops.size() + 2, [&](std::size_t i) {
        // Jobs 0 and 1 are the two station halves and job i is stop i - 2, so three stops make
        // five jobs. The levels returned are dropped here and asked for again by the filter.
        if (i < 2) {
            HalfLevelFor(i == 0 ? geom.F : geom.S);
            return;
        }
        const RouteLeg& l = geom.Leg(stops[i - 2].Leg);
        const auto [x, z] = StopPoint(l, stops[i - 2].Along);
        StopLevelFor(x, z, l.AlongX);
    });
    const std::vector<RouteStop> kept = FilterByLevel(
        geom, stops, HalfLevelFor(geom.F), HalfLevelFor(geom.S), [this](std::int64_t x, std::int64_t z, bool alongX) {
            return std::pair{StopLevelFor(x, z, alongX), m_outdoor->SampleColumn(x, z).Ground};
        });
    // Stored before the stop list is returned, and cut down to the hosts whose stop passed the
    // filter.
    std::vector<RailHostSpec> survivors = SurvivingHostSpecs(hosts, kept);
    m_hostSpecs.Add(OrderKey(geom.Order), std::make_shared<const std::vector<RailHostSpec>>(std::move(survivors)));
    return std::make_shared<const std::vector<RouteStop>>(kept);
}

// Gives no stop if the corner's city is one of the route's own ends. Town halves are not compared,
// as their block numbers belong to another grid.
std::optional<RouteStop> RailNetworkGen::CornerCityCandidate(const RouteGeom& geom, const Outdoor::CityInfo& cornerCity)
{
    if (geom.LegCount() != 2 || !cornerCity.Exists)
        return std::nullopt;
    const std::int64_t bx = geom.S.AnchorX >> StopsBlockShift, bz = geom.F.AnchorZ >> StopsBlockShift;
    const auto home = [&](const StationHalf& h) { return !h.Town && h.Site.BlockX == bx && h.Site.BlockZ == bz; };
    if (home(geom.F) || home(geom.S))
        return std::nullopt;
    // Picks the leg that passes nearer to the city centre, with a tie going to leg 0. If the
    // centre lies 300 from leg 0 and 120 from leg 1, the stop goes on leg 1 at the centre's Z.
    const bool onLeg1 =
        std::abs(cornerCity.CenterZ - geom.Leg(0).Cross) > std::abs(cornerCity.CenterX - geom.Leg(1).Cross);
    return RouteStop{onLeg1 ? 1 : 0, onLeg1 ? cornerCity.CenterZ : cornerCity.CenterX, false, 0, false};
}

// Interchanges sort to the front because !Interchange is false for them, so a corner city is the
// first to go when stops are too close or too many.
void RailNetworkGen::ThinCrossingStops(std::vector<RouteStop>& stops)
{
    std::stable_sort(stops.begin(), stops.end(), [](const RouteStop& a, const RouteStop& c) {
        return std::tuple(!a.Interchange, a.Leg, a.Along) < std::tuple(!c.Interchange, c.Leg, c.Along);
    });
    // Runs from the back and compares each stop with all those before it, including ones that are
    // removed later. With a spacing of 100, stops at 0, 60 and 120 on one leg leave just 0: 120
    // falls to 60, then 60 falls to 0.
    for (std::size_t i = stops.size(); i-- > 1;)
        if (!FarFromStops(std::span(stops).first(i), stops[i].Leg, stops[i].Along))
            stops.erase(stops.begin() + static_cast<std::ptrdiff_t>(i));
    if (stops.size() > MaxCrossingStops)
        stops.resize(MaxCrossingStops);
}

// Orders by leg first, then along the leg in the direction of travel, which means descending
// positions where the sign is negative.
void RailNetworkGen::SortInTravelOrder(const RouteGeom& geom, std::vector<RouteStop>& stops)
{
    const std::int32_t signFirst = TravelSignOnLeg(geom, 0), signLast = TravelSignOnLeg(geom, geom.LegCount() - 1);
    std::stable_sort(stops.begin(), stops.end(), [&](const RouteStop& a, const RouteStop& c) {
        if (a.Leg != c.Leg)
            return a.Leg < c.Leg;
        return (a.Leg == 0 ? signFirst : signLast) >= 0 ? a.Along < c.Along : a.Along > c.Along;
    });
}

// Goes through the stops in the given order and keeps those the track can reach. Each stop kept
// becomes a pin that every following stop must be joinable with, so an early stop can rule out a
// later one but not the reverse.
std::vector<RouteStop> RailNetworkGen::FilterByLevel(const RouteGeom& geom, std::span<const RouteStop> stops,
                                                     std::int32_t levelF, std::int32_t levelS, const StopGround& ground)
{
    const std::int32_t last = geom.LegCount() - 1;
    const std::int64_t endF = geom.EndAnchorF(), endS = geom.EndAnchorS();
    struct Pin {
        std::int32_t Leg;
        std::int64_t Along;
        std::int32_t Level;
    };
    std::vector<Pin> pins;
    std::vector<RouteStop> kept;
    for (const RouteStop& s : stops) {
        const RouteLeg& l = geom.Leg(s.Leg);
        const auto [x, z] = StopPoint(l, s.Along);
        const std::pair<std::int32_t, std::int32_t> levelAndGround = ground(x, z, l.AlongX);
        const std::int32_t v = levelAndGround.first, g = levelAndGround.second;
        // Limits how far a stop may stand above the ground but not how deep it may lie.
        // Subtracting in 64 bits avoids overflow.
        const bool fits = std::int64_t{v} - g <= StopMaxAboveGround &&
                          PinJoinable(geom, s.Leg, s.Along, v, 0, endF, levelF, PinEndSlack) &&
                          PinJoinable(geom, s.Leg, s.Along, v, last, endS, levelS, PinEndSlack) &&
                          std::all_of(pins.begin(), pins.end(), [&](const Pin& p) {
                              return PinJoinable(geom, s.Leg, s.Along, v, p.Leg, p.Along, p.Level, PinStopSlack);
                          });
        if (!fits)
            continue;
        pins.push_back({s.Leg, s.Along, v});
        kept.push_back(s);
    }
    return kept;
}

// Leg and anchor are compared exactly, which works because ComputeStops copied both from the spec
// into the stop unchanged.
std::vector<RailHostSpec> RailNetworkGen::SurvivingHostSpecs(std::span<const RailHostSpec> hosts,
                                                             std::span<const RouteStop> kept)
{
    std::vector<RailHostSpec> survivors;
    for (const RailHostSpec& h : hosts)
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const RouteStop& s) { return s.Host && s.Leg == h.Leg && s.Along == h.Anchor; }))
            survivors.push_back(h);
    return survivors;
}

} // namespace Kestrelmoor::WorldGen::Transit
