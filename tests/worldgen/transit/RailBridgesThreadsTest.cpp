/*
 * Checks that the humps and bridge spans a rail network gives to several threads are those one
 * thread gets. A first pass on one thread renders both lists of each route in the window as text
 * and tests them against rules for the deck, the towers and the waypoints. A second network
 * composed from the same seed is then asked for the same routes from threads, and its answers are
 * compared by text and by list address.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fixtures/ConcurrentAsk.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

constexpr std::uint64_t BridgesRaceSeed = 77;
constexpr std::int64_t BridgesRaceMin = -24576;
constexpr std::int64_t BridgesRaceMax = 24575;

// The addresses serve identity checks only and keep no list alive. The defaulted equality covers
// them too, so two answers with equal text from separately built lists count as different.
struct HumpBridgeAnswer {
    const void* Humps = nullptr;
    const void* Spans = nullptr;
    std::string Text;

    friend bool operator==(const HumpBridgeAnswer&, const HumpBridgeAnswer&) = default;
};

// The slash keeps the two lists apart: a route with one span and no hump gives "/span;", one hump
// and no span gives "hump;/".
std::string HumpBridgeText(const RailNetworkGen::HumpList& humps, const RailNetworkGen::SpanList& spans)
{
    std::string text;
    for (const DeckHump& h : *humps)
        text += h.ToString() + ";";
    text += "/";
    for (const RailNetworkGen::BridgeSpan& s : *spans)
        text += s.ToString() + ";";
    return text;
}

TEST(RailBridgesThreadsTest, EightThreadsGetTheHumpsAndSpansOneThreadComputes)
{
    const auto reference = Generation::StandardWorld::Compose(BridgesRaceSeed);
    const RailNetworkGen& one = *reference.RailNetwork;
    const std::vector<RouteGeomPtr> routes =
        one.RoutesIntersecting(BridgesRaceMin, BridgesRaceMin, BridgesRaceMax, BridgesRaceMax);
    ASSERT_GT(routes.size(), 4u);
    std::vector<std::string> alone;
    std::size_t humpCount = 0;
    for (const RouteGeomPtr& g : routes) {
        const auto humps = one.HumpsFor(*g);
        const auto spans = one.BridgeSpansFor(*g);
        alone.push_back(HumpBridgeText(humps, spans));
        humpCount += humps->size();
        const auto profile = one.ProfileFor(*g);
        for (const DeckHump& h : *humps)
            EXPECT_GE(h.Top, profile->At(h.Leg, h.Along)) << "a hump never lowers the deck: " << h.ToString();
        for (const RailNetworkGen::BridgeSpan& s : *spans) {
            // Towers stand on multiples of 32, at least 32 after the span's start and 38 before
            // its end. For a span from 0 to 200 that allows 32 ... 160, as 162 is the limit and
            // 160 the last multiple below it.
            EXPECT_EQ(s.TowerA % 32, 0) << s.ToString();
            EXPECT_EQ(s.TowerB % 32, 0) << s.ToString();
            EXPECT_LT(s.TowerA, s.TowerB) << s.ToString();
            EXPECT_GE(s.TowerA, s.A0 + 32) << s.ToString();
            EXPECT_LE(s.TowerB, s.A1 - 38) << s.ToString();
        }
        const auto [points, stops] = one.WaypointsWithStops(*g);
        ASSERT_GE(points.size(), 2u);
        EXPECT_EQ(points.front().X, g->F.AnchorX);
        EXPECT_EQ(points.front().Z, g->F.AnchorZ);
        EXPECT_EQ(points.back().X, g->S.AnchorX);
        EXPECT_EQ(points.back().Z, g->S.AnchorZ);
        // Stops are indices into points, strictly between the two anchors: with 5 points only 1
        // ... 3 are allowed, and none twice.
        for (std::size_t i = 0; i < stops.size(); ++i) {
            EXPECT_GE(stops[i], 1);
            EXPECT_LE(stops[i], static_cast<std::int32_t>(points.size()) - 2);
            if (i > 0) {
                EXPECT_LT(stops[i - 1], stops[i]) << "stops ascend";
            }
        }
        EXPECT_EQ(HumpBridgeText(one.ComputeHumps(*g), one.ComputeBridgeSpans(*g)), alone.back())
            << "the memo holds what a fresh computation gives";
    }
    EXPECT_GT(humpCount, 0u) << "routes of the spawn region hump where they cross";

    // A second world, so that the threads do not find lists the loop above has already asked for.
    const auto fresh = Generation::StandardWorld::Compose(BridgesRaceSeed);
    const RailNetworkGen& net = *fresh.RailNetwork;
    const std::vector<RouteGeomPtr> same =
        net.RoutesIntersecting(BridgesRaceMin, BridgesRaceMin, BridgesRaceMax, BridgesRaceMax);
    // Answers are matched to routes by index, so both networks must list the same routes in the
    // same order.
    ASSERT_EQ(same.size(), routes.size());
    const auto answers =
        TestFixtures::AskSplitAcrossThreads<HumpBridgeAnswer>(routes.size(), 8, 50, [&](std::size_t k) {
            const auto humps = net.HumpsFor(*same[k]);
            const auto spans = net.BridgeSpansFor(*same[k]);
            return HumpBridgeAnswer{humps.get(), spans.get(), HumpBridgeText(humps, spans)};
        });
    for (std::size_t k = 0; k < routes.size(); ++k) {
        EXPECT_EQ(answers[k].Text, alone[k]) << routes[k]->Order.ToString();
        // Equal text would not reveal a list built twice; asking again after the threads are done
        // must give the very same object.
        EXPECT_EQ(answers[k].Humps, net.HumpsFor(*same[k]).get());
        EXPECT_EQ(answers[k].Spans, net.BridgeSpansFor(*same[k]).get());
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
