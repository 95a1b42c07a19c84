/*
 * Checks the layout grid's basic operations one at a time, then the two carving steps that cut
 * circulation into it. Most tests draw a small picture with one letter per cell, call one
 * operation and compare types, room numbers or doors. Cells are stored row by row, so (x, z) has
 * the index z * width + x, and in a 3x3 picture the centre is 4 with neighbours 1, 5, 7 and 3 to
 * the north, east, south and west. The carving tests need a real placement as well, because the
 * entrance, the path's orientation and the stair's mouth come from it.
 */
#include "worldgen/structures/RoomPlanner.hpp"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "fixtures/RoomLayoutFixture.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Layout = RoomPlanner::Layout;
using TestFixtures::LayoutFromPicture;
using TestFixtures::PlacementRecipe;
using Wfc::Direction;
using DoorList = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Fixes the starting state the other operations rely on: type 0 means free, room -1 means no room,
// and both print as a dot. An empty 0x0 layout is legal, while a negative size on either axis
// throws.
TEST(RoomLayoutTest, NewLayoutIsUnassigned)
{
    const Layout layout(3, 2);
    EXPECT_EQ(layout.Types, std::vector<std::uint8_t>(6, 0));
    EXPECT_EQ(layout.Rooms, std::vector<std::int32_t>(6, -1));
    EXPECT_TRUE(layout.Doors.empty());
    EXPECT_EQ(layout.ToString(), "types\n...\n...\nrooms\n. . .\n. . .\ndoors\n");
    EXPECT_NO_THROW(Layout(0, 0));
    EXPECT_THROW(Layout(-1, 2), Core::ArgumentOutOfRangeError);
    EXPECT_THROW(Layout(2, -1), Core::ArgumentOutOfRangeError);
}

// SetIfFree, Paint and FillRemaining differ in what they may overwrite. SetIfFree takes free cells
// only, Paint also replaces an assigned cell, and none of them touches Void or reacts to a cell
// outside the grid.
TEST(RoomLayoutTest, ClaimPaintAndFillRemaining)
{
    struct Case {
        std::int32_t X, Z;
        bool Changes;
    };
    // Void at (0, 0), a kitchen at (1, 0), free cells below.
    const std::vector<Case> cases{{0, 0, false},  {1, 0, false}, {-1, 0, false}, {2, 0, false},
                                  {0, -1, false}, {0, 2, false}, {0, 1, true},   {1, 1, true}};
    // Each case starts from a fresh picture, so one claim cannot hide the effect of the next.
    for (const Case& c : cases) {
        Layout layout = LayoutFromPicture({"XK", ".."});
        const Layout before = layout;
        layout.SetIfFree(c.X, c.Z, RoomType::Bedroom, 4);
        if (!c.Changes) {
            EXPECT_EQ(layout.Types, before.Types) << c.X << "," << c.Z;
            EXPECT_EQ(layout.Rooms, before.Rooms) << c.X << "," << c.Z;
            continue;
        }
        EXPECT_EQ(layout.TypeAt(c.X, c.Z), RoomType::Bedroom);
        EXPECT_EQ(layout.RoomAt(c.X, c.Z), 4);
    }

    // Traces the three together: Void at (0, 0) resists Paint, the kitchen becomes a hall in room
    // 1, (5, 5) is ignored, the studio claims (0, 1), and FillRemaining gets just (1, 1), which it
    // leaves without a room number.
    Layout layout = LayoutFromPicture({"XK", ".."});
    layout.Paint(0, 0, RoomType::Hall, 1);
    layout.Paint(1, 0, RoomType::Hall, 1);
    layout.Paint(5, 5, RoomType::Hall, 1);
    layout.SetIfFree(0, 1, RoomType::Studio, 7);
    layout.FillRemaining(RoomType::Living);
    EXPECT_EQ(layout.ToString(), "types\nXH\nsL\nrooms\n. 1\n7 .\ndoors\n");
}

// The bounds test has to look at x and z and not at the index: in a 3-wide grid (3, 0) would give
// index 3, which is the valid cell (0, 1). The accepted doors keep their call order, and (2, 2) is
// stored as 2 * 3 + 2 = 8.
TEST(RoomLayoutTest, DoorsNeedBothCellsInBounds)
{
    Layout layout(3, 3);
    layout.Door(0, 0, 1, 0);
    layout.Door(0, 0, 2, 2); // not adjacent: still a door
    layout.Door(0, 0, 1, 0); // repeated
    layout.Door(-1, 0, 0, 0);
    layout.Door(0, 0, 3, 0);
    layout.Door(0, 3, 0, 2);
    EXPECT_EQ(layout.Doors, (DoorList{{0, 1}, {0, 8}, {0, 1}}));
    EXPECT_EQ(layout.ToString().substr(layout.ToString().find("doors")), "doors 0,0-1,0 0,0-2,2 0,0-1,0\n");
}

// Neighbours are tried north, east, south, west and the first circulation cell wins, so at most
// one door is added per call. Without such a neighbour nothing is added and nothing fails.
TEST(RoomLayoutTest, DoorToCirculationTakesTheFirstNeighbourInOrder)
{
    struct Case {
        std::vector<std::string_view> Picture;
        DoorList Doors;
    };
    // The cell asked is always (1, 1).
    const std::vector<Case> cases{
        {{".Y.", "-B-", ".A."}, {{4, 1}}}, // north first
        {{".K.", "KBA", ".-."}, {{4, 5}}}, // east before south
        {{".K.", "-BK", ".Y."}, {{4, 7}}}, // south before west
        {{".K.", "-BK", ".K."}, {{4, 3}}}, // west
        {{".H.", "LBO", ".S."}, {}},       // a hall is not circulation
    };
    for (const Case& c : cases) {
        Layout layout = LayoutFromPicture(c.Picture);
        layout.DoorToCirculation(1, 1);
        EXPECT_EQ(layout.Doors, c.Doors) << layout.ToString();
    }
    // Neighbours outside the grid are skipped: in this 2x1 picture only the east cell exists, at
    // index 1.
    Layout corner = LayoutFromPicture({"B-"});
    corner.DoorToCirculation(0, 0);
    EXPECT_EQ(corner.Doors, (DoorList{{0, 1}}));
}

// Three choices are tried in turn: the preferred cell if it is an assigned neighbour other than a
// core, then the first landing, then the first assigned neighbour that is not a core. The last two
// go north, east, south, west. A living room counts as a landing only while it has no room number;
// with number 3 it is passed over for the hall to the south, index 7.
TEST(RoomLayoutTest, DoorFromCoreFallsBackInOrder)
{
    struct Case {
        std::vector<std::string_view> Picture;
        std::int32_t RoomNorth; // room number of the north neighbour
        std::int32_t PreferredX, PreferredZ;
        DoorList Doors;
    };
    // The core is always at (1, 1).
    const std::vector<Case> cases{
        {{".K.", "-#B", ".L."}, -1, 2, 1, {{4, 5}}}, // the preferred cell
        {{".L.", "-#.", ".H."}, -1, 0, 0, {{4, 1}}}, // diagonal preferred: first landing, north
        {{".L.", "-##", ".H."}, 3, 2, 1, {{4, 7}}},  // preferred core; a numbered living room is not shared
        {{".B.", "K#S", "..."}, -1, 1, 2, {{4, 1}}}, // preferred free; no landing: first assigned
        {{".X.", ".#B", "..."}, -1, 5, 5, {{4, 1}}}, // Void counts as assigned
        {{"...", ".##", ".#."}, -1, 2, 1, {}},       // only free and core cells: no door
        {{"L..", ".#.", "..."}, -1, 0, 0, {}},       // a diagonal cell is no neighbour
    };
    for (const Case& c : cases) {
        Layout layout = LayoutFromPicture(c.Picture);
        // A picture carries types only, so the room number is set by hand. Index 1 is (1, 0), the
        // cell north of the core.
        layout.Rooms[1] = c.RoomNorth;
        layout.DoorFromCore(1, 1, c.PreferredX, c.PreferredZ);
        EXPECT_EQ(layout.Doors, c.Doors) << layout.ToString();
    }
    Layout edge = LayoutFromPicture({"#K"});
    edge.DoorFromCore(0, 0, -1, 0);
    EXPECT_EQ(edge.Doors, (DoorList{{0, 1}}));
}

// Neighbours are queued north, east, south, west, so the order of the result is fixed: from (3, 1)
// the flood adds (3, 2) before (2, 1). The start is returned even when it is assigned, Void or
// outside, but is not expanded then: (2, 0) yields only itself although (3, 0) beside it is free.
// The result is therefore never empty, and a caller must check the start itself.
TEST(RoomLayoutTest, CollectFreeRegionFloodsBreadthFirst)
{
    const Layout layout = LayoutFromPicture({"..K.", ".X..", "..#."});
    EXPECT_EQ(layout.CollectFreeRegion(1, 0), (std::vector<GridPoint>{{1, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 2}}));
    EXPECT_EQ(layout.CollectFreeRegion(3, 0), (std::vector<GridPoint>{{3, 0}, {3, 1}, {3, 2}, {2, 1}}));
    EXPECT_EQ(layout.CollectFreeRegion(2, 0), (std::vector<GridPoint>{{2, 0}}));
    EXPECT_EQ(layout.CollectFreeRegion(1, 1), (std::vector<GridPoint>{{1, 1}}));
    EXPECT_EQ(layout.CollectFreeRegion(-1, 0), (std::vector<GridPoint>{{-1, 0}}));
}

// A placement whose entrance module and lobby-path orientation are given, found among seeds.
std::shared_ptr<const BuildingPlacement> WithLobbyPath(PlacementRecipe recipe, bool xFirst)
{
    // The orientation follows from the seed and cannot be set directly, so seeds are tried in
    // order and the first match is returned, the same one on each run. If none of the 200 fits the
    // result is null, which callers have to assert on before use.
    for (std::int64_t seed = 1; seed <= 200; ++seed) {
        recipe.Seed = seed;
        auto placement = recipe.Make();
        if (placement->Massing.LobbyPathXFirst == xFirst)
            return placement;
    }
    return nullptr;
}

// Compares the carved path with CoreApproach, which works out the cell before the core from
// coordinates alone. The two must agree, or a door placed at the approach would miss the path.
TEST(RoomLayoutTest, LobbyPathsAndTheirCoreApproach)
{
    struct Case {
        BuildingArchetype Archetype;
        std::int32_t ModulesX, ModulesZ;
        Direction Side;
        bool XFirst;
        GridPoint Core;
        const char* Types;
    };
    const std::vector<Case> cases{
        // Entrance (2, 0), core (2, 3): straight down.
        {BuildingArchetype::ApartmentTower,
         5,
         5,
         Direction::North,
         false,
         {2, 3},
         "..Y..\n..Y..\n..Y..\n..#..\n.....\n"},
        // Entrance (0, 0), core (2, 2), z first.
        {BuildingArchetype::SmallHouse, 3, 1, Direction::West, false, {2, 2}, "H..\nH..\nHH#\n"},
        // Entrance (2, 0), core (4, 2): z first, then x; and x first, then z.
        {BuildingArchetype::ApartmentTower,
         5,
         5,
         Direction::North,
         false,
         {4, 2},
         "..Y..\n..Y..\n..YY#\n.....\n.....\n"},
        {BuildingArchetype::ApartmentTower,
         5,
         5,
         Direction::North,
         true,
         {4, 2},
         "..YYY\n....Y\n....#\n.....\n.....\n"},
        // The core at the entrance: nothing but the core.
        {BuildingArchetype::Shop, 5, 5, Direction::North, false, {2, 0}, "..#..\n.....\n.....\n.....\n.....\n"},
    };
    for (const Case& c : cases) {
        PlacementRecipe recipe;
        recipe.Archetype = c.Archetype;
        recipe.ModulesX = c.ModulesX;
        recipe.ModulesZ = c.ModulesZ;
        recipe.EntranceSide = c.Side;
        recipe.Storeys = 6;
        const auto placement = WithLobbyPath(recipe, c.XFirst);
        ASSERT_NE(placement, nullptr);
        // The layout is at least 3 cells each way, so the 3x1 house still has room for its core at
        // (2, 2).
        const std::int32_t size = std::max(c.ModulesX, 3);
        Layout layout(size, std::max(c.ModulesZ, 3));
        layout.Paint(c.Core.X, c.Core.Z, RoomType::Core, -1);
        RoomPlanner::CarveLobbyToCore(layout, *placement, c.Core.X, c.Core.Z);
        const std::string text = layout.ToString();
        // Skips the six characters of "types" and its newline and stops before "rooms", leaving
        // the type rows only.
        EXPECT_EQ(text.substr(6, text.find("rooms") - 6), c.Types) << text;

        const GridPoint entrance = placement->EntranceModule();
        const GridPoint approach = RoomPlanner::CoreApproach(entrance.X, entrance.Z, c.Core.X, c.Core.Z, c.XFirst);
        // With entrance and core on the same cell there is no path; (-1, -1) stands for that and
        // must not be used as a cell.
        if (entrance == c.Core) {
            EXPECT_EQ(approach, (GridPoint{-1, -1}));
            continue;
        }
        // The approach is the path's last cell: a path cell beside the core.
        EXPECT_EQ(std::abs(approach.X - c.Core.X) + std::abs(approach.Z - c.Core.Z), 1);
        EXPECT_NE(layout.TypeAt(approach.X, approach.Z), RoomType::None) << approach.ToString();
    }
    // The last leg decides the approach. From (0, 0) to (2, 2), z first ends along x at (1, 2),
    // and x first ends along z at (2, 1).
    EXPECT_EQ(RoomPlanner::CoreApproach(2, 0, 2, 3, false), (GridPoint{2, 2}));
    EXPECT_EQ(RoomPlanner::CoreApproach(0, 0, 2, 2, false), (GridPoint{1, 2}));
    EXPECT_EQ(RoomPlanner::CoreApproach(0, 0, 2, 2, true), (GridPoint{2, 1}));
}

// Entrance (2, 0) and core (2, 3) share a column, so the path is straight. It passes over the Void
// and the kitchen without changing or stopping at them, and paints only (2, 2).
TEST(RoomLayoutTest, LobbyPathLeavesAssignedCellsAndVoid)
{
    PlacementRecipe recipe;
    recipe.ModulesX = 5;
    recipe.ModulesZ = 5;
    recipe.EntranceSide = Direction::North;
    const auto placement = WithLobbyPath(recipe, false);
    ASSERT_NE(placement, nullptr);
    Layout layout = LayoutFromPicture({"..X..", "..K..", ".....", "..#..", "....."});
    RoomPlanner::CarveLobbyToCore(layout, *placement, 2, 3);
    EXPECT_EQ(layout.ToString(), "types\n..X..\n..K..\n..Y..\n..#..\n.....\nrooms\n. . . . .\n. . . . .\n. . . . .\n"
                                 ". . . . .\n. . . . .\ndoors\n");
}

TEST(RoomLayoutTest, MouthCirculationOpensTheStairOntoACorridor)
{
    PlacementRecipe recipe;
    recipe.ModulesX = 5;
    recipe.ModulesZ = 5;
    recipe.Storeys = 8;
    const auto placement = recipe.Make();
    const GridPoint core = BuildingGeometry::CorePosition(5, 5);
    // The mouth is found through the same face function and storey range, 0 to 8, as the carve is
    // given, so the test does not fix the side the stair opens to.
    const GridPoint delta =
        BuildingGeometry::FaceDelta(BuildingGeometry::CoreMouthFace(*placement, core.X, core.Z, 0, 8));
    const GridPoint mouth{core.X + delta.X, core.Z + delta.Z};
    struct Case {
        RoomType Before;
        std::int32_t Room;
        RoomType After;
        std::int32_t RoomAfter;
    };
    // Private and free cells become corridor and lose their room number, so the flat's 3 turns
    // into -1. Circulation, core, hall and Void keep both type and number. A hall is accepted here
    // although DoorToCirculation does not count it as circulation.
    const std::vector<Case> cases{
        {RoomType::Flat, 3, RoomType::Corridor, -1},    {RoomType::Office, -1, RoomType::Corridor, -1},
        {RoomType::None, -1, RoomType::Corridor, -1},   {RoomType::Lobby, -1, RoomType::Lobby, -1},
        {RoomType::Corridor, 2, RoomType::Corridor, 2}, {RoomType::Core, -1, RoomType::Core, -1},
        {RoomType::Atrium, -1, RoomType::Atrium, -1},   {RoomType::Hall, 1, RoomType::Hall, 1},
        {RoomType::Void, -1, RoomType::Void, -1},
    };
    for (const Case& c : cases) {
        Layout layout(5, 5);
        layout.Paint(core.X, core.Z, RoomType::Core, -1);
        layout.Paint(mouth.X, mouth.Z, c.Before, c.Room);
        RoomPlanner::CarveMouthCirculation(layout, *placement, core.X, core.Z, 0, 8, 0, 0);
        EXPECT_EQ(layout.TypeAt(mouth.X, mouth.Z), c.After) << ToString(c.Before);
        EXPECT_EQ(layout.RoomAt(mouth.X, mouth.Z), c.RoomAfter) << ToString(c.Before);
    }
    // A layout rectangle offset from the footprint shifts the cell; one outside is left alone.
    Layout shifted(4, 4);
    // The origin is subtracted, so a footprint cell (2, 2) would be (1, 1) in this layout. No core
    // is painted, since the carve takes its position from the arguments.
    RoomPlanner::CarveMouthCirculation(shifted, *placement, core.X, core.Z, 0, 8, 1, 1);
    EXPECT_EQ(shifted.TypeAt(mouth.X - 1, mouth.Z - 1), RoomType::Corridor);
    Layout away(2, 2);
    // An origin of (10, 10) makes both coordinates negative, and the layout stays all free.
    RoomPlanner::CarveMouthCirculation(away, *placement, core.X, core.Z, 0, 8, 10, 10);
    EXPECT_EQ(away.Types, std::vector<std::uint8_t>(4, 0));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
