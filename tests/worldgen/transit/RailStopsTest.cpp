#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/seams/OrganicOverlay.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"
#include "worldgen/tiers/ZoneKind.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

using Structures::BuildingPlacement;
using TestFixtures::PlacementRecipe;

constexpr std::uint64_t StopsSeed = 77;

const RailNetworkGen& StopsNetwork()
{
    return Outdoor::SharedOutdoorWorld(StopsSeed)->RailGeometry();
}

StationHalf StopsHalf(std::int64_t x, std::int64_t z, bool alongX, std::int32_t side, bool town = false,
                      std::int64_t bx = 1000, std::int64_t bz = 1000)
{
    StationHalf h;
    h.AnchorX = x;
    h.AnchorZ = z;
    h.AlongX = alongX;
    h.Side = side;
    h.Town = town;
    h.Site.BlockX = bx;
    h.Site.BlockZ = bz;
    return h;
}

// A made-up route: the legs as given, F and S at the anchors.
RouteGeom StopsGeom(std::vector<RouteLeg> legs, StationHalf f, StationHalf s, RouteOrder order = {9999, 9999, 2})
{
    RouteGeom g;
    g.Legs = std::make_shared<const std::vector<RouteLeg>>(std::move(legs));
    g.F = f;
    g.S = s;
    g.Order = order;
    g.Bounds = RouteGeom::ComputeBounds(*g.Legs, g.F, g.S);
    return g;
}

// One straight leg along X at z = cross from x0 to x1, F at x0, S at x1, travelling +X.
RouteGeom StraightX(std::int64_t x0, std::int64_t x1, std::int64_t cross)
{
    return StopsGeom({{true, x0, x1, cross}}, StopsHalf(x0, cross, true, 1), StopsHalf(x1, cross, true, 1));
}

RouteStop Plain(std::int32_t leg, std::int64_t along)
{
    return {leg, along, false, 0, false};
}

RouteStop Crossing(std::int32_t leg, std::int64_t along)
{
    return {leg, along, true, along + 96, false};
}

// The longest straight leg of the spawn square's routes and its route.
std::pair<RouteGeomPtr, std::int32_t> LongLeg(const RailNetworkGen& net)
{
    std::pair<RouteGeomPtr, std::int32_t> best;
    std::int64_t length = 0;
    for (const RouteGeomPtr& g : net.RoutesIntersecting(-16384, -16384, 16383, 16383))
        if (g->Line.Kind == Simulation::RailLineKind::Trunk)
            for (std::int32_t i = 0; i < g->LegCount(); ++i)
                if (g->Leg(i).A1 - g->Leg(i).A0 > length) {
                    length = g->Leg(i).A1 - g->Leg(i).A0;
                    best = {g, i};
                }
    return best;
}

// ---- The small tests of the stop plan.

TEST(RailStopsTest, TravelSignFollowsTheEndHalves)
{
    struct Case {
        bool AlongX;
        std::int32_t Side;
        std::int32_t Sign;
    };
    for (const Case c : {Case{true, 1, 1}, Case{true, -1, -1}, Case{false, 1, -1}, Case{false, -1, 1}}) {
        const RouteGeom g = StopsGeom({{true, 0, 10000, 0}, {false, 0, 10000, 10000}},
                                      StopsHalf(0, 0, c.AlongX, c.Side), StopsHalf(10000, 10000, !c.AlongX, -c.Side));
        EXPECT_EQ(RailNetworkGen::TravelSignOnLeg(g, 0), c.Sign) << c.AlongX << " " << c.Side;
        EXPECT_EQ(RailNetworkGen::TravelSignOnLeg(g, 1), c.AlongX ? c.Side : -c.Side) << "S on the last leg";
    }
}

TEST(RailStopsTest, PinJoinableAllowsOneInSixteenOutsideTheLevelRun)
{
    // An L: leg 0 along X to the corner x = 5000, leg 1 along Z from z = 0.
    const RouteGeom g = StopsGeom({{true, 0, 5000, 0}, {false, 0, 5000, 5000}}, StopsHalf(0, 0, true, 1),
                                  StopsHalf(5000, 5000, false, -1));
    struct Case {
        std::int32_t LegA;
        std::int64_t AlongA;
        std::int32_t LegB;
        std::int64_t AlongB;
        std::int32_t Rise;
        std::int64_t Slack;
        bool Joinable;
    };
    const Case cases[] = {
        // Same leg: 170 + slack of level track, then 16 per voxel of rise.
        {0, 1000, 0, 1000 + 170 + 160, 10, 0, true},
        {0, 1000, 0, 1000 + 170 + 159, 10, 0, false},
        {0, 1000 + 170 + 291 + 160, 0, 1000, 10, 291, true},
        {0, 1000 + 170 + 291 + 159, 0, 1000, 10, 291, false},
        // Closer than the level run: only the same level joins.
        {0, 1000, 0, 1100, 0, 0, true},
        {0, 1000, 0, 1100, 1, 0, false},
        // Different legs: the distance runs through the corner (5000 on X, 0 on Z).
        {0, 4800, 1, 130, 10, 0, true},
        {0, 4800, 1, 129, 10, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RailNetworkGen::PinJoinable(g, c.LegA, c.AlongA, 100, c.LegB, c.AlongB, 100 + c.Rise, c.Slack),
                  c.Joinable)
            << c.LegA << ":" << c.AlongA << " " << c.LegB << ":" << c.AlongB << " rise " << c.Rise;
}

TEST(RailStopsTest, FarFromStopsLooksAtTheSameLegOnly)
{
    const std::vector<RouteStop> stops{Plain(0, 1000), Plain(1, 5000)};
    EXPECT_FALSE(RailNetworkGen::FarFromStops(stops, 0, 1223));
    EXPECT_TRUE(RailNetworkGen::FarFromStops(stops, 0, 1224));
    EXPECT_FALSE(RailNetworkGen::FarFromStops(stops, 0, 777));
    EXPECT_TRUE(RailNetworkGen::FarFromStops(stops, 0, 776));
    EXPECT_TRUE(RailNetworkGen::FarFromStops(stops, 1, 1000)) << "another leg never interferes";
    EXPECT_TRUE(RailNetworkGen::FarFromStops({}, 0, 1000));
}

TEST(RailStopsTest, StopAnchorFitsKeepsItsWindowOnTheLegAndAwayFromEndsAndHubs)
{
    const RailNetworkGen& net = StopsNetwork();
    // A leg through open country 5000 south of the spawn city's hub.
    const PlanPoint hub = net.Lines().HubAnchor(0, 0);
    const std::int64_t cross = hub.Z + 5000, x0 = hub.X - 6000, x1 = hub.X + 6000;
    const RouteGeom g = StraightX(x0, x1, cross);
    struct Case {
        std::int64_t Along;
        bool Fits;
    };
    const Case cases[] = {
        {x0 + 1970, false}, {x0 + 1971, true}, {x1 - 1970, false}, {x1 - 1971, true}, {hub.X, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net.StopAnchorFits(g, std::nullopt, 0, c.Along), c.Fits) << c.Along - x0;

    // The 160-voxel window keeps 32 from a leg end (leg 0 of an L, whose end anchor lies far off).
    const std::int64_t a0 = hub.X - 1000, a1 = hub.X + 1000;
    const RouteGeom l = StopsGeom({{true, a0, a1, cross}, {false, cross - 6000, cross, a1}},
                                  StopsHalf(a0 - 6000, cross, true, 1), StopsHalf(a1, cross - 6000, false, 1));
    EXPECT_TRUE(net.StopAnchorFits(l, std::nullopt, 0, a0 + 112));
    EXPECT_FALSE(net.StopAnchorFits(l, std::nullopt, 0, a0 + 111));
    EXPECT_TRUE(net.StopAnchorFits(l, std::nullopt, 0, a1 - 112));
    EXPECT_FALSE(net.StopAnchorFits(l, std::nullopt, 0, a1 - 111));
    // A corner arc takes the window's part beyond it.
    const RouteArc arc{a1, cross, 1, -1, 100};
    EXPECT_TRUE(net.StopAnchorFits(l, arc, 0, a1 - 100 - 80));
    EXPECT_FALSE(net.StopAnchorFits(l, arc, 0, a1 - 100 - 79));

    // A hub is kept 523 away (Chebyshev) from the stop point.
    const RouteGeom through = StraightX(hub.X - 6000, hub.X + 6000, hub.Z);
    for (const std::int64_t d : {std::int64_t{523}, std::int64_t{-523}})
        EXPECT_TRUE(net.StopAnchorFits(through, std::nullopt, 0, hub.X + d)) << d;
    for (const std::int64_t d : {std::int64_t{522}, std::int64_t{-522}, std::int64_t{0}})
        EXPECT_FALSE(net.StopAnchorFits(through, std::nullopt, 0, hub.X + d)) << d;
    const RouteGeom beside = StraightX(hub.X - 6000, hub.X + 6000, hub.Z + 522);
    EXPECT_FALSE(net.StopAnchorFits(beside, std::nullopt, 0, hub.X));
    const RouteGeom besideFar = StraightX(hub.X - 6000, hub.X + 6000, hub.Z + 523);
    EXPECT_TRUE(net.StopAnchorFits(besideFar, std::nullopt, 0, hub.X));
}

TEST(RailStopsTest, AHostCellIsSkippedOnlyWhereNoAnchorInsideItCouldTakeAStop)
{
    const RailNetworkGen& net = StopsNetwork();
    // An L through open country south of the spawn city's hub, its corner cells cut short by the
    // leg ends: along X at z0 to x1, then along Z, each end 104 past its station.
    const PlanPoint hub = net.Lines().HubAnchor(0, 0);
    const std::int64_t x0 = hub.X - 6000, x1 = hub.X + 3000, z0 = hub.Z + 5000, z1 = hub.Z + 12000;
    const RouteGeom g = StopsGeom({{true, x0 - 104, x1, z0}, {false, z0, z1 + 104, x1}}, StopsHalf(x0, z0, true, 1),
                                  StopsHalf(x1, z1, false, 1));
    std::size_t skipped = 0, asked = 0;
    for (std::int32_t leg = 0; leg < 2; ++leg) {
        const RouteLeg& l = g.Leg(leg);
        for (std::int64_t cell = (l.A0 >> 8) - 1; cell <= (l.A1 >> 8) + 1; ++cell) {
            if (RailNetworkGen::HostAnchorsMayFit(g, leg, cell)) {
                ++asked;
                continue;
            }
            ++skipped;
            // The anchor of a host at least 136 long inside the cell.
            for (std::int64_t a = cell * 256 + 68; a <= cell * 256 + 188; ++a)
                ASSERT_FALSE(net.StopAnchorFits(g, std::nullopt, leg, a)) << "leg " << leg << " along " << a;
        }
    }
    // Each end takes about 2,000 of its leg, and the cells past the leg ends go too.
    EXPECT_GT(skipped, 16u);
    EXPECT_GT(asked, 20u);
}

TEST(RailStopsTest, OnlyAnLShapedRoutePassingAForeignCityGetsACityStop)
{
    Outdoor::CityInfo city;
    city.Exists = true;
    city.CenterX = 20000;
    city.CenterZ = 30000;
    // The corner (S.AnchorX, F.AnchorZ) = (24000, 1000) lies in block (2, 0).
    const RouteLeg leg0{true, 0, 24000, 1000}, leg1{false, 1000, 40000, 24000};
    const StationHalf f = StopsHalf(0, 1000, true, 1, false, 0, 0), s = StopsHalf(24000, 40000, false, -1, false, 2, 4);
    struct Case {
        const char* Name;
        std::vector<RouteLeg> Legs;
        StationHalf F;
        StationHalf S;
        bool Exists;
        std::optional<RouteStop> Want;
    };
    const Case cases[] = {
        {"one leg", {leg0}, f, s, true, std::nullopt},
        {"three legs", {leg0, leg1, {true, 24000, 30000, 40000}}, f, s, true, std::nullopt},
        {"no city", {leg0, leg1}, f, s, false, std::nullopt},
        // |30000 - 1000| > |20000 - 24000|: the stop goes on leg 1 at the centre's z.
        {"foreign city", {leg0, leg1}, f, s, true, Plain(1, 30000)},
        {"home of F", {leg0, leg1}, StopsHalf(0, 1000, true, 1, false, 2, 0), s, true, std::nullopt},
        {"home of S", {leg0, leg1}, f, StopsHalf(24000, 40000, false, -1, false, 2, 0), true, std::nullopt},
        {"a town at the block is no home",
         {leg0, leg1},
         StopsHalf(0, 1000, true, 1, true, 2, 0),
         s,
         true,
         Plain(1, 30000)},
    };
    for (const Case& c : cases) {
        Outdoor::CityInfo at = city;
        at.Exists = c.Exists;
        EXPECT_EQ(RailNetworkGen::CornerCityCandidate(StopsGeom(c.Legs, c.F, c.S), at), c.Want) << c.Name;
    }
    // Nearer across leg 1 than leg 0: leg 0 at the centre's x.
    city.CenterZ = 1500;
    EXPECT_EQ(RailNetworkGen::CornerCityCandidate(StopsGeom({leg0, leg1}, f, s), city), Plain(0, 20000));
}

TEST(RailStopsTest, CrossingStopsAreThinnedToTwoPreferringInterchanges)
{
    struct Case {
        const char* Name;
        std::vector<RouteStop> In;
        std::vector<RouteStop> Want;
    };
    const Case cases[] = {
        {"two 200 apart: the later goes", {Crossing(0, 5200), Crossing(0, 5000)}, {Crossing(0, 5000)}},
        {"224 apart both stay", {Crossing(0, 5224), Crossing(0, 5000)}, {Crossing(0, 5000), Crossing(0, 5224)}},
        {"interchanges first, two kept",
         {Plain(0, 1000), Crossing(1, 9000), Crossing(1, 5000)},
         {Crossing(1, 5000), Crossing(1, 9000)}},
        {"a city stop near an interchange goes", {Plain(0, 5100), Crossing(0, 5000)}, {Crossing(0, 5000)}},
        {"three interchanges on two legs",
         {Crossing(1, 10), Crossing(0, 9000), Crossing(0, 1000)},
         {Crossing(0, 1000), Crossing(0, 9000)}},
    };
    for (const Case& c : cases) {
        std::vector<RouteStop> stops = c.In;
        RailNetworkGen::ThinCrossingStops(stops);
        EXPECT_EQ(stops, c.Want) << c.Name;
    }
}

TEST(RailStopsTest, TheFourTownsNearestTheLineAreTaken)
{
    using C = RailNetworkGen::TownCandidate;
    const std::vector<C> candidates{
        {900, 9000, 1, 1, 0}, {100, 20000, 2, 2, 0}, {500, 3000, 3, 3, 1},   {500, 7000, 4, 4, 0},
        {500, 2000, 5, 5, 0}, {300, 3100, 6, 6, 1},  {1500, 40000, 7, 7, 0},
    };
    // By distance across, then leg, then along; (500, leg 1, 3000) is within 224 of (300, leg 1,
    // 3100) and is skipped; four in all.
    EXPECT_EQ(RailNetworkGen::AcceptTownCandidates(candidates),
              (std::vector<RouteStop>{Plain(0, 20000), Plain(1, 3100), Plain(0, 2000), Plain(0, 7000)}));
    EXPECT_TRUE(RailNetworkGen::AcceptTownCandidates({}).empty());
}

TEST(RailStopsTest, TravelOrderRunsAgainstTheAxisOnALegWithANegativeSign)
{
    // F's platforms along X with side -1: travel runs towards -X on leg 0; S along Z with side
    // -1: +Z on leg 1.
    const RouteGeom g = StopsGeom({{true, 0, 30000, 0}, {false, 0, 30000, 0}}, StopsHalf(30000, 0, true, -1),
                                  StopsHalf(0, 30000, false, -1));
    ASSERT_EQ(RailNetworkGen::TravelSignOnLeg(g, 0), -1);
    ASSERT_EQ(RailNetworkGen::TravelSignOnLeg(g, 1), 1);
    std::vector<RouteStop> stops{Plain(1, 9000), Plain(0, 5000), Plain(1, 3000), Plain(0, 20000), Plain(0, 9000)};
    RailNetworkGen::SortInTravelOrder(g, stops);
    EXPECT_EQ(stops, (std::vector<RouteStop>{Plain(0, 20000), Plain(0, 9000), Plain(0, 5000), Plain(1, 3000),
                                             Plain(1, 9000)}));
}

TEST(RailStopsTest, TheLevelFilterDropsHighAndUnreachableStopsAndTheirHostSpecs)
{
    // F at x = 0 and S at x = 40000 on one leg, both at deck level 100.
    const RouteGeom g = StraightX(0, 40000, 0);
    struct Point {
        std::int32_t Level;
        std::int32_t Ground;
    };
    std::map<std::int64_t, Point> at;
    const auto ground = [&at](std::int64_t x, std::int64_t, bool) {
        return std::pair{at.at(x).Level, at.at(x).Ground};
    };
    struct Case {
        const char* Name;
        std::map<std::int64_t, Point> Points;
        std::vector<std::int64_t> Kept;
    };
    const Case cases[] = {
        {"48 above the ground stays, 49 goes", {{10000, {100, 52}}, {20000, {100, 51}}}, {10000}},
        // From F at 0: 16 * 100 <= 10000 - 170 - 291 holds; from S at 40000 as well.
        {"a rise of 100 reachable from both ends", {{10000, {200, 190}}}, {10000}},
        {"too steep from F", {{1000, {200, 190}}}, {}},
        {"too steep from S", {{39000, {200, 190}}}, {}},
        // The second stop is reachable from both ends but not from the first one kept.
        {"too steep from a kept stop", {{10000, {100, 90}}, {10400, {130, 120}}, {12000, {110, 100}}}, {10000, 12000}},
    };
    for (const Case& c : cases) {
        at = c.Points;
        std::vector<RouteStop> stops;
        for (const auto& [x, p] : c.Points)
            stops.push_back(Plain(0, x));
        std::vector<std::int64_t> kept;
        for (const RouteStop& s : RailNetworkGen::FilterByLevel(g, stops, 100, 100, ground))
            kept.push_back(s.Along);
        EXPECT_EQ(kept, c.Kept) << c.Name;
    }

    // A host stop that loses the filter loses its record; the one that stays keeps it.
    at = {{10000, {100, 90}}, {20000, {100, 20}}};
    RailHostSpec keep{}, lose{};
    keep.Leg = 0;
    keep.Anchor = 10000;
    lose.Leg = 0;
    lose.Anchor = 20000;
    const std::vector<RouteStop> stops{{0, 10000, false, 0, true}, {0, 20000, false, 0, true}};
    const auto kept = RailNetworkGen::FilterByLevel(g, stops, 100, 100, ground);
    EXPECT_EQ(RailNetworkGen::SurvivingHostSpecs(std::vector{keep, lose}, kept), std::vector{keep});
    // A plain stop at a host's anchor does not keep the host's record.
    EXPECT_TRUE(RailNetworkGen::SurvivingHostSpecs(std::vector{keep}, std::vector{Plain(0, 10000)}).empty());
}

TEST(RailStopsTest, EarlierRoutesBlockTownStopsOnTheirTrackAndStopsOverTheirInterchanges)
{
    const RailNetworkGen& net = StopsNetwork();
    const auto [geom, legIndex] = LongLeg(net);
    ASSERT_TRUE(geom);
    const RouteLeg leg = geom->Leg(legIndex);
    const std::int64_t mid = leg.A0 + (leg.A1 - leg.A0) / 2;
    // A later route over the same track is blocked; one earlier than every route is not.
    const RouteGeom later = StopsGeom({leg}, StopsHalf(leg.A0, leg.Cross, leg.AlongX, 1),
                                      StopsHalf(leg.A1, leg.Cross, leg.AlongX, 1), {9999, 9999, 2});
    const RouteGeom earliest = StopsGeom({leg}, StopsHalf(leg.A0, leg.Cross, leg.AlongX, 1),
                                         StopsHalf(leg.A1, leg.Cross, leg.AlongX, 1), {-9999, -9999, 2});
    EXPECT_TRUE(net.TownStopBlockedByEarlierRoute(later, 0, mid));
    EXPECT_FALSE(net.TownStopBlockedByEarlierRoute(earliest, 0, mid));
    // Beside the track: the band reaches 13 above the centre line and the stop box 49 across.
    const RouteLeg beside{leg.AlongX, leg.A0, leg.A1, leg.Cross + 13 + 50};
    const RouteLeg touching{leg.AlongX, leg.A0, leg.A1, leg.Cross + 13 + 49};
    for (const auto& [l, blocked] : {std::pair{beside, false}, std::pair{touching, true}}) {
        const RouteGeom g = StopsGeom({l}, StopsHalf(l.A0, l.Cross, l.AlongX, 1), StopsHalf(l.A1, l.Cross, l.AlongX, 1),
                                      {9999, 9999, 2});
        EXPECT_EQ(net.TownStopBlockedByEarlierRoute(g, 0, mid), blocked) << l.Cross - leg.Cross;
    }

    // Every interchange a route plans is among the boxes its plan implies, and none of its stops
    // conflicts with an earlier route's interchange.
    std::size_t checked = 0;
    std::optional<RailNetworkGen::InterchangeBox> someBox;
    for (const RouteGeomPtr& g : net.RoutesIntersecting(-32768, -32768, 32767, 32767)) {
        const RailNetworkGen::BoxList boxes = net.ImpliedInterchangeBoxes(*g);
        EXPECT_EQ(net.ImpliedInterchangeBoxes(*g), boxes) << "memoised";
        if (!boxes->empty())
            someBox = boxes->front();
        for (const RouteStop& s : *net.StopsFor(*g)) {
            const RouteLeg& l = g->Leg(s.Leg);
            EXPECT_FALSE(net.ConflictsWithEarlierStop(*g, s.Leg, s.Along,
                                                      s.Interchange ? s.CrossAlong : RailNetworkGen::NoCrossing));
            if (!s.Interchange)
                continue;
            const auto [x, z] = RailNetworkGen::StopPoint(l, s.CrossAlong);
            const RailNetworkGen::InterchangeBox want{x, z, RailNetworkGen::StopBox(l, s.Along)};
            EXPECT_NE(std::find(boxes->begin(), boxes->end(), want), boxes->end()) << g->ToString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 5u);
    // A later stop whose box meets an implied interchange's box serving another crossing
    // conflicts with it.
    ASSERT_TRUE(someBox);
    const std::int64_t cx = (someBox->Box.MinX + someBox->Box.MaxX) / 2,
                       cz = (someBox->Box.MinZ + someBox->Box.MaxZ) / 2;
    const RouteGeom over = StraightX(cx - 20000, cx + 20000, cz);
    EXPECT_TRUE(net.ConflictsWithEarlierStop(over, 0, cx, RailNetworkGen::NoCrossing));
    // A later interchange at the very crossing an earlier box serves does not conflict with it
    // (nor with the partner's box there, which serves the same point): on the box's own line
    // along X, with no other crossing near, it is free.
    std::size_t free = 0;
    for (const RouteGeomPtr& e : net.RoutesIntersecting(-32768, -32768, 32767, 32767))
        for (const RailNetworkGen::InterchangeBox& ib : *net.ImpliedInterchangeBoxes(*e)) {
            if (ib.Box.MaxX - ib.Box.MinX != 212)
                continue;
            const std::int64_t along = (ib.Box.MinX + ib.Box.MaxX) / 2;
            const RouteGeom same = StraightX(along - 20000, along + 20000, ib.CrossZ);
            if (!net.ConflictsWithEarlierStop(same, 0, along, ib.CrossX)) {
                ++free;
                EXPECT_TRUE(net.ConflictsWithEarlierStop(same, 0, along, RailNetworkGen::NoCrossing));
            }
        }
    EXPECT_GT(free, 0u);
}

// ---- Stations inside buildings.

TEST(RailStopsTest, HostFlankStoreyMeetsAFloorBetweenTheGroundAndTheTopTwo)
{
    struct Case {
        std::int32_t Deck;
        std::int32_t Storeys;
        std::int32_t Storey;
    };
    // Slab 0 at 50, storeys of 20: storey i's floor at 50 + 20 i.
    const Case cases[] = {
        {70, 10, 1},   {72, 10, 1},  {68, 10, 1}, {73, 10, -1}, {67, 10, -1}, {50, 10, -1}, // the ground storey never
        {51, 10, -1},  {190, 10, 7}, // storey 7 of 10 is the last allowed
        {210, 10, -1},               // storey 8 is one of the top two
        {230, 10, -1}, {70, 4, 1},   // four storeys: only storey 1
        {90, 4, -1},   {70, 3, -1},  // three storeys or fewer never
        {70, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RailNetworkGen::HostFlankStorey(c.Deck, 50, 20, c.Storeys), c.Storey) << c.Deck << "/" << c.Storeys;
}

// A tall building with its footprint at (x, z) of mx x mz modules.
std::shared_ptr<const BuildingPlacement> Tower(std::int64_t x, std::int64_t z, std::int32_t mx, std::int32_t mz,
                                               std::int64_t seed = 1, std::int32_t groundY = 40,
                                               std::uint8_t storeys = 10)
{
    PlacementRecipe r;
    r.Seed = seed;
    r.Archetype = Structures::BuildingArchetype::ApartmentTower;
    r.Storeys = storeys;
    r.TileW = 3;
    r.TileD = 3;
    r.OriginX = x;
    r.OriginZ = z;
    r.ModulesX = mx;
    r.ModulesZ = mz;
    r.GroundY = groundY;
    return r.Make();
}

TEST(RailStopsTest, AHostHoldsTheTrackBandClearOfItsCoreAndTakesAPlatformsLength)
{
    // 6 x 6 modules (144 x 144) at (1000, 2000): for a leg along X the across range is z 2000 ...
    // 2143 and the core row 2 covers z 2048 ... 2071.
    const auto tower = Tower(1000, 2000, 6, 6);
    ASSERT_EQ(tower->Massing.Cores.size(), 0u);
    struct Case {
        const char* Name;
        RouteLeg Leg;
        bool Fits;
    };
    const Case cases[] = {
        // The band needs 8 + 27 to the facade: cross within 2035 ... 2109; the core keeps the band
        // (27 each way) off 2048 ... 2071: cross 2099 and up.
        {"clear of the core", {true, 0, 5000, 2099}, true},
        {"the core within 27", {true, 0, 5000, 2098}, false},
        {"the far facade within 35", {true, 0, 5000, 2110}, false},
        {"the far facade 35 away", {true, 0, 5000, 2109}, true},
        {"on the core row", {true, 0, 5000, 2060}, false},
        {"the whole building within the leg", {true, 1000, 1144, 2100}, true},
        {"sticking out of the leg's start", {true, 1001, 5000, 2100}, false},
        {"sticking out of the leg's end", {true, 0, 1143, 2100}, false},
        // Along Z: the across range is x 1000 ... 1143, the core column 2 is x 1048 ... 1071.
        {"along Z, clear of the core", {false, 0, 5000, 1100}, true},
        {"along Z, beside the near facade", {false, 0, 5000, 1034}, false},
        {"along Z, the near facade 35 away", {false, 0, 5000, 1035}, false}, // the core's band
    };
    for (const Case& c : cases)
        EXPECT_EQ(RailNetworkGen::HostFitsLeg(*tower, c.Leg), c.Fits) << c.Name;

    // Eight modules deep the core row 3 (z 2072 ... 2095) leaves the near facade's limit free.
    const auto deep = Tower(1000, 2000, 6, 8);
    EXPECT_FALSE(RailNetworkGen::HostFitsLeg(*deep, {true, 0, 5000, 2034}));
    EXPECT_TRUE(RailNetworkGen::HostFitsLeg(*deep, {true, 0, 5000, 2035}));
    EXPECT_TRUE(RailNetworkGen::HostFitsLeg(*deep, {true, 0, 5000, 2044}));
    EXPECT_FALSE(RailNetworkGen::HostFitsLeg(*deep, {true, 0, 5000, 2045})) << "the core row within 27";
    // Three modules (72) across: the band would fit 35 ... 37 from the origin, but the core (row
    // 1 along X, column 0 along Z) is always within 27 of it.
    for (const std::int64_t cross : {2034, 2035, 2036, 2037, 2038})
        EXPECT_FALSE(RailNetworkGen::HostFitsLeg(*Tower(1000, 2000, 6, 3), {true, 0, 5000, cross})) << cross;
    for (const std::int64_t cross : {1034, 1035, 1036, 1037, 1038})
        EXPECT_FALSE(RailNetworkGen::HostFitsLeg(*Tower(1000, 2000, 3, 6), {false, 0, 5000, cross})) << cross;
    EXPECT_FALSE(RailNetworkGen::HostBandHitsCore(*Tower(1000, 2000, 6, 3), false, 1000, 1100, 26))
        << "along Z the core is column 2";
    EXPECT_FALSE(RailNetworkGen::HostFitsLeg(*Tower(1000, 2000, 5, 6), {true, 0, 5000, 2100})) << "120 along";
    EXPECT_TRUE(RailNetworkGen::HostFitsLeg(*Tower(1000, 2000, 6, 6), {true, 0, 5000, 2100})) << "144 along";
}

TEST(RailStopsTest, FurtherCoresOfTheMassingKeepTheBandOffToo)
{
    // The arcology of three tiles across has a second core; find a band the main core allows and
    // the second one does not.
    PlacementRecipe r;
    r.Archetype = Structures::BuildingArchetype::Arcology;
    r.Storeys = 10;
    r.TileW = 3;
    r.TileD = 1;
    r.ModulesX = 7;
    r.ModulesZ = 3;
    const auto arcology = r.Make();
    ASSERT_FALSE(arcology->Massing.Cores.empty());
    const std::int32_t mainColumn = Structures::BuildingGeometry::CorePosition(7, 3).X;
    const std::int32_t second = arcology->Massing.Cores.front().ModX;
    ASSERT_NE(mainColumn, second);
    // A leg along Z crossing the second core's column: hit; a column clear of both: not hit.
    EXPECT_TRUE(RailNetworkGen::HostBandHitsCore(*arcology, false, 0, second * 24 + 12, 26));
    bool someClear = false;
    for (std::int64_t cross = 0; cross < 7 * 24; ++cross) {
        const bool nearMain = cross + 27 >= mainColumn * 24 && cross - 27 < mainColumn * 24 + 24;
        const bool nearSecond = cross + 27 >= second * 24 && cross - 27 < second * 24 + 24;
        EXPECT_EQ(RailNetworkGen::HostBandHitsCore(*arcology, false, 0, cross, 26), nearMain || nearSecond) << cross;
        someClear = someClear || !(nearMain || nearSecond);
    }
    EXPECT_TRUE(someClear);
}

RailHostSpec HostAt(std::int32_t leg, std::int64_t anchor, std::int64_t originX = 0, std::int64_t originZ = 0)
{
    RailHostSpec s;
    s.Leg = leg;
    s.Anchor = anchor;
    s.OriginX = originX;
    s.OriginZ = originZ;
    return s;
}

TEST(RailStopsTest, AtMostTwoHostsAndNeverTwoWithin224OnALeg)
{
    struct Case {
        const char* Name;
        std::vector<RailHostSpec> In;
        std::vector<RailHostSpec> Want;
    };
    const Case cases[] = {
        {"a third is ignored, however far",
         {HostAt(1, 90000), HostAt(0, 9000), HostAt(0, 1000)},
         {HostAt(0, 1000), HostAt(0, 9000)}},
        {"under 224 apart: the smaller anchor",
         {HostAt(0, 1223), HostAt(0, 1000), HostAt(0, 5000)},
         {HostAt(0, 1000), HostAt(0, 5000)}},
        {"224 apart both", {HostAt(0, 1224), HostAt(0, 1000)}, {HostAt(0, 1000), HostAt(0, 1224)}},
        {"same anchor: the smaller origin",
         {HostAt(0, 1000, 7, 0), HostAt(0, 1000, 5, 9), HostAt(0, 1000, 5, 3)},
         {HostAt(0, 1000, 5, 3)}},
        {"other legs do not interfere", {HostAt(1, 1000), HostAt(0, 1000)}, {HostAt(0, 1000), HostAt(1, 1000)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RailNetworkGen::AcceptHostSpecs(c.In), c.Want) << c.Name;
}

TEST(RailStopsTest, AFakeCandidateAcrossTheLineBecomesAHostStopWithItsSpec)
{
    const auto world = Outdoor::SharedOutdoorWorld(StopsSeed);
    const RailNetworkGen plain(world);
    const auto longest = LongLeg(plain);
    const RouteGeomPtr geom = longest.first;
    const std::int32_t legIndex = longest.second;
    ASSERT_TRUE(geom);
    const RouteLeg leg = geom->Leg(legIndex);
    const RailNetworkGen::StopList without = plain.StopsFor(*geom);
    EXPECT_TRUE(std::none_of(without->begin(), without->end(), [](const RouteStop& s) { return s.Host; }));
    EXPECT_TRUE(plain.HostSpecsFor(*geom)->empty());

    // Find a place on the leg where a stop would survive: a 6 x 6 tower (144 long) centred there,
    // the track 100 from its origin across (clear of its core row), its first storey by the deck.
    const auto arc = plain.ArcFor(*geom);
    std::shared_ptr<const BuildingPlacement> tower;
    std::int64_t anchor = 0;
    for (std::int64_t a = leg.A0 + 2100; a < leg.A1 - 2100 && !tower; a += 64) {
        if (!plain.StopAnchorFits(*geom, arc, legIndex, a) || !RailNetworkGen::FarFromStops(*without, legIndex, a) ||
            plain.ConflictsWithEarlierStop(*geom, legIndex, a, RailNetworkGen::NoCrossing) ||
            plain.TownStopBlockedByEarlierRoute(*geom, legIndex, a))
            continue;
        const auto [x, z] = RailNetworkGen::StopPoint(leg, a);
        const std::int32_t v = plain.StopLevelFor(x, z, leg.AlongX);
        if (v - world->SampleColumn(x, z).Ground > 48)
            continue;
        const std::int64_t ox = leg.AlongX ? a - 72 : leg.Cross - 100, oz = leg.AlongX ? leg.Cross - 100 : a - 72;
        if (!plain.HostFootprintClearOfOtherRoutes(*geom, ox, oz, ox + 144, oz + 144))
            continue;
        for (std::int64_t seed = 1; seed < 50; ++seed) {
            if (Core::Determinism::SeedDerivation::Derive(static_cast<std::uint64_t>(seed), "railhost", 0) % 1000 >=
                800)
                continue;
            // The deck meets storey 1's floor (slab 0 + 20) 2 above it, the most allowed.
            auto candidate = Tower(ox, oz, 6, 6, seed, v - 23);
            // The level filter keeps it only when it joins both ends and the stops before it.
            std::vector<RouteStop> stops(without->begin(), without->end());
            stops.push_back({legIndex, a, false, 0, true});
            RailNetworkGen::SortInTravelOrder(*geom, stops);
            const auto kept = RailNetworkGen::FilterByLevel(
                *geom, stops, plain.HalfLevelFor(geom->F), plain.HalfLevelFor(geom->S),
                [&](std::int64_t px, std::int64_t pz, bool ax) {
                    return std::pair{plain.StopLevelFor(px, pz, ax), world->SampleColumn(px, pz).Ground};
                });
            if (kept.size() == stops.size()) {
                tower = std::move(candidate);
                anchor = a;
            }
            break;
        }
    }
    ASSERT_TRUE(tower) << "no place on " << geom->ToString();
    ASSERT_TRUE(RailNetworkGen::HostFitsLeg(*tower, leg));

    RailNetworkGen hosted(world);
    const std::int64_t cellX = tower->OriginX >> 8, cellZ = tower->OriginZ >> 8;
    hosted.SetRailHostCandidatesOfZone([&](std::int64_t zx, std::int64_t zz) -> RailNetworkGen::PlacementList {
        if (zx != cellX || zz != cellZ)
            return nullptr;
        return std::make_shared<const std::vector<std::shared_ptr<const BuildingPlacement>>>(1, tower);
    });
    RouteGeomPtr g;
    for (const RouteGeomPtr& r :
         hosted.RoutesIntersecting(geom->Bounds.MinX, geom->Bounds.MinZ, geom->Bounds.MaxX, geom->Bounds.MaxZ))
        if (r->Order == geom->Order)
            g = r;
    ASSERT_TRUE(g);
    ASSERT_EQ(g->Order, geom->Order);
    const RailNetworkGen::StopList stops = hosted.StopsFor(*g);
    const RouteStop want{legIndex, anchor, false, 0, true};
    EXPECT_NE(std::find(stops->begin(), stops->end(), want), stops->end());
    EXPECT_EQ(stops->size(), without->size() + 1) << "the host adds to the plan";

    const auto [x, z] = RailNetworkGen::StopPoint(leg, anchor);
    RailHostSpec expected;
    expected.Leg = legIndex;
    expected.Anchor = anchor;
    expected.AlongX = leg.AlongX;
    expected.Cross = leg.Cross;
    expected.OriginX = tower->OriginX;
    expected.OriginZ = tower->OriginZ;
    expected.AlongMin = anchor - 72;
    expected.AlongMax = anchor + 71;
    expected.PinDeckTop = hosted.StopLevelFor(x, z, leg.AlongX);
    expected.Slab0Y = tower->GroundY + 1;
    expected.StoreyHeight = 20;
    expected.Storeys = 10;
    EXPECT_EQ(*hosted.HostSpecsFor(*g), std::vector{expected});
    RailHostSpec found;
    EXPECT_TRUE(hosted.TryGetHostSpec(*g, legIndex, anchor, found));
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(hosted.TryGetHostSpec(*g, legIndex, anchor + 1, found));
    EXPECT_EQ(found, RailHostSpec{});
}

// ---- Buildings, road surfaces and overlays.

TEST(RailStopsTest, BuildingAtReachesOneVoxelPastEveryFootprint)
{
    const auto world = Outdoor::SharedOutdoorWorld(StopsSeed);
    RailNetworkGen net(world);
    // 2 x 3 modules (48 x 72) at (1000, 2040) in cell (3, 7) and at (2024, 2040) in cell (7, 7);
    // a search from any column within 128 finds them in their cells. The two cells, like (4, 7)
    // and (8, 7) beside them, share their low bits, which pick a thread's kept list.
    const auto tower = Tower(1000, 2040, 2, 3);
    const auto east = Tower(2024, 2040, 2, 3);
    EXPECT_FALSE(net.BuildingAt(1010, 2050)) << "no placement source";
    std::map<std::pair<std::int64_t, std::int64_t>, int> asked;
    const auto source = [&](std::int64_t zx, std::int64_t zz) -> RailNetworkGen::PlacementList {
        ++asked[{zx, zz}];
        std::vector<std::shared_ptr<const BuildingPlacement>> list;
        if (zx == 3 && zz == 7)
            list.push_back(tower);
        if (zx == 7 && zz == 7)
            list.push_back(east);
        return std::make_shared<const std::vector<std::shared_ptr<const BuildingPlacement>>>(std::move(list));
    };
    net.SetPlacementsOfZone(source);
    struct Case {
        std::int64_t X;
        std::int64_t Z;
        bool At;
    };
    // The towers' columns in turns, so that each cell's list follows the other's in its slot.
    const Case cases[] = {
        {1010, 2050, true},  {2030, 2050, true},  {999, 2050, true},   {2023, 2050, true},  {998, 2050, false},
        {2022, 2050, false}, {1048, 2050, true},  {2072, 2050, true},  {1049, 2050, false}, {2073, 2050, false},
        {1010, 2039, true},  {1010, 2038, false}, {1010, 2112, true},  {1010, 2113, false}, {999, 2039, true},
        {998, 2038, false},  {2030, 2112, true},  {2030, 2113, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net.BuildingAt(c.X, c.Z), c.At) << c.X << "," << c.Z;

    // From the column (1300, 2300) the cells within 128 are x 4 ... 5, z 8 ... 9; a network reads
    // each of them once on a thread while it keeps them, and another network reads them again.
    RailNetworkGen other(world);
    other.SetPlacementsOfZone(source);
    asked.clear();
    other.BuildingAt(1300, 2300);
    other.BuildingAt(1301, 2301);
    using Asked = std::map<std::pair<std::int64_t, std::int64_t>, int>;
    EXPECT_EQ(asked, (Asked{{{4, 8}, 1}, {{4, 9}, 1}, {{5, 8}, 1}, {{5, 9}, 1}}));

    // Two networks with their own sources answer from their own, asked in turns on one thread.
    RailNetworkGen bare(world);
    bare.SetPlacementsOfZone([](std::int64_t, std::int64_t) -> RailNetworkGen::PlacementList {
        return std::make_shared<const std::vector<std::shared_ptr<const BuildingPlacement>>>();
    });
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(net.BuildingAt(1010, 2050)) << round;
        EXPECT_FALSE(bare.BuildingAt(1010, 2050)) << round;
    }
}

TEST(RailStopsTest, RoadSurfaceIsTheOrganicStreetElseTheGridAndNothingOnWater)
{
    const RailNetworkGen& net = StopsNetwork();
    const auto& zones = net.Outdoor().Zones();
    const auto& planner = net.Outdoor().StreetPlanner();
    bool water = false, grid = false, organic = false;
    for (std::int64_t zz = -40; zz < 40 && !(water && grid && organic); ++zz)
        for (std::int64_t zx = -40; zx < 40; ++zx) {
            const auto& overlay = net.OrganicTile(zx * 256 + 3, zz * 256 + 200);
            EXPECT_EQ(&overlay, &net.OrganicTile(zx * 256 + 255, zz * 256)) << "one entry per cell";
            const Tiers::ZoneCellInfo zone = zones.GetZone(zx, zz);
            const bool organicCell = planner.Verdict(zx, zz).Organic;
            if (!organicCell) {
                EXPECT_EQ(overlay, Seams::OrganicOverlay::Empty()) << zx << "," << zz;
                if (zone.Kind == Tiers::ZoneKind::Water && !water) {
                    water = true;
                    for (std::int32_t i = 0; i < 256; i += 5) {
                        EXPECT_EQ(net.RoadSurface(zx * 256 + i, zz * 256 + (i * 7) % 256), 0) << zx << "," << zz;
                        EXPECT_EQ(net.RoadSurfaceAt(zx * 256 + i, zz * 256 + (i * 7) % 256), 0) << zx << "," << zz;
                    }
                } else if (zone.Kind != Tiers::ZoneKind::Water && zone.RoadEdges != 0 && !grid) {
                    grid = true;
                    bool someRoad = false;
                    for (std::int32_t z = 0; z < 256; z += 3)
                        for (std::int32_t x = 0; x < 256; x += 3) {
                            const std::uint16_t want = Tiers::RoadGeometry::Surface(zone.RoadEdges, x, z);
                            EXPECT_EQ(net.RoadSurface(zx * 256 + x, zz * 256 + z), want);
                            EXPECT_EQ(net.RoadSurfaceAt(zx * 256 + x, zz * 256 + z), want);
                            someRoad = someRoad || want != 0;
                        }
                    EXPECT_TRUE(someRoad);
                }
            } else if (!organic) {
                organic = true;
                for (std::int32_t z = 0; z < 256; z += 3)
                    for (std::int32_t x = 0; x < 256; x += 3) {
                        const std::int64_t wx = zx * 256 + x, wz = zz * 256 + z;
                        if (overlay->IsOrganicAt(wx, wz)) {
                            EXPECT_EQ(net.RoadSurface(wx, wz), overlay->SurfaceMaterialAt(wx, wz));
                        }
                        // Sampled from the cell's streets without the raster: the same material.
                        EXPECT_EQ(net.RoadSurfaceAt(wx, wz), net.RoadSurface(wx, wz)) << wx << "," << wz;
                    }
            }
        }
    EXPECT_TRUE(water && grid && organic);
}

// ---- The plan over a large window.

TEST(RailStopsTest, EveryRouteOfALargeWindowKeepsThePlanRules)
{
    // 32 x 32 blocks of the composed world, whose buildings may hold stations.
    const auto parts = Generation::StandardWorld::Compose(StopsSeed);
    const RailNetworkGen& net = *parts.RailNetwork;
    std::vector<RouteGeomPtr> routes = net.RoutesIntersecting(-131072, -131072, 131071, 131071);
    ASSERT_GT(routes.size(), 20u);
    std::size_t stopsSeen = 0, interchanges = 0, hosts = 0;
    // Stop points and the axis of each route's leg there.
    std::map<std::pair<std::int64_t, std::int64_t>, std::set<bool>> axesAt;
    for (const RouteGeomPtr& g : routes) {
        const RailNetworkGen::StopList stops = net.StopsFor(*g);
        EXPECT_EQ(net.StopsFor(*g), stops) << "memoised";
        const std::int32_t last = g->LegCount() - 1;
        std::size_t crossing = 0, plain = 0;
        for (std::size_t k = 0; k < stops->size(); ++k) {
            const RouteStop& s = (*stops)[k];
            ASSERT_GE(s.Leg, 0);
            ASSERT_LE(s.Leg, last);
            const RouteLeg& leg = g->Leg(s.Leg);
            EXPECT_GE(s.Along - 80, leg.A0 + 32) << g->ToString();
            EXPECT_LE(s.Along + 80, leg.A1 - 32) << g->ToString();
            if (s.Leg == 0) {
                EXPECT_GT(std::abs(s.Along - (leg.AlongX ? g->F.AnchorX : g->F.AnchorZ)), 1970);
            }
            if (s.Leg == last) {
                EXPECT_GT(std::abs(s.Along - (leg.AlongX ? g->S.AnchorX : g->S.AnchorZ)), 1970);
            }
            for (std::size_t o = 0; o < k; ++o) {
                const RouteStop& e = (*stops)[o];
                if (e.Leg == s.Leg) {
                    EXPECT_GE(std::abs(e.Along - s.Along), 224) << g->ToString();
                    const std::int32_t sign = RailNetworkGen::TravelSignOnLeg(*g, s.Leg == 0 ? 0 : last);
                    EXPECT_TRUE(sign >= 0 ? e.Along < s.Along : e.Along > s.Along) << "travel order";
                } else {
                    EXPECT_LT(e.Leg, s.Leg) << "travel order";
                }
            }
            if (s.Host) {
                // The building stands across the stop and the deck meets one of its floors.
                RailHostSpec host;
                ASSERT_TRUE(net.TryGetHostSpec(*g, s.Leg, s.Along, host)) << g->ToString();
                EXPECT_EQ(host.Cross, leg.Cross);
                EXPECT_LE(host.AlongMin, s.Along);
                EXPECT_GE(host.AlongMax, s.Along);
                EXPECT_GE(
                    RailNetworkGen::HostFlankStorey(host.PinDeckTop, host.Slab0Y, host.StoreyHeight, host.Storeys), 1);
                const auto [x, z] = RailNetworkGen::StopPoint(leg, s.Along);
                EXPECT_TRUE(net.BuildingAt(x, z));
                ++hosts;
            }
            crossing += s.Interchange ? 1 : 0;
            plain += !s.Interchange && !s.Host ? 1 : 0;
            if (s.Interchange) {
                EXPECT_NE(s.CrossAlong, 0);
            } else {
                EXPECT_EQ(s.CrossAlong, 0);
            }
            axesAt[RailNetworkGen::StopPoint(leg, s.Along)].insert(leg.AlongX);
        }
        EXPECT_LE(crossing, 2u);
        EXPECT_EQ(net.HostSpecsFor(*g)->size(),
                  static_cast<std::size_t>(
                      std::count_if(stops->begin(), stops->end(), [](const RouteStop& s) { return s.Host; })));
        // At most one city stop, and with the interchanges at most two; four towns.
        EXPECT_LE(plain, 4u + std::min<std::size_t>(1, 2 - crossing));
        stopsSeen += stops->size();
        interchanges += crossing;
    }
    EXPECT_GT(stopsSeen, 20u);
    EXPECT_GT(interchanges, 5u);
    EXPECT_GT(hosts, 0u);
    // A point that is a stop of legs along both axes would take the level of whoever asks first.
    std::size_t bothAxes = 0;
    for (const auto& [point, axes] : axesAt)
        if (axes.size() == 2) {
            ++bothAxes;
            std::cout << "stop point on legs of both axes: " << point.first << "," << point.second << "\n";
        }
    std::cout << routes.size() << " routes, " << stopsSeen << " stops, " << interchanges << " interchanges, " << hosts
              << " hosts, " << bothAxes << " points on both axes\n";
    // The host search looks only at the cells the track band's facades reach across a leg: it
    // holds because every candidate building lies inside its own zone cell. Checked over every
    // cell within a whole cell of each leg.
    std::set<std::pair<std::int64_t, std::int64_t>> cells;
    for (const RouteGeomPtr& g : routes)
        for (const RouteLeg& l : *g->Legs)
            for (std::int64_t c = (l.Cross - 256) >> 8; c <= (l.Cross + 256) >> 8; ++c)
                for (std::int64_t a = l.A0 >> 8; a <= l.A1 >> 8; ++a)
                    cells.insert(l.AlongX ? std::pair{a, c} : std::pair{c, a});
    std::size_t candidates = 0;
    for (const auto& [zx, zz] : cells) {
        const RailNetworkGen::PlacementList list = net.RailHostCandidatesOfZone()(zx, zz);
        for (const auto& p : list ? *list : std::vector<std::shared_ptr<const Structures::BuildingPlacement>>{}) {
            ++candidates;
            EXPECT_GE(p->OriginX, zx * 256) << zx << "," << zz;
            EXPECT_GE(p->OriginZ, zz * 256) << zx << "," << zz;
            EXPECT_LE(p->OriginX + p->Width, zx * 256 + 256) << zx << "," << zz;
            EXPECT_LE(p->OriginZ + p->Depth, zz * 256 + 256) << zx << "," << zz;
        }
    }
    EXPECT_GT(candidates, 0u);
}

TEST(RailStopsTest, TheComposedWorldBindsItsBuildingsToTheNetwork)
{
    const auto parts = Generation::StandardWorld::Compose(StopsSeed);
    const RailNetworkGen& net = *parts.RailNetwork;
    ASSERT_TRUE(net.PlacementsOfZone());
    ASSERT_TRUE(net.RailHostCandidatesOfZone());
    // Every building of a city cell is found at its footprint; the lists are the stage's own.
    std::size_t buildings = 0;
    for (std::int64_t zz = -4; zz < 4; ++zz)
        for (std::int64_t zx = -4; zx < 4; ++zx) {
            const auto entry = parts.Structures->GetZoneEntry(zx, zz);
            const auto listed = net.PlacementsOfZone()(zx, zz);
            ASSERT_TRUE(listed);
            EXPECT_EQ(listed.get(), &entry->Plan->Placements);
            for (const auto& p : entry->Plan->Placements) {
                ++buildings;
                EXPECT_TRUE(net.BuildingAt(p->OriginX + p->Width / 2, p->OriginZ + p->Depth / 2));
                EXPECT_TRUE(net.BuildingAt(p->OriginX - 1, p->OriginZ - 1));
            }
            EXPECT_EQ(net.RailHostCandidatesOfZone()(zx, zz), parts.Structures->GetRailHostCandidates(zx, zz));
        }
    EXPECT_GT(buildings, 10u);
    // The network does not keep the stage alive: a world let go lets its delegates answer none.
    std::weak_ptr<const Structures::StructurePopulator> stage;
    std::weak_ptr<const Outdoor::OutdoorWorld> outdoor;
    {
        auto other = Generation::StandardWorld::Compose(StopsSeed + 1);
        stage = other.Structures;
        outdoor = other.Outdoor;
    }
    EXPECT_TRUE(stage.expired());
    EXPECT_TRUE(outdoor.expired());
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
