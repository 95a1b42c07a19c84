/*
 * Lets eight threads ask a newly composed world for the routes of the same stations at once. Each
 * thread must get the same objects as the others, and their content must match what a second world
 * of the same seed gives a single thread. Answers are reduced to addresses and text, so both
 * demands are plain comparisons.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ConcurrentAsk.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

constexpr std::uint64_t RoutesRaceSeed = 77;
constexpr std::int64_t RoutesRaceMin = -24576;
constexpr std::int64_t RoutesRaceMax = 24575;

// The addresses are compared and never followed. They mean something only between answers of one
// network; across two worlds just Text can be equal.
struct RoutesAnswer {
    const void* Array = nullptr;
    std::vector<const void*> Waypoints;
    std::string Text;

    friend bool operator==(const RoutesAnswer&, const RoutesAnswer&) = default;
};

// Spells out waypoints and stops too, so a route with the right ends but a wrong path still
// differs.
std::string RoutesText(const Seams::RailRouteList& routes)
{
    std::string text;
    for (const Simulation::RailRoute& r : *routes) {
        text += r.ToString() + ":";
        for (const auto& p : *r.Waypoints)
            text += p.ToString();
        for (const std::int32_t s : *r.Stops)
            text += "," + std::to_string(s);
        text += ";";
    }
    return text;
}

RoutesAnswer RoutesAnswerOf(const Seams::RailRouteList& routes)
{
    RoutesAnswer a{routes.get(), {}, RoutesText(routes)};
    for (const Simulation::RailRoute& r : *routes)
        a.Waypoints.push_back(r.Waypoints.get());
    return a;
}

// Every end station of the region's routes, in the order the region lists them.
std::vector<std::int32_t> RaceStations(const RailNetworkGen& net)
{
    std::vector<std::int32_t> ids;
    for (const auto& r : net.RoutesInBox(RoutesRaceMin, RoutesRaceMin, RoutesRaceMax, RoutesRaceMax))
        for (const std::int32_t id : {r.StationA, r.StationB})
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
    return ids;
}

TEST(RailRoutesThreadsTest, EightRacingThreadsGetTheSameRouteObjectsWithTheRoutesOneThreadComposes)
{
    // The station list is taken from this world as well: asking the raced one for its region would
    // compose routes before the race.
    const auto reference = Generation::StandardWorld::Compose(RoutesRaceSeed);
    const std::vector<std::int32_t> stations = RaceStations(*reference.RailNetwork);
    ASSERT_GT(stations.size(), 10u);
    std::vector<std::string> alone;
    for (const std::int32_t id : stations)
        alone.push_back(RoutesText(reference.RailNetwork->RoutesFrom(id)));

    const auto fresh = Generation::StandardWorld::Compose(RoutesRaceSeed);
    const RailNetworkGen& net = *fresh.RailNetwork;
    const auto answers = TestFixtures::AskFromRacingThreads<RoutesAnswer>(
        stations.size(), 8, [&](std::size_t k) { return RoutesAnswerOf(net.RoutesFrom(stations[k])); });
    for (std::size_t k = 0; k < stations.size(); ++k) {
        EXPECT_EQ(answers[0][k].Text, alone[k]) << "station " << stations[k];
        // Thread 0 is the yardstick, and its text was just checked, so equality carries that
        // result to the others.
        for (std::size_t t = 1; t < answers.size(); ++t)
            EXPECT_EQ(answers[t][k], answers[0][k]) << "thread " << t << ", station " << stations[k];
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
