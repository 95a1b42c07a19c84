/*
 * Checks the geometry, stations, routes and levels of the rail network against the line plan they
 * are drawn from. Helpers collect the edges and town branches of a square of blocks around the
 * spawn city, and the tests rebuild the expected ends, legs, ids and names from the plan and the
 * city grid. Many tests also count what they examined, so that a loop which met nothing does not
 * pass as a success. They mostly share one network and its stored results; tests that set
 * delegates or depend on who asks first make their own.
 */
#include "worldgen/transit/RailNetworkGen.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/tiers/CityNameGenerator.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

using Outdoor::CityGrid;

// Several expectations hold for this world in particular, such as the eight lines at the spawn
// city and the minimum counts, so another seed may need other numbers.
constexpr std::uint64_t NetworkSeed = 77;
// Blocks -4 ... 3 around the spawn city.
constexpr std::int64_t SquareMin = -4;
constexpr std::int64_t SquareBlocks = 8;

// Hands out the network that belongs to the shared world. The function keeps no handle of its own,
// so the reference is good only while that world lives.
const RailNetworkGen& RailNetwork()
{
    return Outdoor::SharedOutdoorWorld(NetworkSeed)->RailGeometry();
}

// Asks each block for its edge toward +X and then toward +Z, so no edge is collected twice. Edges
// without geometry are left out, and those of the last row or column reach one block outside the
// square, to block 4.
std::vector<RouteGeomPtr> SquareEdges()
{
    std::vector<RouteGeomPtr> edges;
    for (std::int64_t bz = SquareMin; bz < SquareMin + SquareBlocks; ++bz)
        for (std::int64_t bx = SquareMin; bx < SquareMin + SquareBlocks; ++bx)
            for (const bool alongX : {true, false})
                if (RouteGeomPtr g = RailNetwork().EdgeGeomFor(bx, bz, alongX))
                    edges.push_back(std::move(g));
    return edges;
}

// Walks town search cells -8 ... 7, two to a block each way. The branch is asked by the town's own
// cell, and a town without a drawn branch adds nothing.
std::vector<RouteGeomPtr> SquareBranches()
{
    std::vector<RouteGeomPtr> branches;
    const auto& grid = RailNetwork().Outdoor().Cities();
    for (std::int64_t gz = 2 * SquareMin; gz < 2 * (SquareMin + SquareBlocks); ++gz)
        for (std::int64_t gx = 2 * SquareMin; gx < 2 * (SquareMin + SquareBlocks); ++gx) {
            const auto& town = grid.GetTown(gx, gz);
            if (town.Exists)
                if (RouteGeomPtr g = RailNetwork().TownBranchGeomFor(town.CellX, town.CellZ))
                    branches.push_back(std::move(g));
        }
    return branches;
}

TEST(RailNetworkGenTest, ConstructionAndDelegates)
{
    try {
        // The message is compared too: it must be exactly the name of the refused argument.
        RailNetworkGen network(nullptr);
        FAIL() << "a null world is refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "outdoor");
    }
    // A network of its own, because the delegates set below would otherwise stay in the network
    // the other tests share.
    RailNetworkGen network(Outdoor::SharedOutdoorWorld(NetworkSeed));
    EXPECT_FALSE(network.PlacementsOfZone());
    EXPECT_FALSE(network.RailHostCandidatesOfZone());
    network.SetPlacementsOfZone(
        [](std::int64_t, std::int64_t) { return RailNetworkGen::ZoneBuildings::result_type{}; });
    EXPECT_TRUE(network.PlacementsOfZone());
    // Even an empty function is refused once a delegate is in place, so a delegate cannot be
    // cleared again.
    EXPECT_THROW(network.SetPlacementsOfZone({}), std::logic_error) << "set once";
    network.SetRailHostCandidatesOfZone(
        [](std::int64_t, std::int64_t) { return RailNetworkGen::ZoneBuildings::result_type{}; });
    EXPECT_THROW(network.SetRailHostCandidatesOfZone({}), std::logic_error);

    // The outdoor world makes its network once.
    const auto world = Outdoor::SharedOutdoorWorld(NetworkSeed);
    // Compares addresses, not values: a second network with equal contents would fail here.
    EXPECT_EQ(&world->RailGeometry(), &world->RailGeometry());
    EXPECT_EQ(&world->RailGeometry().Outdoor(), world.get());
}

TEST(RailNetworkGenTest, EdgeGeometriesFollowTheLinePlan)
{
    const RailNetworkGen& net = RailNetwork();
    const RailLines& plan = net.Lines();
    const auto& grid = net.Outdoor().Cities();
    std::size_t found = 0, oddKeys = 0, missing = 0;
    for (std::int64_t bz = SquareMin; bz < SquareMin + SquareBlocks; ++bz) {
        for (std::int64_t bx = SquareMin; bx < SquareMin + SquareBlocks; ++bx) {
            for (const bool alongX : {true, false}) {
                SCOPED_TRACE(testing::Message() << "edge " << bx << "," << bz << " alongX " << alongX);
                const RouteGeomPtr g = net.EdgeGeomFor(bx, bz, alongX);
                // An edge is keyed by its lower block; the other end is the next block along X or
                // along Z.
                const std::int64_t ox = alongX ? bx + 1 : bx, oz = alongX ? bz : bz + 1;
                const RailLinePtr line = plan.LineOfEdge(bx, bz, alongX);
                const bool bothCities = grid.GetCity(bx, bz).Exists && grid.GetCity(ox, oz).Exists;
                if (!g) {
                    // A missing geometry needs no explanation when the plan has no line here or
                    // one end has no city. Otherwise the two anchors must share a column or a row.
                    if (line && bothCities) {
                        // Only anchors in line with each other leave an edge undrawn.
                        const PlanPoint a = plan.LineAnchor(bx, bz, *line), b = plan.LineAnchor(ox, oz, *line);
                        EXPECT_TRUE(a.X == b.X || a.Z == b.Z);
                        ++missing;
                    }
                    continue;
                }
                ASSERT_TRUE(line && bothCities);
                ++found;
                EXPECT_EQ(net.EdgeGeomFor(bx, bz, alongX), g) << "the memo hands out one object";
                // The order sorts by block row, then column, then direction: 2 marks an edge along
                // X, 4 one along Z. It keeps the keyed block even when the ends are swapped.
                EXPECT_EQ(g->Order, (RouteOrder{bz, bx, alongX ? 2 : 4}));
                // F is the block of even parity.
                const bool odd = RailLines::IsOddBlock(bx, bz);
                // When the keyed block is odd the ends change places: F becomes the neighbour and
                // S the keyed block. The count makes sure the square really has such edges.
                oddKeys += odd ? 1 : 0;
                EXPECT_EQ(g->F.Site.BlockX, odd ? ox : bx);
                EXPECT_EQ(g->F.Site.BlockZ, odd ? oz : bz);
                EXPECT_EQ(g->S.Site.BlockX, odd ? bx : ox);
                EXPECT_FALSE(RailLines::IsOddBlock(g->F.Site.BlockX, g->F.Site.BlockZ));
                for (const StationHalf* h : {&g->F, &g->S}) {
                    const PlanPoint a = plan.LineAnchor(h->Site.BlockX, h->Site.BlockZ, *line);
                    const std::int32_t slot = net.SlotAt(h->Site.BlockX, h->Site.BlockZ, *line);
                    const auto& city = grid.GetCity(h->Site.BlockX, h->Site.BlockZ);
                    // The last two fields are the 256-wide zone of the anchor. The shift rounds
                    // down, so an anchor at 5000 lies in zone 19 and one at -1 in zone -1, where a
                    // division would give 0.
                    EXPECT_EQ(h->Site,
                              (Outdoor::StationSite{CityGrid::EncodeId(h->Site.BlockX, h->Site.BlockZ, slot),
                                                    h->Site.BlockX, h->Site.BlockZ, slot, a.X >> 8, a.Z >> 8}));
                    EXPECT_EQ((PlanPoint{h->AnchorX, h->AnchorZ}), a);
                    EXPECT_EQ(h->CitySeed, city.Seed);
                    EXPECT_EQ(h->CityCenterX, city.CenterX);
                    EXPECT_FALSE(h->Town);
                    // The tower stands at the platform end facing the city centre, measured along
                    // the platform's own axis. A centre level with the anchor counts as the
                    // positive end.
                    const std::int64_t centre = h->AlongX ? city.CenterX : city.CenterZ;
                    EXPECT_EQ(h->TowerEnd, centre >= (h->AlongX ? h->AnchorX : h->AnchorZ) ? 1 : -1);
                }
                // The shape must follow from the two anchors alone, given in the order F, S.
                const auto shape = RailNetworkGen::LGrammar(g->F.AnchorX, g->F.AnchorZ, g->S.AnchorX, g->S.AnchorZ);
                EXPECT_EQ(*g->Legs, shape.Legs);
                EXPECT_EQ(g->F.Side, shape.SideF);
                EXPECT_EQ(g->S.AlongX, shape.LastAlongX);
                EXPECT_EQ(g->Bounds, RouteGeom::ComputeBounds(*g->Legs, g->F, g->S));
                EXPECT_EQ(g->Line, (LineRef{line->Id, line->Kind, line->Id % 6,
                                            line->IsTerminus(g->F.Site.BlockX, g->F.Site.BlockZ),
                                            line->IsTerminus(g->S.Site.BlockX, g->S.Site.BlockZ)}));
                EXPECT_EQ(net.LineForGeom(*g), line);
            }
        }
    }
    EXPECT_GE(found, 4u);
    EXPECT_GE(oddKeys, 1u) << "an edge keyed by an odd block is drawn from its neighbour";
    // Undrawn edges are reported with the test result but do not fail it; the check on their
    // anchors was made above.
    RecordProperty("undrawn", static_cast<int>(missing));
}

// Takes the 25 cells around the origin in both directions and sorts the results: no line, ends of
// equal parity, ends in line with each other, or a drawn geometry.
TEST(RailNetworkGenTest, CrossCountryGeometriesJoinAnchorCitiesOfUnequalParity)
{
    const RailNetworkGen& net = RailNetwork();
    std::size_t drawn = 0;
    for (std::int64_t cz = -2; cz <= 2; ++cz) {
        for (std::int64_t cx = -2; cx <= 2; ++cx) {
            for (const bool alongX : {true, false}) {
                const RailLinePtr line = net.Lines().CrossCountryLine(cx, cz, alongX);
                const RouteGeomPtr g = net.CrossCountryGeomFor(cx, cz, alongX);
                if (!line) {
                    EXPECT_FALSE(g);
                    continue;
                }
                const PlanPoint c0 = line->Cities->at(0), c1 = line->Cities->at(1);
                // F must be the even end, and with equal parity there is no single even block to
                // take that place.
                if (RailLines::IsOddBlock(c0.X, c0.Z) == RailLines::IsOddBlock(c1.X, c1.Z)) {
                    EXPECT_FALSE(g) << "anchor cities of equal parity";
                    continue;
                }
                if (!g)
                    continue; // anchors in line with each other
                ++drawn;
                SCOPED_TRACE(g->ToString());
                // Directions 5 and 6 keep these orders apart from city edges, which use 2 and 4,
                // even when cell and block numbers are the same.
                EXPECT_EQ(g->Order, (RouteOrder{cz, cx, alongX ? 5 : 6}));
                EXPECT_FALSE(RailLines::IsOddBlock(g->F.Site.BlockX, g->F.Site.BlockZ));
                EXPECT_EQ(g->Line.Kind, Simulation::RailLineKind::CrossCountry);
                EXPECT_EQ(net.LineForGeom(*g)->Id, line->Id);
                // A line of two cities has one edge, number 0, and asking through the line must
                // lead to the same stored object.
                EXPECT_EQ(net.GeomForLineEdge(*line, 0), g);
                EXPECT_TRUE(g->Line.FTerminus && g->Line.STerminus) << "both ends of a two-city line";
            }
        }
    }
    EXPECT_GE(drawn, 1u);
}

// Each branch has a town end and a parent end, and either may be F. The test first works out which
// is which, then checks both ends and the halt built at the town.
TEST(RailNetworkGenTest, TownBranchesJoinTheirParents)
{
    const RailNetworkGen& net = RailNetwork();
    const RailLines& plan = net.Lines();
    const auto branches = SquareBranches();
    ASSERT_GE(branches.size(), 3u);
    std::size_t townParents = 0;
    for (const RouteGeomPtr& g : branches) {
        const std::int64_t tx = g->Order.BlockX, tz = g->Order.BlockZ;
        SCOPED_TRACE(g->ToString());
        EXPECT_EQ(g->Order.Dir, 7);
        EXPECT_EQ(net.TownBranchGeomFor(tx, tz), g);
        const RailLines::TownParent parent = plan.TownParentOf(tx, tz);
        // A hub parent comes first when its block is even, like a city edge. A town parent comes
        // first when its own axis runs along X.
        const bool parentFirst = parent.Kind == RailLines::TownParentKind::Hub
                                     ? !RailLines::IsOddBlock(parent.Ax, parent.Az)
                                     : plan.TownAxisAlongX(parent.Ax, parent.Az);
        const StationHalf& town = parentFirst ? g->S : g->F;
        const StationHalf& up = parentFirst ? g->F : g->S;
        townParents += parent.Kind == RailLines::TownParentKind::Town ? 1 : 0;
        EXPECT_TRUE(town.Town);
        EXPECT_EQ(up.Town, parent.Kind == RailLines::TownParentKind::Town);
        // Town ids use slot 7 with the town's cell in place of a block, so they can coincide with
        // the id of a city's eighth line.
        EXPECT_EQ(town.Site.Id, CityGrid::EncodeId(tx, tz, 7));
        EXPECT_EQ(town.TowerEnd, 1);
        EXPECT_EQ(town.CitySeed, net.Outdoor().Cities().TownSeed(tx, tz));
        // For a town parent these are its cell numbers, for a hub its block numbers; the site
        // stores both in the same fields.
        EXPECT_EQ((std::pair{up.Site.BlockX, up.Site.BlockZ}), (std::pair{parent.Ax, parent.Az}));
        EXPECT_NE(town.AnchorX, up.AnchorX);
        EXPECT_NE(town.AnchorZ, up.AnchorZ);
        EXPECT_EQ(g->LegCount(), 2) << "anchors differing on both axes make an L";
        EXPECT_EQ(g->Line.Kind, Simulation::RailLineKind::TownBranch);
        EXPECT_TRUE(g->Line.FTerminus && g->Line.STerminus);
        EXPECT_EQ(g->Line.ColorIndex, 0);
        EXPECT_EQ(net.LineForGeom(*g)->Id, g->Line.Id);

        const auto halt = net.BuildTownStation(tx, tz);
        ASSERT_TRUE(halt.has_value());
        EXPECT_EQ(halt->Id, CityGrid::EncodeId(tx, tz, 7));
        EXPECT_EQ(halt->Name, Tiers::CityNameGenerator::Generate(town.CitySeed) + " Halt");
        // The platform stands one above the deck level. The last argument tells whether the town
        // is the F end, and the address comparison works because town refers into g itself.
        EXPECT_EQ(halt->Platform, RailNetworkGen::PlatformCenter(town, net.HalfLevelFor(town) + 1, &town == &g->F));
        EXPECT_EQ(net.HalfLevelFor(town), net.TownLevelFor(tx, tz));
        const auto& atBlock = *plan.LinesAtCity(tx, tz);
        // Lookup by id gives a city line in slot 7 precedence over the halt, so the halt can be
        // expected only where the block of the same numbers has no such line.
        if (std::none_of(atBlock.begin(), atBlock.end(), [](const auto& e) { return e.Slot == 7; })) {
            EXPECT_EQ(net.StationById(halt->Id), halt) << "a slot-7 id without a city line in slot 7 is a halt";
        }
    }
    EXPECT_GE(townParents, 1u) << "a branch hanging off another town";
}

// Starts from the stations found near the origin and takes each id back through the plan, so that
// search, lookup by id, name and level must agree with one another.
TEST(RailNetworkGenTest, StationsNearAndById)
{
    const RailNetworkGen& net = RailNetwork();
    const auto stations = net.StationsNear(0, 0, 3 * 8192);
    ASSERT_GE(stations.size(), 2u);
    std::set<std::int32_t> ids;
    for (const auto& s : stations) {
        SCOPED_TRACE(s.ToString());
        EXPECT_TRUE(ids.insert(s.Id).second) << "one station per line per city";
        // The radius is a square, not a circle: the larger of the two axis distances counts. Here
        // it is 24576, three blocks of 8192.
        EXPECT_LE(std::max(std::abs(s.Platform.X), std::abs(s.Platform.Z)), 3 * 8192);
        EXPECT_EQ(net.StationById(s.Id), s);
        const auto id = CityGrid::DecodeId(s.Id);
        const auto& entries = *net.Lines().LinesAtCity(id.BlockX, id.BlockZ);
        const auto entry =
            std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.Slot == id.Slot; });
        ASSERT_NE(entry, entries.end());
        const std::string name =
            Tiers::CityNameGenerator::Generate(net.Outdoor().Cities().GetCity(id.BlockX, id.BlockZ).Seed);
        // The orbital line decides first, so an orbital station is a Circle even where it is the
        // city's only line. Otherwise a lone line gives Station and several give Central.
        const std::string suffix = entry->Line->Kind == Simulation::RailLineKind::Orbital ? " Circle"
                                   : entries.size() <= 1                                  ? " Station"
                                                                                          : " Central";
        EXPECT_EQ(s.Name, name + suffix);
        EXPECT_EQ(s.Platform.Y, net.HubLevelFor(id.BlockX, id.BlockZ) + 1) << "a city station stands on its hub level";

        // Radius 0 finds only stations on that very column (the scan covers the column's block,
        // which need not be the station's).
        for (const auto& t : net.StationsNear(s.Platform.X, s.Platform.Z, 0)) {
            EXPECT_EQ(t.Platform.X, s.Platform.X);
            EXPECT_EQ(t.Platform.Z, s.Platform.Z);
        }
        // Searches from the block's centre with a radius of one and a half blocks. That adds a
        // whole block on each side, since the platform may stand outside the block in the id: for
        // block 0 it covers -8192 ... 16384.
        const auto ownBlock = net.StationsNear(id.BlockX * 8192 + 4096, id.BlockZ * 8192 + 4096, 8192 + 4096);
        EXPECT_NE(std::find(ownBlock.begin(), ownBlock.end(), s), ownBlock.end());

        // A slot past the city's list names no station.
        if (entries.size() < 7) {
            EXPECT_FALSE(
                net.StationById(CityGrid::EncodeId(id.BlockX, id.BlockZ, static_cast<std::int32_t>(entries.size()))));
        }
    }
    EXPECT_TRUE(net.StationsNear(0, 0, -1).empty());
    // The spawn city lists eight lines: its slot-7 id is the city station of its eighth line, not
    // a town halt.
    const auto eighth = net.StationById(CityGrid::EncodeId(0, 0, 7));
    ASSERT_TRUE(eighth.has_value());
    EXPECT_EQ(net.Lines().LinesAtCity(0, 0)->size(), 8u);
    EXPECT_TRUE(eighth->Name.ends_with(" Central")) << eighth->ToString();
    // A block without a city has no station in any slot but a town's.
    for (std::int64_t bx = SquareMin; bx < SquareMin + SquareBlocks; ++bx) {
        if (net.Outdoor().Cities().GetCity(bx, 0).Exists)
            continue;
        // Slot 7 is not asked, because a town with the same numbers may have a halt there.
        for (std::int32_t slot = 0; slot < 7; ++slot)
            EXPECT_FALSE(net.StationById(CityGrid::EncodeId(bx, 0, slot)));
    }
}

TEST(RailNetworkGenTest, StationsNearNeverScansBeyondThirtyTwoBlocks)
{
    const RailNetworkGen& net = RailNetwork();
    const std::int64_t x = 5000, z = -3000; // block (0, -1)
    const auto all = net.StationsNear(x, z, std::int64_t{1} << 30);
    // Adding this radius to the position would overflow, so the scan has to be limited before any
    // such sum. The result must match the merely large radius above.
    EXPECT_EQ(all, net.StationsNear(x, z, std::numeric_limits<std::int64_t>::max())) << "no overflow";
    ASSERT_FALSE(all.empty());
    std::int64_t farthest = 0;
    for (const auto& s : all) {
        const auto id = CityGrid::DecodeId(s.Id);
        // Distances are counted in blocks from (0, -1), which is why the row adds 1.
        farthest = std::max<std::int64_t>({farthest, std::abs(id.BlockX - 0), std::abs(id.BlockZ + 1)});
    }
    EXPECT_LE(farthest, RailNetworkGen::NearBlocks);
    // The outermost blocks need not have a city, so two blocks of slack are allowed.
    EXPECT_GE(farthest, RailNetworkGen::NearBlocks - 2) << "the scan does reach that far";
}

// A city station must return the route list of its line itself. A halt joins several lists, and
// the test rebuilds that list in the same order to compare it.
TEST(RailNetworkGenTest, AStationServesTheRoutesOfItsLineAndAHaltThoseOfTheBranchesAtIt)
{
    const RailNetworkGen& net = RailNetwork();
    const auto stations = net.StationsNear(0, 0, 8192);
    ASSERT_FALSE(stations.empty());
    for (const auto& s : stations) {
        const auto id = CityGrid::DecodeId(s.Id);
        RailLinePtr line;
        // The first entry with the slot wins, here and in the halt part below.
        for (const auto& e : *net.Lines().LinesAtCity(id.BlockX, id.BlockZ))
            if (!line && e.Slot == id.Slot)
                line = e.Line;
        ASSERT_TRUE(line);
        EXPECT_EQ(net.RoutesFrom(s.Id), net.ComposeAny(*line)) << "the very array composed for the line";
    }
    // A halt: its own branch, then the branches of the towns hanging off it.
    std::size_t halts = 0;
    for (const RouteGeomPtr& g : SquareBranches()) {
        // A branch's order names its town.
        const PlanPoint town{g->Order.BlockX, g->Order.BlockZ};
        const std::int32_t halt = CityGrid::EncodeId(town.X, town.Z, 7);
        const Seams::RailRouteList from = net.RoutesFrom(halt);
        // Read as a city block, the coordinates may list a line in slot 7: its routes come first.
        std::vector<Simulation::RailRoute> expected;
        for (const auto& e : *net.Lines().LinesAtCity(town.X, town.Z))
            if (expected.empty() && e.Slot == 7)
                expected = *net.ComposeAny(*e.Line);
        // Marks where the halt's own routes begin. With no slot-7 city line it is 0: route 0 is
        // the town's own branch and the children's branches start at 1.
        const std::size_t cityRoutes = expected.size();
        const RailLinePtr own = net.Lines().TownBranchLine(town.X, town.Z);
        ASSERT_TRUE(own);
        // The begin and end come from separate calls, so this insert needs ComposeAny to return
        // the same stored array both times.
        expected.insert(expected.end(), net.ComposeAny(*own)->begin(), net.ComposeAny(*own)->end());
        for (const PlanPoint& c : *net.Lines().TownChildren(town.X, town.Z))
            if (const RailLinePtr branch = net.Lines().TownBranchLine(c.X, c.Z))
                expected.insert(expected.end(), net.ComposeAny(*branch)->begin(), net.ComposeAny(*branch)->end());
        EXPECT_EQ(*from, expected) << "halt " << halt;
        // Starts one past cityRoutes because the own branch adds a single route there. A town
        // without children leaves this loop with nothing to check.
        for (std::size_t k = cityRoutes + 1; k < from->size(); ++k)
            EXPECT_EQ((*from)[k].StationA, halt) << "a child branch starts at this halt";
        EXPECT_EQ((*from)[cityRoutes].StationB, halt) << "its own branch ends here";
        ++halts;
    }
    EXPECT_GT(halts, 3u);
}

TEST(RailNetworkGenTest, HubAndStopLevels)
{
    const RailNetworkGen& net = RailNetwork();
    for (const RouteGeomPtr& g : SquareEdges()) {
        for (const StationHalf* h : {&g->F, &g->S}) {
            // The level is surveyed at the block's hub anchor and not at the anchor of one line,
            // so the lines of a city share one deck level.
            const PlanPoint hub = net.Lines().HubAnchor(h->Site.BlockX, h->Site.BlockZ);
            // Even blocks lay their platforms along X, odd ones along Z.
            EXPECT_EQ(net.HubLevelFor(h->Site.BlockX, h->Site.BlockZ),
                      net.SurveyDeckLevel(hub.X, hub.Z, !RailLines::IsOddBlock(h->Site.BlockX, h->Site.BlockZ)));
            EXPECT_EQ(net.HalfLevelFor(*h), net.HubLevelFor(h->Site.BlockX, h->Site.BlockZ));
        }
    }
    // The first caller's axis decides the level of a point, for every later caller.
    RailNetworkGen fresh(Outdoor::SharedOutdoorWorld(NetworkSeed));
    bool tested = false;
    // Tries up to 40 points, 512 apart, until the two axes survey to different levels. Where they
    // agree, the first and second caller could not be told apart.
    for (std::int64_t x = 0; x < 40 * 512 && !tested; x += 512) {
        const std::int64_t z = 3000;
        const std::int32_t alongX = fresh.SurveyDeckLevel(x, z, true), alongZ = fresh.SurveyDeckLevel(x, z, false);
        if (alongX == alongZ)
            continue;
        // This call has to come first: it asks along Z and fixes the level. The next one asks
        // along X and must still get the Z level.
        EXPECT_EQ(fresh.StopLevelFor(x, z, false), alongZ);
        EXPECT_EQ(fresh.StopLevelFor(x, z, true), alongZ);
        tested = true;
    }
    EXPECT_TRUE(tested) << "a point whose two surveys differ";
}

// An arc exists only where two legs meet, and the stored arc must equal one computed afresh from
// the geometry.
TEST(RailNetworkGenTest, ArcsOfTwoLegGeometries)
{
    const RailNetworkGen& net = RailNetwork();
    std::size_t arcs = 0;
    for (const RouteGeomPtr& g : SquareEdges()) {
        const auto arc = net.ArcFor(*g);
        EXPECT_EQ(arc, g->LegCount() == 2 ? RailNetworkGen::ComputeArc(*g) : std::nullopt);
        if (!arc)
            continue;
        ++arcs;
        // The first leg leaves F along X and the second reaches S along Z. With F at (100, 200)
        // and S at (900, 700) the corner is (900, 200), and each leg's Cross is the coordinate
        // that stays fixed on it.
        EXPECT_EQ(arc->CornerX, g->S.AnchorX);
        EXPECT_EQ(arc->CornerZ, g->F.AnchorZ);
        EXPECT_EQ(arc->CornerX, g->Leg(1).Cross);
        EXPECT_EQ(arc->CornerZ, g->Leg(0).Cross);
    }
    EXPECT_GE(arcs, 1u);
}

using LegTuple = std::tuple<bool, std::int64_t, std::int64_t, std::int64_t>;

// Gives the order in which a zone's legs are sorted: legs along Z first, then by fixed coordinate,
// start and end.
LegTuple TupleOf(const RouteLeg& l)
{
    return {l.AlongX, l.Cross, l.A0, l.A1};
}

TEST(RailNetworkGenTest, AreaScansFindGeometriesAndLegsCrossingZones)
{
    const RailNetworkGen& net = RailNetwork();
    const auto edges = SquareEdges();
    ASSERT_FALSE(edges.empty());
    for (const RouteGeomPtr& g : edges) {
        // Searching with the geometry's own bounds must find at least that geometry. Others may
        // come with it, provided their bounds meet the rectangle.
        const auto around = net.RoutesIntersecting(g->Bounds.MinX, g->Bounds.MinZ, g->Bounds.MaxX, g->Bounds.MaxZ);
        EXPECT_NE(std::find(around.begin(), around.end(), g), around.end()) << g->ToString();
        std::set<std::tuple<std::int64_t, std::int64_t, std::int32_t>> orders;
        for (const RouteGeomPtr& o : around) {
            EXPECT_TRUE(o->Bounds.Meets(g->Bounds));
            EXPECT_TRUE(orders.insert({o->Order.BlockZ, o->Order.BlockX, o->Order.Dir}).second)
                << "each geometry once: " << o->Order.ToString();
        }
    }
    // Every branch of the square is found by a rectangle around its town anchor, once.
    for (const RouteGeomPtr& b : SquareBranches()) {
        const StationHalf& town = b->F.Town && b->F.Site.BlockX == b->Order.BlockX ? b->F : b->S;
        // The rectangle is 18000 wide, more than two blocks of 8192, so the scan passes over
        // several blocks and must still report the branch a single time.
        const auto found =
            net.RoutesIntersecting(town.AnchorX - 9000, town.AnchorZ - 9000, town.AnchorX + 9000, town.AnchorZ + 9000);
        EXPECT_EQ(std::count(found.begin(), found.end(), b), 1) << b->Order.ToString();
    }

    std::size_t cellsTested = 0;
    for (const RouteGeomPtr& g : edges) {
        for (const RouteLeg& leg : *g->Legs) {
            // From 1024 on, the middle is far enough from both ends for its 256-wide cell to lie
            // wholly on the leg. With A0 = 100 and A1 = 1300 the middle is 700, in cell 512 ...
            // 767.
            if (leg.A1 - leg.A0 < 1024)
                continue;
            // A cell in the middle of the leg holds it; the cell where it ends inside does not.
            const std::int64_t mid = (leg.A0 + leg.A1) / 2;
            // Puts the position along the leg and the fixed coordinate into X, Z order, which
            // depends on the leg's axis.
            const auto cellOf = [&](std::int64_t along) {
                return leg.AlongX ? std::pair{along >> 8, leg.Cross >> 8} : std::pair{leg.Cross >> 8, along >> 8};
            };
            const auto [mx, mz] = cellOf(mid);
            const auto legs = net.LegsCrossingZone(mx, mz);
            EXPECT_NE(std::find(legs->begin(), legs->end(), leg), legs->end()) << leg.ToString();
            EXPECT_EQ(net.LegsCrossingZone(mx, mz), legs) << "memoised";
            EXPECT_TRUE(std::is_sorted(legs->begin(), legs->end(),
                                       [](const RouteLeg& a, const RouteLeg& b) { return TupleOf(a) < TupleOf(b); }));
            // Looking at neighbours is enough to find duplicates because the list is sorted.
            EXPECT_EQ(std::adjacent_find(legs->begin(), legs->end()), legs->end()) << "no tuple twice";
            for (const RouteLeg& l : *legs) {
                // A leg belongs to a cell only if it covers its whole 256 length and its fixed
                // coordinate lies within the cell. Touching or ending in the cell is not enough.
                const std::int64_t lo = (l.AlongX ? mx : mz) << 8, cross = (l.AlongX ? mz : mx) << 8;
                EXPECT_TRUE(l.A0 <= lo && l.A1 >= lo + 255 && l.Cross >= cross && l.Cross <= cross + 255)
                    << l.ToString();
            }
            // A leg ending at offset 255 fills its last cell, which then does hold it, so that
            // case is skipped. A1 = 1300 has offset 20 and ends inside cell 5.
            if ((leg.A1 & 255) != 255) {
                const auto [ex, ez] = cellOf(leg.A1);
                const auto endLegs = net.LegsCrossingZone(ex, ez);
                EXPECT_EQ(std::find(endLegs->begin(), endLegs->end(), leg), endLegs->end()) << "ends inside";
            }
            // The cell beside the leg's cell, across, does not hold it.
            const auto [sx, sz] = leg.AlongX ? std::pair{mx, mz + 1} : std::pair{mx + 1, mz};
            const auto beside = net.LegsCrossingZone(sx, sz);
            EXPECT_EQ(std::find(beside->begin(), beside->end(), leg), beside->end());
            ++cellsTested;
        }
    }
    EXPECT_GE(cellsTested, 2u);
    // Cells without track share one empty list.
    const auto far = net.LegsCrossingZone(-100000, -100000);
    EXPECT_TRUE(far->empty());
    // The second cell is one not asked before, so equality here means a common object and not a
    // stored answer for the same cell.
    EXPECT_EQ(net.LegsCrossingZone(-100001, -100000), far);
}

TEST(RailNetworkGenTest, EveryMemoKeepsTheFirstValueStored)
{
    const auto world = Outdoor::SharedOutdoorWorld(NetworkSeed);
    // Both are built over one world, so what differs between them comes from the networks and not
    // from the terrain or the plan's input.
    const RailNetworkGen one(world), two(world);
    const auto edges = SquareEdges();
    ASSERT_FALSE(edges.empty());
    const RouteGeomPtr& g = edges.front();
    const std::int64_t bx = g->Order.BlockX, bz = g->Order.BlockZ;
    // Direction 2 stands for an edge along X, so the comparison turns the order back into the
    // argument that produced it.
    const RouteGeomPtr a = one.EdgeGeomFor(bx, bz, g->Order.Dir == 2);
    const RouteGeomPtr b = two.EdgeGeomFor(bx, bz, g->Order.Dir == 2);
    EXPECT_EQ(one.EdgeGeomFor(bx, bz, g->Order.Dir == 2), a);
    // Geometry equality tells the two apart although their legs and F ends hold equal values.
    // Geometries from different networks must therefore be compared part by part, as below.
    EXPECT_NE(*a, *b) << "two networks build two leg arrays";
    EXPECT_EQ(*a->Legs, *b->Legs);
    EXPECT_EQ(a->F, b->F);
    EXPECT_EQ(one.BranchesInBlock(0, 0), one.BranchesInBlock(0, 0));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
