/*
 * Checks three parts of RailNetworkGen: which deck is raised where two routes cross, where a deck
 * over a valley becomes a bridge with towers, and which waypoints a route yields. No world is
 * generated: small builders make routes from legs and end anchors, profiles from fixed deck
 * levels, and ground from lambdas, so the expected numbers can be worked out by hand. The bridge
 * tests go from the inside out, first CloseRun and IsValleyRun on a given run, then
 * BridgeSpansOver, which finds the runs itself. All positions along a leg are world coordinates on
 * the leg's axis, not distances from its start.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "worldgen/outdoor/ColumnSample.hpp"
#include "worldgen/transit/DeckProfileBuild.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

using Span = RailNetworkGen::BridgeSpan;

// Only the block, the anchor and the axis vary between tests. BlockZ stays 0, so two halves belong
// to the same station complex exactly when their blockX is equal; the throat test relies on this.
StationHalf BridgesHalf(std::int64_t blockX, std::int64_t x, std::int64_t z, bool alongX)
{
    StationHalf h;
    h.Site.BlockX = blockX;
    h.Site.BlockZ = 0;
    h.AnchorX = x;
    h.AnchorZ = z;
    h.AlongX = alongX;
    h.Side = 1;
    return h;
}

RouteGeom BridgesRoute(std::vector<RouteLeg> legs, StationHalf f, StationHalf s, RouteOrder order)
{
    RouteGeom g;
    // This copies the legs, because ComputeBounds below still reads the local vector; moving it
    // here would leave the bounds without legs. F and S must also be set before the bounds, which
    // are computed from them.
    g.Legs = std::make_shared<const std::vector<RouteLeg>>(legs);
    g.F = f;
    g.S = s;
    g.Order = order;
    g.Bounds = RouteGeom::ComputeBounds(legs, g.F, g.S);
    return g;
}

// One level over every leg of the route (the profile clamps to its single sample).
RouteProfile LevelProfile(const RouteGeom& g, std::int32_t level)
{
    std::vector<std::int64_t> base;
    std::vector<std::vector<std::int32_t>> levels;
    for (std::int32_t i = 0; i < g.LegCount(); ++i) {
        // Division rounds towards zero, so a leg from -3104 gets base -48 rather than -49. That
        // does no harm here, as every lookup clamps to the one sample; a profile with several
        // samples needs a start that is a multiple of 64, as in StepProfile.
        base.push_back(g.Leg(i).A0 / 64);
        levels.push_back({level});
    }
    return RouteProfile(base, levels, level, level);
}

// ---- Humps.

// A route along X at z = 0 and one along Z at x = 0 crossing it at the origin; an end anchor is
// `ownEnd` along from the crossing (far when large).
RouteGeom EastWest(std::int64_t ownEnd, RouteOrder order)
{
    // The leg runs 104 past both anchors: with ownEnd 3000 it spans -3104 to 6000 and the anchors
    // sit at -3000 and 5896. The S end is thus far from the crossing, and ownEnd alone decides
    // whether the route is near an end there.
    return BridgesRoute({{true, -ownEnd - 104, 6000, 0}}, BridgesHalf(10, -ownEnd, 0, true),
                        BridgesHalf(11, 5896, 0, true), order);
}

RouteGeom NorthSouth(std::int64_t ownEnd, RouteOrder order)
{
    return BridgesRoute({{false, -ownEnd - 104, 6000, 0}}, BridgesHalf(20, 0, -ownEnd, false),
                        BridgesHalf(21, 0, 5896, false), order);
}

// Two free routes leave the hump to the later one, unless the decks are 20 apart, when the higher
// one takes it. A route whose end is near the crossing gets none, so the other must rise, and if
// both are near their ends neither does. The top is 18 above the other deck, or the route's own
// level if that is higher: 60 against 65 gives 65 + 18 = 83, while 80 against 60 stays at 80
// because 60 + 18 is only 78.
TEST(RailHumpTest, TheRuleDecidesWhichDeckRisesAtACrossing)
{
    struct Case {
        std::string Name;
        std::int32_t EarlierDeck;
        std::int32_t LaterDeck;
        // Distance from the crossing to the route's F anchor, passed as ownEnd to EastWest or
        // NorthSouth.
        std::int64_t EarlierEnd;
        std::int64_t LaterEnd;
        // Expected deck level at the top of the hump; nullopt means that the route gets no hump.
        std::optional<std::int32_t> EarlierTop;
        std::optional<std::int32_t> LaterTop;
    };
    const std::vector<Case> cases{
        {"free, later below", 65, 60, 3000, 3000, std::nullopt, 83},
        {"free, later above", 60, 65, 3000, 3000, std::nullopt, 78},
        {"20 apart, earlier higher", 80, 60, 3000, 3000, 80, std::nullopt},
        {"20 apart, later higher", 60, 80, 3000, 3000, std::nullopt, 80},
        {"later at its end", 65, 60, 3000, 300, 78, std::nullopt},
        {"earlier at its end", 60, 65, 431, 3000, std::nullopt, 78},
        {"earlier just beyond its end reach", 65, 60, 432, 3000, std::nullopt, 83},
        {"both at their ends", 60, 65, 300, 300, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const RouteGeom earlier = EastWest(c.EarlierEnd, {0, 0, 2});
        const RouteGeom later = NorthSouth(c.LaterEnd, {0, 1, 2});
        const RouteProfile pe = LevelProfile(earlier, c.EarlierDeck), pl = LevelProfile(later, c.LaterDeck);
        // The humps returned belong to the route given first. The last argument is true when that
        // route is the later of the two, and has to agree with the orders set above, {0, 0, 2}
        // before {0, 1, 2}.
        const auto onEarlier = RailNetworkGen::HumpsAgainst(earlier, pe, later, pl, false);
        const auto onLater = RailNetworkGen::HumpsAgainst(later, pl, earlier, pe, true);
        const auto expect = [&](const std::vector<DeckHump>& got, std::optional<std::int32_t> top, const char* who) {
            if (!top) {
                EXPECT_TRUE(got.empty()) << c.Name << ": " << who << " gets no hump";
                return;
            }
            // A failed assertion leaves only this lambda, which is enough to keep got[0] from
            // being read on an empty vector; the other route and the remaining cases are still
            // checked.
            ASSERT_EQ(got.size(), 1u) << c.Name << ": " << who;
            EXPECT_EQ(got[0], (DeckHump{0, 0, *top})) << c.Name << ": " << who;
        };
        expect(onEarlier, c.EarlierTop, "earlier");
        expect(onLater, c.LaterTop, "later");
    }
}

TEST(RailHumpTest, CrossingsReach14PastALegsEndAndParallelLegsNeverHump)
{
    const RouteGeom earlier = EastWest(3000, {0, 0, 2});
    const RouteProfile pe = LevelProfile(earlier, 65);
    // The earlier leg ends at x = 6000, so a crossing at 6014 is exactly 14 past it and still
    // counts, while 6015 does not.
    for (const auto& [cross, humps] : std::vector<std::pair<std::int64_t, std::size_t>>{{6014, 1}, {6015, 0}}) {
        const RouteGeom later = BridgesRoute({{false, -3104, 6000, cross}}, BridgesHalf(20, cross, -3000, false),
                                             BridgesHalf(21, cross, 5896, false), {0, 1, 2});
        EXPECT_EQ(RailNetworkGen::HumpsAgainst(later, LevelProfile(later, 60), earlier, pe, true).size(), humps)
            << "crossing at " << cross;
    }
    // Both routes run along X, only 10 apart and with decks 5 apart, yet there is no crossing
    // point at which to raise one.
    const RouteGeom beside = BridgesRoute({{true, -3104, 6000, 10}}, BridgesHalf(20, -3000, 10, true),
                                          BridgesHalf(21, 5896, 10, true), {0, 1, 2});
    EXPECT_TRUE(RailNetworkGen::HumpsAgainst(beside, LevelProfile(beside, 60), earlier, pe, true).empty());
}

TEST(RailHumpTest, AShareStationThroatGivesNeitherRouteAHump)
{
    // A turns at (1000, 0) into its S anchor at (1000, 300); B ends at (800, 300) at the same
    // station complex, so the crossing (800, 0) lies in the throat of both, yet A is far from its
    // own end on leg 0.
    const auto build = [](std::int64_t bSiteBlock) {
        const RouteGeom a = BridgesRoute({{true, -5104, 1000, 0}, {false, 0, 404, 1000}},
                                         BridgesHalf(10, -5000, 0, true), BridgesHalf(30, 1000, 300, false), {0, 0, 2});
        const RouteGeom b = BridgesRoute({{false, -5104, 404, 800}}, BridgesHalf(20, 800, -5000, false),
                                         BridgesHalf(bSiteBlock, 800, 300, false), {0, 1, 2});
        return std::pair{a, b};
    };
    {
        // Block 31 differs from A's S block 30, so the usual rule holds: B's anchor is 300 from
        // the crossing and A is free, which makes A rise to 65 + 18 = 83 at x = 800, although A is
        // the earlier route.
        const auto [a, b] = build(31);
        const auto humps = RailNetworkGen::HumpsAgainst(a, LevelProfile(a, 60), b, LevelProfile(b, 65), false);
        ASSERT_EQ(humps.size(), 1u) << "away from a shared complex the free route humps over the one at its end";
        EXPECT_EQ(humps[0], (DeckHump{0, 800, 83}));
    }
    // The geometry and decks are unchanged; only B's block now equals A's. Both directions are
    // checked, since the hump must not simply move over to B.
    const auto [a, b] = build(30);
    EXPECT_TRUE(RailNetworkGen::HumpsAgainst(a, LevelProfile(a, 60), b, LevelProfile(b, 65), false).empty());
    EXPECT_TRUE(RailNetworkGen::HumpsAgainst(b, LevelProfile(b, 65), a, LevelProfile(a, 60), true).empty());
}

// ---- Bridges.

// Ground 100 with a valley floor from lo to hi (inclusive) along X, `field` everywhere.
struct ValleyWorld {
    std::int64_t Lo = 0;
    std::int64_t Hi = 0;
    std::int32_t Floor = 20;
    std::int32_t Bank = 100;
    std::int64_t FieldValue = 0;

    ProfileGround Ground() const
    {
        ProfileGround g;
        // Each lambda captures a copy of the valley, so the ground stays valid after a temporary
        // such as ValleyWorld{1000, 2600}.Ground() is gone. Capturing the pointer would leave it
        // dangling.
        g.Column = [*this](std::int64_t x, std::int64_t) {
            Outdoor::ColumnSample s;
            s.Ground = (x >= Lo && x <= Hi) ? Floor : Bank;
            return s;
        };
        g.Field = [*this](std::int64_t, std::int64_t) { return FieldValue; };
        g.Road = [](std::int64_t, std::int64_t) { return std::uint16_t{0}; };
        return g;
    }
};

// Both ends are multiples of 64, so StepProfile's samples fall on world multiples of 64 and its
// base index, -320, is exact.
const RouteLeg BridgesLeg{true, -20480, 20480, 0};

// In these cases the first tower is the first multiple of 32 at least 32 past the start, and the
// last one the last multiple more than 32 before the end. Towers 224 apart (1056 and 1280 for the
// first case) give no span, 288 apart give one. Longer distances are split evenly and inner towers
// rounded down to the grid: 1056 to 2560 is 1504, hence two spans, and the middle 1808 becomes
// 1792. Rounding goes down for negative positions too, so -1808 becomes -1824.
TEST(RailBridgeTest, RunsGetTowersOnThe32GridAtMost1280Apart)
{
    struct Case {
        std::int64_t Start;
        std::int64_t End;
        std::vector<std::pair<std::int64_t, std::int64_t>> Towers;
    };
    const std::vector<Case> cases{
        {1000, 1320, {}},
        {1000, 1384, {{1056, 1344}}},
        {1000, 2600, {{1056, 1792}, {1792, 2560}}},
        {-2600, -1000, {{-2560, -1824}, {-1824, -1056}}},
        {0, 3000, {{32, 992}, {992, 1952}, {1952, 2944}}},
    };
    for (const Case& c : cases) {
        const ProfileGround ground = ValleyWorld{c.Start, c.End}.Ground();
        std::vector<Span> spans;
        // The 3 is an arbitrary leg index that must come back unchanged in each span. The default
        // banks of 100 over a floor of 20 make every run here a valley, so only the tower rule
        // decides.
        RailNetworkGen::CloseRun(c.End, spans, 3, c.Start, BridgesLeg, ground);
        std::vector<Span> expected;
        for (const auto& [a, b] : c.Towers)
            expected.push_back({3, c.Start, c.End, a, b});
        EXPECT_EQ(spans, expected) << c.Start << ".." << c.End;
    }
}

// The floor is 20, so a bank of 43 is 23 above it and fails, while 44 is exactly 24 above and
// passes. CloseRun applies the same test and adds no span when it fails.
TEST(RailBridgeTest, AValleyNeedsBothBanks24AboveItsLowestGround)
{
    for (const auto& [bank, valley] : std::vector<std::pair<std::int32_t, bool>>{{43, false}, {44, true}}) {
        ValleyWorld w{1000, 2600};
        w.Bank = bank;
        EXPECT_EQ(RailNetworkGen::IsValleyRun(BridgesLeg, 1000, 2600, w.Ground()), valley) << "bank " << bank;
        std::vector<Span> spans;
        RailNetworkGen::CloseRun(2600, spans, 0, 1000, BridgesLeg, w.Ground());
        EXPECT_EQ(spans.empty(), !valley);
    }
    // One bank low is enough to fail.
    ProfileGround g = ValleyWorld{1000, 2600}.Ground();
    // The bank before the run is 43 and the one after it 100, so only the first is too low.
    g.Column = [](std::int64_t x, std::int64_t) {
        Outdoor::ColumnSample s;
        s.Ground = x >= 1000 ? (x <= 2600 ? 20 : 100) : 43;
        return s;
    };
    EXPECT_FALSE(RailNetworkGen::IsValleyRun(BridgesLeg, 1000, 2600, g));
}

// A straight route along X at z = 0 with its ends far from the valleys of the tests.
RouteGeom BridgesStraight()
{
    return BridgesRoute({BridgesLeg}, BridgesHalf(0, -20376, 0, true), BridgesHalf(1, 20376, 0, true), {0, 0, 2});
}

// The deck at `level` everywhere, `stepLevel` from `stepAt` on.
RouteProfile StepProfile(std::int32_t level, std::int64_t stepAt, std::int32_t stepLevel)
{
    std::vector<std::int32_t> samples;
    // One sample every 64, both ends of the leg included. A stepAt of 1 << 30 lies beyond the leg,
    // so the deck stays at level throughout.
    for (std::int64_t a = BridgesLeg.A0; a <= BridgesLeg.A1; a += 64)
        samples.push_back(a >= stepAt ? stepLevel : level);
    return RouteProfile({BridgesLeg.A0 / 64}, {samples}, level, stepLevel);
}

TEST(RailBridgeTest, AHighEqualDeckOverAValleyOutsideTownsAndStationsBecomesABridge)
{
    const RouteGeom g = BridgesStraight();
    const RouteProfile flat = StepProfile(100, 1 << 30, 100);
    // The valley floor from 1024 to 2560: the deck stands 80 above it, 0 above the banks.
    const ValleyWorld valley{1024, 2560};
    const auto spans = RailNetworkGen::BridgeSpansOver(g, flat, std::nullopt, {}, valley.Ground());
    ASSERT_EQ(spans.size(), 2u);
    // Each span repeats the start and end of its whole run, followed by its own two towers.
    // Neighbouring spans share a tower, here 1760, the middle 1776 rounded down to the grid.
    EXPECT_EQ(spans[0], (Span{0, 1024, 2560, 1056, 1760}));
    EXPECT_EQ(spans[1], (Span{0, 1024, 2560, 1760, 2496}));

    struct Case {
        std::string Name;
        std::int64_t FieldValue;
        std::vector<RouteStop> Stops;
        std::optional<RouteArc> Arc;
        RouteProfile Profile;
        std::size_t Spans;
    };
    RouteArc arc;
    arc.CornerX = 1500;
    arc.DirIn = 1;
    arc.DirOut = 1;
    arc.Radius = 20;
    // Several cases yield 0 because the run is cut inside the valley: with a stop at 1800, a
    // corner at 1500 or a level step at 1792, a remaining part has the valley floor where it needs
    // a bank. The field must stay below 640, and a deck at 59 is only 39 above the floor of 20,
    // which is too low.
    const std::vector<Case> cases{
        {"field 639", 639, {}, std::nullopt, flat, 2},
        {"town field 640", 640, {}, std::nullopt, flat, 0},
        {"stop mid-valley", 0, {{0, 1800}}, std::nullopt, flat, 0},
        {"stop 171 before the valley", 0, {{0, 1024 - 171}}, std::nullopt, flat, 2},
        {"stop on another leg", 0, {{1, 1800}}, std::nullopt, flat, 2},
        {"corner region", 0, {}, arc, flat, 0},
        {"deck 39 above the floor", 0, {}, std::nullopt, StepProfile(59, 1 << 30, 59), 0},
        {"level step over a flat floor", 0, {}, std::nullopt, StepProfile(100, 1792, 101), 0},
    };
    for (const Case& c : cases) {
        ValleyWorld w = valley;
        w.FieldValue = c.FieldValue;
        EXPECT_EQ(RailNetworkGen::BridgeSpansOver(g, c.Profile, c.Arc, c.Stops, w.Ground()).size(), c.Spans) << c.Name;
    }
}

TEST(RailBridgeTest, ALevelStepSplitsTheRunAndEachHalfStandsOnItsOwn)
{
    // A knoll under the step gives each half a bank of its own.
    const RouteGeom g = BridgesStraight();
    ProfileGround ground = ValleyWorld{1024, 2560}.Ground();
    // The copy is taken before Column is replaced, so that the new lambda calls the old ground and
    // not itself.
    const auto valley = ground.Column;
    ground.Column = [valley](std::int64_t x, std::int64_t z) {
        Outdoor::ColumnSample s = valley(x, z);
        // The knoll covers the last sample before the step, 1728, and the first one after it,
        // 1792. At 50 it is 30 above the floor, enough for a bank, and the deck is still 50 above
        // it, so the runs reach right up to the step.
        if (x >= 1728 && x <= 1792)
            s.Ground = 50;
        return s;
    };
    const auto spans = RailNetworkGen::BridgeSpansOver(g, StepProfile(100, 1792, 101), std::nullopt, {}, ground);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0], (Span{0, 1024, 1728, 1056, 1664}));
    EXPECT_EQ(spans[1], (Span{0, 1792, 2560, 1824, 2496}));
}

TEST(RailBridgeTest, RunsNeverFormWithin1827OfAnEndAnchor)
{
    const RouteGeom g = BridgesStraight();
    const RouteProfile flat = StepProfile(100, 1 << 30, 100);
    const std::int64_t f = g.F.AnchorX, s = g.S.AnchorX;
    struct Case {
        std::int64_t Lo;
        std::int64_t Hi;
        bool Bridge;
    };
    // All four valleys are 1500 wide and differ only in where they lie. The near ones end 1700
    // from an anchor, within the excluded stretch, and the far ones begin 2000 away, outside it;
    // both ends of the route are tried.
    for (const Case& c : std::vector<Case>{{f + 200, f + 1700, false},
                                           {f + 2000, f + 3500, true},
                                           {s - 1700, s - 200, false},
                                           {s - 3500, s - 2000, true}}) {
        const auto spans = RailNetworkGen::BridgeSpansOver(g, flat, std::nullopt, {}, ValleyWorld{c.Lo, c.Hi}.Ground());
        EXPECT_EQ(!spans.empty(), c.Bridge) << c.Lo << ".." << c.Hi;
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit

namespace Kestrelmoor::WorldGen::Transit {
namespace {

// Waypoints lie one above the deck, so level 40 gives Y 41. They start at the F anchor, not at the
// leg's start 104 before it, then follow the multiples of 64 and close with the S anchor, even off
// the grid as at 300.
TEST(RailWaypointsTest, WaypointsRunFromFToSWithTheirInnerStops)
{
    using Core::Worlds::VoxelCoord;
    // Straight: F at x = 0, S at x = 300, a stop at 128 and one beyond the route.
    const RouteGeom straight =
        BridgesRoute({{true, -104, 404, 0}}, BridgesHalf(0, 0, 0, true), BridgesHalf(1, 300, 0, true), {0, 0, 2});
    const RouteProfile flat = LevelProfile(straight, 40);
    const std::vector<RouteStop> stops{{0, 128, false, 0, false}, {0, 1000, false, 0, false}};
    const auto [points, stopIdx] = RailNetworkGen::WaypointsOver(straight, flat, {}, stops, std::nullopt);
    EXPECT_EQ(points, (std::vector<VoxelCoord>{
                          {0, 41, 0}, {64, 41, 0}, {128, 41, 0}, {192, 41, 0}, {256, 41, 0}, {300, 41, 0}}));
    // The result holds indices into the points, not positions: the stop at 128 is point 2. The
    // stop at 1000 lies past the S anchor at 300 and is dropped.
    EXPECT_EQ(stopIdx, (std::vector<std::int32_t>{2}));
    // A stop on the end point is no inner stop; a hump raises the last waypoint.
    const std::vector<DeckHump> humps{{0, 300, 60}};
    const auto [endPoints, endStops] = RailNetworkGen::WaypointsOver(
        straight, flat, humps, std::vector<RouteStop>{{0, 300, false, 0, false}}, std::nullopt);
    EXPECT_TRUE(endStops.empty());
    EXPECT_EQ(endPoints.back(), (VoxelCoord{300, 61, 0}));

    // An L without an arc turns at (S.x, F.z); with one, eight arc points replace the corner.
    const RouteGeom ell = BridgesRoute({{true, -104, 200, 0}, {false, 0, 304, 200}}, BridgesHalf(0, 0, 0, true),
                                       BridgesHalf(1, 200, 200, false), {0, 0, 2});
    const RouteProfile ellFlat = LevelProfile(ell, 40);
    const auto [corner, none] = RailNetworkGen::WaypointsOver(ell, ellFlat, {}, {}, std::nullopt);
    EXPECT_EQ(corner, (std::vector<VoxelCoord>{{0, 41, 0},
                                               {64, 41, 0},
                                               {128, 41, 0},
                                               {192, 41, 0},
                                               {200, 41, 0},
                                               {200, 41, 64},
                                               {200, 41, 128},
                                               {200, 41, 192},
                                               {200, 41, 200}}));
    EXPECT_TRUE(none.empty());
    RouteArc arc;
    arc.CornerX = 200;
    arc.CornerZ = 0;
    arc.DirIn = 1;
    arc.DirOut = 1;
    arc.Radius = 40;
    const auto [curved, curvedStops] = RailNetworkGen::WaypointsOver(ell, ellFlat, {}, {}, arc);
    // With radius 40 the arc begins at x = 160, so 0, 64 and 128 remain on the first leg and 192
    // is dropped. Eight arc points follow, then z = 40, 64, 128 and 192 on the second leg, and
    // last the S anchor at 200.
    ASSERT_EQ(curved.size(), 3u + 8u + 4u + 1u);
    for (std::int32_t i = 0; i < 8; ++i) {
        const auto [x, z] = arc.RadialPoint(i, 40);
        EXPECT_EQ(curved[3 + static_cast<std::size_t>(i)], (VoxelCoord{x, 41, z}));
    }
    // The point where the arc meets the second leg, one radius past the corner at z = 0.
    EXPECT_EQ(curved[11], (VoxelCoord{200, 41, 40}));
    EXPECT_EQ(curved.back(), (VoxelCoord{200, 41, 200}));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
