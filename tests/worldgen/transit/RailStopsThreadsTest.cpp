/*
 * Checks that rail stops, host records, buildings and road surfaces come out the same when eight
 * threads ask a fresh world at once as when one thread asks another world of the same seed.
 * AskStops turns a question number into one answer: the first numbers stand for routes, the rest
 * for grid points. The reference world is asked first, in order, because its routes also form the
 * question list for the race.
 */
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fixtures/ConcurrentAsk.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

constexpr std::uint64_t StopsRaceSeed = 77;
// The spawn city and its neighbours: 6 x 6 blocks.
constexpr std::int64_t StopsRaceMin = -24576;
constexpr std::int64_t StopsRaceMax = 24575;
constexpr std::int64_t StopsRaceGrid = 16;

// Object is the address of the stop list behind an answer. It is compared but never dereferenced,
// and it stays null for grid points and missing routes, where only Text counts.
struct StopsAnswer {
    const void* Object = nullptr;
    std::string Text;

    friend bool operator==(const StopsAnswer&, const StopsAnswer&) = default;
};

// The route of the order near a point on its first leg.
RouteGeomPtr RouteNear(const RailNetworkGen& net, const RouteGeom& like)
{
    const RouteLeg& l = like.Leg(0);
    const std::int64_t mid = l.A0 + (l.A1 - l.A0) / 2;
    const auto [x, z] = RailNetworkGen::StopPoint(l, mid);
    // A rectangle of one point may still meet several routes, so Order picks the right one.
    for (const RouteGeomPtr& g : net.RoutesIntersecting(x, z, x, z))
        if (g->Order == like.Order)
            return g;
    return nullptr;
}

// Per route its stops and host records; per grid point of the window whether a building stands
// there and the road surface.
StopsAnswer AskStops(const Generation::StandardWorld::Parts& parts, const std::vector<RouteGeomPtr>& routes,
                     std::size_t k)
{
    const RailNetworkGen& net = *parts.RailNetwork;
    if (k < routes.size()) {
        // The listed routes belong to the reference world, so the world being asked has to supply
        // its own geometry before its stops are looked up.
        const RouteGeomPtr g = RouteNear(net, *routes[k]);
        if (!g)
            return {nullptr, "missing"};
        const RailNetworkGen::StopList stops = net.StopsFor(*g);
        std::string text;
        for (const RouteStop& s : *stops)
            text += s.ToString();
        for (const RailHostSpec& h : *net.HostSpecsFor(*g))
            text += h.ToString();
        return {stops.get(), text};
    }
    const std::size_t p = k - routes.size();
    // The division rounds down to 3071. For p = 17 that gives column 1, row 1 and the point
    // (-21468, -21414).
    const std::int64_t step = (StopsRaceMax - StopsRaceMin) / StopsRaceGrid;
    const std::int64_t x = StopsRaceMin + static_cast<std::int64_t>(p % StopsRaceGrid) * step + 37;
    const std::int64_t z = StopsRaceMin + static_cast<std::int64_t>(p / StopsRaceGrid) * step + 91;
    const auto entry = parts.Structures->GetZoneEntry(x >> 8, z >> 8);
    return {nullptr,
            fmt::format("{} {} {}", net.BuildingAt(x, z), net.RoadSurface(x, z), entry->Plan->Placements.size())};
}

TEST(RailStopsThreadsTest, EightThreadsPlanTheCityWindowWithTheStructuresStageAsOneDoes)
{
    const auto reference = Generation::StandardWorld::Compose(StopsRaceSeed);
    const std::vector<RouteGeomPtr> routes =
        reference.RailNetwork->RoutesIntersecting(StopsRaceMin, StopsRaceMin, StopsRaceMax, StopsRaceMax);
    ASSERT_GT(routes.size(), 10u);
    const std::size_t n =
        routes.size() + static_cast<std::size_t>(StopsRaceGrid) * static_cast<std::size_t>(StopsRaceGrid);
    std::vector<StopsAnswer> alone(n);
    for (std::size_t k = 0; k < n; ++k)
        alone[k] = AskStops(reference, routes, k);
    std::size_t stops = 0, hosts = 0, buildings = 0;
    for (const RouteGeomPtr& g : routes) {
        stops += reference.RailNetwork->StopsFor(*g)->size();
        hosts += reference.RailNetwork->HostSpecsFor(*g)->size();
    }
    for (std::size_t k = routes.size(); k < n; ++k)
        buildings += alone[k].Text.starts_with("true") ? 1u : 0u;
    std::cout << routes.size() << " routes, " << stops << " stops, " << hosts << " hosts, " << buildings
              << " grid points at buildings\n";
    EXPECT_GT(stops, 5u);
    EXPECT_GT(buildings, 0u);

    // A fresh world: the stops, the rail-host candidates, the zone entries and the street
    // overlays all race; nobody waits on anybody holding a lock.
    const auto fresh = Generation::StandardWorld::Compose(StopsRaceSeed);
    const auto racing = TestFixtures::AskFromRacingThreads<StopsAnswer>(
        n, 8, [&](std::size_t k) { return AskStops(fresh, routes, k); });
    for (std::size_t k = 0; k < n; ++k) {
        // Only Text can match the reference, since two worlds hold different list objects. Between
        // threads the whole answer must match, address included.
        EXPECT_EQ(racing[0][k].Text, alone[k].Text) << k;
        for (const auto& thread : racing)
            EXPECT_EQ(thread[k], racing[0][k]) << "one stop list for every caller, question " << k;
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
