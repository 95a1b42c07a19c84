/*
 * Builds rail deck profiles over invented terrain and checks them stage by stage, from sampling
 * and ground survey to grouping, crossings and end corrections. A fake world supplies ground,
 * water, roads and the town field, a helper lays a straight route, and a fixture runs the
 * preparing stages in their required order: samples, survey, tunnels, then the fixed end and stop
 * levels. Tests then read the per-sample arrays, overwrite some flags and call single stages, or
 * run the whole profile. The arrays of one work object are shared by its stages, so later stages
 * see what a test has written. The last tests check the geometry that decides which routes affect
 * one another.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "worldgen/outdoor/ColumnSample.hpp"
#include "worldgen/transit/DeckProfileBuild.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

using Work = DeckProfileWork;

// A made-up world: ground and water by column, a road where the predicate says, one field value.
struct FakeWorld {
    // The defaults give flat dry ground at 40 without roads, so a test replaces just the part of
    // the world it is about.
    std::function<std::int32_t(std::int64_t, std::int64_t)> Height = [](std::int64_t, std::int64_t) { return 40; };
    std::function<std::int32_t(std::int64_t, std::int64_t)> Water = [](std::int64_t, std::int64_t) {
        return Outdoor::ColumnSample::NoWater;
    };
    std::function<bool(std::int64_t, std::int64_t)> Road = [](std::int64_t, std::int64_t) { return false; };
    std::int64_t Field = 0;

    ProfileGround Ground() const
    {
        ProfileGround g;
        // The three lambdas keep a pointer to this world, so it must outlive the returned ground
        // and stay at the same address. Replacing Height, Water or Road afterwards changes what
        // the ground reports.
        g.Column = [this](std::int64_t x, std::int64_t z) {
            Outdoor::ColumnSample s;
            s.Ground = Height(x, z);
            s.WaterY = Water(x, z);
            return s;
        };
        g.Field = [this](std::int64_t, std::int64_t) { return Field; };
        g.Road = [this](std::int64_t x, std::int64_t z) { return static_cast<std::uint16_t>(Road(x, z) ? 7 : 0); };
        return g;
    }
};

// The block across and the side are the same for all halves made here, so two halves belong to
// different sites exactly when their blockX differs.
StationHalf ProfileHalf(std::int64_t blockX, std::int64_t x, std::int64_t z, bool alongX)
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

// One leg along X at z = 0 from the F anchor to the S anchor, overrunning both by 104.
RouteGeom StraightRoute(std::int64_t anchorF, std::int64_t anchorS, RouteOrder order = {0, 0, 2})
{
    RouteGeom g;
    // With anchors 0 and 12800 the leg spans -104 to 12904. Its samples lie on multiples of 64
    // rounded outward, so the first is at -128 and along 0 has index 2.
    const std::vector<RouteLeg> legs{{true, anchorF - 104, anchorS + 104, 0}};
    g.Legs = std::make_shared<const std::vector<RouteLeg>>(legs);
    g.F = ProfileHalf(0, anchorF, 0, true);
    g.S = ProfileHalf(1, anchorS, 0, true);
    g.Order = order;
    // The bounds belong to the legs and halves as built here. A test that later swaps the legs or
    // moves an anchor does not recompute them.
    g.Bounds = RouteGeom::ComputeBounds(legs, g.F, g.S);
    return g;
}

// The work of a route over the world with its survey and tunnels done and its ends at the hubs.
struct Prepared {
    // The order of these members matters: Ground calls back into World, and W is built from Geom
    // and Ground, so both must be initialised before it.
    FakeWorld World;
    ProfileGround Ground;
    RouteGeom Geom;
    std::unique_ptr<Work> W;

    Prepared(FakeWorld world, RouteGeom geom, std::vector<RouteStop> stops = {}, std::int32_t hubF = 60,
             std::int32_t hubS = 60, std::vector<std::int32_t> stopLevels = {})
        : World(std::move(world)),
          Ground(World.Ground()),
          Geom(std::move(geom))
    {
        // Without explicit levels each stop gets 60, the same as the default hubs, which keeps the
        // list as long as the list of stops.
        if (stopLevels.empty())
            stopLevels.assign(stops.size(), 60);
        // The steps depend on one another: the survey needs the samples, and the tunnels lower
        // requirements that the survey has found. The hub and stop levels go in last, ready for
        // the cone and the groups.
        W = std::make_unique<Work>(Geom, std::move(stops), std::nullopt, Ground);
        W->LaySamples();
        W->SurveyGround();
        W->DigTunnels();
        W->FixInputs(hubF, hubS, std::move(stopLevels));
    }

    // The sample index of an along coordinate on leg 0.
    std::int32_t At(std::int64_t along) const
    {
        // Only exact sample positions are found, so callers pass multiples of 64 that lie on the
        // leg. A miss gives -1, which turns into a huge index once cast to size_t.
        for (std::size_t i = 0; i < W->Samples.size(); ++i)
            if (W->Samples[i].Leg == 0 && W->Samples[i].Along == along)
                return static_cast<std::int32_t>(i);
        return -1;
    }
};

TEST(RailProfileWindowTest, SlidingWindowsEqualRescanningOnRandomArrays)
{
    // The fixed seed makes a failing round repeat on the next run.
    Core::Determinism::DeterministicRng rng(49);
    for (int round = 0; round < 200; ++round) {
        const auto n = static_cast<std::size_t>(rng.NextInt(300));
        // Values on both sides of zero would expose a maximum that wrongly starts from 0.
        std::vector<std::int32_t> values(n);
        for (auto& v : values)
            v = rng.NextInt(40) - 20;
        // The windows are symmetric, one-sided in either direction, and uneven, so swapping before
        // and after would show. Many arrays are shorter than the widest window, which tests the
        // clipping at both ends.
        for (const auto& [before, after] : {std::pair{96, 96}, std::pair{24, 0}, std::pair{0, 24}, std::pair{3, 7}})
            for (const bool maximum : {true, false})
                ASSERT_EQ(ProfileWindow::Slide(values, before, after, maximum),
                          ProfileWindow::Scan(values, before, after, maximum))
                    << "n " << n << " window " << before << "/" << after << " max " << maximum;
    }
}

TEST(RailProfileSamplesTest, LegsAreSampledOutwardInTheDirectionOfTravel)
{
    struct Case {
        std::int64_t A1;
        std::vector<std::int64_t> Alongs;
    };
    // A leg ending exactly on a multiple of 64 stops there. One block more adds a whole sample, so
    // 65 is covered by 128 and the leg's end never lies beyond its last sample.
    for (const Case& c : {Case{64, {0, 64}}, Case{65, {0, 64, 128}}}) {
        RouteGeom g = StraightRoute(0, 0);
        g.Legs = std::make_shared<const std::vector<RouteLeg>>(std::vector<RouteLeg>{{true, 0, c.A1, 0}});
        const FakeWorld world;
        const ProfileGround ground = world.Ground();
        Work w(g, {}, std::nullopt, ground);
        w.LaySamples();
        std::vector<std::int64_t> alongs;
        for (const auto& s : w.Samples)
            alongs.push_back(s.Along);
        EXPECT_EQ(alongs, c.Alongs) << "A1 " << c.A1;
        EXPECT_EQ(w.LegCount[0], static_cast<std::int64_t>(c.Alongs.size()));
    }
    // F at the high end: leg 0 runs backward; an L's second leg runs from the corner to S.
    RouteGeom l = StraightRoute(0, 0);
    // The first leg runs along X at z 0 and the second along Z at x 1000. Both overrun by 104, so
    // the ends 2104 and 1104 round up to 2112 and 1152.
    const std::vector<RouteLeg> legs{{true, 1000, 2104, 0}, {false, 0, 1104, 1000}};
    l.Legs = std::make_shared<const std::vector<RouteLeg>>(legs);
    l.F = ProfileHalf(0, 2000, 0, true);
    l.S = ProfileHalf(1, 1000, 1000, false);
    const FakeWorld world;
    const ProfileGround ground = world.Ground();
    Work w(l, {}, std::nullopt, ground);
    w.LaySamples();
    EXPECT_EQ(w.Samples.front().Along, 2112);
    EXPECT_EQ(w.Samples.front().X, 2112);
    // The second leg starts again at its own along coordinate. Along 0 is a z value there, while X
    // stays at the leg's fixed 1000.
    const auto firstOfLeg1 = std::find_if(w.Samples.begin(), w.Samples.end(), [](const auto& s) { return s.Leg == 1; });
    ASSERT_NE(firstOfLeg1, w.Samples.end());
    EXPECT_EQ(firstOfLeg1->Along, 0);
    EXPECT_EQ(firstOfLeg1->X, 1000);
    EXPECT_EQ(w.Samples.back().Along, 1152);
}

TEST(RailProfileSurveyTest, EndsStopsWaterAndTheTownFieldSetTheFlags)
{
    // F at 0, so samples at 256 and 320 lie 256 and 320 from it; one at 291 exactly comes from
    // an anchor at 29 (320 - 29 = 291) and one at 292 from an anchor at 28.
    for (const auto& [anchor, near] : {std::pair{std::int64_t{29}, true}, std::pair{std::int64_t{28}, false}}) {
        // The distance from an end is varied by moving the anchor, because the samples themselves
        // stay on multiples of 64. At 291 all three flags are set, at 292 none.
        Prepared p(FakeWorld{}, StraightRoute(anchor, 12000));
        const std::int32_t i = p.At(320);
        ASSERT_GE(i, 0);
        EXPECT_EQ(static_cast<bool>(p.W->Elev[static_cast<std::size_t>(i)]), near) << "anchor " << anchor;
        EXPECT_EQ(static_cast<bool>(p.W->Prot[static_cast<std::size_t>(i)]), near);
        EXPECT_EQ(static_cast<bool>(p.W->StatProt[static_cast<std::size_t>(i)]), near);
    }
    // A stop 170 from a sample protects it; 171 does not (and leaves it at grade).
    for (const auto& [stopAlong, near] : {std::pair{std::int64_t{6570}, true}, std::pair{std::int64_t{6571}, false}}) {
        Prepared p(FakeWorld{}, StraightRoute(0, 12000), {RouteStop{0, stopAlong}});
        const auto i = static_cast<std::size_t>(p.At(6400));
        EXPECT_EQ(static_cast<bool>(p.W->Prot[i]), near) << "stop at " << stopAlong;
        EXPECT_EQ(static_cast<bool>(p.W->StatProt[i]), near);
        // A stop differs from an end here: it protects the samples around it but does not make
        // them elevated.
        EXPECT_FALSE(p.W->Elev[i]);
    }
    // Water at 50 over ground 30 in one column of the footprint; water below its ground counts not.
    FakeWorld wet;
    // The footprint of the sample at 6400 covers x 6368 to 6432. It contains the pond column at
    // 6416, 13 off the centre line, and the high ground at 6432 on its very edge.
    wet.Height = [](std::int64_t x, std::int64_t z) { return x == 6416 && z == 13 ? 30 : (x == 6432 ? 60 : 20); };
    wet.Water = [](std::int64_t x, std::int64_t z) {
        return x == 6416 && z == 13 ? 50 : (x == 6432 && z == 0 ? 55 : Outdoor::ColumnSample::NoWater);
    };
    Prepared p(wet, StraightRoute(0, 12000));
    const auto i = static_cast<std::size_t>(p.At(6400));
    // Water at 50 asks for 16 more, giving 66. The water at 55 lies under ground of 60 and is
    // ignored; otherwise the result would be 71.
    EXPECT_EQ(p.W->WOnly[i], 66);
    // The ground requirement takes the highest column of the footprint, here the 60 at x 6432, and
    // not the centre ground of 20.
    EXPECT_EQ(p.W->GReq[i], 60);
    EXPECT_GE(p.W->Req[i], 66) << "the tunnel cap never lies below the water clearance";
    EXPECT_EQ(p.W->WOnly[static_cast<std::size_t>(p.At(6336))], Work::None32) << "its footprint ends at 6368";
    // The town field makes the deck elevated without protecting it.
    FakeWorld town;
    town.Field = 640;
    Prepared t(town, StraightRoute(0, 12000));
    // The sample is thousands of blocks from both ends and the route has no stops, so the elevated
    // flag can come from the field alone.
    const auto k = static_cast<std::size_t>(t.At(6400));
    EXPECT_TRUE(t.W->Elev[k]);
    EXPECT_FALSE(t.W->Prot[k]);
}

// Ground 40 with a ridge of 140 from x 4000 to 9000 over a route of 200 samples.
FakeWorld RidgeWorld(std::int64_t roadFrom, std::int64_t roadTo)
{
    FakeWorld w;
    w.Height = [](std::int64_t x, std::int64_t) { return x >= 4000 && x <= 9000 ? 140 : 40; };
    // The road lies on the centre line only. A start greater than the end, as in (0, -1), gives a
    // world without roads.
    w.Road = [roadFrom, roadTo](std::int64_t x, std::int64_t z) { return z == 0 && x >= roadFrom && x <= roadTo; };
    return w;
}

TEST(RailProfileSurveyTest, OnlyARoadStretchOfSixSamplesOrMoreSinksIntoATunnel)
{
    for (const auto& [samples, sunk] : {std::pair{5, false}, std::pair{6, true}}) {
        // Road along x 6400 - 32 ... 6400 + 64 (samples - 1) + 32: exactly `samples` road samples.
        const std::int64_t last = 6400 + 64 * (samples - 1);
        // The extra 32 at both ends covers the half step around the outer samples. With five
        // samples the road runs from 6368 to 6688.
        Prepared p(RidgeWorld(6400 - 32, last + 32), StraightRoute(0, 12800));
        for (std::int64_t a = 6400; a <= last; a += 64) {
            const auto i = static_cast<std::size_t>(p.At(a));
            ASSERT_TRUE(p.W->RoadAlong[i]) << a;
            // A stretch too short for a tunnel keeps the ridge height of 140 and is protected, so
            // the deck stays level with the road.
            EXPECT_EQ(p.W->Req[i] < 140, sunk) << samples << " samples, at " << a << " req " << p.W->Req[i];
            EXPECT_EQ(static_cast<bool>(p.W->Prot[i]), !sunk);
        }
        EXPECT_FALSE(p.W->RoadAlong[static_cast<std::size_t>(p.At(last + 64))]);
    }
    // Open ground sinks to the lowest ground within 96 samples plus 12.
    Prepared open(RidgeWorld(0, -1), StraightRoute(0, 12800));
    // 96 samples are 6144 blocks, so the search from 6400 reaches beyond both sides of the ridge
    // and finds ground 40, which gives 40 + 12 = 52.
    EXPECT_EQ(open.W->Req[static_cast<std::size_t>(open.At(6400))], 52);
}

TEST(RailProfileSurveyTest, ACentreLine18AboveTheCapKeepsItsRequirementWhereARoadCrosses)
{
    // A bump: centre ground 70 between x 6300 and 6500 over ground 40 elsewhere; cap = 52.
    for (const auto& [centre, crossing, kept] :
         {std::tuple{70, true, true}, std::tuple{71, true, false}, std::tuple{70, false, false}}) {
        FakeWorld w;
        w.Height = [centre](std::int64_t x, std::int64_t) { return x >= 6300 && x <= 6500 ? centre : 40; };
        // A road of a single column crosses the route instead of running along it, which is the
        // case that may keep its height.
        w.Road = [crossing](std::int64_t x, std::int64_t z) { return crossing && x == 6400 && z == 0; };
        Prepared p(w, StraightRoute(0, 12800));
        const auto i = static_cast<std::size_t>(p.At(6400));
        // With the cap at 52, a centre of 70 is exactly 18 above it and is kept. 71 is 19 above
        // and sinks, and so does 70 where no road crosses.
        EXPECT_EQ(p.W->Req[i] == centre, kept) << centre << " crossing " << crossing << " req " << p.W->Req[i];
    }
}

TEST(RailProfileAttemptTest, TheConeRisesFourPerSampleAwayFromAnEnd)
{
    Prepared p(FakeWorld{}, StraightRoute(0, 12800), {}, 60, 60);
    // F at 0: the samples -64 ... 256 lie within 291; the last of them in travel order is 256.
    for (const std::int32_t adj : {0, 5}) {
        p.W->FixF.Adjust = adj;
        // The cone has to be rebuilt after each change of the adjustment, since it holds levels
        // computed from it.
        p.W->BuildCone();
        const auto last = static_cast<std::size_t>(p.At(256));
        EXPECT_EQ(p.W->Cone[last], 60 - adj);
        EXPECT_EQ(p.W->Cone[last + 10], 60 - adj + 40) << "adjustment " << adj;
        // The sample at 6400 is 96 samples from both end zones. With an adjustment of 5 the F side
        // gives 439 and the S side 444, and the lower one holds.
        EXPECT_EQ(p.W->Cone[static_cast<std::size_t>(p.At(6400))], 60 - adj + 4 * 96) << "96 samples from 256";
    }
}

TEST(RailProfileAttemptTest, ShortElevatedAndAtGradeRunsFlipUnlessProtected)
{
    struct Case {
        std::vector<char> Flags;
        std::vector<char> Guard;
        std::vector<char> Want;
    };
    // Builds a stretch of one value between two stretches of the opposite value. Each case adds up
    // to 40 samples, the length of the guard arrays.
    const auto run = [](int lead, int length, char value, int tail) {
        std::vector<char> v(static_cast<std::size_t>(lead), static_cast<char>(!value));
        v.insert(v.end(), static_cast<std::size_t>(length), value);
        v.insert(v.end(), static_cast<std::size_t>(tail), static_cast<char>(!value));
        return v;
    };
    // Runs of 13 around the stretch are long enough to stay as they are.
    const std::vector<char> none(40, 0);
    std::vector<char> guardAt13 = none;
    // Index 13 is the first sample of the middle stretch. One guarded sample is enough to keep the
    // whole run.
    guardAt13[13] = 1;
    const Case cases[] = {
        {run(13, 3, 1, 24), none, std::vector<char>(40, 0)},  // 3 elevated become at grade
        {run(13, 4, 1, 23), none, run(13, 4, 1, 23)},         // 4 stay
        {run(13, 3, 1, 24), guardAt13, run(13, 3, 1, 24)},    // protected
        {run(13, 11, 0, 16), none, std::vector<char>(40, 1)}, // 11 at grade become elevated
        {run(13, 12, 0, 15), none, run(13, 12, 0, 15)},       // 12 stay
        {run(13, 11, 0, 16), guardAt13, run(13, 11, 0, 16)},  // protected
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        std::vector<char> flags = cases[k].Flags;
        // Short elevated runs go first. Flipping them joins the at-grade samples on either side,
        // so the second pass measures the joined length. In the first case 13 + 3 + 24 become one
        // run of 40.
        Work::DemoteShortRuns(flags, cases[k].Guard, true, 4);
        Work::DemoteShortRuns(flags, cases[k].Guard, false, 12);
        EXPECT_EQ(flags, cases[k].Want) << "case " << k;
    }
}

TEST(RailProfileAttemptTest, ALongViaductFormsRunGroupsOf24In32)
{
    Prepared p(FakeWorld{}, StraightRoute(0, 12800));
    // The survey has marked the samples near both ends as elevated. They are cleared so that the
    // viaduct below is the only source of run groups.
    std::fill(p.W->Elev.begin(), p.W->Elev.end(), 0);
    const std::size_t from = 50;
    for (std::size_t i = from; i < from + 70; ++i)
        p.W->Elev[i] = 1;
    p.W->FormRunGroups();
    EXPECT_EQ(p.W->R, 3);
    for (std::size_t k = 0; k < 70; ++k) {
        // The pattern repeats every 32 samples: 24 in a group, then 8 free. The third group is cut
        // off by the viaduct's end and holds just the 6 samples from 64 to 69.
        const std::int32_t want = k < 24 ? 0 : k < 32 ? -1 : k < 56 ? 1 : k < 64 ? -1 : 2;
        EXPECT_EQ(p.W->Grp[from + k], want) << "viaduct sample " << k;
    }
    EXPECT_EQ(p.W->Grp[from - 1], -1);
    EXPECT_EQ(p.W->Grp[from + 70], -1);
}

TEST(RailProfileAttemptTest, StopsTakeTheirSamplesAndFreeTheirSurroundings)
{
    Prepared p(FakeWorld{}, StraightRoute(0, 12800), {RouteStop{0, 6400}}, 60, 60, {77});
    // With every sample elevated, run groups cover the line in the 24 and 8 pattern, so a missing
    // group near the stop shows that the stop removed it.
    std::fill(p.W->Elev.begin(), p.W->Elev.end(), 1);
    // The order fixes the numbering: run groups take 0 to R - 1, then come the two stations, then
    // the stops. The single stop therefore gets R + 2.
    p.W->FormRunGroups();
    p.W->FormStationGroups();
    p.W->FormStopGroups();
    const std::int32_t stopGroup = p.W->R + 2;
    EXPECT_EQ(p.W->N, p.W->R + 3);
    EXPECT_EQ(p.W->Grp[static_cast<std::size_t>(p.At(6528))], stopGroup) << "128 away";
    EXPECT_EQ(p.W->MinDeck[static_cast<std::size_t>(p.At(6528))], 77);
    EXPECT_EQ(p.W->Grp[static_cast<std::size_t>(p.At(6592))], -1) << "192 away leaves its run group";
    EXPECT_EQ(p.W->Grp[static_cast<std::size_t>(p.At(6400 + 1664))], -1) << "1664 away";
    // This sample has index 129, the second of its period of 32, so it belongs to a run group. A
    // free sample here would mean that the stop cleared too far.
    EXPECT_GE(p.W->Grp[static_cast<std::size_t>(p.At(6400 + 1728))], 0) << "1728 away keeps it";
    EXPECT_EQ(p.W->Grp[static_cast<std::size_t>(p.At(64))], p.W->R) << "the F station group";
    EXPECT_EQ(p.W->MinDeck[static_cast<std::size_t>(p.At(64))], 60);
}

TEST(RailProfileAttemptTest, WaterStretchesFormGroupsAndSwallowRunGroups)
{
    // Water over x 5000 ... 5600 and, after a dry gap of one sample, 5729 ... 6400.
    FakeWorld w;
    w.Height = [](std::int64_t, std::int64_t) { return 10; };
    // The footprint reaches 32 either way: the sample at 5696 sees x 5664 ... 5728 only, all dry.
    w.Water = [](std::int64_t x, std::int64_t) {
        const bool wet = (x >= 5000 && x <= 5600) || (x >= 5729 && x <= 6400);
        return wet ? 20 : Outdoor::ColumnSample::NoWater;
    };
    Prepared p(w, StraightRoute(0, 12800));
    // The footprint of 5632 starts at x 5600, the last wet column, so it just counts as water: 20
    // + 16 = 36.
    ASSERT_EQ(p.W->WOnly[static_cast<std::size_t>(p.At(5632))], 36);
    ASSERT_EQ(p.W->WOnly[static_cast<std::size_t>(p.At(5696))], Work::None32);
    ASSERT_EQ(p.W->WOnly[static_cast<std::size_t>(p.At(5760))], 36);
    std::fill(p.W->Elev.begin(), p.W->Elev.end(), 0);
    // Twelve elevated samples make one run group. It overlaps the second stretch of water at 6336
    // and 6400 and continues over dry ground to 7040.
    for (std::int64_t a = 6336; a <= 7040; a += 64)
        p.W->Elev[static_cast<std::size_t>(p.At(a))] = 1;
    p.W->FormRunGroups();
    p.W->FormStationGroups();
    p.W->FormStopGroups();
    ASSERT_EQ(p.W->R, 1);
    const std::int32_t n = p.W->N;
    // Water groups come last, since they take their numbers from N on and take over samples that
    // already have a group.
    p.W->FormWaterGroups();
    // N grows by one for each stretch. The swallowed run group keeps its number in the count
    // although no sample carries it any more.
    EXPECT_EQ(p.W->N, n + 2);
    EXPECT_EQ(p.W->Grp[static_cast<std::size_t>(p.At(5056))], n);
    EXPECT_EQ(p.W->Grp[static_cast<std::size_t>(p.At(5632))], n);
    EXPECT_EQ(p.W->Grp[static_cast<std::size_t>(p.At(5696))], -1);
    EXPECT_EQ(p.W->Grp[static_cast<std::size_t>(p.At(5760))], n + 1);
    EXPECT_EQ(p.W->Grp[static_cast<std::size_t>(p.At(7040))], n + 1) << "the run group merged into the water";
    EXPECT_EQ(std::count(p.W->Grp.begin(), p.W->Grp.end(), 0), 0);
}

TEST(RailProfileCrossingTest, ClearanceIsNeededOnlyWhereTheDeckCanClimbOverTheOtherDeck)
{
    struct Case {
        std::int64_t D;
        std::int32_t Other;
        std::int32_t Hub;
        bool Needed;
    };
    // The climb is 4 for each whole 64 blocks beyond 367 from the end, and must reach the other
    // deck plus 18 minus the hub. At 1967 that is 4 * 25 = 100 against 458, so no clearance is
    // asked.
    const Case cases[] = {
        {431, 0, 60, false},                           // the end's throat
        {432, 0, 60, true},                            // climb 4 * 1 = 4 >= 0 + 18 - 60
        {1000, 100, 60, false},                        // 4 * (633 / 64) = 36 < 58
        {1000, 70, 60, true},                          // 36 >= 28
        {1967, 500, 60, false}, {1968, 500, 60, true}, // beyond the climb test
    };
    for (const Case& c : cases)
        EXPECT_EQ(Work::ClearanceNeeded(c.D, c.Other, c.Hub), c.Needed) << "d " << c.D << " other " << c.Other;
}

TEST(RailProfileCrossingTest, DecksAtAClearanceEndUpAtLeast18Apart)
{
    // Flat ground 40 far from both ends: the deck lies at 40 at the crossing at x 6400.
    for (const auto& [other, want] : {std::pair{23, 41}, std::pair{22, 40}, std::pair{57, 75}, std::pair{58, 40}}) {
        Prepared p(FakeWorld{}, StraightRoute(0, 12800));
        const ProfileCrossing crossing{6400, 0, other, true};
        const RouteProfile profile = p.W->Run(std::span(&crossing, 1), {}, {});
        // Decks at 23 and 57 are 17 away from 40, so this deck rises to 18 above them, to 41 and
        // 75. Decks at 22 and 58 are already 18 away and leave it at 40.
        EXPECT_EQ(profile.At(0, 6400), want) << "other deck " << other;
    }
}

TEST(RailProfileCrossingTest, ParallelZonesRunAtTheEarlierDeckOrStackOverIt)
{
    const auto other = std::make_shared<const RouteProfile>(
        std::vector<std::int64_t>{0}, std::vector<std::vector<std::int32_t>>{std::vector<std::int32_t>(201, 50)}, 51,
        51);
    Prepared p(FakeWorld{}, StraightRoute(0, 12800));
    // The other deck has one level throughout, so the result does not depend on where in the zone
    // from 4000 to 8000 it is read.
    const ProfileParallel beside{other, 4000, 8000, 0, 0};
    const RouteProfile profile = p.W->Run({}, std::span(&beside, 1), {});
    EXPECT_EQ(profile.At(0, 6400), 50) << "raised to the other deck and not above it";
    ASSERT_EQ(p.W->Zones.size(), 1u);
    EXPECT_FALSE(p.W->Zones[0].Lifted);

    const auto low = std::make_shared<const RouteProfile>(
        std::vector<std::int64_t>{0}, std::vector<std::vector<std::int32_t>>{std::vector<std::int32_t>(201, 30)}, 31,
        31);
    Prepared q(FakeWorld{}, StraightRoute(0, 12800));
    const ProfileParallel under{low, 4000, 8000, 0, 0};
    const RouteProfile stacked = q.W->Run({}, std::span(&under, 1), {});
    // This deck would lie at 40, above the other one at 30 but not by enough, so it goes to 30 +
    // 18 = 48. In the first case it lay below 50 and simply joined that level.
    EXPECT_EQ(stacked.At(0, 6400), 48) << "above the other deck: stacked 18 over it";
    EXPECT_TRUE(q.W->Zones[0].Lifted);
}

TEST(RailProfileCorrectionTest, AnEndStandingTooHighLowersTheNextAttemptsCone)
{
    // Ground 45 round both ends at hub 60: the near-end viaduct stands at 65, 5 too high.
    FakeWorld w;
    w.Height = [](std::int64_t, std::int64_t) { return 45; };
    Prepared p(w, StraightRoute(0, 12800));
    std::vector<std::string> blocks;
    // The third argument receives one block of text for each attempt, which makes the intermediate
    // levels visible. Other tests pass an empty one.
    const RouteProfile profile = p.W->Run({}, {}, [&blocks](const std::string& b) { blocks.push_back(b); });
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_NE(blocks[0].find("outer=0 adjF=0 adjS=0 hubF=60 hubS=60"), std::string::npos) << blocks[0];
    EXPECT_NE(blocks[0].find("y[fAt=2]=65"), std::string::npos) << blocks[0];
    // The blank after the 5 keeps the search from also accepting a longer number such as 50.
    EXPECT_NE(blocks[1].find("outer=1 adjF=5 adjS=5 "), std::string::npos) << blocks[1];
    // The cone drops to 60 - 5 = 55, yet the deck stays at 65, 20 above the ground. The excess is
    // again 5, so lowering the cone has gained nothing.
    EXPECT_NE(blocks[1].find(" along=0 y=65 req=45 cone=55 "), std::string::npos) << blocks[1];
    // The second attempt's excess does not shrink: the step is taken back and both ends freeze.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_NE(blocks[2].find("outer=2 adjF=0 adjS=0 "), std::string::npos) << blocks[2];
    EXPECT_TRUE(p.W->FixF.Frozen);
    // The level of an end is one above its deck, so a deck at 65 gives 66.
    EXPECT_EQ(profile.LevelF(), 66);
}

TEST(RailProfileCorrectionTest, EndFixesGrowWhileTheExcessShrinksThenStepBackAndFreeze)
{
    Work::EndFix fix;
    // The adjustment goes 0, 8, 11 while the excess falls from 8 to 3. A second 3 is no
    // improvement, so the last step is undone, giving 8. That call still returns true, because the
    // adjustment changed and another attempt is due.
    EXPECT_TRUE(fix.Apply(8));
    EXPECT_EQ(fix.Adjust, 8);
    EXPECT_TRUE(fix.Apply(3));
    EXPECT_EQ(fix.Adjust, 11);
    EXPECT_TRUE(fix.Apply(3));
    EXPECT_EQ(fix.Adjust, 8);
    EXPECT_TRUE(fix.Frozen);
}

TEST(RailProfileCorrectionTest, AnEndAnchorOutsideItsLegsSamplesIsAnIndexError)
{
    RouteGeom g = StraightRoute(0, 12800);
    g.F.AnchorX = -5000;
    const FakeWorld world;
    const ProfileGround ground = world.Ground();
    Work w(g, {}, std::nullopt, ground);
    // These steps stand outside the expected throw, so an exception from one of them fails the
    // test. The bad anchor has to surface in Run.
    w.LaySamples();
    w.SurveyGround();
    w.DigTunnels();
    w.FixInputs(60, 60, {});
    EXPECT_THROW((void)w.Run({}, {}, {}), std::out_of_range);
}

TEST(RailProfilePartnersTest, LegsMeetWithin27AlongsideAnd14Short)
{
    struct Case {
        // A leg is given as its direction, its first and last along coordinate, and its fixed
        // coordinate across.
        RouteLeg G;
        RouteLeg K;
        bool Meet;
    };
    // Parallel legs may lie 27 apart but get no slack lengthwise, so 1000 against 1001 fails.
    // Crossing legs may miss each other by 14 in both directions at once, as in the case with
    // 1014.
    const Case cases[] = {
        {{true, 0, 1000, 0}, {true, 500, 2000, 27}, true},
        {{true, 0, 1000, 0}, {true, 500, 2000, 28}, false},
        {{true, 0, 1000, 0}, {true, 1001, 2000, 0}, false},  // no overlap
        {{true, 0, 1000, 0}, {true, 1000, 2000, -27}, true}, // touching spans
        {{true, 0, 1000, 0}, {false, 14, 900, 500}, true},   // K stops 14 short of G's line
        {{true, 0, 1000, 0}, {false, 15, 900, 500}, false},
        {{true, 0, 1000, 0}, {false, -900, -14, 1014}, true}, // K's line 14 past G's end
        {{true, 0, 1000, 0}, {false, -900, -14, 1015}, false},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(RailNetworkGen::LegsMeet(cases[k].G, cases[k].K), cases[k].Meet) << "case " << k;
        // The answer must not depend on which route is asked first.
        EXPECT_EQ(RailNetworkGen::LegsMeet(cases[k].K, cases[k].G), cases[k].Meet) << "case " << k << " swapped";
    }
}

TEST(RailProfilePartnersTest, TheSharedThroatReaches431FromBothAnchors)
{
    // Two routes leaving the same station complex (block 0, 0) at F, side by side.
    RouteGeom a = StraightRoute(1000, 12000);
    RouteGeom b = StraightRoute(1000, 12000, {0, 0, 4});
    b.F.AnchorZ = 40;
    // With another block at S the two routes share the complex at F alone, so a match can come
    // from nowhere else.
    b.S.Site.BlockX = 7;
    struct Case {
        std::int64_t Along;
        bool In;
    };
    // The limits are 1000 + 431 and 1000 - 431. At 1431 the other anchor is 431 along and 40
    // across, and the point still counts as inside.
    for (const Case c : {Case{1431, true}, Case{1432, false}, Case{569, true}, Case{568, false}})
        EXPECT_EQ(RailNetworkGen::SharedComplexThroatDiamond(a, b, 0, c.Along), c.In) << c.Along;
    // The other route's anchor counts too: 40 across and 392 along lie within 431 of both.
    b.F.AnchorX = 1040;
    // The point is only 392 along from b's anchor, so being close to one anchor is not enough.
    EXPECT_FALSE(RailNetworkGen::SharedComplexThroatDiamond(a, b, 0, 1431 + 1)) << "432 from a's anchor";
    b.F.Town = true;
    // At 1100 the point is near both anchors, 100 and 60 along, so the town flag alone decides.
    EXPECT_FALSE(RailNetworkGen::SharedComplexThroatDiamond(a, b, 0, 1100)) << "a town halt is another complex";
}

TEST(RailProfilePartnersTest, OwnAnchorDistanceCountsOnTheEndLegsOnly)
{
    RouteGeom g = StraightRoute(0, 0);
    const std::vector<RouteLeg> legs{{true, -104, 5000, 0}, {false, 0, 3000, 5000}, {true, 5000, 9104, 3000}};
    g.Legs = std::make_shared<const std::vector<RouteLeg>>(legs);
    g.F = ProfileHalf(0, 0, 0, true);
    g.S = ProfileHalf(1, 9000, 3000, true);
    EXPECT_EQ(RailNetworkGen::OwnAnchorDist(g, 0, 700), 700);
    // The middle leg touches no anchor. The largest value makes it compare as farther than any
    // limit, but adding to it would overflow.
    EXPECT_EQ(RailNetworkGen::OwnAnchorDist(g, 1, 700), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(RailNetworkGen::OwnAnchorDist(g, 2, 8000), 1000);
    // One leg: the nearer of both anchors.
    const RouteGeom one = StraightRoute(0, 12000);
    // The anchors are 11000 and 1000 away, and the smaller distance is returned.
    EXPECT_EQ(RailNetworkGen::OwnAnchorDist(one, 0, 11000), 1000);
    EXPECT_EQ(RailNetworkGen::OwnAnchorDist(one, 0, 300), 300);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
