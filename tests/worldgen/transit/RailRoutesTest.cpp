/*
 * Checks the composed rail routes around the spawn city against the lines, edge geometries and
 * stations they come from. Box queries, station lookups, bounds and per-line composition are asked
 * of one shared network and must agree with each other, often down to the very same array. The
 * list of routes in the window is built on first use and then read by several tests, so nothing
 * may change it. Two tests stand apart: one makes a network of its own to see geometries built on
 * demand, and one feeds hand-made edge ends to the static culling rules.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

using Outdoor::CityGrid;
using Simulation::RailLineKind;
using Simulation::RailRoute;

constexpr std::uint64_t RoutesSeed = 77;
// Blocks -4 ... 3 around the spawn city.
constexpr std::int64_t RoutesWindowMin = -32768;
// Both limits are inclusive: 65536 columns a side, which at eight blocks a side makes 8192 columns
// per block.
constexpr std::int64_t RoutesWindowMax = 32767;

const RailNetworkGen& RoutesNetwork()
{
    // A plain reference comes back, with no share in the world's ownership, so the fixture's world
    // has to outlive each use of it.
    return Outdoor::SharedOutdoorWorld(RoutesSeed)->RailGeometry();
}

const std::vector<RailRoute>& WindowRoutes()
{
    // Composed once, at the first call. References to its elements stay good for the whole test
    // run, which lets tests hold on to front().
    static const std::vector<RailRoute> routes =
        RoutesNetwork().RoutesInBox(RoutesWindowMin, RoutesWindowMin, RoutesWindowMax, RoutesWindowMax);
    return routes;
}

bool IsCityLine(RailLineKind kind)
{
    return kind == RailLineKind::Trunk || kind == RailLineKind::Branch || kind == RailLineKind::Orbital;
}

TEST(RailRoutesTest, TheRoutesOfTheSpawnRegionRunFromStationToStationWithOrderedStops)
{
    const RailNetworkGen& net = RoutesNetwork();
    const auto& routes = WindowRoutes();
    // A floor on the count, so that the loop below cannot pass by having next to nothing to look
    // at.
    ASSERT_GT(routes.size(), 20u);
    std::set<RailLineKind> kinds;
    std::size_t withStops = 0;
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const RailRoute& r = routes[i];
        SCOPED_TRACE(r.ToString());
        kinds.insert(r.Kind);
        if (i > 0) {
            EXPECT_LT(routes[i - 1].Id, r.Id) << "sorted by id, each once";
        }
        // Must be an ASSERT: both arrays are dereferenced from here on.
        ASSERT_TRUE(r.Waypoints && r.Stops);
        const auto& wp = *r.Waypoints;
        ASSERT_GE(wp.size(), 2u);
        const auto n = static_cast<std::int32_t>(wp.size());
        // Stops are indices into the waypoints, rising strictly and never naming an end: with 5
        // waypoints only 1, 2 and 3 are allowed. The next test's binary search depends on this
        // order.
        for (std::size_t k = 0; k < r.Stops->size(); ++k) {
            const std::int32_t s = (*r.Stops)[k];
            EXPECT_GT(s, 0);
            EXPECT_LT(s, n - 1);
            if (k > 0) {
                EXPECT_LT((*r.Stops)[k - 1], s);
            }
        }
        withStops += r.Stops->empty() ? 0u : 1u;
        // A ring repeats its first waypoint as its last and has one station for both ends.
        if (r.Circular) {
            EXPECT_EQ(wp.front(), wp.back());
            EXPECT_EQ(r.StationA, r.StationB);
        }
        const RailRect b = net.RouteBounds(r);
        for (const auto& p : wp) {
            EXPECT_LE(b.MinX, p.X);
            EXPECT_GE(b.MaxX, p.X);
            EXPECT_LE(b.MinZ, p.Z);
            EXPECT_GE(b.MaxZ, p.Z);
        }
        EXPECT_TRUE(b.Meets({RoutesWindowMin, RoutesWindowMin, RoutesWindowMax, RoutesWindowMax}));
        EXPECT_GE(r.ColorIndex, 0);
        EXPECT_LT(r.ColorIndex, 6);
        if (r.Kind == RailLineKind::TownBranch) {
            EXPECT_EQ(r.ColorIndex, 0);
            EXPECT_EQ(r.StationB, r.Id) << "a branch ends at its town's halt";
        }
        // The end stations know the route.
        for (const std::int32_t station : {r.StationA, r.StationB}) {
            // The lookup goes the other way, from station to routes. A ring asks the same station
            // twice, which does no harm.
            const Seams::RailRouteList from = net.RoutesFrom(station);
            EXPECT_TRUE(std::find(from->begin(), from->end(), r) != from->end()) << "station " << station;
        }
    }
    EXPECT_GT(withStops, 5u);
    EXPECT_TRUE(kinds.contains(RailLineKind::Trunk));
    EXPECT_TRUE(kinds.contains(RailLineKind::CrossCountry));
    EXPECT_TRUE(kinds.contains(RailLineKind::TownBranch));
}

TEST(RailRoutesTest, EveryCityWhereTwoEdgesJoinIsAStopAndNoServiceEndsThere)
{
    const RailNetworkGen& net = RoutesNetwork();
    std::size_t joints = 0;
    for (const RailRoute& r : WindowRoutes()) {
        if (!IsCityLine(r.Kind))
            continue;
        SCOPED_TRACE(r.ToString());
        // The line of the route: the one its first station lists at the decoded slot.
        const auto a = CityGrid::DecodeId(r.StationA);
        // Stays null when no line at the city has the slot; the ASSERT after the loop catches that
        // before the line is used.
        RailLinePtr line;
        for (const auto& e : *net.Lines().LinesAtCity(a.BlockX, a.BlockZ))
            if (e.Slot == a.Slot)
                line = e.Line;
        ASSERT_TRUE(line);
        const auto& wp = *r.Waypoints;
        // Goes over the line's own edges and looks for their anchors among the route's waypoints.
        // Edges without geometry and culled ones are passed over, as no joint is expected from
        // them.
        for (std::int32_t i = 0; i < line->EdgeCount(); ++i) {
            const RouteGeomPtr g = net.GeomForLineEdge(*line, i);
            if (!g || net.EdgeCulled(*g))
                continue;
            for (const bool atF : {true, false}) {
                const StationHalf& h = atF ? g->F : g->S;
                // The first and last waypoints are left out: a route may end there, and the check
                // below needs a waypoint on either side of k.
                for (std::size_t k = 1; k + 1 < wp.size(); ++k) {
                    if (wp[k].X != h.AnchorX || wp[k].Z != h.AnchorZ)
                        continue;
                    // Counts matches of an edge's half with a waypoint, not places, so one joint
                    // can count more than once. The total only has to show that something was
                    // checked.
                    ++joints;
                    EXPECT_TRUE(std::binary_search(r.Stops->begin(), r.Stops->end(), static_cast<std::int32_t>(k)))
                        << "joint at waypoint " << k;
                    EXPECT_FALSE(net.IsServiceTerminus(*g, atF)) << "trains run on through " << g->Order.ToString();
                    EXPECT_FALSE(wp[k - 1] == wp[k] || wp[k + 1] == wp[k]) << "the joint stands once";
                }
            }
        }
    }
    EXPECT_GT(joints, 0u) << "the window holds a route over more than one edge";
}

TEST(RailRoutesTest, CrossCountryAndTownRoutesAreNeverCulledAndEndAtBothEnds)
{
    const RailNetworkGen& net = RoutesNetwork();
    std::size_t seen = 0;
    for (const RouteGeomPtr& g :
         net.RoutesIntersecting(RoutesWindowMin, RoutesWindowMin, RoutesWindowMax, RoutesWindowMax)) {
        // Only edges with a Dir of 5 or more are checked here. They have no neighbour at either
        // end, so no level step can cull them and both ends are termini.
        if (g->Order.Dir < 5)
            continue;
        ++seen;
        EXPECT_FALSE(net.EdgeCulled(*g)) << g->Order.ToString();
        EXPECT_TRUE(net.IsServiceTerminus(*g, true)) << g->Order.ToString();
        EXPECT_TRUE(net.IsServiceTerminus(*g, false)) << g->Order.ToString();
        EXPECT_FALSE(net.AdjacentEdge(*g, true).Geom) << "only city edges have neighbours";
    }
    EXPECT_GT(seen, 10u);
}

// The stored geometries of an area are the ones the shared list holds, in its order, whether the
// scan finds them built (a second ask, a smaller area inside a built one) or builds them first.
TEST(RailRoutesTest, StoredRoutesAreTheNetworksOwnInTheSharedListsOrder)
{
    // A network of its own, since earlier tests may already have had the shared one build these
    // areas.
    const RailNetworkGen fresh(Outdoor::SharedOutdoorWorld(RoutesSeed));
    // The stored scan has to be asked first. The other way round the shared list would build the
    // area, and the scan would never be seen building anything.
    const auto same = [&](std::int64_t x0, std::int64_t z0, std::int64_t x1, std::int64_t z1) {
        const std::vector<const RouteGeom*> stored = fresh.StoredRoutesIntersecting(x0, z0, x1, z1);
        const std::vector<RouteGeomPtr> shared = fresh.RoutesIntersecting(x0, z0, x1, z1);
        std::vector<const RouteGeom*> own;
        for (const RouteGeomPtr& g : shared)
            own.push_back(g.get());
        // Compares addresses, so an equal copy of a geometry would fail as surely as a different
        // order.
        EXPECT_EQ(stored, own) << x0 << "," << z0 << " " << x1 << "," << z1;
        return stored.size();
    };
    EXPECT_GT(same(-4096, -4096, 4095, 4095), 0u) << "the spawn area has routes";
    EXPECT_GT(same(-16384, -2048, 16383, 2047), 0u);
    // Lies inside the first box, so the scan meets an area already built. The result may be empty;
    // only the agreement counts.
    same(100, 100, 131, 131);
    same(1 << 20, -(1 << 20), (1 << 20) + 31, -(1 << 20) + 31);
}

TEST(RailRoutesTest, TheEndRulesDropTheLaterOfTwoEdgesMeetingAtDifferentLevels)
{
    // late is greater in its first and third fields but smaller in the second, so an order led by
    // the second field would swap the results of the first two cases.
    const RouteOrder early{0, 5, 2}, late{1, -5, 4};
    using Meeting = RailNetworkGen::EndMeeting;
    struct Case {
        std::string Name;
        Meeting End;
        bool Culled;
        std::optional<bool> Terminus; // none: decided by the neighbour's own culling
    };
    // The first two cases are one meeting seen from both sides, levels 30 and 34: the later edge
    // is culled, and the earlier one stays and becomes a terminus because its neighbour is gone.
    const std::vector<Case> cases{
        {"the later edge at a level step", {false, late, 30, std::pair{early, 34}}, true, true},
        {"the earlier edge at the same step", {false, early, 34, std::pair{late, 30}}, false, true},
        {"equal levels run on", {false, late, 30, std::pair{early, 30}}, false, std::nullopt},
        {"the line ends here", {true, late, 30, std::nullopt}, false, true},
        {"no neighbour drawn", {false, late, 30, std::nullopt}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RailNetworkGen::CulledAtEnd(c.End), c.Culled);
        // Compares optionals, so an undecided end differs from a plain false.
        EXPECT_EQ(RailNetworkGen::TerminusAtEnd(c.End), c.Terminus);
    }
}

TEST(RailRoutesTest, RoutesFromAnswersTheSameArrayAndOneEmptyArrayForUnknownIds)
{
    const RailNetworkGen& net = RoutesNetwork();
    const auto& r = WindowRoutes().front();
    const Seams::RailRouteList from = net.RoutesFrom(r.StationA);
    // Without this the identity check below could be met by the shared empty array.
    ASSERT_FALSE(from->empty());
    EXPECT_EQ(net.RoutesFrom(r.StationA), from) << "the very same array";
    // A slot that names no line at a block without city, and one at a city with few lines.
    const Seams::RailRouteList none = net.RoutesFrom(CityGrid::EncodeId(4000, 4000, 3));
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(net.RoutesFrom(CityGrid::EncodeId(4000, 4000, 3)), none);
    EXPECT_EQ(net.RoutesFrom(CityGrid::EncodeId(4000, 4001, 2)), none) << "one shared empty array";
    // Routes asked twice are equal: the same waypoint and stop arrays.
    const auto again = net.RoutesInBox(RoutesWindowMin, RoutesWindowMin, RoutesWindowMax, RoutesWindowMax);
    EXPECT_EQ(again, WindowRoutes());
}

TEST(RailRoutesTest, RoutesInBoxKeepsRoutesWhoseWaypointsMeetTheBox)
{
    const RailNetworkGen& net = RoutesNetwork();
    const RailRoute& r = WindowRoutes().front();
    const RailRect b = net.RouteBounds(r);
    const auto holds = [&](std::int64_t minX, std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ) {
        const auto found = net.RoutesInBox(minX, minZ, maxX, maxZ);
        return std::find(found.begin(), found.end(), r) != found.end();
    };
    // The corner of the bounds has to count as a hit whether or not a waypoint stands in that very
    // column.
    EXPECT_TRUE(holds(b.MinX, b.MinZ, b.MinX, b.MinZ)) << "a box of one column at the corner";
    EXPECT_TRUE(holds(b.MaxX, b.MaxZ, b.MaxX + 5, b.MaxZ + 5));
    // The maximum is inclusive, so one column past it is the first miss. The box spans the full Z
    // range, leaving X alone to decide.
    EXPECT_FALSE(holds(b.MaxX + 1, b.MinZ, b.MaxX + 40, b.MaxZ)) << "just east of every waypoint";
    EXPECT_FALSE(holds(b.MinX, b.MaxZ + 1, b.MaxX, b.MaxZ + 40)) << "just south of every waypoint";
    // The open sea far from every city.
    const std::int64_t far = std::int64_t{1} << 40;
    EXPECT_TRUE(net.RoutesInBox(far, far, far + 255, far + 255).empty());

    // The copy still shares the stop array; only its own waypoint pointer is cleared. Its bounds
    // must come out inverted, minimum above maximum, so that no column lies inside.
    RailRoute bare = r;
    bare.Waypoints = nullptr;
    const RailRect empty = net.RouteBounds(bare);
    EXPECT_GT(empty.MinX, empty.MaxX);
    EXPECT_GT(empty.MinZ, empty.MaxZ);
}

// Line ids keep 13 bits of each coordinate: towns 8192 cells apart share their branch's id, and
// still get routes of their own.
TEST(RailRoutesTest, BranchesOfTownsSharingAPackedIdKeepTheirOwnRoutesAndBounds)
{
    const RailNetworkGen& net = RoutesNetwork();
    const RailLinePtr near = net.Lines().TownBranchLine(13, -55);
    const RailLinePtr far = net.Lines().TownBranchLine(13 + 8192, -55);
    ASSERT_TRUE(near && far);
    // Makes sure the two ids really collide: 13 + 8192 = 8205, which leaves 13 in the low 13 bits.
    ASSERT_EQ(near->Id, far->Id);
    const Seams::RailRouteList a = net.ComposeAny(*near);
    const Seams::RailRouteList b = net.ComposeAny(*far);
    ASSERT_EQ(a->size(), 1u);
    ASSERT_EQ(b->size(), 1u);
    const RailRoute& ra = a->front();
    const RailRoute& rb = b->front();
    EXPECT_EQ(ra.Id, rb.Id);
    EXPECT_NE(ra.Waypoints, rb.Waypoints);
    // 8192 towns of 1024 columns are 8388608 columns. The tolerance of one town's width allows for
    // halts standing at different places within their cells.
    EXPECT_NEAR(static_cast<double>(rb.Waypoints->back().X - ra.Waypoints->back().X), 8192.0 * 1024.0, 1024.0)
        << "the far town's route ends at the far town";
    const RailRect ba = net.RouteBounds(ra), bb = net.RouteBounds(rb);
    EXPECT_NE(ba, bb);
    EXPECT_GT(bb.MinX, ba.MaxX);
    // Asked again, each keeps its own.
    EXPECT_EQ(net.ComposeAny(*near), a);
    EXPECT_EQ(net.ComposeAny(*far), b);
    // Asked after the far route's bounds, so an answer remembered by id alone would return the far
    // town's rectangle here.
    EXPECT_EQ(net.RouteBounds(ra), ba);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
