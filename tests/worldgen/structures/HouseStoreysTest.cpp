/*
 * Checks which room type, room number and door RoomPlanner gives to the cells of a storey. A test
 * starts from a blank layout or a picture, paints any core it needs, runs the planner and compares
 * the result as text, with rows from z = 0 downwards. Cells painted or drawn beforehand must be in
 * place before the fill, because the planner works around them. Where a placement is passed, its
 * entrance side decides which edge counts as the street.
 */
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/PlacementFixture.hpp"
#include "fixtures/RoomLayoutFixture.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Layout = RoomPlanner::Layout;
using TestFixtures::LayoutFromPicture;
using TestFixtures::LayoutTypeRows;
using TestFixtures::MakeGridPlacement;
using TestFixtures::PlacementRecipe;
using Wfc::Direction;

TEST(HouseStoreysTest, DistanceFromSideCountsFromTheStreet)
{
    // After the side come x, z, width and depth. Cell (1, 2) of a 4 by 3 grid has 4 - 1 - 1 = 2
    // columns to its east and 3 - 1 - 2 = 0 rows to its south.
    EXPECT_EQ(RoomPlanner::DistanceFromSide(Direction::North, 1, 2, 4, 3), 2);
    EXPECT_EQ(RoomPlanner::DistanceFromSide(Direction::East, 1, 2, 4, 3), 2);
    EXPECT_EQ(RoomPlanner::DistanceFromSide(Direction::South, 1, 2, 4, 3), 0);
    EXPECT_EQ(RoomPlanner::DistanceFromSide(Direction::West, 1, 2, 4, 3), 1);
}

TEST(HouseStoreysTest, PlaceInCornerTakesTheFirstFreeCornerFromStart)
{
    const std::array<GridPoint, 4> corners{{{2, 0}, {2, 1}, {0, 1}, {0, 0}}};
    Layout layout = LayoutFromPicture({"..K", "X.."});
    RoomPlanner::PlaceInCorner(layout, corners, 4, RoomType::Bathroom, 7); // (2, 0) taken
    RoomPlanner::PlaceInCorner(layout, corners, 2, RoomType::Bedroom, 1);  // (0, 1) is Void
    // With no free corner left the call changes nothing, so neither a Studio nor room 2 shows up
    // in the text below.
    RoomPlanner::PlaceInCorner(layout, corners, 0, RoomType::Studio, 2);   // every corner taken
    EXPECT_EQ(layout.ToString(), "types\nB.K\nX.W\nrooms\n1 . .\n. . 7\ndoors\n");
}

TEST(HouseStoreysTest, HouseGroundStoreyCorners)
{
    struct Case {
        std::int32_t ModulesX, ModulesZ;
        Direction Side;
        std::uint64_t H;
        bool Core;
        const char* Types;
    };
    // Corners run (maxX, 0), (maxX, maxZ), (0, maxZ), (0, 0), and H picks where the search starts.
    // With H = 3 on 3 x 3 the kitchen takes (0, 0), the bathroom wraps round to (2, 0) and the
    // bedroom gets (2, 2); free cells left over become L.
    const std::vector<Case> cases{
        // The hall at the entrance (1, 0); kitchen, bathroom and bedroom each pass the corners taken.
        {2, 2, Direction::North, 0, false, "BH/WK"},
        {2, 2, Direction::North, 4, false, "BH/WK"}, // only the low two bits choose
        {3, 3, Direction::South, 0, false, "LLK/LLL/BHW"},
        {3, 3, Direction::South, 3, false, "KLW/LLL/LHB"},
        {3, 3, Direction::East, 2, false, "WLB/LLH/KLL"},
        // With a core: a kitchen only.
        {2, 2, Direction::North, 1, true, "#H/LK"},
        {3, 3, Direction::West, 2, true, "#LL/HLL/KLL"},
    };
    for (const Case& c : cases) {
        const auto house = MakeGridPlacement(BuildingArchetype::SmallHouse, c.ModulesX, c.ModulesZ, c.Side);
        Layout layout(c.ModulesX, c.ModulesZ);
        if (c.Core)
            layout.Paint(0, 0, RoomType::Core, -1);
        RoomPlanner::FillHouseGround(layout, *house, c.Core, c.H);
        EXPECT_EQ(LayoutTypeRows(layout), c.Types) << c.ModulesX << "x" << c.ModulesZ << " H " << c.H;
        for (std::int32_t i = 0; i < c.ModulesX * c.ModulesZ; ++i) {
            const auto type = static_cast<RoomType>(layout.Types[static_cast<std::size_t>(i)]);
            EXPECT_EQ(layout.Rooms[static_cast<std::size_t>(i)], type == RoomType::Bedroom ? 0 : -1);
        }
    }
}

TEST(HouseStoreysTest, HouseUpperStoreyLandingBathroomAndBedrooms)
{
    struct Case {
        std::int32_t Width, Depth;
        std::uint64_t H;
        const char* Text;
    };
    // H changes the bedroom numbers but not the types: on 3 x 2, H = 0 numbers the four bedrooms 0
    // to 3 in row order, while H = 8 puts them all in room 0.
    const std::vector<Case> cases{
        {3, 2, 0, "types\nB-B\nBWB\nrooms\n0 . 1\n2 . 3\ndoors 1,0-1,1\n"},
        {3, 2, 8, "types\nB-B\nBWB\nrooms\n0 . 0\n0 . 0\ndoors 1,0-1,1\n"},
        // One module wide: no landing, no bathroom, no door.
        {1, 3, 0, "types\nB\nB\nB\nrooms\n0\n1\n2\ndoors\n"},
        // One module deep: the landing takes the bathroom's cell.
        {3, 1, 0, "types\nB-B\nrooms\n0 . 1\ndoors 1,0-1,0\n"},
    };
    for (const Case& c : cases) {
        Layout layout(c.Width, c.Depth);
        RoomPlanner::FillHouseUpper(layout, c.H);
        EXPECT_EQ(layout.ToString(), c.Text) << c.Width << "x" << c.Depth;
    }
    // A stair core where the landing would be: the bathroom still goes in, the door still joins them.
    Layout cored = LayoutFromPicture({".#", ".."});
    RoomPlanner::FillHouseUpper(cored, 0);
    EXPECT_EQ(cored.ToString(), "types\nB#\nBW\nrooms\n0 .\n1 .\ndoors 1,0-1,1\n");
}

TEST(HouseStoreysTest, PubKitchenAtTheBack)
{
    struct Case {
        std::vector<std::string_view> Picture;
        Direction Side;
        const char* Types;
    };
    // The kitchen takes the free cell farthest from the entrance side, and the first in row order
    // on a tie. Facing south on an open 2 x 2 grid, (0, 0) and (1, 0) are both 1 away, so (0, 0)
    // wins.
    const std::vector<Case> cases{
        {{"..", ".."}, Direction::South, "KS/SS"},    {{"..", ".."}, Direction::North, "SS/KS"},
        {{"...", "..."}, Direction::West, "SSK/SSS"}, {{"#.", ".."}, Direction::South, "#K/SS"},
        {{"#.", "XX"}, Direction::South, "#S/XX"}, // a single free cell: no kitchen
        {{"#X", "X."}, Direction::North, "#X/XS"},
    };
    for (const Case& c : cases) {
        // The placement stays 2 x 2 even for the picture three cells wide. The K expected there at
        // (2, 0) lies beyond that grid, so the search must follow the layout's size.
        const auto pub = MakeGridPlacement(BuildingArchetype::CornerPub, 2, 2, c.Side);
        Layout layout = LayoutFromPicture(c.Picture);
        RoomPlanner::FillPubGround(layout, *pub);
        EXPECT_EQ(LayoutTypeRows(layout), c.Types);
        EXPECT_EQ(layout.Rooms, std::vector<std::int32_t>(layout.Rooms.size(), -1));
    }
}

TEST(HouseStoreysTest, TerraceGroundAndUpperStoreys)
{
    const auto south = MakeGridPlacement(BuildingArchetype::TerraceRow, 5, 2, Direction::South);
    Layout ground(5, 2);
    ground.Paint(1, 0, RoomType::Core, -1);
    // Facing south, row z = 0 is the back. With H = 0 its even columns become kitchens and its odd
    // ones bathrooms, and H = 1 swaps them. Room numbers skip the core, so the nine other cells
    // get 0 to 8.
    RoomPlanner::FillTerraceGround(ground, *south, 0);
    EXPECT_EQ(ground.ToString(), "types\nK#KWK\nLLLLL\nrooms\n0 . 1 2 3\n4 5 6 7 8\ndoors\n");
    Layout flipped(5, 2);
    RoomPlanner::FillTerraceGround(flipped, *south, 1);
    EXPECT_EQ(LayoutTypeRows(flipped), "WKWKW/LLLLL");

    const auto east = MakeGridPlacement(BuildingArchetype::TerraceRow, 2, 3, Direction::East);
    Layout side(2, 3);
    RoomPlanner::FillTerraceGround(side, *east, 0);
    EXPECT_EQ(LayoutTypeRows(side), "KL/KL/KL");

    // The core of a 5 x 2 row stands in row 0: the landing is that row, the bathroom behind it.
    Layout upper(5, 2);
    upper.Paint(1, 0, RoomType::Core, -1);
    RoomPlanner::FillTerraceUpper(upper, *south);
    EXPECT_EQ(upper.ToString(), "types\n-#---\nBWBBB\nrooms\n. . . . .\n0 . 1 2 3\ndoors\n");
    // A deeper row keeps its core in a middle row; the bathroom goes to the front row.
    const auto deep = MakeGridPlacement(BuildingArchetype::TerraceRow, 4, 4, Direction::South);
    Layout deepUpper(4, 4);
    // No core is painted here, yet the landing falls on row 1, so its row cannot depend on finding
    // a core cell in the layout.
    RoomPlanner::FillTerraceUpper(deepUpper, *deep);
    EXPECT_EQ(LayoutTypeRows(deepUpper), "BWBB/----/BBBB/BBBB");
}

TEST(HouseStoreysTest, ShopFrontsAndStockRooms)
{
    struct Case {
        std::int32_t Width, Depth;
        Direction Side;
        bool WithStock;
        const char* Types;
    };
    // With stock wanted, cells two or more modules from the street become T. In the 3 x 1 shop
    // facing east, x = 0 is 3 - 1 - 0 = 2 away and turns into T; a 2 x 2 shop has no cell that
    // deep.
    const std::vector<Case> cases{
        {2, 2, Direction::South, true, "SS/SS"},       {2, 4, Direction::North, true, "SS/SS/TT/TT"},
        {2, 4, Direction::South, true, "TT/TT/SS/SS"}, {3, 1, Direction::East, true, "TSS"},
        {3, 1, Direction::West, false, "SSS"},
    };
    for (const Case& c : cases) {
        const auto shop = MakeGridPlacement(BuildingArchetype::Shop, c.Width, c.Depth, c.Side);
        Layout layout(c.Width, c.Depth);
        RoomPlanner::FillShop(layout, *shop, c.WithStock);
        EXPECT_EQ(LayoutTypeRows(layout), c.Types);
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
