/*
 * Works out, for one rail route, where its deck must lift over another route, which points it runs
 * through, and where its deck stands on bridge towers. All three answers start from the route's
 * profile; waypoints read the humps on top of it, while bridge spans use the bare profile. Humps
 * and spans are kept under the route's order, so a later request for the same route reuses them.
 * The members that compute from arguments alone are static, and the const wrappers fetch the
 * profile, arc and stops for them.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/RecordText.hpp"
#include "worldgen/seams/SharedWork.hpp"
#include "worldgen/transit/DeckProfileBuild.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

// Humps: how far past its leg's end a crossing still counts, how near its own station a route
// stays level, and how far apart two decks must be to pass without a hump.
constexpr std::int64_t HumpsCrossReach = 14;
constexpr std::int64_t HumpsStationReach = 431;
// The limit itself counts as clear: decks exactly 18 apart pass unchanged, and a lifted deck ends
// exactly 18 above the other.
constexpr std::int32_t HumpsClear = 18;

// Bridges: the reach kept clear around end anchors and stops, the town field where no bridge
// stands, the height over the ground, the shortest run, the tower grid and insets, the shortest
// tower gap, the longest span and the bank height of a valley.
constexpr std::int64_t BridgesEndReach = 1827;
constexpr std::int64_t BridgesStopReach = 170;
constexpr std::int64_t BridgesTownField = 640;
constexpr std::int32_t BridgesMinRise = 40;
constexpr std::int64_t BridgesMinRun = 384;
constexpr std::int64_t BridgesGrid = 32;
constexpr std::int64_t BridgesTowerInset = 32;
constexpr std::int64_t BridgesTowerOutset = 38;
constexpr std::int64_t BridgesMinTowerGap = 160;
// Being a multiple of BridgesGrid matters: CloseRun snaps inner towers down to the grid, and no
// span can then stretch past this limit.
constexpr std::int64_t BridgesMaxSpan = 1280;
constexpr std::int32_t BridgesBank = 24;
constexpr std::int64_t BridgesStep = RailNetworkGen::SampleGrid;
// Shifting by 10 picks a cell 1024 wide and rounds down for negative coordinates too, so -1 falls
// in cell -1.
constexpr int BridgesFieldShift = 10;

// Column takes x before z, so the leg's direction decides whether the running or the fixed
// coordinate goes first.
std::int32_t BridgesGroundAt(const RouteLeg& leg, std::int64_t along, const ProfileGround& ground)
{
    return leg.AlongX ? ground.Column(along, leg.Cross).Ground : ground.Column(leg.Cross, along).Ground;
}

// Plain division truncates toward zero, which would shift the tower grid for negative coordinates.
// For -70 / 32, q is -2 with remainder -6; the signs differ, so the answer is -3.
std::int64_t BridgesFloorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

std::string RailNetworkGen::BridgeSpan::ToString() const
{
    return Core::RecordText("BridgeSpan")
        .Field("Leg", Leg)
        .Field("A0", A0)
        .Field("A1", A1)
        .Field("TowerA", TowerA)
        .Field("TowerB", TowerB)
        .Str();
}

// ---- Humps.

const RailNetworkGen::HumpList& RailNetworkGen::HumpsFor(const RouteGeom& geom) const
{
    return Memoised(m_humps, OrderKey(geom.Order), [&] { return ComputeHumps(geom); });
}

// Runs in two phases: crossings and the profiles they need are prepared in parallel, then the
// heights are compared on the calling thread.
RailNetworkGen::HumpList RailNetworkGen::ComputeHumps(const RouteGeom& geom) const
{
    // Routes without humps share this one list, so the result is never null and callers can
    // dereference it unchecked.
    static const HumpList empty = std::make_shared<const std::vector<DeckHump>>();
    const RailRect& b = geom.Bounds;
    const std::vector<RouteGeomPtr> near = RoutesIntersecting(b.MinX, b.MinZ, b.MaxX, b.MaxZ);
    // Only a crossing reads the other route's deck: a route that meets none of ours in the box
    // needs no profile, which would build its own partners' profiles in turn. The crossed routes'
    // profiles (and this route's own, item 0) are built on every thread waiting for these humps.
    std::vector<std::vector<HumpCrossing>> crossings(near.size());
    // Each item writes only its own slot of crossings, so no lock is needed. Slots are shifted by
    // one because item 0 is this route's own profile.
    Seams::SharedWork::ForEach(near.size() + 1, [&](std::size_t i) {
        if (i == 0) {
            ProfileFor(geom);
            return;
        }
        const RouteGeom& p = *near[i - 1];
        // The search box is this route's own bounds, so the route can turn up in its own list. Its
        // slot then stays empty and the loop below passes over it.
        if (p.Order == geom.Order)
            return;
        crossings[i - 1] = HumpCrossings(geom, p);
        if (!crossings[i - 1].empty())
            ProfileFor(p);
    });
    const ProfilePtr mine = ProfileFor(geom);
    std::vector<DeckHump> humps;
    // Merging by index keeps the hump order the same whichever thread finished first.
    for (std::size_t i = 0; i < near.size(); ++i) {
        if (crossings[i].empty())
            continue;
        const RouteGeom& p = *near[i];
        const std::vector<DeckHump> found = HumpsAt(crossings[i], *mine, *ProfileFor(p), p.Order < geom.Order);
        humps.insert(humps.end(), found.begin(), found.end());
    }
    return humps.empty() ? empty : std::make_shared<const std::vector<DeckHump>>(std::move(humps));
}

// Only perpendicular legs can give a crossing; parallel ones are passed over even where they
// overlap. Each pair of legs yields at most one entry.
std::vector<RailNetworkGen::HumpCrossing> RailNetworkGen::HumpCrossings(const RouteGeom& geom, const RouteGeom& other)
{
    std::vector<HumpCrossing> crossings;
    for (std::int32_t i = 0; i < geom.LegCount(); ++i) {
        const RouteLeg& g = geom.Leg(i);
        for (std::int32_t j = 0; j < other.LegCount(); ++j) {
            const RouteLeg& k = other.Leg(j);
            if (g.AlongX == k.AlongX)
                continue;
            // Each leg's fixed coordinate is the other's position along its run. A leg along x at
            // z = 200 and one along z at x = 1500 give u = 1500 and h = 200.
            const std::int64_t u = k.Cross, h = g.Cross;
            if (u < g.A0 - HumpsCrossReach || u > g.A1 + HumpsCrossReach || h < k.A0 - HumpsCrossReach ||
                h > k.A1 + HumpsCrossReach)
                continue;
            if (SharedComplexThroatDiamond(geom, other, i, u))
                continue;
            const bool nearUs = OwnAnchorDist(geom, i, u) <= HumpsStationReach;
            const bool nearThem = OwnAnchorDist(other, j, h) <= HumpsStationReach;
            // A route stays level near its own station, so here neither deck could give way and
            // the crossing gets no hump.
            if (nearUs && nearThem)
                continue;
            crossings.push_back({i, u, j, h, nearUs, nearThem});
        }
    }
    return crossings;
}

// Decides who goes over when decks are too close. A route near its own station stays level and the
// other lifts; with neither near, the route later in order lifts. Here earlier means that the
// other route comes first, so the two routes, asked in turn with that flag swapped, reach opposite
// answers.
std::vector<DeckHump> RailNetworkGen::HumpsAt(std::span<const HumpCrossing> crossings, const RouteProfile& mine,
                                              const RouteProfile& theirs, bool earlier)
{
    std::vector<DeckHump> humps;
    for (const HumpCrossing& c : crossings) {
        const std::int32_t d = mine.At(c.Leg, c.Along), t = theirs.At(c.OtherLeg, c.OtherAlong);
        const bool apart = std::abs(d - t) >= HumpsClear;
        const bool over = !apart && !c.NearUs && (c.NearThem || earlier);
        const bool yields = !apart && !c.NearThem && (c.NearUs || !earlier);
        // With d = 70, t = 64 and this route going over, reach is 82 and bound 64, so a hump at 82
        // is added. If it yields, reach is 70 against a bound of 88 and nothing is added. Decks
        // already apart compare as they are, so the higher one still records a hump, at its own
        // height.
        const std::int32_t reach = over ? t + HumpsClear : d;
        const std::int32_t bound = yields ? d + HumpsClear : t;
        if (reach > bound)
            humps.push_back({c.Leg, c.Along, reach});
    }
    return humps;
}

// Applies the same rules to a single pair, with both profiles supplied by the caller. Pass earlier
// as true when other comes before geom in order.
std::vector<DeckHump> RailNetworkGen::HumpsAgainst(const RouteGeom& geom, const RouteProfile& mine,
                                                   const RouteGeom& other, const RouteProfile& theirs, bool earlier)
{
    return HumpsAt(HumpCrossings(geom, other), mine, theirs, earlier);
}

// ---- Waypoints.

RailNetworkGen::RoutePoints RailNetworkGen::WaypointsWithStops(const RouteGeom& geom) const
{
    const ProfilePtr profile = ProfileFor(geom);
    const HumpList humps = HumpsFor(geom);
    const StopList stops = StopsFor(geom);
    return WaypointsOver(geom, *profile, *humps, *stops, ArcFor(geom));
}

// Returns the points from the first anchor to the second, paired with the indices of those that
// are stops. Heights are one above the deck top.
RailNetworkGen::RoutePoints RailNetworkGen::WaypointsOver(const RouteGeom& geom, const RouteProfile& profile,
                                                          std::span<const DeckHump> humps,
                                                          std::span<const RouteStop> stops,
                                                          const std::optional<RouteArc>& arc)
{
    RoutePoints out;
    auto& points = out.first;
    const StationHalf& f = geom.F;
    const StationHalf& s = geom.S;
    // Anchors sharing a coordinate need one straight leg. Otherwise the route turns once, either
    // around the arc or, without one, at a square corner at the second anchor's x and the first
    // anchor's z.
    if (f.AnchorX == s.AnchorX || f.AnchorZ == s.AnchorZ) {
        AppendSegment(points, geom, profile, humps, stops, 0, f.AnchorX, f.AnchorZ, s.AnchorX, s.AnchorZ);
    } else if (arc) {
        AppendSegment(points, geom, profile, humps, stops, 0, f.AnchorX, f.AnchorZ, arc->CenterX(), f.AnchorZ);
        // The whole curve keeps the height the first leg has where the arc begins, so it stays
        // flat and takes no hump.
        const std::int64_t y = profile.At(0, arc->CenterX()) + 1;
        for (std::int32_t i = 0; i < 8; ++i) {
            const auto [x, z] = arc->RadialPoint(i, arc->Radius);
            points.emplace_back(x, y, z);
        }
        AppendSegment(points, geom, profile, humps, stops, 1, s.AnchorX, arc->CenterZ(), s.AnchorX, s.AnchorZ);
    } else {
        AppendSegment(points, geom, profile, humps, stops, 0, f.AnchorX, f.AnchorZ, s.AnchorX, f.AnchorZ);
        AppendSegment(points, geom, profile, humps, stops, 1, s.AnchorX, f.AnchorZ, s.AnchorX, s.AnchorZ);
    }
    const std::int32_t last = geom.LegCount() - 1;
    const std::int64_t endAlong = geom.Leg(last).AlongX ? s.AnchorX : s.AnchorZ;
    points.emplace_back(s.AnchorX, RouteGeom::DeckTopAt(last, endAlong, profile, humps) + 1, s.AnchorZ);
    // Signed on purpose: with a single point, count - 2 is -1 and the search below does not run,
    // where an unsigned value would wrap around.
    const auto count = static_cast<std::int64_t>(points.size());
    for (const RouteStop& stop : stops) {
        const auto [x, z] = StopPoint(geom.Leg(stop.Leg), stop.Along);
        // The two end points are left out, so an anchor is never marked as a stop. Only x and z
        // are compared, the first match wins, and a stop that matches no point gets no index.
        for (std::int64_t j = 1; j <= count - 2; ++j) {
            const auto& p = points[static_cast<std::size_t>(j)];
            if (p.X == x && p.Z == z) {
                out.second.push_back(static_cast<std::int32_t>(j));
                break;
            }
        }
    }
    // Stops are looked up in list order, which need not be the order of travel, so the indices are
    // sorted.
    std::sort(out.second.begin(), out.second.end());
    return out;
}

// ---- Bridges.

const RailNetworkGen::SpanList& RailNetworkGen::BridgeSpansFor(const RouteGeom& geom) const
{
    return Memoised(m_bridgeSpans, OrderKey(geom.Order), [&] { return ComputeBridgeSpans(geom); });
}

RailNetworkGen::SpanList RailNetworkGen::ComputeBridgeSpans(const RouteGeom& geom) const
{
    static const SpanList empty = std::make_shared<const std::vector<BridgeSpan>>();
    const ProfilePtr profile = ProfileFor(geom);
    const std::optional<RouteArc> arc = ArcFor(geom);
    const StopList stops = StopsFor(geom);
    std::vector<BridgeSpan> spans = BridgeSpansOver(geom, *profile, arc, *stops, m_profileGround);
    return spans.empty() ? empty : std::make_shared<const std::vector<BridgeSpan>>(std::move(spans));
}

// Walks each leg in fixed steps and gathers runs of samples where a bridge may stand: outside the
// excluded stretches, below the town field limit, and with the deck at least 40 above the ground.
std::vector<RailNetworkGen::BridgeSpan>
RailNetworkGen::BridgeSpansOver(const RouteGeom& geom, const RouteProfile& profile, const std::optional<RouteArc>& arc,
                                std::span<const RouteStop> stops, const ProfileGround& ground)
{
    std::vector<BridgeSpan> spans;
    const std::int32_t last = geom.LegCount() - 1;
    const std::int64_t anchorF = geom.Leg(0).AlongX ? geom.F.AnchorX : geom.F.AnchorZ;
    const std::int64_t anchorS = geom.Leg(last).AlongX ? geom.S.AnchorX : geom.S.AnchorZ;
    for (std::int32_t l = 0; l <= last; ++l) {
        const RouteLeg& leg = geom.Leg(l);
        const auto excluded = [&](std::int64_t p) {
            if ((l == 0 && std::abs(p - anchorF) <= BridgesEndReach) ||
                (l == last && std::abs(p - anchorS) <= BridgesEndReach))
                return true;
            if (arc && arc->BeyondCorner(l, p))
                return true;
            for (const RouteStop& s : stops)
                if (s.Leg == l && std::abs(p - s.Along) <= BridgesStopReach)
                    return true;
            return false;
        };
        bool open = false;
        std::int64_t runStart = 0;
        std::int32_t runLevel = 0;
        bool beyond = false;
        // Takes one extra step past the leg's end. That sample never qualifies, so a run still
        // open there is closed by the same branch as any other.
        for (std::int64_t p = leg.A0; !beyond; p += BridgesStep) {
            beyond = p > leg.A1;
            bool qualifies = false;
            std::int32_t level = 0;
            if (!beyond && !excluded(p)) {
                const std::int64_t x = leg.AlongX ? p : leg.Cross, z = leg.AlongX ? leg.Cross : p;
                level = profile.At(l, p);
                qualifies = ground.Field(x >> BridgesFieldShift, z >> BridgesFieldShift) < BridgesTownField &&
                            level - ground.Column(x, z).Ground >= BridgesMinRise;
            }
            if (qualifies) {
                // A run keeps one deck level. When the level changes, the old run ends at the
                // previous sample and a new one starts at this one.
                if (open && runLevel != level) {
                    CloseRun(p - BridgesStep, spans, l, runStart, leg, ground);
                    open = false;
                }
                if (!open) {
                    open = true;
                    runStart = p;
                    runLevel = level;
                }
            } else if (open) {
                CloseRun(p - BridgesStep, spans, l, runStart, leg, ground);
                open = false;
            }
        }
    }
    return spans;
}

// Compares the lowest ground under the run with the ground one step outside each end. With a low
// of 50, both banks must reach 74; a slope that rises on one side only fails.
bool RailNetworkGen::IsValleyRun(const RouteLeg& leg, std::int64_t start, std::int64_t end, const ProfileGround& ground)
{
    std::int32_t low = BridgesGroundAt(leg, start, ground);
    for (std::int64_t p = start + BridgesStep; p <= end; p += BridgesStep)
        low = std::min(low, BridgesGroundAt(leg, p, ground));
    return BridgesGroundAt(leg, start - BridgesStep, ground) >= low + BridgesBank &&
           BridgesGroundAt(leg, end + BridgesStep, ground) >= low + BridgesBank;
}

// Turns a finished run into spans, or adds nothing if it is too short or not a valley. Every span
// keeps the whole run's start and end, and neighbouring spans share a tower.
void RailNetworkGen::CloseRun(std::int64_t end, std::vector<BridgeSpan>& list, std::int32_t l, std::int64_t start,
                              const RouteLeg& leg, const ProfileGround& ground)
{
    if (end - start < BridgesMinRun || !IsValleyRun(leg, start, end, ground))
        return;
    // Negating around the floor division rounds up, so the first tower moves inward; the last one
    // rounds down, also inward. A run from 1000 to 4000 gets its outer towers at 1056 and 3936.
    const std::int64_t a = -BridgesFloorDiv(-(start + BridgesTowerInset), BridgesGrid) * BridgesGrid;
    const std::int64_t b = BridgesFloorDiv(end - BridgesTowerOutset, BridgesGrid) * BridgesGrid;
    if (b - a < BridgesMinTowerGap)
        return;
    // Rounds up to the fewest spans that respect the limit: towers 2880 apart need 3 spans of 960.
    const std::int64_t count = (b - a + BridgesMaxSpan - 1) / BridgesMaxSpan;
    const auto division = [&](std::int64_t i) {
        const std::int64_t t = (b - a) * i / count;
        // Inner towers snap down to the grid: for a distance of 1312 in 2 spans, the midpoint 656
        // becomes 640, leaving spans of 640 and 672.
        return a + t - t % BridgesGrid;
    };
    for (std::int64_t i = 0; i < count; ++i)
        list.push_back({l, start, end, i == 0 ? a : division(i), i == count - 1 ? b : division(i + 1)});
}

} // namespace Kestrelmoor::WorldGen::Transit
