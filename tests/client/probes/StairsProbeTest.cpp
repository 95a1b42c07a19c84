/*
 * Checks a probe that picks a tall tower, builds a walking route down its core stair and out of
 * its door, and steers a player along it while counting head contacts. The first tests call the
 * static building blocks directly: tower choice, path thinning, the lobby flood, the door points,
 * the finished route and the look-ahead for voxels at head height. The later ones drive whole runs
 * through StairsRun, where a fake host supplies clock and feet and a fake body supplies route,
 * voxels and flight state. A run goes in a fixed order: build the route, teleport, verify the
 * placement, walk the waypoints, give a verdict, close. Time moves only when a test sets the
 * host's clock, so waits of minutes cost nothing.
 */
#include "client/probes/StairsProbe.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/probes/ProbeStatus.hpp"
#include "client/probes/ProbeSteering.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "fixtures/FakeProbeHost.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingModel.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/BuildingStamper.hpp"
#include "worldgen/structures/FurnishingPlanner.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

namespace S = WorldGen::Structures;
using WorldGen::Wfc::Direction;
using Cell = StairsProbe::Cell;
namespace Ids = Core::Voxels::MaterialIds;

// A tower of `storeys` on a 3 x 3 grid (core (0, 1), entrance module (1, 2)) whose centre lies at
// (cx, cz).
StairsProbe::PlacementPtr TowerCentredAt(float cx, float cz, std::uint8_t storeys = 8, bool ruined = false)
{
    TestFixtures::PlacementRecipe recipe;
    recipe.Storeys = storeys;
    recipe.Ruined = ruined;
    recipe.ModulesX = 3;
    recipe.ModulesZ = 3;
    // A module is 24 voxels wide, so three span 72 and the centre lies 36 in from the origin: a
    // centre of 400 gives an origin of 364. The cast drops fractions, so pass whole coordinates.
    recipe.OriginX = static_cast<std::int64_t>(cx) - 36;
    recipe.OriginZ = static_cast<std::int64_t>(cz) - 36;
    return recipe.Make();
}

TEST(StairsProbeTest, TheNearestTowerWinsAndTiesGoToTheFirstInZoneRowsThenColumnsThenPlanOrder)
{
    using Zone = std::pair<std::int64_t, std::int64_t>;
    // The zone only decides in which query the placement is handed over. It need not match where
    // the tower stands, which lets a case set the visiting order and the distance separately.
    struct Entry {
        Zone At;
        StairsProbe::PlacementPtr Placement;
    };
    // The feet stand at (300, 300), in zone (1, 1).
    const auto near = TowerCentredAt(400, 300);      // 100 away
    const auto nearWest = TowerCentredAt(200, 300);  // 100 away, the other side
    const auto nearNorth = TowerCentredAt(300, 200); // 100 away
    const auto farther = TowerCentredAt(300, 450);   // 150 away
    const auto closer = TowerCentredAt(320, 300);    // 20 away
    const auto short5 = TowerCentredAt(305, 300, 5); // five storeys only
    const auto ruined = TowerCentredAt(305, 300, 9, true);
    // Its centre is at (302, 302), under 3 voxels from the feet. It would win on distance, so only
    // the rule about the core and the entrance can reject it.
    TestFixtures::PlacementRecipe single; // one module: its core is its entrance
    single.Storeys = 9;
    single.ModulesX = 1;
    single.ModulesZ = 1;
    single.OriginX = 290;
    single.OriginZ = 290;
    const auto coreAtEntrance = single.Make();
    // Guards the setup: if the core were not in the entrance module, the first case would no
    // longer test that rule.
    ASSERT_EQ(S::BuildingGeometry::CorePosition(1, 1), coreAtEntrance->EntranceModule());

    struct Case {
        const char* Name;
        std::vector<Entry> Entries;
        StairsProbe::PlacementPtr Expected;
    };
    // The search replaces its best tower only for a strictly smaller distance, so among equals the
    // first one visited stays. The two-row case separates row order from column order: zone (3, 0)
    // comes before (-1, 3) although its x is larger, because rows of z form the outer loop. In the
    // last case the closer tower sits in zone z 4, beyond 1 + 2 = 3, and is never asked for.
    const std::vector<Case> cases = {
        {"nothing tall enough, ruined or with its core at the entrance",
         {{{1, 1}, short5}, {{1, 1}, ruined}, {{1, 1}, coreAtEntrance}},
         nullptr},
        {"the nearest", {{{1, 1}, farther}, {{2, 1}, near}}, near},
        {"a later one strictly closer replaces", {{{1, 1}, near}, {{1, 1}, closer}}, closer},
        {"equal in one plan: the first in plan order", {{{1, 1}, nearWest}, {{1, 1}, near}}, nearWest},
        {"equal in one row: the western zone first", {{{2, 1}, near}, {{0, 1}, nearWest}}, nearWest},
        {"equal in two rows: the northern row first", {{{-1, 3}, near}, {{3, 0}, nearNorth}}, nearNorth},
        {"zones beyond two cells are not looked at", {{{1, 4}, closer}, {{3, 3}, farther}}, farther},
    };
    for (const Case& c : cases) {
        // Records each zone query in order. The feet's zone (1, 1) plus and minus two gives 5 x 5
        // = 25 queries, from (-1, -1) to (3, 3), with x changing fastest.
        std::vector<Zone> asked;
        const StairsProbe::ZonePlacements zones = [&](std::int64_t zx, std::int64_t zz) {
            asked.emplace_back(zx, zz);
            std::vector<StairsProbe::PlacementPtr> plan;
            for (const Entry& e : c.Entries)
                if (e.At == Zone{zx, zz})
                    plan.push_back(e.Placement);
            return plan;
        };
        EXPECT_EQ(StairsProbe::ChooseTower(zones, 300.0f, 300.0f), c.Expected) << c.Name;
        ASSERT_EQ(asked.size(), 25u) << c.Name;
        EXPECT_EQ(asked.front(), Zone(-1, -1)) << c.Name;
        EXPECT_EQ(asked[1], Zone(0, -1)) << c.Name;
        EXPECT_EQ(asked.back(), Zone(3, 3)) << c.Name;
    }
    // With empty plans everywhere the route finder returns nothing and puts the cause in its out
    // parameter. The probe later prints the same kind of text as a precondition failure.
    std::string reason;
    EXPECT_FALSE(StairsProbe::FindStairsRoute(
        [](std::int64_t, std::int64_t) { return std::vector<StairsProbe::PlacementPtr>{}; }, 300.0f, 300.0f, reason));
    EXPECT_EQ(reason, "no \u22656-storey tower within 2 zones");
}

// A cell is kept when its index is a multiple of four or when the path changes direction there.
// Index 0 is left out even though it is a multiple of four.
TEST(StairsProbeTest, ThinningKeepsTheTurnsAndEveryFourthCellButNeverTheFirst)
{
    const auto straight = [](std::int32_t n) {
        std::vector<Cell> path;
        for (std::int32_t i = 0; i < n; ++i)
            path.push_back({i, 0});
        return path;
    };
    // East to (3, 0), then south: the turn is cell 3.
    const std::vector<Cell> bend = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}};
    struct Case {
        const char* Name;
        std::vector<Cell> Path;
        std::vector<Cell> Kept;
    };
    // The last cell gets no special treatment: six cells end at index 5, which is dropped, while
    // nine end at index 8, which is kept as a fourth. In the bend, (3, 0) stays as the turn at
    // index 3 and (3, 1) as index 4, and the final (3, 3) at index 6 goes. A caller that needs the
    // end point must add it itself.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"one cell", {{0, 0}}, {}},
        {"straight, ten cells: 4 and 8", straight(10), {{4, 0}, {8, 0}}},
        {"straight, nine cells: the last is a fourth", straight(9), {{4, 0}, {8, 0}}},
        {"straight, six cells: the last is not", straight(6), {{4, 0}}},
        {"a bend keeps its turn", bend, {{3, 0}, {3, 1}}},
        {"a turn at cell 1 is kept, cell 0 never", {{0, 0}, {0, 1}, {1, 1}}, {{0, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StairsProbe::ThinPath(c.Path), c.Kept) << c.Name;
}

// A one-module building (24 x 24, ground floor slab at y 11) with a stone floor and nothing on it
// but what the case sets.
class LobbyFixture {
public:
    // The model box starts at the placement's origin (100, -50) and at y 11, one above GroundY 10.
    // These numbers repeat those of the recipe and of Base, so change them together.
    LobbyFixture()
        : Placement([] {
              TestFixtures::PlacementRecipe recipe;
              recipe.ModulesX = 1;
              recipe.ModulesZ = 1;
              recipe.OriginX = 100;
              recipe.OriginZ = -50;
              recipe.GroundY = 10;
              return recipe.Make();
          }()),
          Model(S::VoxelBox{100, 11, -50, 124, 20, -26}, S::VoxelBox{}),
          Base(11)
    {
        // Material 0 is air here. Clearing every voxel first means a case's result depends only on
        // the floor and on what the case adds.
        std::fill(Model.Voxels.begin(), Model.Voxels.end(), std::uint16_t{0});
        for (std::int32_t x = 0; x < 24; ++x)
            for (std::int32_t z = 0; z < 24; ++z)
                Set(x, Base, z, Ids::Stone);
    }
    // x and z are local to the building, 0 to 23, but y is a world height. Callers therefore write
    // heights as Base plus an offset.
    void Set(std::int32_t x, std::int64_t y, std::int32_t z, std::uint16_t material)
    {
        Model.Voxels[Model.IndexOf(100 + x, y, -50 + z)] = material;
    }
    // A wall across the building at local x = wx, from the floor up, open where `gap` says.
    void WallAt(std::int32_t wx, std::uint16_t fill = Ids::Concrete, std::int32_t doorFrom = -1,
                std::int32_t doorTo = -1, std::uint16_t door = Ids::DoorWood)
    {
        // The wall fills seven rows, Base + 1 to Base + 7. With the default door range of -1 to -1
        // no z from 0 to 23 matches, so the wall is closed; passing 0 as the door material leaves
        // an air gap.
        for (std::int32_t z = 0; z < 24; ++z)
            for (std::int64_t y = Base + 1; y <= Base + 7; ++y)
                Set(wx, y, z, z >= doorFrom && z <= doorTo ? door : fill);
    }
    // No value means no way through. An empty path is a success: start and goal are the same cell.
    std::optional<std::vector<Cell>> Flood(Cell from, Cell to) const
    {
        return StairsProbe::LobbyPathByFlood(Model, *Placement, from, to);
    }

    StairsProbe::PlacementPtr Placement;
    S::BuildingModel Model;
    std::int64_t Base;
};

TEST(StairsProbeTest, TheLobbyFloodPassesDoorsAndAirAndStopsAtWallsAndEdges)
{
    struct Case {
        const char* Name;
        std::function<void(LobbyFixture&)> Build;
        Cell From;
        Cell To;
        bool Found;
    };
    // A body at cell (x, z) is centred at x + 1.0, z + 0.5, so with a width of 1.8 it covers
    // columns x and x + 1 and rows z - 1 to z + 1. That is why a goal at x 23 fails (column 24 is
    // outside), why a block at x 19 spoils the goal at 18, and why a gap over z 10 to 12 lets a
    // walker through only on row 11. The block at Base + 7 shows that the clearance test reaches
    // up to that row.
    const std::vector<Case> cases = {
        {"open floor", [](LobbyFixture&) {}, {2, 10}, {18, 10}, true},
        {"a solid wall blocks", [](LobbyFixture& f) { f.WallAt(10); }, {2, 10}, {18, 10}, false},
        {"a door in the wall passes",
         [](LobbyFixture& f) { f.WallAt(10, Ids::Concrete, 8, 14); },
         {2, 10},
         {18, 10},
         true},
        {"an open gap (air) passes",
         [](LobbyFixture& f) { f.WallAt(10, Ids::Concrete, 8, 14, 0); },
         {2, 10},
         {18, 10},
         true},
        // The body is 1.8 voxels across: a one-cell gap along the wall is too narrow.
        {"a gap one cell wide does not",
         [](LobbyFixture& f) { f.WallAt(10, Ids::Concrete, 11, 11, 0); },
         {2, 10},
         {18, 10},
         false},
        {"a gap three cells wide does",
         [](LobbyFixture& f) { f.WallAt(10, Ids::Concrete, 10, 12, 0); },
         {2, 11},
         {18, 11},
         true},
        {"the goal's east neighbour outside the footprint", [](LobbyFixture&) {}, {2, 10}, {23, 10}, false},
        {"a start without a floor", [](LobbyFixture& f) { f.Set(2, f.Base, 10, 0); }, {2, 10}, {18, 10}, false},
        {"a goal under furniture",
         [](LobbyFixture& f) { f.Set(19, f.Base + 7, 10, Ids::Concrete); },
         {2, 10},
         {18, 10},
         false},
        {"the same cell", [](LobbyFixture&) {}, {5, 5}, {5, 5}, true},
    };
    for (const Case& c : cases) {
        LobbyFixture fixture;
        c.Build(fixture);
        const std::optional<std::vector<Cell>> path = fixture.Flood(c.From, c.To);
        ASSERT_EQ(path.has_value(), c.Found) << c.Name;
        if (!path)
            continue;
        // The step checks below read the last element, which an empty path does not have.
        if (c.From == c.To) {
            EXPECT_TRUE(path->empty()) << c.Name;
            continue;
        }
        // Without the start, ending with the goal, every step to a 4-neighbour.
        EXPECT_EQ(path->back(), c.To) << c.Name;
        Cell previous = c.From;
        for (const Cell& cell : *path) {
            // A coordinate sum of exactly 1 rules out diagonal steps, jumps and repeated cells in
            // a row.
            EXPECT_EQ(std::abs(cell.X - previous.X) + std::abs(cell.Z - previous.Z), 1) << c.Name;
            previous = cell;
        }
    }
}

// On an open floor 70 different paths of eight steps join these two cells, so length alone does
// not fix the result. The order in which neighbours are tried does, and the route's waypoints
// depend on it.
TEST(StairsProbeTest, TheFloodIsShortestAndTriesNorthThenEastFirst)
{
    LobbyFixture fixture;
    // From (2, 10) to (6, 6): four east and four north; north is tried first, so the path runs
    // north before it turns east.
    const auto path = fixture.Flood({2, 10}, {6, 6});
    ASSERT_TRUE(path);
    // Four steps north plus four east, with the start left out. Indices 0 to 3 run from (2, 9) to
    // (2, 6), and index 4 is the first step east.
    ASSERT_EQ(path->size(), 8u);
    EXPECT_EQ(path->front(), (Cell{2, 9}));
    EXPECT_EQ((*path)[3], (Cell{2, 6}));
    EXPECT_EQ((*path)[4], (Cell{3, 6}));
}

TEST(StairsProbeTest, TheDoorPointsLieInsideOnTheDoorAndOutsideForAllFourSides)
{
    for (const Direction side : {Direction::North, Direction::East, Direction::South, Direction::West}) {
        // 3 x 4 modules: the core (0, 1) is never the entrance module, as in every tower the probe takes.
        const auto tower = TestFixtures::MakeGridPlacement(S::BuildingArchetype::ApartmentTower, 3, 4, side, 6);
        ASSERT_NE(S::BuildingGeometry::CorePosition(3, 4), tower->EntranceModule());
        const S::BuildingModel model = S::BuildingStamper::Stamp(
            *tower, S::FurnishingPlanner::Furnish(*tower, S::RoomPlanner::Plan(*tower)), false, 500);
        const StairsProbe::DoorPoints points = StairsProbe::DoorPointsOf(*tower);
        const std::string name(WorldGen::Wfc::ToString(side));
        // The y of the ground floor slab. Feet stand on top of it, at base + 1.
        const float base = static_cast<float>(tower->GroundY + 1);
        // A unit step away from the building through this side: one of X and Z is 0, the other 1
        // or -1.
        const S::GridPoint out = S::BuildingGeometry::FaceDelta(side);

        // The inside cell stands two in from the door and a body fits there.
        EXPECT_TRUE(StairsProbe::LobbyPathByFlood(model, *tower, points.Inside, points.Inside)) << name;
        // x gets 1.0 and z only 0.5 because the body straddles the cell and its east neighbour,
        // the same footing the lobby flood tests. Centring x at 0.5 would put the body partly over
        // the column to the west.
        EXPECT_EQ(points.InsidePoint, glm::vec3(static_cast<float>(tower->OriginX + points.Inside.X) + 1.0f, base + 1,
                                                static_cast<float>(tower->OriginZ + points.Inside.Z) + 0.5f))
            << name;
        // The door point is in the doorway: on the footprint's edge, with room for the body.
        const auto doorX = static_cast<std::int64_t>(std::floor(points.Door.x));
        const auto doorZ = static_cast<std::int64_t>(std::floor(points.Door.z));
        EXPECT_FALSE(tower->Bounds.Contains(doorX + out.X, static_cast<std::int64_t>(base) + 1, doorZ + out.Z)) << name;
        // Looks up the stamped voxels rather than the plan, so it also catches furniture or wall
        // material in the six rows above the slab. Door material must count as not solid for this
        // to hold.
        for (std::int64_t y = static_cast<std::int64_t>(base) + 1; y <= static_cast<std::int64_t>(base) + 6; ++y)
            EXPECT_FALSE(Core::Voxels::MaterialRegistry::IsSolid(model.GetWorld(doorX, y, doorZ)))
                << name << " y " << y;
        EXPECT_EQ(points.Door.y, base + 1) << name;
        // Four voxels straight out of the door.
        EXPECT_EQ(points.Outside - points.Door, glm::vec3(4.0f * out.X, 0.0f, 4.0f * out.Z)) << name;
        EXPECT_FALSE(tower->Bounds.Contains(static_cast<std::int64_t>(std::floor(points.Outside.x)),
                                            static_cast<std::int64_t>(base) + 1,
                                            static_cast<std::int64_t>(std::floor(points.Outside.z))))
            << name;
    }
}

// The route is five copies of the core's descent line, each one storey lower, then the thinned
// lobby path, then three door points. The tests below index into it by multiples of the line's
// length.
TEST(StairsProbeTest, TheRouteWalksFiveFlightsDownTheCoreThenTheLobbyAndOutOfTheDoor)
{
    const auto tower = TowerCentredAt(300, 300, 8);
    const std::vector<S::BuildingGeometry::CorePoint> line = S::BuildingGeometry::CoreDescentLine(tower->StoreyHeight);
    // Starts with a text so that the later check proves a successful search clears the reason.
    std::string reason = "unset";
    const auto route = StairsProbe::FindStairsRoute(
        [&tower](std::int64_t zx, std::int64_t zz) {
            return zx == 1 && zz == 1 ? std::vector<StairsProbe::PlacementPtr>{tower}
                                      : std::vector<StairsProbe::PlacementPtr>{};
        },
        310.0f, 290.0f, reason);
    ASSERT_TRUE(route) << reason;
    EXPECT_EQ(reason, "");
    const float base = static_cast<float>(tower->GroundY + 1);
    // Strictly more than the five flights and the three door points, so at least one lobby
    // waypoint lies between them.
    ASSERT_GT(route->size(), 5 * line.size() + 3);
    // Storey 5's slab plus one, at the top of the core stair; each flight one storey lower.
    EXPECT_EQ((*route)[0].y, base + static_cast<float>(5 * tower->StoreyHeight + 1));
    // Flight f starts at (4 - f) storeys plus the line's own first height. Together with the check
    // above, flight 0 shows that line[0].Y is one storey height plus 1; flight 4 then starts at
    // storey 1 and ends on the ground floor at base + 1.
    for (std::int32_t f = 0; f < 5; ++f)
        EXPECT_EQ((*route)[static_cast<std::size_t>(f) * line.size()].y,
                  base + static_cast<float>((4 - f) * tower->StoreyHeight + line[0].Y));
    EXPECT_EQ((*route)[5 * line.size() - 1].y, base + 1);
    // Every lobby point stands on the ground floor; the tail is the door's.
    for (std::size_t i = 5 * line.size(); i < route->size(); ++i)
        EXPECT_EQ((*route)[i].y, base + 1) << i;
    const StairsProbe::DoorPoints door = StairsProbe::DoorPointsOf(*tower);
    EXPECT_EQ((*route)[route->size() - 3], door.InsidePoint);
    EXPECT_EQ((*route)[route->size() - 2], door.Door);
    EXPECT_EQ(route->back(), door.Outside);
}

// A solid-voxel world of single cells.
struct VoxelSet {
    std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> Cells;
    // The returned function reads this set through a pointer. The set must outlive it, and cells
    // added or cleared later show up in queries already handed out.
    StairsProbe::SolidQuery Query() const
    {
        return [this](std::int64_t x, std::int64_t y, std::int64_t z) { return Cells.count({x, y, z}) > 0; };
    }
};

TEST(StairsProbeTest, TheHeadIsBlockedByAHighVoxelAheadOverFreeLowOnes)
{
    // Feet at (10.5, 20, 10.5) walking toward +x: 1.1 ahead, 0.45 to either side, is column
    // (11, 10) on the left and (11, 10) on the right too (10.05 and 10.95 both floor to 10).
    const glm::vec3 feet{10.5f, 20.0f, 10.5f};
    const glm::vec3 east{20.5f, 20.0f, 10.5f};
    struct Case {
        const char* Name;
        // With the feet at y 20, row 22 still counts as low and rows 23 to 27 as head height.
        std::vector<std::int64_t> Heights; // solid heights in column (11, 10)
        glm::vec3 Target;
        bool Blocked;
    };
    // Blocked means a solid voxel at head height with the low rows free, the shape of a stair seen
    // from below. A solid low row turns the answer to false, as {22, 25} and the full wall show,
    // since that is a step or a wall and not a head contact. A target on the feet's own column
    // gives no direction, and walking west looks at column 9, not 11.
    const std::vector<Case> cases = {
        {"nothing ahead", {}, east, false},
        {"a stair above the head's reach starts", {23}, east, true},
        {"the highest head row", {27}, east, true},
        {"above the head", {28}, east, false},
        {"a low step at the feet", {20}, east, false},
        {"a step and a ceiling", {22, 25}, east, false},
        {"a wall at body height", {20, 21, 22, 23, 24, 25, 26, 27}, east, false},
        {"target on the feet's column", {23}, glm::vec3(10.5f, 10.0f, 10.5f), false},
        {"walking away from it", {23}, glm::vec3(0.5f, 20.0f, 10.5f), false},
    };
    for (const Case& c : cases) {
        VoxelSet world;
        for (const std::int64_t y : c.Heights)
            world.Cells.insert({11, y, 10});
        EXPECT_EQ(StairsProbe::ProbeHeadBlockedAhead(world.Query(), feet, c.Target), c.Blocked) << c.Name;
    }
    // One side alone is enough: the right side's column (11, 11) of a walker nearer the z = 11 line.
    VoxelSet side;
    // At z 10.7 the right side samples 10.7 + 0.45 = 11.15, column 11, while the left side at
    // 10.25 stays in column 10. From z 10.5 the right side reaches only 10.95, so the same voxel
    // is missed.
    side.Cells.insert({11, 24, 11});
    EXPECT_TRUE(StairsProbe::ProbeHeadBlockedAhead(side.Query(), {10.5f, 20.0f, 10.7f}, {20.5f, 20.0f, 10.7f}));
    EXPECT_FALSE(StairsProbe::ProbeHeadBlockedAhead(side.Query(), feet, east));
    // An empty query, which is what the fake body returns when it has no world, reports nothing
    // blocked instead of being called.
    EXPECT_FALSE(StairsProbe::ProbeHeadBlockedAhead({}, feet, east));
}

TEST(StairsProbeTest, TheSurroundingsRowsShowTheThreeColumnsAhead)
{
    VoxelSet world;
    world.Cells.insert({10, 19, 10}); // the floor under the feet
    world.Cells.insert({12, 24, 10});
    // The feet height 20.2 rounds down to 20, and each row of marks runs from one voxel below the
    // feet to seven above, lowest first. The floor at y 19 is therefore mark 0 of column 10, and
    // the voxel at y 24 is mark 5 of column 12.
    const auto rows = StairsProbe::SurroundingsRows(world.Query(), {10.5f, 20.2f, 10.5f}, {30.0f, 20.0f, 10.5f});
    const std::vector<std::string> expected = {
        "  ahead 0: (10,19..27,10) rows [X........]",
        "  ahead 1: (11,19..27,10) rows [.........]",
        "  ahead 2: (12,19..27,10) rows [.....X...]",
    };
    EXPECT_EQ(rows, expected);
    // A target straight below gives no direction to look in, so there are no rows to print.
    EXPECT_TRUE(StairsProbe::SurroundingsRows(world.Query(), {10.5f, 20.0f, 10.5f}, {10.5f, 0.0f, 10.5f}).empty());
    EXPECT_TRUE(StairsProbe::SurroundingsRows({}, {10.5f, 20.0f, 10.5f}, {30.0f, 20.0f, 10.5f}).empty());
}

// The probe's view of a scripted player and world.
class FakeStairsBody final : public StairsProbe::Body {
public:
    std::optional<StairsProbe::Route> Found;
    std::string Reason = "no \u22656-storey tower within 2 zones";
    bool PartsReady = true;
    VoxelSet Solid;
    bool HasWorld = true;
    bool Fly = false;
    // Keeps each call in order, so tests can tell one switch on and off from repeated switching,
    // which Fly alone would hide.
    std::vector<bool> FlySwitches;
    bool Blocked = false;
    bool Synced = true;
    bool Frozen = false;
    int Searches = 0;

    // An empty finder stands for world parts that are not ready yet, and the probe waits. A finder
    // that returns no route is different: it ends the run as a precondition failure.
    StairsProbe::RouteFinder Routes() const override
    {
        if (!PartsReady)
            return {};
        return [this](float, float, std::string& reason) {
            // Routes() is const, so the lambda holds a const pointer; the cast lets it count
            // searches. It is well defined because the tests' body objects are not const
            // themselves.
            ++const_cast<FakeStairsBody*>(this)->Searches;
            if (!Found)
                reason = Reason;
            return Found;
        };
    }
    StairsProbe::SolidQuery World() const override { return HasWorld ? Solid.Query() : StairsProbe::SolidQuery{}; }
    bool Flying() const override { return Fly; }
    void SetFlying(bool on) override
    {
        FlySwitches.push_back(on);
        Fly = on;
    }
    bool SidewaysBlocked() const override { return Blocked; }
    bool ClockSynced() const override { return Synced; }
    bool LoadingFreeze() const override { return Frozen; }
    std::optional<double> GotoAt() const override { return std::nullopt; }
};

// Four points down a short stair and across a floor.
const StairsProbe::Route ShortRoute = {
    {0.5f, 30.0f, 0.5f}, {5.5f, 30.0f, 0.5f}, {5.5f, 20.0f, 10.5f}, {10.5f, 11.0f, 10.5f}};

// Holds one run: a host, a status panel, a scripted body, the probe, and the Drive record through
// which the probe hands out movement input, shot requests and the closing time.
class StairsRun : public testing::Test {
protected:
    void SetUp() override
    {
        Host.ProbeOptions.AutoStairs = true;
        // Swallows the panel's lines, so the tests that capture output see just what the probe
        // prints itself.
        Status.SetLineSink([](std::string_view, void*) {}, nullptr);
        Status.Begin("PROBE: CORE STAIR DESCEND", "PASS WHEN", 5, 0.0, StairsProbe::Budget);
        Body.Found = ShortRoute;
        // Far from the route's start at (0.5, 30, 0.5). Place() can succeed only because the
        // teleport moves the feet.
        Host.Feet = {100.0f, 20.0f, 100.0f};
    }

    // Sets the clock before ticking, since the probe reads time from the host. Times within a test
    // should not go backwards, but they may jump as far as a case needs.
    void TickAt(double t)
    {
        Host.Clock = t;
        Probe.Tick(Host, Status, Body, Drive);
    }
    // Built and teleported at t = 1, placed at t = 1.5 (the teleport put the feet there).
    void Place()
    {
        // Building and verifying take separate ticks: the first sends the player to the start, and
        // a later one judges where the feet are.
        TickAt(1.0);
        ASSERT_TRUE(Probe.RouteBuilt());
        TickAt(1.5);
        ASSERT_TRUE(Probe.Placed());
    }
    // Stands at each remaining point in turn, one tick each, from time t.
    double WalkAll(double t)
    {
        // Starts at 1 because placement has already consumed point 0. Returns the time of the last
        // tick: from 1.5 the three ticks fall at 2.0, 2.5 and 3.0. The verdict is not given on
        // that last tick but on the next one.
        for (std::size_t i = 1; i < ShortRoute.size(); ++i) {
            Host.Feet = ShortRoute[i];
            TickAt(t += 0.5);
        }
        return t;
    }

    TestFixtures::FakeProbeHost Host;
    ProbeStatus Status;
    FakeStairsBody Body;
    StairsProbe Probe;
    StairsProbe::Drive Drive;
};

TEST_F(StairsRun, TheRouteIsBuiltOnceTheWorldIsThereAndThePlayerFliesToItsStart)
{
    // The tick at 0.5 must leave the probe unbuilt without failing it, so that the next tick can
    // try again.
    Body.PartsReady = false;
    TickAt(0.5);
    EXPECT_FALSE(Probe.RouteBuilt());
    Body.PartsReady = true;
    testing::internal::CaptureStdout();
    TickAt(1.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[autostairs] route built: 4 waypoints, start (0.5,30.0,0.5), end (10.5,11.0,10.5)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(Status.StepIndex(), 2);
    EXPECT_EQ(Status.StepName(), "PLACING AT ROUTE START (4 WAYPOINTS) - AWAITING STREAM");
    EXPECT_EQ(Body.FlySwitches, std::vector<bool>{true});
    EXPECT_EQ(Host.Teleports, std::vector<glm::vec3>{ShortRoute.front()});
    EXPECT_TRUE(Host.Sent.empty()); // offline: no request
    TickAt(2.0);
    // The second tick must not search again; the route is built once per run.
    EXPECT_EQ(Body.Searches, 1);
}

TEST_F(StairsRun, OnlineTheBuildWaitsForTheJoinAndTheClockAndAsksTheServerForThePlacement)
{
    Host.ProbeOptions.ConnectHost = "127.0.0.1";
    Host.Connected = true;
    // The conditions are released one at a time: connected only at 1.0, joined but unsynced at
    // 1.1, both at 1.2. Building before the join would send the placement request too early.
    Body.Synced = false;
    TickAt(1.0);
    Host.IsJoined = true;
    TickAt(1.1);
    EXPECT_FALSE(Probe.RouteBuilt());
    Body.Synced = true;
    TickAt(1.2);
    ASSERT_TRUE(Probe.RouteBuilt());
    ASSERT_EQ(Host.Sent.size(), 1u);
    // The request carries positions in 1/256 voxel: the start (0.5, 30, 0.5) becomes 0.5 x 256 =
    // 128 and 30 x 256 = 7680.
    EXPECT_NE(Host.Sent[0].find("X = 128, Y = 7680, Z = 128, Code = 8"), std::string::npos) << Host.Sent[0];
}

TEST_F(StairsRun, AscendWalksTheExactReverseAndAnyOtherWordDescends)
{
    // The mode is compared exactly, case included, so "Ascend" falls back to descending. Each word
    // needs a fresh probe, because a probe keeps its first route.
    for (const std::string mode : {"ascend", "descend", "Ascend"}) {
        StairsProbe probe;
        TestFixtures::FakeProbeHost host;
        host.ProbeOptions.AutoStairs = true;
        host.ProbeOptions.AutoStairsMode = mode;
        host.Clock = 1.0;
        testing::internal::CaptureStdout();
        probe.Tick(host, Status, Body, Drive);
        testing::internal::GetCapturedStdout();
        StairsProbe::Route expected = ShortRoute;
        if (mode == "ascend")
            std::reverse(expected.begin(), expected.end());
        ASSERT_TRUE(probe.StairsRoute()) << mode;
        EXPECT_EQ(*probe.StairsRoute(), expected) << mode;
        // Ascending starts at the lower end, (10.5, 11, 10.5), so the teleport must use the
        // reversed route's first point.
        EXPECT_EQ(host.Teleports.back(), expected.front()) << mode;
    }
}

TEST_F(StairsRun, NoTowerIsAPreconditionFailure)
{
    Body.Found.reset();
    testing::internal::CaptureStderr();
    TickAt(1.0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[autostairs] PRECONDITION FAIL - no \u22656-storey tower within 2 zones\n");
    // Code 5 marks a run that could not start; a walk that failed ends with 3. Keep them apart for
    // whoever reads the exit code.
    EXPECT_EQ(Host.Code, 5);
    EXPECT_EQ(Host.Closes, 1);
    // A further tick after the failure must neither close again nor repeat the search.
    TickAt(1.1);
    EXPECT_EQ(Host.Closes, 1);
    EXPECT_EQ(Body.Searches, 1);
}

TEST_F(StairsRun, ThePlacementJudgesThePlanarOffsetAfterTheWaits)
{
    struct Case {
        const char* Name;
        glm::vec3 Offset; // from the route's start
        bool Frozen;
        double JudgedAt; // the tick after which the placement is verified or failed
        bool Placed;
        std::string Detail; // before it is judged
    };
    // The teleport happens at t = 1, so the 45 s settling limit falls at 46 and the 150 s loading
    // limit at 151. Each waiting case is ticked 0.01 s before and after its limit. Height is
    // ignored: 25 voxels too low still passes. When the loading wait runs out, the offset alone
    // decides, even though the hold is still on.
    const std::vector<Case> cases = {
        {"3.9 off is placed at once", {3.9f, 0.0f, -1.0f}, false, 1.1, true, ""},
        {"only the height differs", {0.0f, -25.0f, 0.0f}, false, 1.1, true, ""},
        {"4.5 off settles until 45 s after the teleport, then fails",
         {0.0f, 0.0f, 4.5f},
         false,
         46.01,
         false,
         "POSITION SETTLING (4.5 VOX OFF)"},
        {"held for loading: streaming until 150 s, then judged",
         {0.0f, 0.0f, 0.0f},
         true,
         151.01,
         true,
         "STREAMING DESTINATION CHUNKS..."},
    };
    for (const Case& c : cases) {
        StairsProbe probe;
        TestFixtures::FakeProbeHost host;
        host.ProbeOptions.AutoStairs = true;
        host.Clock = 1.0;
        FakeStairsBody body;
        body.Found = ShortRoute;
        probe.Tick(host, Status, body, Drive);
        // Replaces the position the teleport gave, to imitate a player who landed somewhere else.
        host.Feet = ShortRoute.front() + c.Offset;
        body.Frozen = c.Frozen;
        if (!c.Detail.empty()) {
            host.Clock = c.JudgedAt - 0.02;
            probe.Tick(host, Status, body, Drive);
            EXPECT_FALSE(probe.Placed()) << c.Name;
            EXPECT_EQ(Status.Detail(), c.Detail) << c.Name;
            EXPECT_EQ(host.Closes, 0) << c.Name;
        }
        host.Clock = c.JudgedAt;
        testing::internal::CaptureStderr();
        probe.Tick(host, Status, body, Drive);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(probe.Placed(), c.Placed) << c.Name;
        if (c.Placed) {
            EXPECT_EQ(probe.Waypoint(), 1) << c.Name;
            // Flight is on from the teleport until the placement is verified, then goes off so
            // that the stairs are walked. A failed placement never gets to the walk.
            EXPECT_EQ(body.FlySwitches, (std::vector<bool>{true, false})) << c.Name;
            EXPECT_EQ(Status.StepName(), "POSITION VERIFIED - WALKING THE DESCEND LINE") << c.Name;
        } else {
            EXPECT_EQ(err, "[autostairs] PRECONDITION FAIL - placement is 4.5 voxels off\n") << c.Name;
            EXPECT_EQ(host.Code, 5) << c.Name;
            EXPECT_EQ(host.Closes, 1) << c.Name;
        }
    }
}

TEST_F(StairsRun, AWaypointIsReachedOnlyCloseOnThePlaneAndInHeight)
{
    struct Case {
        glm::vec3 Offset;
        bool Reached;
    };
    // The plane is measured as a true distance: (0.7, 0.7) is 0.99 away and counts, (0.8, 0.8) is
    // 1.13 and does not, although each axis alone would pass. Height is judged separately, with
    // 1.59 inside and 1.6 outside, above as well as below.
    const std::vector<Case> cases = {
        {{1.09f, 0.0f, 0.0f}, true}, {{0.7f, 1.59f, 0.7f}, true},  {{1.12f, 0.0f, 0.0f}, false},
        {{0.0f, 1.6f, 0.0f}, false}, {{0.0f, -1.6f, 0.0f}, false}, {{0.8f, 0.0f, 0.8f}, false},
    };
    for (const Case& c : cases) {
        StairsProbe probe;
        TestFixtures::FakeProbeHost host;
        host.ProbeOptions.AutoStairs = true;
        FakeStairsBody body;
        body.Found = ShortRoute;
        host.Clock = 1.0;
        probe.Tick(host, Status, body, Drive);
        host.Clock = 1.5;
        probe.Tick(host, Status, body, Drive);
        ASSERT_TRUE(probe.Placed());
        host.Feet = ShortRoute[1] + c.Offset;
        host.Clock = 2.0;
        probe.Tick(host, Status, body, Drive);
        EXPECT_EQ(probe.Waypoint(), c.Reached ? 2 : 1) << c.Offset.x << "," << c.Offset.y << "," << c.Offset.z;
    }
}

TEST_F(StairsRun, TheWalkSteersAtTheWaypointAndShowsItOnThePanel)
{
    Place();
    Host.Feet = {0.5f, 30.0f, 0.5f};
    TickAt(2.0);
    // The total is 3 for four points because point 0 is the start, so the numbers shown are
    // indices. Coordinates are rounded to whole voxels, halves upward here: (5.5, 30, 0.5) reads
    // (6,30,1).
    EXPECT_EQ(Status.Detail(), "WAYPOINT 1/3 (6,30,1) HEAD CONTACTS 0");
    EXPECT_EQ(Drive.MoveInput, ProbeSteering::InputToward(Host.Feet, ShortRoute[1], Host.Yaw));
    // Without this check, the comparison above would also hold if both sides gave no movement at
    // all.
    EXPECT_NE(Drive.MoveInput, (std::array<float, 2>{0.0f, 0.0f}));
}

// A contact needs two things in the same tick: the body stopped sideways and a head-high voxel
// ahead. Contacts are counted per tick, not per obstacle, and they do not stop the walk; they only
// turn the verdict at the end.
TEST_F(StairsRun, EveryBlockedTickUnderAHeadHighStairCountsAndTheWalkGoesOnToFailAtTheEnd)
{
    Place();
    // Walking east from (0.5, 30, 0.5): a stair overhead 1.1 ahead, 4 voxels up.
    Body.Solid.Cells.insert({1, 34, 0});
    Body.Blocked = true;
    testing::internal::CaptureStderr();
    TickAt(2.0);
    TickAt(2.1);
    TickAt(2.2);
    // Stopped sideways without the stair overhead: no contact.
    Body.Solid.Cells.clear();
    TickAt(2.3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Probe.HeadContacts(), 3);
    EXPECT_NE(err.find("[autostairs] HEAD CONTACT #1 at (0.5,30.0,0.5) toward (6,30,1)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[autostairs] HEAD CONTACT #3 at"), std::string::npos) << err;
    EXPECT_EQ(Host.Closes, 0);

    Body.Blocked = false;
    testing::internal::CaptureStderr();
    const double end = WalkAll(2.3);
    // The walk ends at the last waypoint, and the tick after it gives the verdict.
    TickAt(end + 0.1);
    const std::string failed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed,
              "[autostairs] FAIL - route completed but with 3 head-voxel contacts (descent envelope violated)\n");
    EXPECT_EQ(Host.Code, 3);
    EXPECT_EQ(Host.Closes, 1);
    EXPECT_FALSE(Probe.Complete());
}

TEST_F(StairsRun, AWalkThatMakesNoProgressFor25SecondsFailsWithTheSurroundings)
{
    Place();
    Host.Feet = {0.5f, 30.0f, 0.5f};
    // The placement was at 1.5, so exactly 25 s have passed. The limit must be exceeded, which
    // happens at 26.51.
    TickAt(26.5);
    EXPECT_EQ(Host.Closes, 0);
    testing::internal::CaptureStderr();
    TickAt(26.51);
    const std::string err = testing::internal::GetCapturedStderr();
    // The rows start one voxel below the feet at y 30 and follow the direction to the waypoint,
    // columns 0 to 2. All marks are dots because the fake world is empty.
    EXPECT_EQ(err, "[autostairs] FAIL - NOT PROGRESSING: stuck at (0.5,30.0,0.5) short of waypoint 1 (6,30,1) for 25 s "
                   "(headContacts=0)\n"
                   "[autostairs]   ahead 0: (0,29..37,0) rows [.........]\n"
                   "[autostairs]   ahead 1: (1,29..37,0) rows [.........]\n"
                   "[autostairs]   ahead 2: (2,29..37,0) rows [.........]\n");
    EXPECT_EQ(Host.Code, 3);
    EXPECT_EQ(Host.Closes, 1);
}

TEST_F(StairsRun, StuckOnTheTargetsOwnColumnPrintsNoAheadRows)
{
    Place();
    // Right under waypoint 1, but 5 voxels below it.
    Host.Feet = ShortRoute[1] - glm::vec3(0.0f, 5.0f, 0.0f);
    testing::internal::CaptureStderr();
    TickAt(26.6);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[autostairs] FAIL - NOT PROGRESSING: stuck at (5.5,25.0,0.5) short of waypoint 1 (6,30,1) for 25 s "
                   "(headContacts=0)\n");
}

TEST_F(StairsRun, TheWholeWalkWithoutContactsPassesAndClosesThreeSecondsLater)
{
    // With a path set the probe asks for shots, one at the placement and one at completion.
    Host.ProbeOptions.ScreenshotPath = "/tmp/shots/s.bmp";
    Place();
    EXPECT_TRUE(Drive.ShotRequested); // the placement's shot
    // The request flag stays set until someone clears it. Clearing it here lets the later check
    // prove that completion asks for its own shot.
    Drive.ShotRequested = false;
    EXPECT_TRUE(Probe.Walking());
    const double end = WalkAll(1.5);
    testing::internal::CaptureStdout();
    TickAt(end + 0.1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[autostairs] PASS - walked the full descend route (4 waypoints) with 0 head-voxel contacts\n");
    EXPECT_TRUE(Probe.Complete());
    EXPECT_FALSE(Probe.Walking());
    EXPECT_EQ(Status.StepIndex(), 5);
    EXPECT_EQ(Status.StepName(), "ROUTE COMPLETE, 0 HEAD CONTACTS - PASS");
    EXPECT_TRUE(Drive.ShotRequested);
    // The pass came at end + 0.1, and the probe stays open 3 s more, so it is due to close at end
    // + 3.1. The ticks at end + 3.0 and end + 3.2 lie on either side of that.
    EXPECT_DOUBLE_EQ(Drive.CloseAt, end + 3.1);
    EXPECT_EQ(Host.Code, 0);
    TickAt(end + 3.0);
    EXPECT_EQ(Host.Closes, 0);
    TickAt(end + 3.2);
    EXPECT_EQ(Host.Closes, 1);
    testing::internal::CaptureStdout();
    // The capture count is only echoed in the result line; the return value says whether the run
    // passed.
    EXPECT_TRUE(Probe.ReportAtClose(7));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[autostairs] result: PASS - descend complete, 0 head contacts (7 captures)\n");
}

TEST_F(StairsRun, The300SecondLimitEndsEvenARunWithoutAWorld)
{
    Body.PartsReady = false;
    // The first tick is already at 299 s and the run fails just after 300, so the limit is not
    // counted from the first tick. It is checked even while the probe still waits for the world.
    TickAt(299.0);
    testing::internal::CaptureStderr();
    TickAt(300.01);
    const std::string err = testing::internal::GetCapturedStderr();
    // No route was built, so the waypoint shows as 0/0 instead of an index out of the route's last
    // index.
    EXPECT_EQ(err, "[autostairs] FAIL - route incomplete within 300 s (placed=False, waypoint 0/0, headContacts=0)\n");
    EXPECT_EQ(Host.Code, 3);
    EXPECT_EQ(Host.Closes, 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Probe.ReportAtClose(0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[autostairs] result: FAIL - route incomplete (waypoint 0/0, headContacts=0)\n");
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
