/*
 * Checks how stations that share a city or town form a row of slots, and how the network finds
 * neighbours, level hubs and interchange partners among them. The first tests feed hand-made
 * halves, geometries and predicates to static functions, with no world behind them. The later ones
 * scan the routes round the spawn city once, and compare the network's answers with the same facts
 * gathered another way, from the geometries, profiles and stops. Several of them also require that
 * the case they are about really occurs, so that a scan that finds nothing does not pass.
 */
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

using Member = RailNetworkGen::ComplexMember;

constexpr std::uint64_t ComplexSeed = 77;
// Blocks -4 ... 3 around the spawn city.
constexpr std::int64_t ComplexWindowMin = -32768;
// Eight blocks of 8192 each way: block -4 starts at -32768 and block 3 ends at 3 * 8192 + 8191 =
// 32767.
constexpr std::int64_t ComplexWindowMax = 32767;

// The returned reference is good only while the shared world lives, and this function does not
// itself hold on to that world.
const RailNetworkGen& ComplexNetwork()
{
    return Outdoor::SharedOutdoorWorld(ComplexSeed)->RailGeometry();
}

// Scanned once, on the first call, and then shared by the tests, so they all walk the same
// geometries in the same order.
const std::vector<RouteGeomPtr>& WindowGeoms()
{
    static const std::vector<RouteGeomPtr> geoms =
        ComplexNetwork().RoutesIntersecting(ComplexWindowMin, ComplexWindowMin, ComplexWindowMax, ComplexWindowMax);
    return geoms;
}

// Site.Dir carries the slot in the complex's row here. The anchor has no part in finding the
// complex; different values let a test see which half came back.
StationHalf ComplexHalf(std::int64_t bx, std::int64_t bz, std::int32_t slot, bool town, std::int64_t anchorX = 0)
{
    StationHalf h;
    h.Site.BlockX = bx;
    h.Site.BlockZ = bz;
    h.Site.Dir = slot;
    h.Town = town;
    h.AnchorX = anchorX;
    return h;
}

// The single leg is only a placeholder, and the bounds are left unset, so these geometries suit
// functions that look at the halves and the order but not at the track.
RouteGeomPtr ComplexGeom(const StationHalf& f, const StationHalf& s, std::int32_t order)
{
    auto g = std::make_shared<RouteGeom>();
    g->Legs = std::make_shared<const std::vector<RouteLeg>>(std::vector<RouteLeg>{{true, 0, 100, 0}});
    g->F = f;
    g->S = s;
    // The number ends up in Order.BlockZ, by which the predicates in the terminal test pick out
    // single geometries.
    g->Order = {order, 0, 2};
    return g;
}

std::string Name(const StationHalf& h)
{
    return (h.Town ? "town " : "city ") + std::to_string(h.Site.BlockX) + "," + std::to_string(h.Site.BlockZ) +
           " slot " + std::to_string(h.Site.Dir);
}

// ---- The pieces that need no world.

TEST(RailComplexesTest, HalfAtComplexTakesTheEndOfThatKindAtTheComplexFFirst)
{
    const StationHalf city = ComplexHalf(3, 4, 1, false, 10), town = ComplexHalf(3, 4, 0, true, 20),
                      other = ComplexHalf(5, 4, 0, false, 30);
    struct Case {
        std::string Name;
        StationHalf F;
        StationHalf S;
        bool Town;
        std::optional<Member> Expected;
    };
    // An end matches by block and by town flag, not by slot: slots 1 and 2 at (3, 4) both belong
    // to the city, and then F wins. A town on the city's coordinates is a separate complex, so the
    // flag has to agree as well.
    const std::vector<Case> cases{
        {"F at the city", city, other, false, Member{true, city}},
        {"S at the city", other, city, false, Member{false, city}},
        {"both ends there: F", city, ComplexHalf(3, 4, 2, false, 40), false, Member{true, city}},
        {"a town halt on the city's coordinates is no city member", town, other, false, std::nullopt},
        {"the town halt at the town", other, town, true, Member{false, town}},
        {"a city end is no town member", city, other, true, std::nullopt},
        {"neither end", other, other, false, std::nullopt},
    };
    // The whole member is compared, which covers the end it stands for as well as the half.
    for (const Case& c : cases)
        EXPECT_EQ(RailNetworkGen::HalfAtComplex(*ComplexGeom(c.F, c.S, 1), 3, 4, c.Town), c.Expected) << c.Name;
}

TEST(RailComplexesTest, OnlyInnerSlotsHaveGroupsBeyondThemOnBothSides)
{
    struct Case {
        std::int32_t Slot;
        std::int32_t Count;
        std::int32_t Dir;
        bool Beyond;
    };
    // Slot 0 of 3 has a group beyond it only towards 1, slot 2 only towards -1, and a lone slot
    // has none either way. Direction 0 must be refused although slot 0 itself exists, and 7 from
    // slot 2 leads out of the row.
    const std::vector<Case> cases{
        {0, 3, -1, false}, {0, 3, 0, false}, {0, 3, 1, true},  {1, 3, -1, true}, {1, 3, 1, true},
        {2, 3, 1, false},  {2, 3, -1, true}, {2, 3, 7, false}, {0, 1, 1, false}, {0, 1, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RailNetworkGen::SlotBeyond(c.Slot, c.Count, c.Dir), c.Beyond)
            << "slot " << c.Slot << " of " << c.Count << " towards " << c.Dir;
}

TEST(RailComplexesTest, TheEdgesEndingAtACityAreItsOwnAndTheOneBefore)
{
    const auto open = MakeRailLine(1, Simulation::RailLineKind::Trunk, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false);
    const auto ring = MakeRailLine(2, Simulation::RailLineKind::Orbital, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
    struct Case {
        RailLinePtr Line;
        std::int32_t City;
        std::vector<std::int32_t> Edges;
    };
    // Edge i runs from city i to city i + 1, so the open line of four cities has edges 0 ... 2 and
    // its last city only the edge before it. On the ring edge 3 leads back to city 0, which
    // therefore has 0 and 3. The order is part of the result: the city's own edge comes first.
    const std::vector<Case> cases{
        {open, 0, {0}},    {open, 2, {2, 1}}, {open, 3, {2}},
        {ring, 0, {0, 3}}, {ring, 3, {3, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RailNetworkGen::EdgesAtCity(*c.Line, c.City), c.Edges)
            << (c.Line->Circular ? "ring" : "open") << " city " << c.City;
}

TEST(RailComplexesTest, ATerminalMemberIsAKeptCandidateThatEndsItsServiceAtTheComplex)
{
    const StationHalf here = ComplexHalf(3, 4, 1, false), away = ComplexHalf(9, 9, 0, false);
    const RouteGeomPtr passing = ComplexGeom(here, away, 1);   // its trains go on through the city
    const RouteGeomPtr culled = ComplexGeom(away, here, 2);    // dropped from service
    const RouteGeomPtr elsewhere = ComplexGeom(away, away, 3); // no end at the complex
    const RouteGeomPtr ending = ComplexGeom(away, here, 4);    // ends at the complex at S
    // Geometry 2 counts as culled and geometry 1 as running on. The terminus test ignores which
    // end it is asked about, so the end in the result can only come from matching the complex.
    const RailNetworkGen::CulledTest isCulled = [](const RouteGeom& g) { return g.Order.BlockZ == 2; };
    const RailNetworkGen::TerminusTest terminus = [](const RouteGeom& g, bool) { return g.Order.BlockZ != 1; };
    struct Case {
        std::string Name;
        std::vector<RouteGeomPtr> Candidates;
        std::optional<Member> Expected;
    };
    // Each unsuitable candidate is passed over and the search goes on, a null one included. In the
    // case with the city's own edge first, geometry 5 would do as well and would give its F end,
    // so the expected S end proves that the list order decides.
    const std::vector<Case> cases{
        {"a line passing through", {passing}, std::nullopt},
        {"a culled edge", {culled}, std::nullopt},
        {"an edge that does not reach the complex", {elsewhere}, std::nullopt},
        {"a missing edge", {nullptr}, std::nullopt},
        {"the edge before the city ends there", {passing, ending}, Member{false, here}},
        {"the city's own edge first", {ending, ComplexGeom(here, away, 5)}, Member{false, here}},
        {"no candidate", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RailNetworkGen::FirstTerminatingMember(c.Candidates, 3, 4, false, isCulled, terminus), c.Expected)
            << c.Name;
}

TEST(RailComplexesTest, TheTownAtALadderSlotIsTheTownItselfOrTheFirstChildWithIt)
{
    const std::vector<PlanPoint> children{{11, 20}, {12, 20}, {13, 20}};
    // A town with its own parent link takes slot 0 and its children the slots after it.
    const RailNetworkGen::LadderSlotOf withParent = [&](std::int64_t ox, std::int64_t oz) -> std::int32_t {
        // The town takes slot 0 and the children 1 ... 3 in list order; any other place gives -1.
        if (ox == 10 && oz == 20)
            return 0;
        const auto it = std::find(children.begin(), children.end(), PlanPoint{ox, oz});
        return it == children.end() ? -1 : static_cast<std::int32_t>(it - children.begin()) + 1;
    };
    // A root town has no slot of its own.
    const RailNetworkGen::LadderSlotOf root = [&](std::int64_t ox, std::int64_t oz) {
        // Everything moves down by one: the first child goes from 1 to 0, and the town gets -1 as
        // it has no link of its own.
        return ox == 10 && oz == 20 ? -1 : withParent(ox, oz) - 1;
    };
    struct Case {
        std::string Name;
        const RailNetworkGen::LadderSlotOf* SlotOf;
        std::int32_t Target;
        std::optional<PlanPoint> Town;
    };
    // The town itself is tried as well as its children, which is why target 0 gives (10, 20) with
    // a parent link but (11, 20) for a root. Target 4 lies past the last child's slot 3, and -2
    // belongs to nobody.
    const std::vector<Case> cases{
        {"the town's own branch", &withParent, 0, PlanPoint{10, 20}},
        {"the first child", &withParent, 1, PlanPoint{11, 20}},
        {"the last child", &withParent, 3, PlanPoint{13, 20}},
        {"past the ladder", &withParent, 4, std::nullopt},
        {"a root town's first child", &root, 0, PlanPoint{11, 20}},
        {"no link has slot -1", &root, -2, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RailNetworkGen::TownAtLadderSlot(10, 20, c.Target, children, *c.SlotOf), c.Town) << c.Name;
}

TEST(RailComplexesTest, ALineFailsTheHubWithoutAUsableEdgeOrWithOneOffItsLevel)
{
    struct Case {
        std::string Name;
        std::vector<std::int32_t> Levels;
        bool AtLevel;
    };
    // The hub is at 40, so arrivals must be at 41. An empty list fails, although a plain test that
    // all levels match would let it through; and one edge off the level spoils a line whose other
    // edge is right.
    const std::vector<Case> cases{
        {"one usable edge at hub level + 1", {41}, true},
        {"both edges at it", {41, 41}, true},
        {"no usable edge", {}, false},
        {"one edge at the hub level itself", {40}, false},
        {"the edge before one level up", {41, 42}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RailNetworkGen::ArrivalsAtLevel(c.Levels, 41), c.AtLevel) << c.Name;
}

// ---- Over the generated network around the spawn city.

// Every end of the window's geometries whose station lies in the window (so every geometry of
// its complex is among the window's).
std::vector<std::pair<RouteGeomPtr, bool>> WindowEnds()
{
    std::vector<std::pair<RouteGeomPtr, bool>> ends;
    // Stations within 2048 of the window's border are left out, as some routes of their complex
    // might not meet the window.
    const auto inside = [](std::int64_t v) { return v >= ComplexWindowMin + 2048 && v <= ComplexWindowMax - 2048; };
    for (const RouteGeomPtr& g : WindowGeoms())
        for (const bool atF : {true, false}) {
            const StationHalf& h = atF ? g->F : g->S;
            if (inside(h.AnchorX) && inside(h.AnchorZ))
                ends.emplace_back(g, atF);
        }
    return ends;
}

TEST(RailComplexesTest, TerminalNeighboursAreTheNextSlotsEndingThereAndConfirmEachOther)
{
    const RailNetworkGen& net = ComplexNetwork();
    std::size_t raw = 0, confirmed = 0, unconfirmed = 0, edgeSlots = 0;
    for (const auto& [g, atF] : WindowEnds()) {
        const StationHalf& h = atF ? g->F : g->S;
        // A town's row has as many slots as its ladder, a city's as many as there are lines at it.
        const std::int32_t count = h.Town ? net.Lines().TownLadderCount(h.Site.BlockX, h.Site.BlockZ)
                                          : static_cast<std::int32_t>(
                                                net.Lines().LinesAtCity(h.Site.BlockX, h.Site.BlockZ)->size());
        ASSERT_GE(h.Site.Dir, 0) << Name(h);
        ASSERT_LT(h.Site.Dir, count) << Name(h);
        for (const std::int32_t dir : {1, -1}) {
            // The last slot in the direction asked about: count - 1 going up, 0 going down. Beyond
            // it there can be neither a group nor a raw neighbour.
            const bool last = dir > 0 ? h.Site.Dir == count - 1 : h.Site.Dir == 0;
            EXPECT_EQ(net.HubGroupBeyond(h, dir), !last) << Name(h) << " towards " << dir;
            // The raw answer looks one way only. The plain one must in addition be confirmed from
            // the other side, so it is either equal to the raw one or empty.
            const std::optional<Member> r = net.TerminalNeighborRaw(h, dir);
            const std::optional<Member> n = net.TerminalNeighbor(h, dir);
            if (last) {
                ++edgeSlots;
                EXPECT_FALSE(r) << Name(h) << " has no slot beyond towards " << dir;
                continue;
            }
            if (!r) {
                EXPECT_FALSE(n);
                continue;
            }
            ++raw;
            // The member stands in the next slot of the same complex and its route ends there.
            EXPECT_EQ(r->Half.Town, h.Town);
            EXPECT_EQ(r->Half.Site.BlockX, h.Site.BlockX);
            EXPECT_EQ(r->Half.Site.BlockZ, h.Site.BlockZ);
            EXPECT_EQ(r->Half.Site.Dir, h.Site.Dir + dir) << Name(h);
            // From slot 1 towards 1 the member stands in slot 2; asked towards -1, that member has
            // to find slot 1 again. Only then do the two confirm each other.
            const std::optional<Member> back = net.TerminalNeighborRaw(r->Half, -dir);
            const bool mutual = back && RailNetworkGen::SameComplexSlot(back->Half, h);
            if (mutual) {
                ++confirmed;
                ASSERT_TRUE(n) << Name(h);
                EXPECT_EQ(*n, *r);
            } else {
                ++unconfirmed;
                EXPECT_FALSE(n) << Name(h) << ": its neighbour looks back at another member";
            }
        }
    }
    std::cout << raw << " raw neighbours, " << confirmed << " confirmed, " << unconfirmed << " unconfirmed, "
              << edgeSlots << " row ends\n";
    // Unconfirmed neighbours are printed but not required, since a world may have none.
    EXPECT_GT(confirmed, 0u);
    EXPECT_GT(edgeSlots, 0u);
}

TEST(RailComplexesTest, ATerminalNeighbourEndsItsServiceAtTheComplexAndALinePassingThroughIsNone)
{
    const RailNetworkGen& net = ComplexNetwork();
    std::size_t passing = 0;
    for (const auto& [g, atF] : WindowEnds()) {
        const StationHalf& h = atF ? g->F : g->S;
        for (const std::int32_t dir : {1, -1}) {
            const std::optional<Member> r = net.TerminalNeighborRaw(h, dir);
            if (!r)
                continue;
            // Find the member's geometry again among the window's by its end.
            bool seen = false;
            // A member holds its half but not its route, so the route is found by comparing that
            // half with the same end of every geometry. The comparison takes in the whole half,
            // not just the slot.
            for (const RouteGeomPtr& m : WindowGeoms()) {
                const StationHalf& end = r->AtF ? m->F : m->S;
                if (end != r->Half)
                    continue;
                seen = true;
                EXPECT_FALSE(net.EdgeCulled(*m)) << m->ToString();
                EXPECT_TRUE(net.IsServiceTerminus(*m, r->AtF)) << m->ToString();
            }
            EXPECT_TRUE(seen) << Name(r->Half);
        }
    }
    // A city line whose every edge at the city runs on through it is nobody's terminal neighbour.
    std::set<std::pair<std::int64_t, std::int64_t>> cities;
    // Several ends share a city; the set makes sure each city is looked at once.
    for (const auto& [g, atF] : WindowEnds()) {
        const StationHalf& h = atF ? g->F : g->S;
        if (!h.Town)
            cities.insert({h.Site.BlockX, h.Site.BlockZ});
    }
    for (const auto& [bx, bz] : cities) {
        const RailLines::EntryList entries = net.Lines().LinesAtCity(bx, bz);
        for (const RailLines::LineEntry& e : *entries) {
            // One kept edge that ends its service here is enough. Missing and culled edges do not
            // count, so a line with no kept edge at the city is treated like one that passes
            // through.
            bool endsHere = false;
            for (const std::int32_t i : RailNetworkGen::EdgesAtCity(*e.Line, e.CityIndex)) {
                const RouteGeomPtr eg = net.GeomForLineEdge(*e.Line, i);
                if (!eg || net.EdgeCulled(*eg))
                    continue;
                if (const auto m = RailNetworkGen::HalfAtComplex(*eg, bx, bz, false))
                    endsHere = endsHere || net.IsServiceTerminus(*eg, m->AtF);
            }
            if (endsHere)
                continue;
            ++passing;
            for (const std::int32_t dir : {1, -1}) {
                // Only the site is filled in, as no real station has to stand in the slot from
                // which the question is asked.
                StationHalf neighbour;
                neighbour.Site.BlockX = bx;
                neighbour.Site.BlockZ = bz;
                // Stands one slot back so that the line under test is the next one towards dir:
                // for slot 1 and dir 1 the question comes from slot 0. At the end of the row there
                // is no such slot and the direction is skipped.
                neighbour.Site.Dir = e.Slot - dir;
                if (neighbour.Site.Dir < 0 || neighbour.Site.Dir >= static_cast<std::int32_t>(entries->size()))
                    continue;
                EXPECT_FALSE(net.TerminalNeighborRaw(neighbour, dir))
                    << "slot " << e.Slot << " of " << bx << "," << bz << " passes through";
            }
        }
    }
    std::cout << passing << " lines passing through a city\n";
    EXPECT_GT(passing, 0u);
}

TEST(RailComplexesTest, AHubIsLevelWhenEveryKeptEdgeAtItArrivesAtHubLevelPlusOne)
{
    const RailNetworkGen& net = ComplexNetwork();
    std::size_t level = 0, notLevel = 0, withoutLines = 0;
    // Blocks -16 ... 15, and the geometries that can end there.
    const std::vector<RouteGeomPtr> geoms = net.RoutesIntersecting(-131072, -131072, 131071, 131071);
    for (std::int64_t bz = -16; bz <= 15; ++bz)
        for (std::int64_t bx = -16; bx <= 15; ++bx) {
            const bool answer = net.HubGroupsLevel(bx, bz);
            const RailLines::EntryList entries = net.Lines().LinesAtCity(bx, bz);
            // A block without lines counts as level, as nothing there can arrive at a wrong
            // height.
            if (entries->empty()) {
                EXPECT_TRUE(answer) << bx << "," << bz;
                ++withoutLines;
                continue;
            }
            // Walk the kept geometries of the area scan (not the line list) that end at the city.
            const std::int32_t target = net.HubLevelFor(bx, bz) + 1;
            // Works out the answer from the geometries instead of the city's lines, so that a
            // mistake in going from lines to edges would show up as a difference.
            bool allAtLevel = true;
            // Holds slots and not edges: the two edges of one line share a slot and count once.
            std::set<std::int32_t> slotsArriving;
            for (const RouteGeomPtr& g : geoms) {
                const auto m = RailNetworkGen::HalfAtComplex(*g, bx, bz, false);
                if (!m || net.EdgeCulled(*g))
                    continue;
                const RailNetworkGen::ProfilePtr p = net.ProfileFor(*g);
                // The level is taken at the end that lies at this city, F or S, and has to be one
                // above the hub.
                allAtLevel = allAtLevel && (m->AtF ? p->LevelF() : p->LevelS()) == target;
                slotsArriving.insert(m->Half.Site.Dir);
            }
            // A line whose edges here are all missing or culled leaves its slot out, and then the
            // hub is not level even if every other arrival fits.
            const bool everyLineArrives = slotsArriving.size() == entries->size();
            EXPECT_EQ(answer, allAtLevel && everyLineArrives) << bx << "," << bz;
            (answer ? level : notLevel) += 1;
        }
    std::cout << level << " level hubs, " << notLevel << " not level, " << withoutLines << " blocks without lines\n";
    EXPECT_GT(level, 0u);
}

TEST(RailComplexesTest, InterchangePartnersAreTheOtherRoutesStopAtTheSameCrossingBothWays)
{
    const RailNetworkGen& net = ComplexNetwork();
    std::size_t found = 0, lonely = 0;
    for (const RouteGeomPtr& g : WindowGeoms()) {
        const RailNetworkGen::StopList stops = net.StopsFor(*g);
        for (const RouteStop& s : *stops) {
            if (!s.Interchange)
                continue;
            const RouteLeg& mine = g->Leg(s.Leg);
            const RailNetworkGen::InterchangeMatch m = net.InterchangePartner(*g, s);
            // A stop without a partner is allowed, but its result must be entirely at the
            // defaults, so that no stale route or level can be read from it.
            if (!m.Found) {
                ++lonely;
                EXPECT_EQ(m.Geom, nullptr);
                EXPECT_EQ(m.Level, 0);
                EXPECT_EQ(m.Stop, RouteStop{});
                continue;
            }
            ++found;
            ASSERT_NE(m.Geom, nullptr);
            EXPECT_NE(m.Geom->Order, g->Order);
            ASSERT_TRUE(m.Stop.Interchange);
            const RouteLeg& theirs = m.Geom->Leg(m.Stop.Leg);
            // The two legs cross at right angles, and each stop records the other leg's line. With
            // this leg along X at z = 500 and the other along Z at x = 300, this stop has
            // CrossAlong 300 and its partner 500.
            EXPECT_NE(theirs.AlongX, mine.AlongX);
            EXPECT_EQ(theirs.Cross, s.CrossAlong);
            EXPECT_EQ(m.Stop.CrossAlong, mine.Cross);
            // The level is one above the partner's deck, read from the partner's profile at its
            // own stop and not from this route's.
            EXPECT_EQ(m.Level, net.ProfileFor(*m.Geom)->At(m.Stop.Leg, m.Stop.Along) + 1);
            // The partner must be one of the stops the other route really has, equal in every
            // field, not one put together for the answer.
            const auto partnerStops = net.StopsFor(*m.Geom);
            EXPECT_NE(std::find(partnerStops->begin(), partnerStops->end(), m.Stop), partnerStops->end());
            // And from the other side back to this stop.
            const RailNetworkGen::InterchangeMatch back = net.InterchangePartner(*m.Geom, m.Stop);
            // Asserted, because the checks below dereference the geometry found on the way back.
            ASSERT_TRUE(back.Found) << g->ToString();
            EXPECT_EQ(back.Geom->Order, g->Order);
            EXPECT_EQ(back.Stop, s);
            EXPECT_EQ(back.Level, net.ProfileFor(*g)->At(s.Leg, s.Along) + 1);
        }
    }
    std::cout << found << " interchange stops with a partner, " << lonely << " without\n";
    // Stops without a partner are only printed; at least one real pair is needed for the checks
    // above to have run.
    EXPECT_GT(found, 0u);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
