/*
 * Checks how rail lines are planned between cities and towns: which spans can carry track, how
 * city links become lines, which lines a city or town takes and where each one gets its platform.
 * Some tests feed hand-made values to the static rules of RailLines; the others ask a plan that
 * LinesPlan builds once per seed over a shared outdoor world. The window sweeps near the end pin
 * no single result but check that the plan's answers agree with each other, and their closing
 * counts prove that the loops met the cases in question. Numbers tied to a seed hold only while
 * that seed gives the same terrain, cities and towns.
 */
#include "worldgen/transit/RailLines.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/SeedMemo.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/outdoor/CityGrid.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

using Outdoor::CityGrid;
using Simulation::RailLineKind;
using TownParentKind = RailLines::TownParentKind;

// One plan per seed for the process, as the rail network holds one.
const RailLines& LinesPlan(std::uint64_t seed)
{
    // The plan sits behind a unique_ptr, so its address does not depend on where the memo keeps
    // the pointer, and tests can hold the returned reference.
    static TestFixtures::SeedMemo<std::unique_ptr<const RailLines>> plans;
    // The lambda copies the seed, so it does not depend on this call's argument staying alive. The
    // world comes from the shared fixture, so a plan and a test that ask for the same seed look at
    // the same terrain.
    return *plans.Get(seed, [seed] { return std::make_unique<const RailLines>(Outdoor::SharedOutdoorWorld(seed)); });
}

// Leaves circular off by default, since the ring below is the one line here that closes on itself.
RailLinePtr MakeLine(std::int32_t id, RailLineKind kind, std::vector<PlanPoint> cities, bool circular = false)
{
    return MakeRailLine(id, kind, std::move(cities), circular);
}

// Routes compare field by field, and a later field counts only when the earlier ones are equal:
// {0, 5, 7} comes before {1, -5, 2} although its BlockX and Dir are larger. Each case gives A the
// larger value in a later field where it can, so comparing in another order would fail.
TEST(RouteOrderTest, ComparesBlockZThenBlockXThenDir)
{
    struct Case {
        RouteOrder A, B;
    };
    // A is earlier than B in every case.
    const Case cases[] = {
        {{0, 5, 7}, {1, -5, 2}}, {{-1, 9, 7}, {0, -9, 2}},      {{3, -2, 7}, {3, -1, 2}},
        {{3, 4, 5}, {3, 4, 6}},  {{-4096, 0, 0}, {4095, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.A.ToString() + " < " + c.B.ToString());
        EXPECT_LT(c.A, c.B);
        EXPECT_GT(c.B, c.A);
        EXPECT_NE(c.A, c.B);
    }
    EXPECT_EQ((RouteOrder{2, 3, 4}), (RouteOrder{2, 3, 4}));
    // The text lists the fields in the order they are compared, Z before X, which is the reverse
    // of the usual (x, z) of a PlanPoint.
    EXPECT_EQ(RouteOrder({0, 5, 7}).ToString(), "RouteOrder { BlockZ = 0, BlockX = 5, Dir = 7 }");
}

TEST(RailLineTest, EdgesCallsAndEnds)
{
    const RailLinePtr trunk = MakeLine(CityGrid::EncodeId(-1, 2, 2), RailLineKind::Trunk, {{-1, 2}, {0, 2}, {0, 3}});
    // The colour is the id's remainder by 6, so it follows from the id alone and stays the same
    // wherever the line is drawn.
    EXPECT_EQ(trunk->ColorIndex(), CityGrid::EncodeId(-1, 2, 2) % 6);
    EXPECT_EQ(trunk->EdgeCount(), 2);
    EXPECT_EQ(trunk->Edge(1), (std::pair{PlanPoint{0, 2}, PlanPoint{0, 3}}));
    // An open line of three cities has two edges, 0 and 1. An index equal to the edge count must
    // throw, not wrap round to the first city as a ring's last edge does.
    EXPECT_THROW(trunk->Edge(2), std::exception);
    EXPECT_EQ(trunk->CityIndexOf(0, 3), 2);
    // The swapped coordinates of the last city: a lookup that mixed up X and Z would find index 2
    // here instead of -1.
    EXPECT_EQ(trunk->CityIndexOf(3, 0), -1);
    EXPECT_TRUE(trunk->Calls(0, 2));
    EXPECT_FALSE(trunk->Calls(2, 0));
    EXPECT_TRUE(trunk->IsTerminus(-1, 2));
    EXPECT_TRUE(trunk->IsTerminus(0, 3));
    EXPECT_FALSE(trunk->IsTerminus(0, 2));

    const RailLinePtr ring =
        MakeLine(CityGrid::EncodeId(4, 4, 3), RailLineKind::Orbital, {{4, 4}, {5, 4}, {5, 5}, {4, 5}}, true);
    // A ring has as many edges as cities, because the last edge runs from city 3 back to city 0.
    // The first city is not repeated at the end of the list.
    EXPECT_EQ(ring->EdgeCount(), 4);
    EXPECT_EQ(ring->Edge(3), (std::pair{PlanPoint{4, 5}, PlanPoint{4, 4}}));
    // Being first in the list does not make a city a terminus when the line is circular.
    EXPECT_FALSE(ring->IsTerminus(4, 4));
    // The text names the type of the city list, not its contents, so two lines with different
    // cities but the same id and kind can print alike. The colour is 262179 - 6 * 43696 = 3.
    EXPECT_EQ(ring->ToString(), "RailLine { Id = 262179, Kind = Orbital, Cities = (Int64, Int64)[], Circular = True, "
                                "ColorIndex = 3, EdgeCount = 4 }");

    // The same line is the one sharing its city array; equal contents built apart are another line.
    RailLine copy = *trunk;
    EXPECT_EQ(copy, *trunk);
    // MakeLine takes the cities by value, so this call copies the vector into a new array. Id,
    // kind and cities all match, and still the lines differ.
    EXPECT_NE(*MakeLine(trunk->Id, trunk->Kind, *trunk->Cities), *trunk);
}

TEST(RailLinesTest, EdgeKeyNamesTheWestOrNorthBlock)
{
    struct Case {
        std::int64_t Ax, Az, Bx, Bz;
        RailLines::EdgeKeyValue Key;
    };
    // Each of the first two pairs of cases names one edge from both ends and must give one key;
    // otherwise the same link could be stored twice. The flag is true for an edge along X. In the
    // last case (0, 0) is the southern block, so the key takes (0, -1).
    const Case cases[] = {
        {3, 5, 4, 5, {3, 5, true}},  {4, 5, 3, 5, {3, 5, true}},      {3, 5, 3, 6, {3, 5, false}},
        {3, 6, 3, 5, {3, 5, false}}, {-1, -1, 0, -1, {-1, -1, true}}, {0, 0, 0, -1, {0, -1, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key.ToString());
        EXPECT_EQ(RailLines::EdgeKey(c.Ax, c.Az, c.Bx, c.Bz), c.Key);
    }
}

// The square of blocks (0, 0), (1, 0), (1, 1), (0, 1): even corners look along X, odd ones along Z.
// A ring needs both neighbours of every corner 256 or more away on opposite sides.
TEST(RailLinesTest, OrbitalCornersNeedNeighboursOnBothSides)
{
    const std::array<PlanPoint, 4> blocks{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    // c0's south neighbour lies west of it, c1's west neighbour north of it, and so on around.
    const std::array<PlanPoint, 4> ring{{{4000, 4000}, {12000, 5000}, {11000, 12000}, {3744, 11000}}};
    // Each corner compares along its own axis only. c0 looks along X: c1 is 8000 east and c3 256
    // west, just enough. c1 looks along Z: c0 is 1000 north and c2 7000 south. c2 and c3 pass by
    // 1000 or more on both sides.
    EXPECT_TRUE(RailLines::OrbitalCornersPass(blocks, ring));
    struct Case {
        std::size_t Corner;
        PlanPoint Hub;
        const char* Why;
    };
    // Each case moves one hub along one coordinate and breaks a single corner. With c3 at X 3745,
    // c0 has it only 255 to the west and fails, while c2 still has it 7255 to the west and passes.
    const Case cases[] = {
        {3, {3745, 11000}, "c3 only 255 west of c0"},
        {3, {4500, 11000}, "c3 east of c0, like c1"},
        {1, {12000, 4255}, "c0 only 255 north of c1"},
        {1, {12000, 3500}, "c0 south of c1, like c2"},
    };
    for (const Case& c : cases) {
        auto hubs = ring;
        hubs[c.Corner] = c.Hub;
        EXPECT_FALSE(RailLines::OrbitalCornersPass(blocks, hubs)) << c.Why;
    }
}

TEST(RailLinesTest, PlatformOffsetsAreCentredOnTheHub)
{
    struct Case {
        std::int64_t Slot, Count, Offset;
    };
    // Neighbouring slots lie 56 apart and the row is centred, so the offset is 56 * slot - 28 *
    // (count - 1): slot 0 of 8 gives -196, slot 7 gives 392 - 196 = 196. An even count leaves no
    // platform on the hub itself. A count of 0 gives 0, where the formula would give 28.
    const Case cases[] = {{0, 0, 0}, {0, 1, 0},  {0, 2, -28},  {1, 2, 28},  {0, 3, -56},
                          {1, 3, 0}, {2, 3, 56}, {0, 8, -196}, {7, 8, 196}, {0, 6, -140}};
    for (const Case& c : cases) {
        EXPECT_EQ(RailLines::PlatformOffset(c.Slot, c.Count), c.Offset) << c.Slot << " of " << c.Count;
    }
}

// Real cities with one and three lines: a lone line stands on the hub anchor; three lie 56 apart
// across the block's axis (Z offsets for an even block, X for an odd one).
TEST(RailLinesTest, LineAnchorsOfRealCities)
{
    struct Case {
        std::uint64_t Seed;
        std::int64_t Bx, Bz;
        std::vector<std::int64_t> Offsets;
    };
    // A block is odd when the sum of its coordinates is odd. (-39, -25) sums to -64, so its lines
    // spread along Z; (1, 0) is odd and spreads along X. Together the cases cover both directions
    // and the lone line.
    const Case cases[] = {{5, 0, 0, {0}}, {5, -39, -25, {-56, 0, 56}}, {18, 1, 0, {-56, 0, 56}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.Seed << " block " << c.Bx << "," << c.Bz);
        const RailLines& plan = LinesPlan(c.Seed);
        const auto entries = plan.LinesAtCity(c.Bx, c.Bz);
        // Must stop the test on a mismatch, because the loop below indexes Offsets by the number
        // of entries.
        ASSERT_EQ(entries->size(), c.Offsets.size());
        const PlanPoint hub = plan.HubAnchor(c.Bx, c.Bz);
        const bool odd = RailLines::IsOddBlock(c.Bx, c.Bz);
        for (std::size_t k = 0; k < entries->size(); ++k) {
            const std::int64_t g = c.Offsets[k];
            const PlanPoint want = odd ? PlanPoint{hub.X + g, hub.Z} : PlanPoint{hub.X, hub.Z + g};
            EXPECT_EQ(plan.LineAnchor(c.Bx, c.Bz, *(*entries)[k].Line), want);
        }
        // A line the city does not have takes slot 0.
        const RailLinePtr stranger =
            MakeLine(CityGrid::EncodeId(99, 99, 2), RailLineKind::Branch, {{99, 99}, {100, 99}});
        // Asking for a line that does not call here is no error: the answer is the platform of the
        // city's first line, so a caller that needs to know must check the line itself.
        EXPECT_EQ(plan.LineAnchor(c.Bx, c.Bz, *stranger), plan.LineAnchor(c.Bx, c.Bz, *(*entries)[0].Line));
    }
    const auto& city = LinesPlan(5).Cities().GetCity(0, 0);
    // The hub anchor is the middle of the first station's 256-voxel zone, zone * 256 + 128 on each
    // axis.
    EXPECT_EQ(LinesPlan(5).HubAnchor(0, 0), (PlanPoint{LinesPlan(5).Cities().GetStations(0, 0)[0].ZoneX * 256 + 128,
                                                       LinesPlan(5).Cities().GetStations(0, 0)[0].ZoneZ * 256 + 128}));
    EXPECT_TRUE(city.Exists);
}

TEST(RailLinesTest, FeasibleSpanNeedsLengthATurnAndAGentleGrade)
{
    struct Case {
        std::int64_t Dx, Dz;
        std::int32_t GroundA, GroundB;
        bool Feasible;
    };
    // Three limits, each tried on both sides: the two distances must sum to 2118 or more, each
    // must be at least 576, and 16 times the rise may not exceed the sum less 1094. The first
    // limit leaves 1024 even for the shortest span, hence the rise of 64.
    const Case cases[] = {
        {1059, 1058, 0, 0, false}, // 2117 long: too short
        {1059, 1059, 0, 0, true},  // 2118
        {575, 3000, 0, 0, false},  // no real turn
        {576, 3000, 0, 0, true},
        {3000, 575, 0, 0, false},
        {3000, 576, 0, 0, true},
        // 2118 - 1094 = 1024 = 16 * 64: a rise of 64 is the steepest allowed, either way.
        {1059, 1059, 100, 36, true},
        {1059, 1059, 100, 35, false},
        {1059, 1059, 35, 100, false},
        // 4000 - 1094 = 2906: a rise of 181 (2896) passes, 182 (2912) does not.
        {2000, 2000, -40, 141, true},
        {2000, 2000, -40, 142, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RailLines::FeasibleSpan(c.Dx, c.Dz, c.GroundA, c.GroundB), c.Feasible)
            << c.Dx << " " << c.Dz << " " << c.GroundA << " " << c.GroundB;
}

// Through the world: the flat ground near the origin lets length and turn decide.
TEST(RailLinesTest, FeasibleLinkReadsTheGroundOfBothEnds)
{
    const RailLines& plan = LinesPlan(77);
    const auto ground = [&](std::int64_t x, std::int64_t z) { return plan.Outdoor().SampleColumn(x, z).Ground; };
    struct Case {
        std::int64_t Bx, Bz;
        bool Feasible;
    };
    const std::int64_t ax = 100, az = 100;
    // The starting point is added in, so the differences are the ones from the span test. Two of
    // them are negative in X, which shows that the link is judged by distance and not by
    // direction.
    const Case cases[] = {{ax + 1059, az + 1058, false},
                          {ax + 1059, az + 1059, true},
                          {ax - 575, az + 3000, false},
                          {ax - 576, az + 3000, true}};
    for (const Case& c : cases) {
        // A rise of at most 64 fits the shortest passing span, and so the longer ones too. With
        // this held, a wrong answer below can come only from the length or turn rule.
        ASSERT_LE(16 * std::abs(ground(ax, az) - ground(c.Bx, c.Bz)), 1024) << "the ground must be flat here";
        EXPECT_EQ(plan.FeasibleLink(ax, az, c.Bx, c.Bz), c.Feasible) << c.Bx << "," << c.Bz;
        // A link must be judged alike from both ends, or two places could disagree on whether they
        // are joined.
        EXPECT_EQ(plan.FeasibleLink(c.Bx, c.Bz, ax, az), c.Feasible);
    }
    // In the hills the grade decides: long enough and turning, but 156 voxels of rise in 2118.
    const std::int64_t hx = -350884, hz = -121268;
    // The span is 576 + 1542 = 2118, so 16 times the rise may be at most 1024. The assertion makes
    // sure the hills really exceed that before the refusal is tested.
    ASSERT_GT(16 * std::abs(ground(hx, hz) - ground(hx + 576, hz + 1542)), 576 + 1542 - 1094);
    EXPECT_FALSE(plan.FeasibleLink(hx, hz, hx + 576, hz + 1542));
    // The same distances over level ground pass, so the refusal above comes from the grade alone.
    EXPECT_TRUE(RailLines::FeasibleSpan(576, 1542, 0, 0));
}

// The link test settles most links on the bounds of the two grounds; it must answer as the exact
// grounds do everywhere, also where the bounds leave the answer open. Links from a hillside
// column, their far end stepped a voxel at a time across the grade limit, meet both kinds.
TEST(RailLinesTest, FeasibleLinkAnswersAsTheExactGrounds)
{
    const RailLines& plan = LinesPlan(77);
    const Outdoor::OutdoorWorld& world = plan.Outdoor();
    const std::int64_t ax = -350884, az = -121268;
    const Outdoor::OutdoorWorld::GroundRange ra = world.GroundBounds(ax, az);
    const std::int32_t ga = world.SampleColumn(ax, az).Ground;
    // Counts of links by their exact answer. A key that was never met reads as 0, so the checks at
    // the end fail for a kind the sweep has missed.
    std::map<bool, int> open, settled;
    // Lengthening the span loosens the grade limit: at dz = 1542 the allowed rise grows from 121
    // voxels at dx = 1500 (1948 / 16) to 190 at dx = 2600 (3048 / 16). The sweep so passes from
    // refused to allowed links over the same hillside.
    for (std::int64_t dz : {1542, 1606, 1670})
        for (std::int64_t dx = 1500; dx <= 2600; ++dx) {
            const std::int64_t bx = ax + dx, bz = az + dz;
            const std::int32_t gb = world.SampleColumn(bx, bz).Ground;
            const bool exact = RailLines::FeasibleSpan(dx, dz, ga, gb);
            ASSERT_EQ(plan.FeasibleLink(ax, az, bx, bz), exact) << bx << "," << bz;
            ASSERT_EQ(plan.FeasibleLink(bx, bz, ax, az), exact) << bx << "," << bz;
            // Open: some grounds within both bounds would answer otherwise.
            const Outdoor::OutdoorWorld::GroundRange rb = world.GroundBounds(bx, bz);
            bool answersOtherwise = false;
            // The four pairs of bound ends include the greatest rise the bounds permit. A feasible
            // link therefore counts as open as soon as that greatest rise would be refused.
            for (const std::int32_t a : {ra.Lo, ra.Hi})
                for (const std::int32_t b : {rb.Lo, rb.Hi})
                    answersOtherwise = answersOtherwise || RailLines::FeasibleSpan(dx, dz, a, b) != exact;
            (answersOtherwise ? open : settled)[exact] += 1;
        }
    // Both answers must turn up in both groups. Without open links the fallback to exact grounds
    // would go untested, and without settled ones the shortcut by bounds would.
    for (const bool answer : {false, true}) {
        EXPECT_GT(open[answer], 0) << "no open link whose exact answer is " << answer;
        EXPECT_GT(settled[answer], 0) << "no settled link whose exact answer is " << answer;
    }
}

TEST(RailLinesTest, CityKeepsTheEightSmallestIdsThenItsTownBranches)
{
    std::vector<RailLinePtr> nine;
    // The ids come unsorted, with the largest first, so keeping the first eight as given would
    // keep 90 and lose 60.
    for (const std::int32_t id : {90, 10, 50, 30, 80, 20, 70, 40, 60})
        nine.push_back(MakeLine(id, RailLineKind::Branch, {{0, 0}, {1, 0}}));
    const std::vector<RailLinePtr> branches{MakeLine(7, RailLineKind::TownBranch, {{0, 0}, {9, 9}}),
                                            MakeLine(15, RailLineKind::TownBranch, {{0, 0}, {8, 8}})};
    std::vector<std::int32_t> ids;
    for (const RailLinePtr& line : RailLines::OrderCityLines(nine, branches))
        ids.push_back(line->Id);
    // The largest city id, 90, is dropped. The town branches follow in the order given and are not
    // sorted in, although 7 is the smallest id of all. They are not cut at eight either; the
    // number of towns a hub takes in sets that limit.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{10, 20, 30, 40, 50, 60, 70, 80, 7, 15}));

    ids.clear();
    for (const RailLinePtr& line : RailLines::OrderCityLines({nine[0], nine[1], nine[2]}, branches))
        ids.push_back(line->Id);
    // Three city lines are below the limit, so all stay, sorted, with the branches behind them.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{10, 50, 90, 7, 15}));
}

TEST(RailLinesTest, NearestTownsBreakTiesByCellZThenCellX)
{
    // Each candidate is distance, cell Z, cell X, while the result holds points as X, Z: {100, 4,
    // 2} comes back as (2, 4).
    const std::vector<RailLines::TownCandidate> found{{100, 5, 3}, {100, 4, 9}, {100, 4, 2}, {50, 9, 9}, {100, 5, 1}};
    // The nearest town (50) comes first. The four at 100 follow by Z and then X: (2, 4), (9, 4),
    // (1, 5), and (3, 5) falls off the end. A fixed order for ties keeps the choice independent of
    // the order in which the towns were found.
    EXPECT_EQ(*RailLines::NearestTowns(found, 4), (std::vector<PlanPoint>{{9, 9}, {2, 4}, {9, 4}, {1, 5}}));
    // Asking for more towns than were found gives all of them, without padding.
    EXPECT_EQ(RailLines::NearestTowns(found, 10)->size(), 5u);
    EXPECT_TRUE(RailLines::NearestTowns(found, 0)->empty());
}

// Negative blocks, tiles, clusters and town cells round down, never toward zero.
TEST(RailLinesTest, NegativeCoordinatesUseFloorDivision)
{
    EXPECT_TRUE(RailLines::IsOddBlock(-1, 0));
    EXPECT_FALSE(RailLines::IsOddBlock(-1, -1));
    EXPECT_TRUE(RailLines::IsOddBlock(-3, 6));
    // A town cell is 1024 wide and the centre lies 512 in, so -1 gives -1024 + 512 = -512.
    EXPECT_EQ(RailLines::TownCenter(-1, -2), (PlanPoint{-512, -1536}));

    const RailLines& plan = LinesPlan(77);
    bool sawRoundedDown = false;
    for (std::int64_t tz = -8; tz < 0; ++tz)
        for (std::int64_t tx = -8; tx < 0; ++tx)
            for (const RailLinePtr& line : *plan.LinesInTile(tx, tz)) {
                // The key of the line's seed edge lies in the tile, and the tile alone finds it.
                const PlanPoint seed{CityGrid::DecodeId(line->Id).BlockX, CityGrid::DecodeId(line->Id).BlockZ};
                // The shift rounds down for negative numbers: block -5 belongs to tile -2, where
                // -5 / 4 would give -1.
                EXPECT_EQ(seed.X >> 2, tx);
                EXPECT_EQ(seed.Z >> 2, tz);
                // A negative block divisible by 4 gives the same tile however it is rounded. At
                // least one seed block must not be divisible, or this loop could not tell the two
                // roundings apart.
                sawRoundedDown = sawRoundedDown || seed.X % 4 != 0 || seed.Z % 4 != 0;
                const auto [a, b] = line->Edge(0);
                const auto key = RailLines::EdgeKey(a.X, a.Z, b.X, b.Z);
                // Goes from line to edge key and back. The lookup gets only the key, so it must
                // find the right tile from negative coordinates by itself.
                EXPECT_EQ(plan.LineOfEdge(key.X, key.Z, key.AlongX), line);
            }
    EXPECT_TRUE(sawRoundedDown);

    // Block (-40, -25) anchors cluster (-3, -2); its line south runs to the anchor of (-3, -1).
    const auto lines = LinesPlan(5).CrossCountryLinesAtCity(-40, -25);
    std::vector<std::int32_t> ids;
    for (const RailLinePtr& line : lines)
        ids.push_back(line->Id);
    // The city is the southern end of the line from cluster (-3, -3) and the northern end of its
    // own cluster's line. Both belong to the city, though only the second id carries its cluster.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{CityGrid::EncodeId(-3, -3, 6), CityGrid::EncodeId(-3, -2, 6)}));
    EXPECT_EQ(*lines[1]->Cities, (std::vector<PlanPoint>{{-40, -25}, {-44, -10}}));
    // A cross-country id carries cluster coordinates in the fields that other ids use for blocks:
    // it decodes to -3, while the city is in block -40.
    EXPECT_EQ(CityGrid::DecodeId(lines[1]->Id).BlockX, -3);

    // Town (-25, -30) lies in the 4096-voxel cell (-7, -8).
    EXPECT_TRUE(plan.IsTownCell(-25, -30));
    // Four town cells fit across a 4096-voxel cell, so -25 / 4 = -6.25 goes down to -7 and -30 / 4
    // = -7.5 to -8.
    EXPECT_EQ(plan.Cities().GetTown(-7, -8), (Outdoor::TownInfo{true, -25, -30}));
}

TEST(RailLinesTest, PlacesWithoutACityOrATown)
{
    const RailLines& plan = LinesPlan(77);
    // The answers below are meaningful only if the block is truly empty, so the test stops if this
    // seed ever puts a city there.
    ASSERT_FALSE(plan.Cities().GetCity(5, 5).Exists);
    EXPECT_TRUE(plan.LinesAtCity(5, 5)->empty());
    EXPECT_EQ(plan.BaseLineCountAtCity(5, 5), 0);
    EXPECT_TRUE(plan.HubChildren(5, 5)->empty());
    EXPECT_TRUE(plan.CrossCountryLinesAtCity(5, 5).empty());
    EXPECT_TRUE(plan.TownBranchLinesAtCity(5, 5)->empty());

    // A city without a station site lays its lines around its centre.
    bool sawStationless = false;
    // Searches the window for a city without stations and stops at the first. The flag keeps the
    // test from passing when there is none.
    for (std::int64_t bz = -32; bz < 32 && !sawStationless; ++bz)
        for (std::int64_t bx = -32; bx < 32 && !sawStationless; ++bx) {
            const auto& city = plan.Cities().GetCity(bx, bz);
            if (city.Exists && plan.Cities().GetStations(bx, bz).empty()) {
                EXPECT_EQ(plan.HubAnchor(bx, bz), (PlanPoint{city.CenterX, city.CenterZ}));
                EXPECT_TRUE(plan.HubChildren(bx, bz)->empty());
                sawStationless = true;
            }
        }
    EXPECT_TRUE(sawStationless);

    // The other region cells of a town's 4096-voxel cell are no towns.
    ASSERT_TRUE(plan.IsTownCell(-25, -30));
    // All three share the town's 4096-voxel cell, X -28 to -25 and Z -32 to -29, and the last is
    // its lowest corner. Every question about them must get the empty answer, not that of the town
    // next to them.
    for (const PlanPoint cell : {PlanPoint{-26, -30}, PlanPoint{-25, -29}, PlanPoint{-28, -32}}) {
        SCOPED_TRACE(cell.ToString());
        EXPECT_FALSE(plan.IsTownCell(cell.X, cell.Z));
        EXPECT_FALSE(plan.TownElects(cell.X, cell.Z));
        EXPECT_FALSE(plan.TownIsRoot(cell.X, cell.Z));
        EXPECT_FALSE(plan.TownConnected(cell.X, cell.Z));
        EXPECT_FALSE(plan.HasOwnParentSlot(cell.X, cell.Z));
        EXPECT_TRUE(plan.TownChildren(cell.X, cell.Z)->empty());
        EXPECT_EQ(plan.TownParentOf(cell.X, cell.Z), RailLines::TownParent{});
        EXPECT_EQ(plan.TownLadderCount(cell.X, cell.Z), 0);
        EXPECT_EQ(plan.TownBranchLine(cell.X, cell.Z), nullptr);
    }
}

// Towns of real worlds: a ladder of six with its own parent link in slot 0 and five children; a
// town without a parent link numbers its children from 0; a hub with six lines serves two towns.
TEST(RailLinesTest, TownLaddersAndHubSlots)
{
    const RailLines& plan = LinesPlan(77);
    struct Case {
        std::int64_t Tx, Tz;
        bool Own;
    };
    // Both towns must have children, as the first child is read below to find its anchor.
    for (const Case c : {Case{-126, -207, true}, Case{1, -66, false}}) {
        SCOPED_TRACE(testing::Message() << "town " << c.Tx << "," << c.Tz);
        ASSERT_EQ(plan.HasOwnParentSlot(c.Tx, c.Tz), c.Own);
        const auto children = plan.TownChildren(c.Tx, c.Tz);
        // A town's own link to its parent takes slot 0 and pushes the children up by one; without
        // that link they start at 0.
        const std::int32_t first = c.Own ? 1 : 0;
        EXPECT_EQ(plan.TownLadderCount(c.Tx, c.Tz), static_cast<std::int32_t>(children->size()) + first);
        EXPECT_EQ(plan.TownLadderSlot(c.Tx, c.Tz, c.Tx, c.Tz), c.Own ? 0 : -1);
        for (std::size_t k = 0; k < children->size(); ++k)
            EXPECT_EQ(plan.TownLadderSlot(c.Tx, c.Tz, (*children)[k].X, (*children)[k].Z),
                      static_cast<std::int32_t>(k) + first);
        // A cell that is neither the town nor one of its children has no slot.
        EXPECT_EQ(plan.TownLadderSlot(c.Tx, c.Tz, c.Tx + 100, c.Tz), -1);
        // The anchor of a link steps 56 across the town's axis per slot.
        const PlanPoint centre = RailLines::TownCenter(c.Tx, c.Tz);
        const std::int64_t n = plan.TownLadderCount(c.Tx, c.Tz);
        const PlanPoint firstChild = plan.TownAnchor(c.Tx, c.Tz, (*children)[0].X, (*children)[0].Z);
        // For the ladder of six the first child has slot 1, so it lies at 56 - 140 = -84 from the
        // centre. The offset counts the parent link too, so gaining or losing it moves every
        // platform.
        const std::int64_t g = RailLines::PlatformOffset(first, n);
        const PlanPoint want =
            plan.TownAxisAlongX(c.Tx, c.Tz) ? PlanPoint{centre.X, centre.Z + g} : PlanPoint{centre.X + g, centre.Z};
        EXPECT_EQ(firstChild, want);
    }
    EXPECT_EQ(plan.TownChildren(-126, -207)->size(), 5u);
    EXPECT_EQ(plan.TownLadderCount(-126, -207), 6);

    const RailLines& other = LinesPlan(16);
    // Six city lines leave two of the hub's eight places, and its two towns fill them exactly.
    EXPECT_EQ(other.BaseLineCountAtCity(-10, -10), 6);
    EXPECT_EQ(other.HubChildren(-10, -10)->size(), 2u);
    EXPECT_EQ(other.LinesAtCity(-10, -10)->size(), 8u);
}

// ---- Invariants over a large window of one seed.

constexpr std::uint64_t WindowSeed = 77;
// Must stay a multiple of 4: the tile test divides it by 4, and a division that left a remainder
// would round toward zero and shift the window.
constexpr std::int64_t WindowMin = -32; // blocks -32 ... 31
constexpr std::int64_t WindowBlocks = 64;

TEST(RailLinesTest, TileLinesOverALargeWindow)
{
    const RailLines& plan = LinesPlan(WindowSeed);
    int lines = 0, extended = 0;
    for (std::int64_t tz = WindowMin / 4; tz < (WindowMin + WindowBlocks) / 4; ++tz)
        for (std::int64_t tx = WindowMin / 4; tx < (WindowMin + WindowBlocks) / 4; ++tx) {
            std::vector<RailLines::EdgeKeyValue> seen;
            const auto tile = plan.LinesInTile(tx, tz);
            for (std::size_t i = 0; i < tile->size(); ++i) {
                const RailLine& line = *(*tile)[i];
                SCOPED_TRACE(line.ToString());
                ++lines;
                const auto& cities = *line.Cities;
                ASSERT_GE(cities.size(), 2u);
                EXPECT_LE(cities.size(), 6u);
                EXPECT_EQ(line.Circular, line.Kind == RailLineKind::Orbital);
                // A tile holds at most one ring, since each ring must be at index 0.
                if (line.Kind == RailLineKind::Orbital) {
                    EXPECT_EQ(i, 0u) << "the ring comes first";
                } else {
                    // Two cities make a branch, three or more a trunk. The kind thus follows from
                    // how far the line was extended.
                    EXPECT_EQ(line.Kind, cities.size() < 3 ? RailLineKind::Branch : RailLineKind::Trunk);
                }
                // Counts rings as well as trunks, as both have more than two cities.
                extended += cities.size() > 2 ? 1 : 0;
                for (std::int32_t k = 0; k < line.EdgeCount(); ++k) {
                    const auto [a, b] = line.Edge(k);
                    EXPECT_EQ(std::abs(a.X - b.X) + std::abs(a.Z - b.Z), 1) << "neighbouring blocks";
                    const auto key = RailLines::EdgeKey(a.X, a.Z, b.X, b.Z);
                    EXPECT_EQ(key.X >> 2, tx);
                    EXPECT_EQ(key.Z >> 2, tz);
                    // The keys also lie in this tile, and tiles do not share blocks. Looking for
                    // repeats within one tile is therefore enough to show that no edge belongs to
                    // two lines anywhere in the window.
                    EXPECT_EQ(std::count(seen.begin(), seen.end(), key), 0) << "an edge in two lines of a tile";
                    seen.push_back(key);
                }
                std::set<std::pair<std::int64_t, std::int64_t>> distinct;
                for (const PlanPoint& p : cities)
                    distinct.insert({p.X, p.Z});
                // No line visits a city twice. This holds for rings too, whose closing edge is
                // implied and not stored.
                EXPECT_EQ(distinct.size(), cities.size());
                // A line passes only through cities that let it, and each turns the line back
                // across its own axis by at least 256 on both sides.
                for (std::size_t k = 1; !line.Circular && k + 1 < cities.size(); ++k) {
                    const PlanPoint e = cities[k];
                    EXPECT_TRUE(plan.AllowsThrough(e.X, e.Z));
                    const std::int64_t g = plan.ApproachDelta(e.X, e.Z, cities[k - 1].X, cities[k - 1].Z);
                    const std::int64_t v = plan.ApproachDelta(e.X, e.Z, cities[k + 1].X, cities[k + 1].Z);
                    EXPECT_GE(std::abs(g), 256);
                    EXPECT_GE(std::abs(v), 256);
                    // Different signs put the two neighbours on opposite sides of the city. The
                    // bounds above keep zero out, which this test would otherwise count with the
                    // positive side.
                    EXPECT_NE(g < 0, v < 0);
                }
            }
        }
    EXPECT_GT(lines, 15);
    EXPECT_GT(extended, 5);
}

TEST(RailLinesTest, CityLinesOverALargeWindow)
{
    const RailLines& plan = LinesPlan(WindowSeed);
    int cities = 0, withBranches = 0;
    for (std::int64_t bz = WindowMin; bz < WindowMin + WindowBlocks; ++bz)
        for (std::int64_t bx = WindowMin; bx < WindowMin + WindowBlocks; ++bx) {
            if (!plan.Cities().GetCity(bx, bz).Exists)
                continue;
            SCOPED_TRACE(testing::Message() << "city " << bx << "," << bz);
            ++cities;
            const auto entries = plan.LinesAtCity(bx, bz);
            EXPECT_LE(entries->size(), 8u);
            std::int32_t base = 0;
            // The order only lets the set tell points apart; the number of distinct anchors is all
            // that is read from it.
            std::set<PlanPoint, decltype([](const PlanPoint& a, const PlanPoint& b) {
                         return std::tie(a.X, a.Z) < std::tie(b.X, b.Z);
                     })>
                anchors;
            for (std::size_t k = 0; k < entries->size(); ++k) {
                const RailLines::LineEntry& entry = (*entries)[k];
                EXPECT_EQ(entry.Slot, static_cast<std::int32_t>(k));
                EXPECT_EQ(entry.CityIndex, entry.Line->CityIndexOf(bx, bz));
                EXPECT_GE(entry.CityIndex, 0);
                anchors.insert(plan.LineAnchor(bx, bz, *entry.Line));
                if (entry.Line->Kind == RailLineKind::TownBranch)
                    continue;
                // The counter grows with city lines only, so it falls behind the index once a town
                // branch has passed. A city line after a branch would then fail here.
                EXPECT_EQ(base, static_cast<std::int32_t>(k)) << "town branches come after the city lines";
                if (k > 0) {
                    EXPECT_LT((*entries)[k - 1].Line->Id, entry.Line->Id);
                }
                ++base;
            }
            EXPECT_EQ(anchors.size(), entries->size()) << "one platform per line";
            EXPECT_EQ(plan.BaseLineCountAtCity(bx, bz), base);
            const auto children = plan.HubChildren(bx, bz);
            // City lines come first and towns get what is left of the eight places, so a hub with
            // eight city lines takes no town. Together with the next check this bounds the whole
            // list.
            EXPECT_LE(static_cast<std::int32_t>(children->size()), 8 - base);
            EXPECT_EQ(entries->size() - static_cast<std::size_t>(base), children->size());
            withBranches += children->empty() ? 0 : 1;
            for (const PlanPoint& town : *children) {
                // The hub's list of children and each town's own choice of parent must tell the
                // same story from both sides.
                EXPECT_EQ(plan.TownParentOf(town.X, town.Z), (RailLines::TownParent{TownParentKind::Hub, bx, bz}));
                // Towns stand across their hub's axis: an odd hub looks along Z, so its towns lie
                // along X.
                EXPECT_EQ(plan.TownAxisAlongX(town.X, town.Z), RailLines::IsOddBlock(bx, bz));
            }
        }
    EXPECT_GT(cities, 30);
    EXPECT_GT(withBranches, 10);
}

TEST(RailLinesTest, TownForestOverALargeWindow)
{
    const RailLines& plan = LinesPlan(WindowSeed);
    int towns = 0, townParents = 0, served = 0, underUnconnected = 0, longestChain = 0;
    // Each block spans two 4096-voxel cells either way, so blocks -32 to 31 become cells -64 to
    // 63. A cell holds at most one town.
    for (std::int64_t gz = 2 * WindowMin; gz < 2 * (WindowMin + WindowBlocks); ++gz)
        for (std::int64_t gx = 2 * WindowMin; gx < 2 * (WindowMin + WindowBlocks); ++gx) {
            const auto& info = plan.Cities().GetTown(gx, gz);
            if (!info.Exists)
                continue;
            const std::int64_t tx = info.CellX, tz = info.CellZ;
            SCOPED_TRACE(testing::Message() << "town " << tx << "," << tz);
            ++towns;
            ASSERT_TRUE(plan.IsTownCell(tx, tz));
            const std::int32_t ladder = plan.TownLadderCount(tx, tz);
            EXPECT_LE(ladder, 6);
            // The ladder has six slots in all, so the link to a parent costs the town one child.
            EXPECT_LE(plan.TownChildren(tx, tz)->size(), plan.HasOwnParentSlot(tx, tz) ? 5u : 6u);
            const RailLines::TownParent parent = plan.TownParentOf(tx, tz);
            const RailLinePtr branch = plan.TownBranchLine(tx, tz);
            // A town that elects no parent is one that needs none: it counts as connected by
            // itself and is a root from which others can reach the network.
            if (!plan.TownElects(tx, tz)) {
                ++served;
                EXPECT_TRUE(plan.TownIsRoot(tx, tz));
                EXPECT_TRUE(plan.TownConnected(tx, tz));
                EXPECT_EQ(parent.Kind, TownParentKind::None);
            }
            switch (parent.Kind) {
            case TownParentKind::None:
                EXPECT_EQ(branch, nullptr);
                if (plan.TownElects(tx, tz)) {
                    // A town that looked for a parent and found none is cut off, unlike the one
                    // above that never looked. The parent kind alone does not tell the two apart.
                    EXPECT_FALSE(plan.TownConnected(tx, tz));
                }
                // Without a parent to stand across, the axis comes from the parity of the town's
                // own cell: an even cell lies along X.
                EXPECT_EQ(plan.TownAxisAlongX(tx, tz), !RailLines::IsOddBlock(tx, tz));
                break;
            case TownParentKind::Hub:
                EXPECT_TRUE(plan.TownConnected(tx, tz));
                ASSERT_NE(branch, nullptr);
                EXPECT_EQ(plan.TownLadderSlot(tx, tz, tx, tz), 0);
                break;
            case TownParentKind::Town: {
                ++townParents;
                // The parent is a root or at least 256 nearer the hubs, and took the town in.
                EXPECT_TRUE(plan.TownIsRoot(parent.Ax, parent.Az) ||
                            plan.Phi(parent.Ax, parent.Az) <= plan.Phi(tx, tz) - 256);
                // The slot is held even when the parent is unconnected and no branch gets built,
                // so having a slot does not prove that a line exists.
                EXPECT_GE(plan.TownLadderSlot(parent.Ax, parent.Az, tx, tz), 0);
                EXPECT_NE(plan.TownAxisAlongX(tx, tz), plan.TownAxisAlongX(parent.Ax, parent.Az));
                const bool up = plan.TownConnected(parent.Ax, parent.Az);
                // Connection passes down unchanged from parent to child, so one cut-off town at
                // the top leaves the whole tree below it without lines.
                EXPECT_EQ(plan.TownConnected(tx, tz), up);
                EXPECT_EQ(branch != nullptr, up) << "no branch under an unconnected parent";
                underUnconnected += up ? 0 : 1;
                int chain = 1;
                // Climbs until a town's parent is a hub or missing. The count includes the towns
                // at both ends, so a town directly under one that has no parent gives 2.
                for (auto p = parent; p.Kind == TownParentKind::Town; p = plan.TownParentOf(p.Ax, p.Az))
                    ++chain;
                longestChain = std::max(longestChain, chain);
                break;
            }
            }
            if (branch) {
                EXPECT_EQ(branch->Id, CityGrid::EncodeId(tx, tz, 7));
                EXPECT_EQ(branch->Kind, RailLineKind::TownBranch);
                // The parent comes first and the town second. For a hub parent the first point is
                // a block, for a town parent a town cell, so the two points can be on different
                // grids.
                EXPECT_EQ(*branch->Cities, (std::vector<PlanPoint>{{parent.Ax, parent.Az}, {tx, tz}}));
                EXPECT_EQ(branch->ColorIndex(), branch->Id % 6);
            }
        }
    EXPECT_GT(towns, 1000);
    EXPECT_GT(townParents, 500);
    EXPECT_GT(served, 10);
    EXPECT_GT(underUnconnected, 0);
    EXPECT_GT(longestChain, 10);
}

TEST(RailLinesTest, CrossCountryCorridorsOverAWindowOfClusters)
{
    const RailLines& plan = LinesPlan(WindowSeed);
    std::vector<RailLines::Corridor> survivingZ;
    int corridors = 0;
    for (std::int64_t cz = -4; cz < 4; ++cz)
        for (std::int64_t cx = -4; cx < 4; ++cx)
            for (const bool alongX : {true, false}) {
                SCOPED_TRACE(testing::Message() << "cluster " << cx << "," << cz << (alongX ? " X" : " Z"));
                const auto a = plan.Cities().ClusterAnchorCity(cx, cz);
                // The edge belongs to the western or northern cluster. At the last row or column
                // of the window this asks for an anchor just outside it.
                const auto b = plan.Cities().ClusterAnchorCity(alongX ? cx + 1 : cx, alongX ? cz : cz + 1);
                const auto corridor = plan.CrossCountryCorridor(cx, cz, alongX);
                if (alongX) {
                    // Only north-south edges ever give way to a neighbour; an east-west one exists
                    // whenever both clusters have an anchor city.
                    EXPECT_FALSE(plan.CrossCountryEdgeSuppressed(cx, cz, true));
                }
                const RailLinePtr line = plan.CrossCountryLine(cx, cz, alongX);
                // The line depends on the anchors and suppression, not on the corridor, so a line
                // may exist where no corridor was found.
                EXPECT_EQ(line != nullptr, a && b && !plan.CrossCountryEdgeSuppressed(cx, cz, alongX));
                if (line) {
                    EXPECT_EQ(line->Id, CityGrid::EncodeId(cx, cz, alongX ? 5 : 6));
                    EXPECT_EQ(*line->Cities, (std::vector<PlanPoint>{{a->BlockX, a->BlockZ}, {b->BlockX, b->BlockZ}}));
                }
                if (!corridor) {
                    // The two-leg route needs an even and an odd hub that differ in both
                    // coordinates. With the same parity both would want to leave along the same
                    // axis, and a shared X or Z would leave one leg without length.
                    EXPECT_TRUE(!a || !b ||
                                RailLines::IsOddBlock(a->BlockX, a->BlockZ) ==
                                    RailLines::IsOddBlock(b->BlockX, b->BlockZ) ||
                                plan.HubAnchor(a->BlockX, a->BlockZ).X == plan.HubAnchor(b->BlockX, b->BlockZ).X ||
                                plan.HubAnchor(a->BlockX, a->BlockZ).Z == plan.HubAnchor(b->BlockX, b->BlockZ).Z);
                    continue;
                }
                ++corridors;
                EXPECT_EQ(corridor->Order, (RouteOrder{cz, cx, alongX ? 5 : 6}));
                const bool aEven = !RailLines::IsOddBlock(a->BlockX, a->BlockZ);
                const PlanPoint he =
                    aEven ? plan.HubAnchor(a->BlockX, a->BlockZ) : plan.HubAnchor(b->BlockX, b->BlockZ);
                const PlanPoint ho =
                    aEven ? plan.HubAnchor(b->BlockX, b->BlockZ) : plan.HubAnchor(a->BlockX, a->BlockZ);
                // The corridor leaves the even hub along X and reaches the odd hub along Z. With
                // the even hub at (1000, 2000) and the odd one at (5000, 9000), the first leg runs
                // X 1000 to 5000 at Z 2000, the second Z 2000 to 9000 at X 5000, and they meet at
                // (5000, 2000).
                EXPECT_EQ(corridor->LegX,
                          (RailLines::CorridorLeg{true, std::min(he.X, ho.X), std::max(he.X, ho.X), he.Z}));
                EXPECT_EQ(corridor->LegZ,
                          (RailLines::CorridorLeg{false, std::min(he.Z, ho.Z), std::max(he.Z, ho.Z), ho.X}));
                // A suppressed edge can still have a corridor, so the line is asked for too.
                // Otherwise the pairs below would include the very corridors that gave way.
                if (!alongX && line)
                    survivingZ.push_back(*corridor);
            }
    EXPECT_GT(corridors, 10);
    // Of two crowded north-south corridors only backbones both survive.
    for (std::size_t i = 0; i < survivingZ.size(); ++i)
        for (std::size_t j = i + 1; j < survivingZ.size(); ++j)
            if (RailLines::ParallelOverlap(survivingZ[i], survivingZ[j]) > 4096) {
                // The order holds cluster coordinates here. Shifting X by 2 groups the columns in
                // fours, -4 to -1 and 0 to 3 in this window, and each group names one backbone
                // column per row.
                const auto isBackbone = [&](const RailLines::Corridor& c) {
                    return plan.BackboneColumn(c.Order.BlockX >> 2, c.Order.BlockZ) == c.Order.BlockX;
                };
                EXPECT_TRUE(isBackbone(survivingZ[i]) && isBackbone(survivingZ[j]));
            }
}

TEST(RailLinesTest, ParallelOverlapOfCorridorLegs)
{
    using Leg = RailLines::CorridorLeg;
    // A leg is its direction, its low and high ends and the coordinate it stays on. This one runs
    // X 0 to 10000 at Z 500, then Z 500 to 9000 at X 10000, and turns at (10000, 500).
    const RailLines::Corridor a{{0, 0, 6}, Leg{true, 0, 10000, 500}, Leg{false, 500, 9000, 10000}};
    struct Case {
        RailLines::Corridor B;
        std::int64_t Overlap;
    };
    // Legs count as parallel up to 512 apart. The first case shares X 4000 to 10000, which is
    // 6000; one voxel further apart gives 0. Legs that do not meet end to end give 0, not a
    // negative length. In the last case the Z legs are 200 apart and share Z 500 to 8000, which is
    // 7500.
    const Case cases[] = {
        {{{0, 1, 6}, Leg{true, 4000, 20000, 1012}, Leg{false, 1012, 3000, 20000}}, 6000},  // 512 apart
        {{{0, 1, 6}, Leg{true, 4000, 20000, 1013}, Leg{false, 1013, 3000, 20000}}, 0},     // 513 apart
        {{{0, 1, 6}, Leg{true, 20000, 30000, 500}, Leg{false, 500, 3000, 30000}}, 0},      // end to end
        {{{0, 1, 6}, Leg{true, -5000, -100, -9000}, Leg{false, -9000, 8000, 9800}}, 7500}, // Z legs
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RailLines::ParallelOverlap(a, c.B), c.Overlap) << c.B.ToString();
        // The overlap must not depend on which corridor comes first, or two neighbours could
        // disagree on whether they crowd each other.
        EXPECT_EQ(RailLines::ParallelOverlap(c.B, a), c.Overlap);
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
