/*
 * Turns planned rail lines into the routes that trains run, and decides where neighbouring edges
 * of a line join. ComposeLine gathers the geometry and end levels of each edge, has them split
 * into runs, and FlushSegment makes one route of each run. Two edges that reach their shared city
 * at different levels cannot join, and the one with the later order is culled; the culling and
 * terminus tests near the end settle this from a common EndMeeting record. Results are remembered
 * per line, edge or edge end, and end levels come from the full deck profiles.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"
#include "worldgen/transit/RouteComposition.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

// Compares block numbers alone and not the Town flag, so the caller must know that both sides
// speak of the same grid.
bool RoutesSiteAt(const StationHalf& half, const PlanPoint& city)
{
    return half.Site.BlockX == city.X && half.Site.BlockZ == city.Z;
}

PlanPoint RoutesCityOf(const StationHalf& half)
{
    return {half.Site.BlockX, half.Site.BlockZ};
}

std::int32_t RoutesColor(std::int32_t lineId)
{
    // The unsigned cast keeps the result in 0 to 5 for negative ids as well: -1 becomes
    // 4294967295, which leaves 3, where a signed remainder would give -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(lineId) % 6u);
}

Seams::RailRouteList RoutesNone()
{
    // One shared empty list, so that a line without routes still yields a list that can be read
    // and not a null pointer.
    static const Seams::RailRouteList none = std::make_shared<const std::vector<Simulation::RailRoute>>();
    return none;
}

Simulation::RailRoute RoutesMake(std::int32_t id, std::int32_t a, std::int32_t b, RouteComposition::JoinedPoints points,
                                 bool circular, Simulation::RailLineKind kind, std::int32_t color)
{
    Simulation::RailRoute r;
    r.Id = id;
    r.StationA = a;
    r.StationB = b;
    r.Waypoints = std::make_shared<const std::vector<Core::Worlds::VoxelCoord>>(std::move(points.Waypoints));
    r.Stops = std::make_shared<const std::vector<std::int32_t>>(std::move(points.Stops));
    r.Circular = circular;
    r.Kind = kind;
    r.ColorIndex = color;
    return r;
}

} // namespace

// The two special kinds are composed from edge 0 alone; every other kind may have many edges and
// goes through ComposeLine. All three share the m_composed cache, which works because the kind is
// part of the key.
Seams::RailRouteList RailNetworkGen::ComposeAny(const RailLine& line) const
{
    switch (line.Kind) {
    case Simulation::RailLineKind::CrossCountry: return ComposeCrossCountry(line);
    case Simulation::RailLineKind::TownBranch: return ComposeTownBranch(line);
    default: return ComposeLine(line);
    }
}

namespace {

// The composed-routes key: the kind and the first two cities name a line; its packed id does not.
auto RoutesLineKey(const RailLine& line)
{
    // A city the line lacks is replaced by a default point. Two lines of one kind that begin with
    // the same two cities in the same order would share a cached result.
    const PlanPoint a = line.CityCount() > 0 ? line.Cities->at(0) : PlanPoint{};
    const PlanPoint b = line.CityCount() > 1 ? line.Cities->at(1) : PlanPoint{};
    return std::array<std::int64_t, 5>{static_cast<std::int64_t>(line.Kind), a.X, a.Z, b.X, b.Z};
}

} // namespace

Seams::RailRouteList RailNetworkGen::ComposeLine(const RailLine& line) const
{
    const auto k = RoutesLineKey(line);
    return Memoised(m_composed, {k[0], k[1], k[2], k[3], k[4]}, [&]() -> Seams::RailRouteList {
        const std::int32_t n = line.EdgeCount();
        // A negative edge count is raised to zero before the cast, which would otherwise ask for
        // an enormous vector.
        std::vector<RouteGeomPtr> geoms(static_cast<std::size_t>(std::max(n, 0)));
        std::vector<bool> forward(geoms.size(), true);
        std::vector<std::optional<RouteComposition::EdgeLevels>> levels(geoms.size());
        for (std::int32_t i = 0; i < n; ++i) {
            const auto idx = static_cast<std::size_t>(i);
            const auto [a, b] = line.Edge(i);
            const RailLines::EdgeKeyValue key = RailLines::EdgeKey(a.X, a.Z, b.X, b.Z);
            RouteGeomPtr g = EdgeGeomFor(key.X, key.Z, key.AlongX);
            // The edge's entry in levels stays empty, which is how Runs learns of the gap.
            // FlushSegment dereferences the geometry of every edge in a run, so a run must not
            // contain such an edge.
            if (!g || EdgeCulled(*g))
                continue;
            // Whether the geometry runs from the edge's first city to its second.
            forward[idx] = RoutesSiteAt(g->F, a);
            // The level at the edge's first city comes first. With a geometry that runs the other
            // way, forward is false and the pair is read as S, then F.
            levels[idx] = RouteComposition::EdgeLevels{EndLevel(*g, forward[idx]), EndLevel(*g, !forward[idx])};
            geoms[idx] = std::move(g);
        }
        std::vector<Simulation::RailRoute> routes;
        for (const RouteComposition::EdgeRun& run : RouteComposition::Runs(levels, line.Circular))
            routes.push_back(FlushSegment(line, geoms, forward, run.Edges, run.Closed));
        if (routes.empty())
            return RoutesNone();
        return std::make_shared<const std::vector<Simulation::RailRoute>>(std::move(routes));
    });
}

// The run must hold at least one edge, since its front and back name the end cities. Each edge
// carries its forward flag into the join, so geometries laid out against the line's direction can
// be told apart.
Simulation::RailRoute RailNetworkGen::FlushSegment(const RailLine& line, std::span<const RouteGeomPtr> geoms,
                                                   const std::vector<bool>& forward, std::span<const std::int32_t> run,
                                                   bool closed) const
{
    std::vector<RouteComposition::EdgePoints> edges;
    edges.reserve(run.size());
    for (const std::int32_t idx : run) {
        auto [wp, st] = WaypointsWithStops(*geoms[static_cast<std::size_t>(idx)]);
        edges.push_back({std::move(wp), std::move(st), forward[static_cast<std::size_t>(idx)]});
    }
    const auto first = static_cast<std::size_t>(run.front());
    const auto last = static_cast<std::size_t>(run.back());
    const RouteGeom& f = *geoms[first];
    const RouteGeom& l = *geoms[last];
    // The route starts at the outer end of its first edge and ends at the outer end of its last.
    // That outer end is F or S depending on whether the geometry follows the line.
    const PlanPoint start = RoutesCityOf(forward[first] ? f.F : f.S);
    const PlanPoint end = RoutesCityOf(forward[last] ? l.S : l.F);
    const std::int32_t a = Outdoor::CityGrid::EncodeId(start.X, start.Z, SlotAt(start.X, start.Z, line));
    // A closed run comes back to where it began, so both station ids are the same.
    const std::int32_t b = closed ? a : Outdoor::CityGrid::EncodeId(end.X, end.Z, SlotAt(end.X, end.Z, line));
    // A route over part of a line takes its first edge's order as its id.
    const std::int32_t id = static_cast<std::int32_t>(run.size()) == line.EdgeCount()
                                ? line.Id
                                : Outdoor::CityGrid::EncodeId(f.Order.BlockX, f.Order.BlockZ, f.Order.Dir);
    // The colour comes from the line's id even when the route has an id of its own, so all pieces
    // of a split line look alike.
    return RoutesMake(id, a, b, RouteComposition::Join(edges), closed, line.Kind, RoutesColor(line.Id));
}

// City 1 of the line must be the town, and Cities->at throws when it is absent. The route's id
// also serves as its second station, and its colour index is fixed at 0 instead of being derived
// from the id.
Seams::RailRouteList RailNetworkGen::ComposeTownBranch(const RailLine& line) const
{
    const auto k = RoutesLineKey(line);
    return Memoised(m_composed, {k[0], k[1], k[2], k[3], k[4]}, [&]() -> Seams::RailRouteList {
        const RouteGeomPtr g = GeomForLineEdge(line, 0);
        if (!g)
            return RoutesNone();
        auto [wp, st] = WaypointsWithStops(*g);
        // From the parent to the town.
        const RouteComposition::EdgePoints edge{std::move(wp), std::move(st), !g->F.Town};
        const PlanPoint& town = line.Cities->at(1);
        const RailLines::TownParent p = m_lines->TownParentOf(town.X, town.Z);
        // A slot is looked up just for a hub parent; any other kind of parent is encoded with the
        // fixed number 7 in its place.
        const std::int32_t a = p.Kind == RailLines::TownParentKind::Hub
                                   ? Outdoor::CityGrid::EncodeId(p.Ax, p.Az, SlotAt(p.Ax, p.Az, line))
                                   : Outdoor::CityGrid::EncodeId(p.Ax, p.Az, 7);
        // A branch's id is its town's halt id.
        return std::make_shared<const std::vector<Simulation::RailRoute>>(
            1, RoutesMake(line.Id, a, line.Id, RouteComposition::Join(std::span(&edge, 1)), false,
                          Simulation::RailLineKind::TownBranch, 0));
    });
}

Seams::RailRouteList RailNetworkGen::ComposeCrossCountry(const RailLine& line) const
{
    const auto k = RoutesLineKey(line);
    return Memoised(m_composed, {k[0], k[1], k[2], k[3], k[4]}, [&]() -> Seams::RailRouteList {
        const RouteGeomPtr g = GeomForLineEdge(line, 0);
        // Leaves before the cities are read, since at(1) would throw on a line with fewer than
        // two.
        if (!g || line.CityCount() < 2)
            return RoutesNone();
        auto [wp, st] = WaypointsWithStops(*g);
        const PlanPoint& c0 = line.Cities->at(0);
        const PlanPoint& c1 = line.Cities->at(1);
        const RouteComposition::EdgePoints edge{std::move(wp), std::move(st), RoutesSiteAt(g->F, c0)};
        const std::int32_t a = Outdoor::CityGrid::EncodeId(c0.X, c0.Z, SlotAt(c0.X, c0.Z, line));
        const std::int32_t b = Outdoor::CityGrid::EncodeId(c1.X, c1.Z, SlotAt(c1.X, c1.Z, line));
        return std::make_shared<const std::vector<Simulation::RailRoute>>(
            1, RoutesMake(line.Id, a, b, RouteComposition::Join(std::span(&edge, 1)), false,
                          Simulation::RailLineKind::CrossCountry, RoutesColor(line.Id)));
    });
}

// Can be costly: it needs the full profile, and so the profiles of the earlier routes that this
// one depends on.
std::int32_t RailNetworkGen::EndLevel(const RouteGeom& geom, bool atF) const
{
    const ProfilePtr profile = ProfileFor(geom);
    return atF ? profile->LevelF() : profile->LevelS();
}

// Finds the edge on the other side of the city at the given end, within the same line. Geom stays
// null when the order is no city edge, the line or city is not found, or the edge has no neighbour
// there.
RailNetworkGen::Adjacent RailNetworkGen::AdjacentEdge(const RouteGeom& geom, bool atF) const
{
    const RouteOrder& o = geom.Order;
    // Only edges of city lines have neighbours; a corridor or town order read as an edge key
    // would name an unrelated city edge.
    if (o.Dir != 2 && o.Dir != 4)
        return {};
    const RailLinePtr line = m_lines->LineOfEdge(o.BlockX, o.BlockZ, o.Dir == 2);
    if (!line)
        return {};
    const PlanPoint city = RoutesCityOf(atF ? geom.F : geom.S);
    const std::int32_t k = line->CityIndexOf(city.X, city.Z);
    if (k < 0)
        return {};
    Adjacent result;
    for (const std::int32_t t : EdgesAtCity(*line, k)) {
        const auto [a, b] = line->Edge(t);
        const RailLines::EdgeKeyValue key = RailLines::EdgeKey(a.X, a.Z, b.X, b.Z);
        // EdgesAtCity also lists the edge we came from, so the one whose key equals this order is
        // passed over.
        if (key.X != o.BlockX || key.Z != o.BlockZ || key.AlongX != (o.Dir == 2))
            result.Geom = EdgeGeomFor(key.X, key.Z, key.AlongX);
    }
    // Tells which end of the neighbour touches the shared city, so that its level is read at the
    // right end.
    result.AtF = result.Geom && RoutesSiteAt(result.Geom->F, city);
    return result;
}

// Without a neighbour, Level is not filled in, so the tests below look at Neighbour before they
// compare levels.
RailNetworkGen::EndMeeting RailNetworkGen::MeetingAt(const RouteGeom& geom, bool atF, const Adjacent& adjacent) const
{
    EndMeeting m;
    m.Terminus = atF ? geom.Line.FTerminus : geom.Line.STerminus;
    m.Order = geom.Order;
    // The levels are only needed (and the profiles only built) when the line goes on there.
    if (!m.Terminus && adjacent.Geom) {
        m.Level = EndLevel(geom, atF);
        m.Neighbour.emplace(adjacent.Geom->Order, EndLevel(*adjacent.Geom, adjacent.AtF));
    }
    return m;
}

// Looks at one shared city. If two edges arrive at levels 70 and 74, the one with the later order
// gets true and the other, seeing the same pair from its side, gets false, so one of them survives
// this meeting.
bool RailNetworkGen::CulledAtEnd(const EndMeeting& end)
{
    if (end.Terminus || !end.Neighbour || end.Neighbour->second == end.Level)
        return false;
    return end.Neighbour->first < end.Order;
}

// With no neighbour, or one at another level, the service ends here. Equal levels leave the answer
// open, because the neighbour may still be culled at its far end.
std::optional<bool> RailNetworkGen::TerminusAtEnd(const EndMeeting& end)
{
    if (end.Terminus || !end.Neighbour || end.Neighbour->second != end.Level)
        return true;
    return std::nullopt;
}

bool RailNetworkGen::CulledAt(const RouteGeom& geom, bool atF) const
{
    const bool terminus = atF ? geom.Line.FTerminus : geom.Line.STerminus;
    return CulledAtEnd(MeetingAt(geom, atF, terminus ? Adjacent{} : AdjacentEdge(geom, atF)));
}

// One bad end is enough to cull the whole edge. The decision rests on levels and orders and does
// not ask whether the neighbour is culled, so neighbouring edges do not wait for each other's
// answer.
bool RailNetworkGen::EdgeCulled(const RouteGeom& geom) const
{
    return Memoised(m_culled, OrderKey(geom.Order), [&] { return CulledAt(geom, true) || CulledAt(geom, false); });
}

bool RailNetworkGen::IsServiceTerminus(const RouteGeom& geom, bool atF) const
{
    Key key = OrderKey(geom.Order);
    // Both ends share one order, so without this mark the answer for one end would be returned for
    // the other.
    key.D = atF ? 1 : 0;
    return Memoised(m_termini, key, [&] { return ComputeServiceTerminus(geom, atF); });
}

bool RailNetworkGen::ComputeServiceTerminus(const RouteGeom& geom, bool atF) const
{
    const bool terminus = atF ? geom.Line.FTerminus : geom.Line.STerminus;
    const Adjacent adj = terminus ? Adjacent{} : AdjacentEdge(geom, atF);
    if (const std::optional<bool> decided = TerminusAtEnd(MeetingAt(geom, atF, adj)))
        return *decided;
    // The neighbour exists here: TerminusAtEnd leaves the question open only if MeetingAt recorded
    // one, and that needs adj.Geom.
    return EdgeCulled(*adj.Geom);
}

} // namespace Kestrelmoor::WorldGen::Transit
