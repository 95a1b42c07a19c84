/*
 * Plans small buildings, has WalkGraphSource write their walk graph into a Sink, and checks the
 * nodes and edges that come out. WalkPlacement makes the building and EmitBuilding fills the sink
 * from it; some tests hand in storey plans of their own, and two call EmitStoreyCorridors for a
 * single storey. Helpers then filter the sink by kind, width and storey. Positions are checked on
 * a grid of 24-voxel modules whose centres lie at offset 12. Edge width tells apart edges that
 * share a kind: 10 for stair flights and 6 for escalators, 4 for corridors and 5 for the feeds to
 * escalators.
 */
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/PlacementFixture.hpp"
#include "worldgen/paths/WalkGraphSource.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/MallEscalators.hpp"
#include "worldgen/structures/RoomPlanner.hpp"
#include "worldgen/structures/StoreyPlan.hpp"

namespace Kestrelmoor::WorldGen::Paths {
namespace {

using Structures::BuildingArchetype;
using Structures::BuildingGeometry;
using Structures::BuildingPlacement;
using Structures::DoorLayout;
using Structures::RoomInfo;
using Structures::RoomPlanner;
using Structures::RoomType;
using Structures::StoreyPlan;
using Sink = WalkGraphSource::GraphSink;
using Wfc::Direction;

// Ground height is 9 at any position, so no expected value has to follow a terrain shape.
const WalkGraphSource::GroundFn Flat = [](std::int64_t, std::int64_t) { return 9; };

// The arguments set the shape while the origin stays fixed, so tests subtract OriginX and OriginZ
// before comparing. Both origins are multiples of 24 (-20 and 11 modules), which puts module
// borders on world multiples of 24 as well.
std::shared_ptr<const BuildingPlacement> WalkPlacement(BuildingArchetype archetype, std::int32_t modulesX,
                                                       std::int32_t modulesZ, std::int32_t tiles, std::uint8_t storeys,
                                                       Direction side, std::int64_t seed = 1)
{
    TestFixtures::PlacementRecipe recipe;
    recipe.Archetype = archetype;
    recipe.ModulesX = modulesX;
    recipe.ModulesZ = modulesZ;
    recipe.TileW = tiles;
    recipe.TileD = tiles;
    recipe.Storeys = storeys;
    recipe.EntranceSide = side;
    recipe.Seed = seed;
    // Off the world origin on both axes, so a position missing its origin shows.
    recipe.OriginX = -480;
    recipe.OriginZ = 264;
    return recipe.Make();
}

// With s = 0 this is the base that the helpers below subtract before dividing by StoreyHeight to
// get a storey number back.
std::int32_t StoreyY(const BuildingPlacement& p, std::int32_t s)
{
    return p.GroundY + 2 + s * p.StoreyHeight;
}

// The pointers lead into sink.Nodes and keep its order, so the sink must outlive them and must not
// grow while they are in use.
std::vector<const PathNode*> BuildingNodesOf(const Sink& sink, PathNodeKind kind)
{
    std::vector<const PathNode*> out;
    for (const PathNode& n : sink.Nodes)
        if (n.Kind == kind)
            out.push_back(&n);
    return out;
}

// A negative width turns the width test off, so asking for Corridor without one returns the unit
// corridors and the wider escalator feeds together.
std::vector<const PathEdge*> BuildingEdgesOf(const Sink& sink, PathEdgeKind kind, std::int32_t width = -1)
{
    std::vector<const PathEdge*> out;
    for (const PathEdge& e : sink.Edges)
        if (e.Kind() == kind && (width < 0 || e.Width() == width))
            out.push_back(&e);
    return out;
}

// The storeys (by walking height) the nodes of a kind stand on.
std::set<std::int32_t> StoreysOf(const Sink& sink, const BuildingPlacement& p, PathNodeKind kind)
{
    // The division rounds toward zero, so a node between two storeys counts for the lower one.
    // That nodes stand exactly on a storey is checked separately, by a remainder, in the first
    // building test.
    std::set<std::int32_t> out;
    for (const PathNode* n : BuildingNodesOf(sink, kind))
        out.insert((n->Y - StoreyY(p, 0)) / p.StoreyHeight);
    return out;
}

// The pairs of storeys the edges of a kind join, lower first.
std::set<std::pair<std::int32_t, std::int32_t>> StoreyPairs(const Sink& sink, const BuildingPlacement& p,
                                                            PathEdgeKind kind, std::int32_t width)
{
    // Reads just the two end points, so a flight's turning point halfway up has no effect. Being a
    // set, it hides a second edge between the same storeys, which the first test catches by
    // comparing the total edge count.
    std::set<std::pair<std::int32_t, std::int32_t>> out;
    for (const PathEdge* e : BuildingEdgesOf(sink, kind, width)) {
        const std::int32_t a = (e->Points().front().Y - StoreyY(p, 0)) / p.StoreyHeight;
        const std::int32_t b = (e->Points().back().Y - StoreyY(p, 0)) / p.StoreyHeight;
        out.insert({std::min(a, b), std::max(a, b)});
    }
    return out;
}

// Node keys reachable from the node over the edges, both ways.
std::set<std::uint64_t> ReachableFrom(const Sink& sink, std::uint64_t from)
{
    // Keys stand in for positions: two edges are joined wherever their ends pack to the same key,
    // without a look at sink.Nodes.
    std::map<std::uint64_t, std::vector<std::uint64_t>> next;
    for (const PathEdge& e : sink.Edges) {
        next[e.FromKey()].push_back(e.ToKey());
        next[e.ToKey()].push_back(e.FromKey());
    }
    // The start is in the result even if no edge touches it. A key is queued only when insert
    // reports it as new, which ends the walk on loops such as stairs beside a lift.
    std::set<std::uint64_t> seen{from};
    std::vector<std::uint64_t> todo{from};
    while (!todo.empty()) {
        const std::uint64_t k = todo.back();
        todo.pop_back();
        for (const std::uint64_t n : next[k])
            if (seen.insert(n).second)
                todo.push_back(n);
    }
    return seen;
}

// Packs the entrance voxel the way edge ends are packed, so the result can be compared with
// FromKey and can start ReachableFrom.
std::uint64_t EntranceKey(const BuildingPlacement& p)
{
    const auto v = p.EntranceVoxel();
    return PathGraph::Key(v.X, static_cast<std::int32_t>(v.Y), v.Z);
}

TEST(WalkGraphBuildingsTest, CoresStairsLiftsAndEscalatorsOfPlannedBuildings)
{
    using Pairs = std::set<std::pair<std::int32_t, std::int32_t>>;
    // Landings and LiftStops hold storey numbers; the pair sets hold the neighbouring storeys
    // joined by a flight, a lift or an escalator. An empty set demands that nothing of that sort
    // is emitted.
    struct Case {
        std::string Name;
        std::shared_ptr<const BuildingPlacement> Placement;
        std::set<std::int32_t> Landings, LiftStops;
        Pairs Stairs, Lifts, Escalators;
        std::size_t Entrances;
    };
    const Pairs none;
    const std::vector<Case> cases{
        {"one-storey school",
         WalkPlacement(BuildingArchetype::School, 3, 3, 2, 1, Direction::South),
         {},
         {},
         none,
         none,
         none,
         1},
        {"six-storey tower",
         WalkPlacement(BuildingArchetype::ApartmentTower, 2, 2, 1, 6, Direction::South),
         {0, 1, 2, 3, 4, 5},
         {0, 1, 2, 3, 4, 5},
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}},
         none,
         1},
        {"three storeys have no lift",
         WalkPlacement(BuildingArchetype::ApartmentTower, 2, 2, 1, 3, Direction::South),
         {0, 1, 2},
         {},
         {{0, 1}, {1, 2}},
         none,
         none,
         1},
        {"mall with an atrium",
         WalkPlacement(BuildingArchetype::Mall, 10, 10, 4, 3, Direction::South),
         {0, 1, 2},
         {},
         {{0, 1}, {1, 2}},
         none,
         {{0, 1}, {1, 2}},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const BuildingPlacement& p = *c.Placement;
        Sink sink;
        WalkGraphSource::EmitBuilding(sink, Flat, {}, p);

        EXPECT_EQ(BuildingNodesOf(sink, PathNodeKind::Entrance).size(), c.Entrances);
        EXPECT_EQ(p.Entrances().size(), c.Entrances);
        // Core landings on the storeys; escalator ends are landings in the atrium, off the core.
        const auto core = BuildingGeometry::CorePosition(p.ModulesX, p.ModulesZ);
        // The offset from the origin divided by 24 is the module index, so an offset of 60 falls
        // in module 2.
        std::set<std::int32_t> coreLandings;
        for (const PathNode* n : BuildingNodesOf(sink, PathNodeKind::StairLanding))
            if ((n->X - p.OriginX) / 24 == core.X && (n->Z - p.OriginZ) / 24 == core.Z)
                coreLandings.insert((n->Y - StoreyY(p, 0)) / p.StoreyHeight);
        EXPECT_EQ(coreLandings, c.Landings);
        EXPECT_EQ(StoreysOf(sink, p, PathNodeKind::LiftLanding), c.LiftStops);
        EXPECT_EQ(StoreyPairs(sink, p, PathEdgeKind::Stair, 10), c.Stairs);
        EXPECT_EQ(StoreyPairs(sink, p, PathEdgeKind::Lift, 5), c.Lifts);
        EXPECT_EQ(StoreyPairs(sink, p, PathEdgeKind::Stair, 6), c.Escalators);
        // Corridors plus one edge for each expected pair must make up the whole sink, so a doubled
        // flight or an edge of an unexpected kind fails here even when the pair sets above match.
        EXPECT_EQ(sink.Edges.size(), BuildingEdgesOf(sink, PathEdgeKind::Corridor).size() + c.Stairs.size() +
                                         c.Lifts.size() + c.Escalators.size())
            << "no approaches without streets";

        // Every stair flight turns over the core module's centre halfway up.
        for (const PathEdge* e : BuildingEdgesOf(sink, PathEdgeKind::Stair, 10)) {
            // Asserted because the next lines index points 0 and 1. Point 0 has to be the lower
            // end, since the turn is measured upwards from it; an odd StoreyHeight rounds down.
            ASSERT_EQ(e->Points().size(), 3u);
            EXPECT_EQ(e->Points()[1].X, p.OriginX + 24 * core.X + 12);
            EXPECT_EQ(e->Points()[1].Z, p.OriginZ + 24 * core.Z + 12);
            EXPECT_EQ(e->Points()[1].Y, e->Points()[0].Y + p.StoreyHeight / 2);
        }
        // Indoor nodes stand on a storey's walking height, and everything is reached from the main
        // entrance.
        const auto reach = ReachableFrom(sink, EntranceKey(p));
        std::size_t doors = 0;
        for (const PathNode& n : sink.Nodes) {
            EXPECT_EQ((n.Y - StoreyY(p, 0)) % p.StoreyHeight, 0) << n.ToString();
            if (n.Kind != PathNodeKind::Entrance) {
                EXPECT_TRUE(reach.contains(n.Key())) << n.ToString();
            }
            doors += n.Kind == PathNodeKind::UnitDoor ? 1 : 0;
        }
        EXPECT_GT(doors, 0u) << "every case has units off its corridors";
    }
}

TEST(WalkGraphBuildingsTest, OneStoreyCorridorsStartAtTheMainEntranceWhichJoinsTheStreet)
{
    const auto p = WalkPlacement(BuildingArchetype::School, 3, 3, 2, 1, Direction::South);
    // A walkway 20 voxels in front of the south wall, and a second one too far away to snap to.
    auto layer = std::make_shared<WalkGraphSource::StreetLayer>();
    // Three modules of 24 put the south wall at 72, so the near walkway lies at world Z 264 + 72 +
    // 20 = 356 and the far one at 756.
    const std::int64_t front = p->OriginZ + 72 + 20;
    // Runs from 40 voxels west of the building to 48 past its 72-voxel width, so the point
    // straight out from the door falls inside the walkway and not on one of its ends.
    const auto walk = [&](std::int64_t z) {
        return PathEdge(PathEdgeKind::Sidewalk, 12, {{p->OriginX - 40, 10, z}, {p->OriginX + 120, 10, z}});
    };
    layer->Edges.push_back(walk(front));
    layer->Edges.push_back(walk(front + 400));
    const std::vector<WalkGraphSource::StreetLayerPtr> layers{layer};
    Sink sink;
    WalkGraphSource::EmitBuilding(sink, Flat, layers, *p);

    const auto door = p->EntranceVoxel();
    ASSERT_EQ(BuildingNodesOf(sink, PathNodeKind::Entrance).size(), 1u);
    const auto approaches = BuildingEdgesOf(sink, PathEdgeKind::Approach, 4);
    ASSERT_EQ(approaches.size(), 2u) << "to both ends of the near walkway";
    // Both approaches leave the door, go straight out to the walkway at the door's X, and part
    // there toward its two ends.
    for (const PathEdge* e : approaches) {
        EXPECT_EQ(e->Points()[0], (PathPoint{door.X, StoreyY(*p, 0), door.Z}));
        EXPECT_EQ(e->Points()[1], (PathPoint{door.X, 10, front}));
    }
    EXPECT_TRUE(BuildingNodesOf(sink, PathNodeKind::StairLanding).empty());
    EXPECT_TRUE(BuildingNodesOf(sink, PathNodeKind::LiftLanding).empty());
    const auto corridors = BuildingEdgesOf(sink, PathEdgeKind::Corridor);
    ASSERT_FALSE(corridors.empty());
    // A single storey has no landing, so the entrance takes its place as the start of the
    // corridors, and one of them leads to each unit door.
    for (const PathEdge* e : corridors) {
        EXPECT_EQ(e->FromKey(), EntranceKey(*p));
        EXPECT_EQ(e->Width(), 4);
    }
    EXPECT_EQ(corridors.size(), BuildingNodesOf(sink, PathNodeKind::UnitDoor).size());
}

TEST(WalkGraphBuildingsTest, AStoreyWithoutACoreCutsTheStairsAndTheLift)
{
    const auto p = WalkPlacement(BuildingArchetype::ApartmentTower, 2, 2, 1, 6, Direction::South);
    ASSERT_EQ(BuildingGeometry::LiftServedStoreys(*p), 6);
    std::vector<StoreyPlan> plans = RoomPlanner::Plan(*p);
    // A CoreRoom of -1 says the plan has no core. The rest of the plan is untouched, so the gaps
    // below come from this index alone.
    plans[2].CoreRoom = -1;
    Sink sink;
    WalkGraphSource::EmitBuilding(sink, Flat, {}, *p, plans, 0);

    // Storey 2 has no core, storey 3 stands on it: neither gets a landing; storey 4 does, but no
    // stair reaches it from below.
    EXPECT_EQ(StoreysOf(sink, *p, PathNodeKind::StairLanding), (std::set<std::int32_t>{0, 1, 4, 5}));
    using Pairs = std::set<std::pair<std::int32_t, std::int32_t>>;
    // A flight or lift edge needs landings on two neighbouring storeys. Storeys 1 and 4 both have
    // one, but the gap between them is not bridged, not even by the lift.
    EXPECT_EQ(StoreyPairs(sink, *p, PathEdgeKind::Stair, 10), (Pairs{{0, 1}, {4, 5}}));
    EXPECT_EQ(StoreysOf(sink, *p, PathNodeKind::LiftLanding), (std::set<std::int32_t>{0, 1, 4, 5}));
    EXPECT_EQ(StoreyPairs(sink, *p, PathEdgeKind::Lift, 5), (Pairs{{0, 1}, {4, 5}}));
    // Corridors start at the landing, so storeys 2 and 3 lose their unit doors along with it,
    // though their rooms are still in the plans.
    EXPECT_EQ(StoreysOf(sink, *p, PathNodeKind::UnitDoor), (std::set<std::int32_t>{0, 1, 4, 5}));
    // Storeys 4 and 5 are linked to each other but cut off from the door, so the reached nodes
    // must be exactly those below storey 2.
    const auto reach = ReachableFrom(sink, EntranceKey(*p));
    for (const PathNode& n : sink.Nodes)
        EXPECT_EQ(reach.contains(n.Key()), n.Y < StoreyY(*p, 2)) << n.ToString();

    // Without a core on the ground storey there is no guide path and no landing at all below 2.
    plans = RoomPlanner::Plan(*p);
    // Storey 1 now stands on a storey without a core and loses its landing, as storey 3 did above.
    // Unlike a gap higher up, this removes the lift from the whole building, storeys 2 to 5
    // included.
    plans[0].CoreRoom = -1;
    Sink noGround;
    WalkGraphSource::EmitBuilding(noGround, Flat, {}, *p, plans, 0);
    EXPECT_EQ(StoreysOf(noGround, *p, PathNodeKind::StairLanding), (std::set<std::int32_t>{2, 3, 4, 5}));
    EXPECT_TRUE(BuildingNodesOf(noGround, PathNodeKind::LiftLanding).empty()) << "the lift needs the core flag";
}

TEST(WalkGraphBuildingsTest, LiftStopsOnlyOnTheStoreysItServes)
{
    // A four-storey tower's lift serves storeys 0 to 3; given the six cored storeys of a taller one
    // on the same grid, the upper two get landings and stairs but no lift stop.
    const auto p = WalkPlacement(BuildingArchetype::ApartmentTower, 2, 2, 1, 4, Direction::South);
    ASSERT_EQ(BuildingGeometry::LiftServedStoreys(*p), 4);
    const auto taller = WalkPlacement(BuildingArchetype::ApartmentTower, 2, 2, 1, 6, Direction::South);
    const std::vector<StoreyPlan> plans = RoomPlanner::Plan(*taller);
    Sink sink;
    // The plans decide how many storeys are emitted, six here, while the lift's range comes from
    // the placement, which has four.
    WalkGraphSource::EmitBuilding(sink, Flat, {}, *p, plans, 0);
    using Pairs = std::set<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(StoreysOf(sink, *p, PathNodeKind::StairLanding), (std::set<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(StoreyPairs(sink, *p, PathEdgeKind::Stair, 10).size(), 5u);
    EXPECT_EQ(StoreysOf(sink, *p, PathNodeKind::LiftLanding), (std::set<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(StoreyPairs(sink, *p, PathEdgeKind::Lift, 5), (Pairs{{0, 1}, {1, 2}, {2, 3}}));
}

TEST(WalkGraphBuildingsTest, GuidePathFromTheEntranceToTheLanding)
{
    struct Case {
        std::string Name;
        std::shared_ptr<const BuildingPlacement> Placement;
        // Expected length of the guide path, or 0 when the path crosses other modules and its
        // shape is checked point by point instead.
        std::size_t Points;
    };
    const std::vector<Case> cases{
        // The entrance is in the core module: just the door and the landing.
        {"entrance in the core", WalkPlacement(BuildingArchetype::ApartmentTower, 1, 3, 1, 4, Direction::West), 2},
        {"entrance beside the core", WalkPlacement(BuildingArchetype::ApartmentTower, 2, 2, 1, 4, Direction::South), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const BuildingPlacement& p = *c.Placement;
        Sink sink;
        WalkGraphSource::EmitBuilding(sink, Flat, {}, p);
        const auto landings = BuildingNodesOf(sink, PathNodeKind::StairLanding);
        ASSERT_FALSE(landings.empty());
        // Relies on the ground landing coming first among the landings; the assertion on its
        // height stops the test if that order changes.
        const PathNode& ground = *landings.front();
        ASSERT_EQ(ground.Y, StoreyY(p, 0));
        // The guide shares kind and width with the unit corridors, so it is picked out by its two
        // ends, the entrance and the ground landing.
        const PathEdge* guide = nullptr;
        for (const PathEdge* e : BuildingEdgesOf(sink, PathEdgeKind::Corridor, 4))
            if (e->FromKey() == EntranceKey(p) && e->ToKey() == ground.Key())
                guide = e;
        ASSERT_NE(guide, nullptr);
        const auto core = BuildingGeometry::CorePosition(p.ModulesX, p.ModulesZ);
        const auto entrance = p.EntranceModule();
        if (c.Points != 0) {
            EXPECT_EQ(entrance, core);
            EXPECT_EQ(guide->Points().size(), c.Points);
            continue;
        }
        // Through module centres, no two in a row at one place, ending in front of the core.
        ASSERT_NE(entrance, core);
        const auto& pts = guide->Points();
        ASSERT_GE(pts.size(), 3u);
        // Leaves out the first and last point, the door and the landing, which need not lie on a
        // module centre. At i = 1 the first centre is compared with the door itself, so the door's
        // own position must not be repeated either.
        for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
            EXPECT_EQ(((pts[i].X - p.OriginX) % 24), 12);
            EXPECT_EQ(((pts[i].Z - p.OriginZ) % 24), 12);
            EXPECT_FALSE(pts[i].X == pts[i - 1].X && pts[i].Z == pts[i - 1].Z);
        }
        // The last centre before the landing must be that of the module CoreApproach returns. The
        // length check above guarantees that index size - 2 is an inner point.
        const auto approach =
            RoomPlanner::CoreApproach(entrance.X, entrance.Z, core.X, core.Z, p.Massing.LobbyPathXFirst);
        EXPECT_EQ(pts[pts.size() - 2].X, p.OriginX + 24 * approach.X + 12);
        EXPECT_EQ(pts[pts.size() - 2].Z, p.OriginZ + 24 * approach.Z + 12);
    }
}

// One storey of three by two modules: a corridor (room 0) over the two western modules and a hall
// (room 2) in the north-east one, three units below them. The building around it has one storey,
// so its corridors start at the main entrance, whose module (a unit) sends the search to the
// first circulation cell, (0, 0).
struct UnitFixture {
    std::shared_ptr<const BuildingPlacement> Placement =
        WalkPlacement(BuildingArchetype::School, 3, 2, 2, 1, Direction::South);

    // Takes the id first for easier reading and passes the values on in RoomInfo's own order:
    // cells, id, tag, type. The corridor and the hall get tag -1, the flats 0 and up.
    static RoomInfo Room(std::int32_t id, RoomType type, std::int32_t tag, std::vector<std::int32_t> cells)
    {
        return RoomInfo{std::move(cells), id, tag, type};
    }

    // The parameters are what the cases vary: the doors, and the type and tag of the south-east
    // room. With the defaults that room is a third flat.
    static StoreyPlan Plan(std::vector<DoorLayout> doors, RoomType thirdUnit = RoomType::Flat,
                           std::int32_t thirdTag = 2)
    {
        using T = RoomType;
        const auto b = [](T t) { return static_cast<std::uint8_t>(t); };
        // Cells run row by row, index = z * 3 + x, so index 5 is module (2, 1), which belongs to
        // room 4. The type list, the id list and the rooms' own cells must agree, and a room's id
        // is its place in the room list.
        return StoreyPlan(0, 3, 2, 0,
                          {b(T::Corridor), b(T::Corridor), b(T::Hall), b(T::Flat), b(T::Flat), b(thirdUnit)},
                          {0, 0, 2, 1, 3, 4},
                          {Room(0, T::Corridor, -1, {0, 1}), Room(1, T::Flat, 0, {3}), Room(2, T::Hall, -1, {2}),
                           Room(3, T::Flat, 1, {4}), Room(4, thirdUnit, thirdTag, {5})},
                          std::move(doors), 0, -1, {}, Structures::StoreyProgramKind::Standard);
    }
};

TEST(WalkGraphBuildingsTest, UnitDoorsAreReachedThroughTheCirculation)
{
    // Doors in the wall z = 24 from the corridor or hall down to the units, and from the corridor
    // east into the hall.
    const DoorLayout unit1{1, 0, 2, 24, false, 4};
    // A door names its two rooms in either order, then its start X and Z, whether its wall runs
    // along Z, and its length. Its node stands at the middle: start 2 and length 4 give (4, 24)
    // for unit1, and this one would give (16, 24).
    const DoorLayout unit1Again{0, 1, 14, 24, false, 4};
    const DoorLayout unit1Outside{1, 0, 0, 26, true, 4}; // in the west wall: its hall-side cell is the unit
    const DoorLayout unit3{0, 3, 26, 24, false, 4};
    const DoorLayout unit4{2, 4, 50, 24, false, 4};
    // Lies on x = 48, the border between modules 1 and 2, with its middle at (48, 6). It lets the
    // search pass from the corridor into the hall; without it the door of room 4 gets no node.
    const DoorLayout halls{0, 2, 48, 4, true, 4};
    const DoorLayout unitToUnit{1, 3, 24, 28, true, 4};
    struct Case {
        std::string Name;
        StoreyPlan Plan;
        std::set<std::pair<std::int64_t, std::int64_t>> Doors; // local X, Z of the UnitDoor nodes
    };
    // The first listed door of a unit decides: with unit1Outside in front, unit1Again is not tried
    // as a substitute. StockRoom is not a tenant type, so there the tag settles it: -1 gives no
    // door node, 7 gives one.
    const std::vector<Case> cases{
        {"hall never reached", UnitFixture::Plan({unit1, unit3, unit4}), {{4, 24}, {28, 24}}},
        {"hall through its door", UnitFixture::Plan({unit1, unit3, unit4, halls}), {{4, 24}, {28, 24}, {52, 24}}},
        {"second door of a unit ignored", UnitFixture::Plan({unit1, unit1Again, unit3}), {{4, 24}, {28, 24}}},
        {"first door dropped, the unit gets none", UnitFixture::Plan({unit1Outside, unit1Again, unit3}), {{28, 24}}},
        {"a door between two units leads nowhere", UnitFixture::Plan({unitToUnit, unit3}), {{28, 24}}},
        {"untagged store room is no unit",
         UnitFixture::Plan({unit1, unit3, unit4, halls}, RoomType::StockRoom, -1),
         {{4, 24}, {28, 24}}},
        {"tagged store room is",
         UnitFixture::Plan({unit1, unit3, unit4, halls}, RoomType::StockRoom, 7),
         {{4, 24}, {28, 24}, {52, 24}}},
    };
    const BuildingPlacement& p = *UnitFixture().Placement;
    const std::int32_t y = StoreyY(p, 0);
    const auto door = p.EntranceVoxel();
    const PathPoint entrance{door.X, y, door.Z};
    // Turns building-local X and Z into a world point on storey 0. In the paths below, modules of
    // one room are joined centre to centre, (12, 12) to (36, 12), while a change of room puts the
    // middle of the door, (48, 6), in between.
    const auto at = [&](std::int64_t x, std::int64_t z) { return PathPoint{p.OriginX + x, y, p.OriginZ + z}; };
    // Each unit's corridor by its door: from the entrance over the first corridor module's centre,
    // the fourth through the door between the corridor and the hall.
    const std::map<std::pair<std::int64_t, std::int64_t>, std::vector<PathPoint>> paths{
        {{4, 24}, {entrance, at(12, 12), at(4, 24)}},
        {{28, 24}, {entrance, at(12, 12), at(36, 12), at(28, 24)}},
        {{52, 24}, {entrance, at(12, 12), at(36, 12), at(48, 6), at(60, 12), at(52, 24)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Sink sink;
        WalkGraphSource::EmitBuilding(sink, Flat, {}, p, std::vector<StoreyPlan>{c.Plan}, 0);
        std::set<std::pair<std::int64_t, std::int64_t>> doors;
        for (const PathNode* n : BuildingNodesOf(sink, PathNodeKind::UnitDoor))
            doors.insert({n->X - p.OriginX, n->Z - p.OriginZ});
        EXPECT_EQ(doors, c.Doors);
        // One corridor for each door node, so a door that was passed over must not leave an edge
        // behind.
        EXPECT_EQ(BuildingEdgesOf(sink, PathEdgeKind::Corridor, 4).size(), c.Doors.size());
        for (const PathEdge* e : BuildingEdgesOf(sink, PathEdgeKind::Corridor, 4)) {
            const PathPoint end = e->Points().back();
            // Asserted first because at() throws for a door that has no entry.
            ASSERT_TRUE(paths.contains({end.X - p.OriginX, end.Z - p.OriginZ}));
            EXPECT_EQ(e->Points(), paths.at({end.X - p.OriginX, end.Z - p.OriginZ}));
        }
    }
}

TEST(WalkGraphBuildingsTest, APathWhosePointsCoincideIsDropped)
{
    const BuildingPlacement& p = *UnitFixture().Placement;
    const std::int32_t y = StoreyY(p, 0);
    // The start node stands on the middle of a unit's door, which is the centre of the corridor's
    // first module: start, walk and door are one point.
    const StoreyPlan plan = UnitFixture::Plan({{1, 0, 10, 12, false, 4}, {0, 3, 26, 24, false, 4}});
    const PathPoint start{p.OriginX + 12, y, p.OriginZ + 12};
    Sink sink;
    WalkGraphSource::EscalatorEnds ends;
    WalkGraphSource::EmitStoreyCorridors(sink, p, plan, 0, start, false, Direction::North, {}, ends);
    const auto corridors = BuildingEdgesOf(sink, PathEdgeKind::Corridor);
    // Start, module centre and door merge into one point, and a PathEdge needs at least two, so
    // the first unit's path cannot become an edge.
    ASSERT_EQ(corridors.size(), 1u) << "only the second unit's";
    // The start is itself the first module's centre, so the path lists it once and goes straight
    // on to (36, 12).
    EXPECT_EQ(
        corridors[0]->Points(),
        (std::vector<PathPoint>{start, {p.OriginX + 36, y, p.OriginZ + 12}, {p.OriginX + 28, y, p.OriginZ + 24}}));
    // The door node does not depend on the edge: the unit whose path was dropped still has its
    // node.
    EXPECT_EQ(BuildingNodesOf(sink, PathNodeKind::UnitDoor).size(), 2u);
}

TEST(WalkGraphBuildingsTest, EscalatorEndsNeedReachedCellsInTheGrid)
{
    const BuildingPlacement& p = *UnitFixture().Placement;
    const StoreyPlan plan = UnitFixture::Plan({});
    const std::int32_t y = StoreyY(p, 0);
    // Off the centre (12, 12) of module (0, 0), so that centre shows up as a point of its own in
    // the feed below.
    const PathPoint start{p.OriginX + 3, y, p.OriginZ + 20};
    // (1, 0) is reached, (2, 0) is a hall with no door to it, (0, 1) a unit, (5, 0) off the grid.
    const std::vector<Structures::GridPoint> targets{{1, 0}, {2, 0}, {0, 1}, {5, 0}};
    Sink sink;
    WalkGraphSource::EscalatorEnds ends;
    WalkGraphSource::EmitStoreyCorridors(sink, p, plan, 0, start, false, Direction::North, targets, ends);
    const PathPoint end{p.OriginX + 36, y, p.OriginZ + 12};
    // ends maps a target cell to the module centre where the feed stops: (1, 0) gives X = 24 + 12
    // = 36 and Z = 12. The other three targets are left out without an error.
    EXPECT_EQ(ends, (WalkGraphSource::EscalatorEnds{{{1, 0}, end}}));
    const auto feeds = BuildingEdgesOf(sink, PathEdgeKind::Corridor, 5);
    ASSERT_EQ(feeds.size(), 1u);
    EXPECT_EQ(feeds[0]->Points(), (std::vector<PathPoint>{start, {p.OriginX + 12, y, p.OriginZ + 12}, end}));
    // An escalator end is stored as a StairLanding, which is why the first building test filters
    // landings by the core module.
    EXPECT_EQ(BuildingNodesOf(sink, PathNodeKind::StairLanding).size(), 1u);
}

TEST(WalkGraphBuildingsTest, RoomKinds)
{
    // Names are collected in enum order, each followed by a space, so the strings also pin the
    // order of RoomType. No type is in both lists, and some, such as StockRoom, are in neither.
    std::string circulation, tenant;
    for (std::int32_t t = 0; t < Structures::RoomTypeCount; ++t) {
        const auto type = static_cast<RoomType>(t);
        if (WalkGraphSource::IsCirculation(type))
            circulation += std::string(ToString(type)) + " ";
        if (WalkGraphSource::IsTenant(type))
            tenant += std::string(ToString(type)) + " ";
    }
    EXPECT_EQ(circulation, "Lobby Corridor Core Atrium Hall FoodCourt ");
    EXPECT_EQ(tenant, "Living Flat Shopfront ShopUnit Office Studio Classroom ReadingRoom Stacks ");
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Paths
