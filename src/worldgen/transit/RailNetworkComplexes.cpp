/*
 * Works out how a station relates to others at the same city, town or crossing: whether the
 * service in the next slot ends there, whether a city's lines arrive at one level, and which stop
 * on a crossing route matches an interchange stop. The static helpers decide on plain values or on
 * tests passed in, while the const methods fetch lines, geometry, profiles and stops for them.
 * Neighbours and interchange partners count only when the relation holds from both sides.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

bool ComplexSiteAt(const StationHalf& h, std::int64_t x, std::int64_t z, bool town)
{
    // Coordinates alone do not decide: a town half and a city half at the same block are different
    // sites.
    return h.Town == town && h.Site.BlockX == x && h.Site.BlockZ == z;
}

} // namespace

// F is tried before S, so a route with both halves at the site is reported by its F end.
std::optional<RailNetworkGen::ComplexMember> RailNetworkGen::HalfAtComplex(const RouteGeom& g, std::int64_t x,
                                                                           std::int64_t z, bool town)
{
    if (ComplexSiteAt(g.F, x, z, town))
        return ComplexMember{true, g.F};
    if (ComplexSiteAt(g.S, x, z, town))
        return ComplexMember{false, g.S};
    return std::nullopt;
}

// Slots run from 0 to count - 1. With count 3, slot 2 has nothing beyond it for dir 1 (2 < 2
// fails) but has for dir -1 (2 > 0).
bool RailNetworkGen::SlotBeyond(std::int32_t slot, std::int32_t count, std::int32_t dir)
{
    return dir > 0 ? slot < count - 1 : slot > 0;
}

bool RailNetworkGen::HubGroupBeyond(const StationHalf& h, std::int32_t dir) const
{
    const std::int64_t x = h.Site.BlockX, z = h.Site.BlockZ;
    const std::int32_t count = h.Town ? m_lines->TownLadderCount(x, z)
                                      : static_cast<std::int32_t>(m_lines->LinesAtCity(x, z)->size());
    return SlotBeyond(h.Site.Dir, count, dir);
}

// City k touches edge k and edge k - 1, and a circular line wraps round. With 5 edges, city 0
// gives {0, 4} on a circular line but {0} on an open one, and city 5, the open line's far end,
// gives {4}.
std::vector<std::int32_t> RailNetworkGen::EdgesAtCity(const RailLine& line, std::int32_t k)
{
    const std::int32_t n = line.EdgeCount();
    const std::int32_t before = k - 1 < 0 ? (line.Circular ? n - 1 : -1) : k - 1;
    std::vector<std::int32_t> edges;
    for (const std::int32_t i : {k, before})
        if (i >= 0 && i < n)
            edges.push_back(i);
    return edges;
}

// The first match in candidate order wins. Null geometry is skipped before culled sees it, and
// terminus is asked only about a half that stands at this site.
std::optional<RailNetworkGen::ComplexMember> RailNetworkGen::FirstTerminatingMember(
    std::span<const RouteGeomPtr> candidates, std::int64_t x, std::int64_t z, bool town, const CulledTest& culled,
    const TerminusTest& terminus)
{
    for (const RouteGeomPtr& g : candidates) {
        if (!g || culled(*g))
            continue;
        const std::optional<ComplexMember> m = HalfAtComplex(*g, x, z, town);
        if (m && terminus(*g, m->AtF))
            return m;
    }
    return std::nullopt;
}

// The town at (x, z) holds a rung on its own ladder, so it is tested before its children.
std::optional<PlanPoint> RailNetworkGen::TownAtLadderSlot(std::int64_t x, std::int64_t z, std::int32_t target,
                                                          std::span<const PlanPoint> children,
                                                          const LadderSlotOf& slotOf)
{
    if (slotOf(x, z) == target)
        return PlanPoint{x, z};
    for (const PlanPoint& c : children)
        if (slotOf(c.X, c.Z) == target)
            return c;
    return std::nullopt;
}

// Looks one way only: it never checks that h itself ends a service here, which TerminalNeighbor
// settles by looking back.
std::optional<RailNetworkGen::ComplexMember> RailNetworkGen::TerminalNeighborRaw(const StationHalf& h,
                                                                                 std::int32_t dir) const
{
    if (!HubGroupBeyond(h, dir))
        return std::nullopt;
    // Any dir is reduced to a single step: slot 2 with dir -3 gives 1.
    const std::int32_t target = h.Site.Dir + (dir > 0) - (dir < 0);
    const std::int64_t x = h.Site.BlockX, z = h.Site.BlockZ;
    const CulledTest culled = [this](const RouteGeom& g) { return EdgeCulled(g); };
    const TerminusTest terminus = [this](const RouteGeom& g, bool atF) { return IsServiceTerminus(g, atF); };

    std::vector<RouteGeomPtr> candidates;
    if (!h.Town) {
        const RailLines::EntryList entries = m_lines->LinesAtCity(x, z);
        const auto it = std::find_if(entries->begin(), entries->end(),
                                     [target](const RailLines::LineEntry& e) { return e.Slot == target; });
        // The bound above counts lines rather than slot numbers, so the target slot may still have
        // no entry.
        if (it == entries->end())
            return std::nullopt;
        for (const std::int32_t i : EdgesAtCity(*it->Line, it->CityIndex))
            candidates.push_back(GeomForLineEdge(*it->Line, i));
    } else {
        const RailLines::PointList children = m_lines->TownChildren(x, z);
        const std::optional<PlanPoint> town =
            TownAtLadderSlot(x, z, target, *children, [&](std::int64_t ox, std::int64_t oz) {
                return m_lines->TownLadderSlot(x, z, ox, oz);
            });
        if (!town)
            return std::nullopt;
        candidates.push_back(TownBranchGeomFor(town->X, town->Z));
    }
    return FirstTerminatingMember(candidates, x, z, h.Town, culled, terminus);
}

bool RailNetworkGen::SameComplexSlot(const StationHalf& a, const StationHalf& b)
{
    return a.Town == b.Town && a.Site.BlockX == b.Site.BlockX && a.Site.BlockZ == b.Site.BlockZ &&
           a.Site.Dir == b.Site.Dir;
}

std::optional<RailNetworkGen::ComplexMember> RailNetworkGen::TerminalNeighbor(const StationHalf& h,
                                                                              std::int32_t dir) const
{
    std::optional<ComplexMember> r = TerminalNeighborRaw(h, dir);
    if (!r)
        return std::nullopt;
    // Looking back from the neighbour must land on h's own slot: slot 1 finds 2 going up, and 2
    // must find 1 going down. This fails when no unculled route terminates in h's slot, so
    // neighbours always agree about each other.
    const std::optional<ComplexMember> back = TerminalNeighborRaw(r->Half, -dir);
    if (!back || !SameComplexSlot(back->Half, h))
        return std::nullopt;
    return r;
}

bool RailNetworkGen::ArrivalsAtLevel(std::span<const std::int32_t> levels, std::int32_t target)
{
    // all_of is true for an empty range, so a line with no usable edge has to be turned down
    // explicitly.
    return !levels.empty() && std::all_of(levels.begin(), levels.end(), [&](std::int32_t v) { return v == target; });
}

// Every line at the city must bring all its unculled edges in at one above the hub level. A city
// without lines passes, as there is nothing to contradict it.
bool RailNetworkGen::HubGroupsLevel(std::int64_t bx, std::int64_t bz) const
{
    const std::int32_t target = HubLevelFor(bx, bz) + 1;
    const RailLines::EntryList entries = m_lines->LinesAtCity(bx, bz);
    for (const RailLines::LineEntry& e : *entries) {
        std::vector<std::int32_t> levels;
        for (const std::int32_t i : EdgesAtCity(*e.Line, e.CityIndex)) {
            const RouteGeomPtr g = GeomForLineEdge(*e.Line, i);
            if (!g || EdgeCulled(*g))
                continue;
            const bool useF = !g->F.Town && g->F.Site.BlockX == bx && g->F.Site.BlockZ == bz;
            const ProfilePtr profile = ProfileFor(*g);
            levels.push_back(useF ? profile->LevelF() : profile->LevelS());
        }
        if (!ArrivalsAtLevel(levels, target))
            return false;
    }
    return true;
}

// Both ends of the span count. If mine runs along X at Cross 100 and crossAlong is 500, a leg
// along Z at Cross 500 from 40 to 300 matches, since 40 <= 100 <= 300.
bool RailNetworkGen::CrossesAtStop(const RouteLeg& mine, std::int64_t crossAlong, const RouteLeg& theirs)
{
    return theirs.AlongX != mine.AlongX && theirs.Cross == crossAlong && theirs.A0 <= mine.Cross &&
           mine.Cross <= theirs.A1;
}

RailNetworkGen::InterchangeMatch RailNetworkGen::InterchangePartner(const RouteGeom& geom, const RouteStop& stop) const
{
    const RouteLeg& mine = geom.Leg(stop.Leg);
    const RailRect& b = geom.Bounds;
    for (const RouteGeomPtr& s : RoutesIntersecting(b.MinX, b.MinZ, b.MaxX, b.MaxZ)) {
        if (s->Order == geom.Order)
            continue;
        // Stops are fetched only once a leg really crosses here, and at most once per route.
        StopList stops;
        for (std::int32_t i = 0; i < s->LegCount(); ++i) {
            if (!CrossesAtStop(mine, stop.CrossAlong, s->Leg(i)))
                continue;
            if (!stops)
                stops = StopsFor(*s);
            // The other stop must name this leg's centre line as its own crossing, so a stop
            // merely near the crossing does not pair.
            const auto it = std::find_if(stops->begin(), stops->end(), [&](const RouteStop& p) {
                return p.Interchange && p.Leg == i && p.CrossAlong == mine.Cross;
            });
            if (it != stops->end())
                return {true, s, ProfileFor(*s)->At(i, it->Along) + 1, *it};
        }
    }
    return {};
}

} // namespace Kestrelmoor::WorldGen::Transit
