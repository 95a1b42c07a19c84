/*
 * Pins down the arithmetic that places the parts of a rail station, from sheds and stairs to
 * concourses and halls, mainly through tables of inputs and expected results. Positions are given
 * in a station's own frame, one number along the track and one across it, and G::Column turns them
 * into world x and z from a StationHalf. The tests share no state and can run in any order.
 */
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "worldgen/transit/RailNetworkGen.hpp"
#include "worldgen/transit/StationGeometry.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

using G = StationGeometry;
using Column2 = StationGeometry::Column2;

StationHalf GeometryHalf(std::int64_t x, std::int64_t z, bool alongX, std::int32_t side, std::int32_t towerEnd = 1)
{
    StationHalf h;
    h.AnchorX = x;
    h.AnchorZ = z;
    h.AlongX = alongX;
    h.Side = side;
    h.TowerEnd = towerEnd;
    return h;
}

TEST(StationGeometryTest, TheArchRisesFromFourteenAtTheEavesToTwentyFourOverTheMiddle)
{
    // The values fit a parabola rounded down, 14 + 10 * (676 - b * b) / 676 with 676 = 26 * 26. At
    // b = 13 that is 14 + 5070 / 676 = 14 + 7 = 21.
    const std::vector<std::pair<std::int64_t, std::int32_t>> cases{
        {0, 24}, {26, 14}, {-26, 14}, {13, 21}, {-13, 21}, {1, 23}, {25, 14}, {20, 18},
    };
    for (const auto& [b, rise] : cases)
        EXPECT_EQ(G::ArchRise(b), rise) << "b = " << b;
    for (std::int64_t b = 0; b < 26; ++b) {
        EXPECT_GE(G::ArchRise(b), G::ArchRise(b + 1)) << "falls towards the eaves at " << b;
        EXPECT_EQ(G::ArchRise(b), G::ArchRise(-b));
    }
}

TEST(StationGeometryTest, TheStationFrameTurnsWithTheAxisAndSide)
{
    struct Case {
        std::string Name;
        StationHalf H;
        Column2 Expected;
    };
    // Side flips only the across part. Along Z with side -1 the 5 goes to z, 200 + 5 = 205, and
    // the 3 to x, 100 - 3 = 97.
    const std::vector<Case> cases{
        {"along X, side +1", GeometryHalf(100, 200, true, 1), {105, 203}},
        {"along X, side -1", GeometryHalf(100, 200, true, -1), {105, 197}},
        {"along Z, side +1", GeometryHalf(100, 200, false, 1), {103, 205}},
        {"along Z, side -1", GeometryHalf(100, 200, false, -1), {97, 205}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::Column(c.H, 5, 3), c.Expected) << c.Name;
}

TEST(StationGeometryTest, TheOverrunPointsFromEachStationToItsLegsFreeEnd)
{
    // Straight and L-shaped tracks from a to b: every leg runs 104 past its station, and the
    // overrun direction of each end points there.
    struct Case {
        std::int64_t Ax, Az, Bx, Bz;
    };
    const std::vector<Case> cases{
        {0, 0, 5000, 0}, {5000, 0, 0, 0}, {0, 0, 0, 5000}, {0, 5000, 0, 0},
        {0, 0, 4000, 3000}, {4000, 3000, 0, 0}, {0, 3000, 4000, 0}, {4000, 0, 0, 3000},
    };
    for (const Case& c : cases) {
        const RailNetworkGen::LShape shape = RailNetworkGen::LGrammar(c.Ax, c.Az, c.Bx, c.Bz);
        const StationHalf f = GeometryHalf(c.Ax, c.Az, shape.FirstAlongX, shape.SideF);
        const StationHalf s = GeometryHalf(c.Bx, c.Bz, shape.LastAlongX, shape.SideS);
        const RouteLeg& first = shape.Legs.front();
        const RouteLeg& last = shape.Legs.back();
        const std::string name = std::to_string(c.Ax) + "," + std::to_string(c.Az) + " to " + std::to_string(c.Bx) +
                                 "," + std::to_string(c.Bz);
        // A0 is taken as the low end of a leg and A1 as the high end, whichever way the track
        // runs. A station at 0 with sign -1 thus needs A0 to be -Overrun.
        const auto freeEnd = [](const StationHalf& h, const RouteLeg& leg, std::int32_t o) {
            const std::int64_t along = h.AlongX ? h.AnchorX : h.AnchorZ;
            return along + o * RailNetworkGen::Overrun == (o < 0 ? leg.A0 : leg.A1);
        };
        EXPECT_TRUE(freeEnd(f, first, G::OverrunSign(f, true))) << name;
        EXPECT_TRUE(freeEnd(s, last, G::OverrunSign(s, false))) << name;
        // The buffer stops at 118 stand past the leg's end, the crossover at -112 on the track.
        const Column2 crossover = G::Column(f, G::OverrunSign(f, true) * -112, 0);
        // The crossover lies on the opposite side of the station from the overrun, hence the
        // negative 112. The leg's axis decides which coordinate to compare.
        const std::int64_t along = first.AlongX ? crossover.first : crossover.second;
        EXPECT_GE(along, first.A0) << name;
        EXPECT_LE(along, first.A1) << name;
    }
}

TEST(StationGeometryTest, ShedsJoinAlongTheirLengthForTheSameOverrunAndWithin66ForOpposite)
{
    struct Case {
        std::string Name;
        std::optional<std::int32_t> Neighbour;
        std::int32_t O;
        std::int64_t I;
        bool Joined;
    };
    // A neighbour with the same overrun joins at both positions tried, one with the opposite
    // overrun only out to 66 either way, and a missing one not even at the anchor.
    const std::vector<Case> cases{
        {"no neighbour at the anchor", std::nullopt, 1, 0, false},
        {"no neighbour at the head house", std::nullopt, -1, 118, false},
        {"same way at the head house end", 1, 1, 118, true},
        {"same way at the entry", -1, -1, -66, true},
        {"opposite way at 66", -1, 1, 66, true},
        {"opposite way at -66", -1, 1, -66, true},
        {"opposite way at 67", -1, 1, 67, false},
        {"opposite way at 118", 1, -1, 118, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::ShedJoined(c.Neighbour, c.O, c.I), c.Joined) << c.Name;
    // The ribs fit a pattern two wide that repeats every 16 and carries on below zero: -15 is one
    // past -16 and so a rib, while -62 is two past -64 and is not.
    const std::vector<std::tuple<std::int64_t, bool, bool>> along{
        {-66, false, true}, {-64, true, true}, {-63, true, false}, {-62, false, false}, {-15, true, false},
        {0, true, false},   {1, true, false},  {2, false, false}, {63, false, false}, {64, true, true},
        {69, false, true},  {70, false, false}, {113, true, false}, {118, false, false},
    };
    for (const auto& [i, rib, endZone] : along) {
        EXPECT_EQ(G::ShedRib(i), rib) << i;
        EXPECT_EQ(G::ShedEndZone(i), endZone) << i;
    }
}

TEST(StationGeometryTest, TheHeadHouseOpensOntoPlatformsTracksAndStreetAndKeepsSharedSidesOpen)
{
    struct Case {
        std::string Name;
        std::int64_t I, B;
        bool SamePlus, SameMinus;
        bool Perimeter, Opening;
    };
    // An opening still counts as perimeter, and a shared long side loses its wall only on the side
    // whose flag is set. At i = 119 the value of b decides: 0, -8, 14 and -23 are open, 10 and 24
    // are wall.
    const std::vector<Case> cases{
        {"platform end over a track", 119, 0, false, false, true, true},
        {"platform end over the other track", 119, -8, false, false, true, true},
        {"platform end between track and platform", 119, 10, false, false, true, false},
        {"platform end at a platform", 119, 14, false, false, true, true},
        {"platform end at the far platform edge", 119, -23, false, false, true, true},
        {"platform end beyond the platforms", 119, 24, false, false, true, false},
        {"street door", 150, 6, false, false, true, true},
        {"beside the street door", 150, -7, false, false, true, false},
        {"a long side", 130, 29, false, false, true, false},
        {"a long side shared towards +Side", 130, 29, true, false, false, false},
        {"the -Side wall stays beside a +Side neighbour", 130, -29, true, false, true, false},
        {"a long side shared towards -Side", 130, -29, false, true, false, false},
        {"inside", 130, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(G::HeadHousePerimeter(c.I, c.B, c.SamePlus, c.SameMinus), c.Perimeter) << c.Name;
        EXPECT_EQ(G::HeadHouseOpening(c.I, c.B), c.Opening) << c.Name;
    }
    // Windows from 6 to 20 above the platform, five of every eight columns.
    EXPECT_TRUE(G::HeadHouseGlass(119, 24, 6));
    EXPECT_TRUE(G::HeadHouseGlass(119, 24, 20));
    EXPECT_FALSE(G::HeadHouseGlass(119, 24, 5));
    EXPECT_FALSE(G::HeadHouseGlass(119, 24, 21));
    // The glass columns fit i + b modulo 8, with 3 to 7 as glass. 120 - 2 = 118 leaves 6, a
    // window; 120 + 0 leaves 0 and 150 - 28 = 122 leaves 2, both piers.
    EXPECT_TRUE(G::HeadHouseGlass(120, -2, 10));
    EXPECT_FALSE(G::HeadHouseGlass(120, 0, 10)) << "a pier";
    EXPECT_FALSE(G::HeadHouseGlass(150, -28, 10)) << "a pier";
}

TEST(StationGeometryTest, FrontStepsRunUntilTheGroundRisesToMeetThem)
{
    // The lambdas use P without capturing it, which the language allows because it is a constant
    // read by value.
    constexpr std::int32_t P = 40;
    struct Case {
        std::string Name;
        std::int32_t P;
        G::GroundAt Ground;
        std::optional<std::int64_t> Length;
    };
    // A length counts from along = 150. In the hollow, the lone high column at 158 is level with
    // the step there, yet the stair runs on to 190, so the length is 190 - 150 = 40. A low column
    // at b = 6 holds the stair until 170, while b = 7 lies outside its width. Ground above the
    // platform gives 10, the same as ground 2 below it.
    const std::vector<Case> cases{
        {"4 above level ground", P, [](std::int64_t, std::int64_t) { return P - 4; }, 14},
        {"2 above level ground", P, [](std::int64_t, std::int64_t) { return P - 2; }, 10},
        {"ground above the platform", P, [](std::int64_t, std::int64_t) { return P + 3; }, 10},
        {"a hollow that rises 40 from the front",
         P,
         [](std::int64_t along, std::int64_t) { return along == 158 ? P - 4 : (along < 190 ? P - 30 : P - 10); },
         40},
        {"one low column at the stair's edge",
         P,
         [](std::int64_t along, std::int64_t b) { return b == 6 && along < 170 ? P - 30 : P - 4; },
         20},
        {"the edge beyond the stair does not count",
         P,
         [](std::int64_t along, std::int64_t b) { return b == 7 && along < 170 ? P - 30 : P - 4; },
         14},
        {"ground falling away faster than the steps",
         P,
         [](std::int64_t along, std::int64_t) { return P + 4 - static_cast<std::int32_t>(along - 150); },
         std::nullopt},
        {"a platform too low for any steps", 3, [](std::int64_t, std::int64_t) { return 0; }, std::nullopt},
    };
    // On the falling slope the ground at 160 is 34 and the step 35, and the gap grows from there,
    // so no length works.
    for (const Case& c : cases)
        EXPECT_EQ(G::FrontStepsLength(c.P, c.Ground), c.Length) << c.Name;
    // One level down every two along from the door.
    const std::vector<std::pair<std::int64_t, std::int32_t>> tops{{151, 39}, {152, 39}, {153, 38}, {164, 33}};
    // Here k is a position along, not a step number: 153 gives 40 - 1 - (153 - 151) / 2 = 38, and
    // 164 gives 40 - 1 - 6 = 33.
    for (const auto& [k, top] : tops)
        EXPECT_EQ(G::FrontStepTop(P, k), top) << k;
}

TEST(StationGeometryTest, TheCrossoverLeadsFromOneTrackToTheOtherOver56)
{
    // The centres move 14 across in 56 along, one for every four, and meet at 140. At 113 the
    // exact 6.75 becomes 7; at 114 the exact 6.5 becomes 6 and -6.5 becomes -6, which keeps the
    // tracks mirrored.
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> cases{
        {112, 7, -7}, {113, 7, -7}, {114, 6, -6}, {140, 0, 0}, {167, -7, 7}, {168, -7, 7},
    };
    for (const auto& [i, atF, atS] : cases) {
        EXPECT_EQ(G::CrossoverCentre(i, true), atF) << i;
        EXPECT_EQ(G::CrossoverCentre(i, false), atS) << i;
    }
}

TEST(StationGeometryTest, StairTowersStandPastThePlatformEndAndNeedTwoLevelsOfRise)
{
    const StationHalf up = GeometryHalf(0, 0, true, 1, 1), down = GeometryHalf(0, 0, true, 1, -1);
    // The two ends mirror each other about the gap between -1 and 0: 64 + a at one end, -65 - a at
    // the other. The expected 83 and -84 also fix TowerProbeA at 19.
    const std::vector<std::tuple<const StationHalf*, std::int64_t, std::int64_t>> along{
        {&up, 0, 64},    {&up, 37, 101},  {&up, G::TowerProbeA, 83},
        {&down, 0, -65}, {&down, 37, -102}, {&down, G::TowerProbeA, -84},
    };
    for (const auto& [h, a, offset] : along)
        EXPECT_EQ(G::TowerAlong(*h, a), offset) << "tower end " << h->TowerEnd << ", a = " << a;
    struct Case {
        std::int32_t P, Ground;
        bool Fits;
    };
    // The first four pairs need a rise of at least 2. The last two show that the floor does not
    // follow the ground all the way down: over -20, a platform at 3 fits and one at 2 does not,
    // which puts the floor at 1.
    const std::vector<Case> cases{{40, 38, true}, {40, 39, false}, {40, 40, false}, {40, 45, false},
                                  {3, -20, true}, {2, -20, false}};
    for (const Case& c : cases)
        EXPECT_EQ(G::TowerFits(c.P, G::TowerFloor(c.Ground)), c.Fits) << c.P << " over ground " << c.Ground;
    EXPECT_FALSE(G::TakesTowers(5));
    EXPECT_TRUE(G::TakesTowers(6));
}

TEST(StationGeometryTest, AnIntermediateStopsTowersStandAwayFromTheCrossing)
{
    const RouteLeg alongX{true, 0, 10000, 700}, alongZ{false, 0, 10000, 900};
    struct Case {
        std::string Name;
        RouteStop Stop;
        std::int32_t TowerEnd;
    };
    // The towers go to the low end only if the crossing lies at a higher position than the stop,
    // as 4096 does against 4000. Being a host stop changes nothing.
    const std::vector<Case> cases{
        {"a plain stop", {0, 4000, false, 0, false}, 1},
        {"a host stop", {0, 4000, false, 0, true}, 1},
        {"crossing ahead", {0, 4000, true, 4096, false}, -1},
        {"crossing behind", {0, 4000, true, 3904, false}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::StopTowerEnd(c.Stop), c.TowerEnd) << c.Name;
    const RouteStop stop{0, 4000, true, 4096, false};
    const StationHalf hx = G::StopHalf(alongX, stop), hz = G::StopHalf(alongZ, stop);
    EXPECT_EQ(std::pair(hx.AnchorX, hx.AnchorZ), std::pair(std::int64_t{4000}, std::int64_t{700}));
    EXPECT_EQ(std::pair(hz.AnchorX, hz.AnchorZ), std::pair(std::int64_t{900}, std::int64_t{4000}));
    EXPECT_TRUE(hx.AlongX);
    EXPECT_FALSE(hz.AlongX);
    // Its frame is the stop's own: the towers at -64 and beyond, across both ways.
    for (const RouteLeg* leg : {&alongX, &alongZ}) {
        const StationHalf h = G::StopHalf(*leg, stop);
        EXPECT_EQ(h.Side, 1);
        EXPECT_EQ(h.TowerEnd, -1);
        EXPECT_EQ(h.Site, Outdoor::StationSite{});
        EXPECT_EQ(G::Column(h, G::TowerAlong(h, 3), -41), G::StopColumn(*leg, stop.Along, -68, -41));
    }
}

TEST(StationGeometryTest, RampsFallOneLevelEveryTwoStepsFromJustBelowThePlatform)
{
    // A rise below 1 is treated as 1, so a ramp has at least two steps.
    const std::vector<std::pair<std::int32_t, std::int64_t>> steps{{-3, 2}, {0, 2}, {1, 2}, {3, 6}, {5, 10}};
    for (const auto& [rise, count] : steps)
        EXPECT_EQ(G::RampSteps(rise), count) << rise;
    // The level is 40 - 1 - k / 2 in whole numbers, so k = 9 gives 39 - 4 = 35.
    const std::vector<std::pair<std::int64_t, std::int32_t>> levels{{0, 39}, {1, 39}, {2, 38}, {9, 35}};
    for (const auto& [k, y] : levels)
        EXPECT_EQ(G::RampLevel(40, k), y) << k;
    // The last step of a ramp 5 above the ground comes down to the ground's level.
    EXPECT_EQ(G::RampLevel(40, G::RampSteps(5) - 1), 40 - 5);
}

TEST(StationGeometryTest, TransferStairsLeadOnlyDownToThePartnersPlatform)
{
    const RouteLeg leg{true, 0, 10000, 700};
    const RouteStop stop{0, 4000, true, 4096, false};
    struct Case {
        std::string Name;
        RouteStop Stop;
        RouteStop Partner;
        std::optional<G::TransferDirs> Dirs;
    };
    // The first sign tells on which side of the stop the crossing lies, the second on which side
    // of the leg's line the partner stops: 3904 - 4000 and 604 - 700 give -1 and -1. If either
    // difference is 0 there is no direction to take.
    const std::vector<Case> cases{
        {"crossing ahead, partner stop beyond the leg", stop, {0, 800, true, 4000, false}, G::TransferDirs{1, 1}},
        {"crossing behind, partner stop before the leg", {0, 4000, true, 3904, false}, {0, 604, true, 4000, false},
         G::TransferDirs{-1, -1}},
        {"partner stop on the leg's line", stop, {0, 700, true, 4000, false}, std::nullopt},
        {"no crossing offset", {0, 4000, true, 4000, false}, {0, 800, true, 4000, false}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::TransferDirections(leg, c.Stop, c.Partner), c.Dirs) << c.Name;

    const G::TransferDirs d{-1, 1};
    // Positions count from the crossing, not from the stop: 4096 + (-1 * -15) = 4111 along and 700
    // + 1 * 24 = 724 across.
    EXPECT_EQ(G::At(leg, stop, d, -15, 24), Column2(4111, 724));
    const RouteLeg legZ{false, 0, 10000, 700};
    EXPECT_EQ(G::At(legZ, stop, d, -15, 24), Column2(724, 4111));

    for (const auto& [p, c] : std::vector<std::pair<std::int32_t, std::int32_t>>{{40, 22}, {40, 39}, {60, 21}}) {
        // A step drops by at most one level, so going from 40 to 22 takes at least 19 steps, both
        // ends included.
        const std::int64_t count = G::TransferStepCount(p, c);
        EXPECT_EQ(G::TransferStepLevel(p, c, 0), p);
        EXPECT_EQ(G::TransferStepLevel(p, c, count - 1), c);
        for (std::int64_t k = 1; k < count; ++k) {
            const std::int32_t y = G::TransferStepLevel(p, c, k), prev = G::TransferStepLevel(p, c, k - 1);
            EXPECT_LE(y, prev) << "never up, step " << k;
            EXPECT_GE(prev - y, 0);
            EXPECT_LE(prev - y, 1) << "one level at a time";
            EXPECT_GE(y, c);
        }
    }
}

TEST(StationGeometryTest, ConcoursesTurnByBlockParityAndSpanTheirLines)
{
    // A concourse runs along X when bx + bz is even. The negative blocks matter because -1 % 2 is
    // -1 in C++, so comparing a remainder with 1 would miss odd sums below zero.
    const std::vector<std::tuple<std::int64_t, std::int64_t, bool>> parity{
        {0, 0, true}, {1, 0, false}, {0, -1, false}, {-1, -1, true}, {-3, 8, false}, {5, 7, true},
    };
    for (const auto& [bx, bz, alongX] : parity)
        EXPECT_EQ(G::ConcourseAlongX(bx, bz), alongX) << bx << "," << bz;
    // Neighbouring blocks turn the same frame point at right angles.
    EXPECT_EQ(G::ConcoursePoint(1000, 2000, G::ConcourseAlongX(0, 0), 16, -40), Column2(1016, 1960));
    EXPECT_EQ(G::ConcoursePoint(1000, 2000, G::ConcourseAlongX(1, 0), 16, -40), Column2(960, 2016));

    // Lines stand 56 apart and are centred on 0, so line i of n is at 56 * i - 28 * (n - 1): the
    // first of four is at -84.
    const std::vector<std::pair<std::int32_t, std::vector<std::int64_t>>> centres{
        {1, {0}}, {2, {-28, 28}}, {3, {-56, 0, 56}}, {4, {-84, -28, 28, 84}},
    };
    for (const auto& [n, cs] : centres) {
        for (std::int32_t i = 0; i < n; ++i)
            EXPECT_EQ(G::ConcourseLineCentre(i, n), cs[static_cast<std::size_t>(i)]) << i << " of " << n;
        // The hall reaches 26 past the outer lines' centres, over their far stairs (20 across).
        EXPECT_EQ(G::ConcourseHalfLength(n), cs.back() + 26);
    }

    // 19 steps of two along positions each, from the platforms' standing level f + 2 at a = 54
    // up to the hall floor at f + 20 just inside the opening at a = 15.
    constexpr std::int32_t f = 30;
    EXPECT_EQ(G::ConcourseSteps, 19);
    // Climbing lowers a: step k covers 54 - 2 * k and the position just below it, so step 18
    // covers 18 and 17.
    EXPECT_EQ(G::ConcourseStepA(0, 0), 54);
    EXPECT_EQ(G::ConcourseStepLevel(f, 0), f + 2);
    EXPECT_EQ(G::ConcourseStepA(G::ConcourseSteps - 1, 1), 17);
    EXPECT_EQ(G::ConcourseStepLevel(f, G::ConcourseSteps - 1), f + 20);
    for (std::int32_t k = 1; k < G::ConcourseSteps; ++k) {
        EXPECT_EQ(G::ConcourseStepA(k, 0), G::ConcourseStepA(k - 1, 1) - 1) << "steps follow each other";
        EXPECT_EQ(G::ConcourseStepLevel(f, k), G::ConcourseStepLevel(f, k - 1) + 1);
    }
}

TEST(StationGeometryTest, TheStationHallsRibsEndWallsAndWindows)
{
    std::vector<std::int64_t> ribs;
    for (std::int64_t a = -48; a <= 47; ++a)
        if (G::HallRib(a))
            ribs.push_back(a);
    EXPECT_EQ(ribs, (std::vector<std::int64_t>{-48, -47, -32, -31, -16, -15, 0, 1, 16, 17, 32, 33}));
    EXPECT_TRUE(G::HallEndWall(-48));
    EXPECT_TRUE(G::HallEndWall(47));
    EXPECT_FALSE(G::HallEndWall(46));
    // Glass needs a height from 22 to 27 and a column that is neither rib nor end wall: 0 fails as
    // a rib and 47 as the end wall.
    const std::vector<std::tuple<std::int64_t, std::int32_t, bool>> glass{
        {5, 22, true}, {5, 27, true}, {5, 21, false}, {5, 28, false}, {0, 24, false}, {47, 24, false},
    };
    for (const auto& [a, height, isGlass] : glass)
        EXPECT_EQ(G::HallGlass(a, height), isGlass) << a << " at " << height;
    // The stripe: two of every 32 along, in the middle of the platform.
    EXPECT_TRUE(G::PlatformStripe(0, 19));
    EXPECT_TRUE(G::PlatformStripe(-31, 19));
    // The stripe repeats below zero as well: -31 is one past -32 and inside it, -30 is two past
    // and outside.
    EXPECT_FALSE(G::PlatformStripe(-30, 19));
    EXPECT_FALSE(G::PlatformStripe(0, 18));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
