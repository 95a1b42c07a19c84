// The fills of offices, atria, gardens, sky lobbies, arcology podiums, malls, schools, libraries,
// warehouses and civic halls, each on a small grid whose result can be read off by hand.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/PlacementFixture.hpp"
#include "fixtures/RoomLayoutFixture.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Layout = RoomPlanner::Layout;
using TestFixtures::LayoutFromPicture;
using TestFixtures::LayoutTypeRows;
using TestFixtures::MakeGridPlacement;
using TestFixtures::PlacementRecipe;
using Wfc::Direction;

// The room numbers of a layout's text form, rows joined by '/'.
std::string RoomRows(const Layout& layout)
{
    std::string text;
    for (std::int32_t z = 0; z < layout.Depth; ++z) {
        if (z > 0)
            text.push_back('/');
        for (std::int32_t x = 0; x < layout.Width; ++x) {
            if (x > 0)
                text.push_back(' ');
            const std::int32_t room = layout.RoomAt(x, z);
            text += room < 0 ? std::string(".") : std::to_string(room);
        }
    }
    return text;
}

std::string DoorText(const Layout& layout)
{
    const std::string text = layout.ToString();
    return text.substr(text.rfind("doors"));
}

TEST(PublicStoreysTest, OpenPlanSideRoomsStandAlongTheBackWallWithinTheBudget)
{
    struct Case {
        const char* Name;
        std::vector<std::string_view> Picture;
        Direction Side;
        const char* Types;
        const char* Rooms;
        const char* Doors;
    };
    const std::vector<Case> cases{
        // Six free cells: a budget of three, the first a break room, each with a door inward.
        {"south 3x2", {"...", "..."}, Direction::South, "bmm/ooo", "0 1 2/. . .", "doors 0,0-0,1 1,0-1,1 2,0-2,1\n"},
        {"east 2x3", {"..", "..", ".."}, Direction::East, "bo/mo/mo", "0 ./1 ./2 .", "doors 0,0-1,0 0,1-1,1 0,2-1,2\n"},
        // The wall is the only row: three side rooms of six cells, no cell inward.
        {"north 6x1", {"......"}, Direction::North, "bmmooo", "0 1 2 . . .", "doors\n"},
        {"west 2x2", {"..", ".."}, Direction::West, "ob/om", ". 0/. 1", "doors 1,0-0,0 1,1-0,1\n"},
        // A back wall already corridor and core gets no side rooms.
        {"blocked wall", {"#--", "..."}, Direction::South, "#--/ooo", ". . ./. . .", "doors\n"},
    };
    for (const Case& c : cases) {
        Layout layout = LayoutFromPicture(c.Picture);
        RoomPlanner::FillOpenPlanOffice(layout, *MakeGridPlacement(BuildingArchetype::Shop, 3, 3, c.Side));
        EXPECT_EQ(LayoutTypeRows(layout), c.Types) << c.Name;
        EXPECT_EQ(RoomRows(layout), c.Rooms) << c.Name;
        EXPECT_EQ(DoorText(layout), c.Doors) << c.Name;
    }
}

TEST(PublicStoreysTest, SegregatedExecutiveAndOtherOfficeFloors)
{
    const auto shop = MakeGridPlacement(BuildingArchetype::Shop, 3, 3, Direction::South);
    struct Case {
        const char* Name;
        std::vector<std::string_view> Picture;
        StoreyProgramKind Programme;
        const char* Types;
        const char* Rooms;
        const char* Doors;
    };
    const std::vector<Case> cases{
        {"segregated 3x3",
         {"...", "...", "..."},
         StoreyProgramKind::SegregatedOffice,
         "OOO/---/OOO",
         "0 1 2/. . ./3 4 5",
         "doors 0,0-0,1 1,0-1,1 2,0-2,1 0,2-0,1 1,2-1,1 2,2-2,1\n"},
        // One module deep: no corridor row and nothing to open onto.
        {"segregated 3x1", {"..."}, StoreyProgramKind::SegregatedOffice, "OOO", "0 1 2", "doors\n"},
        // Without a core: no reception, the boardroom in the first free corner with its neighbour
        // along x, then suites of two cells where they fit.
        {"executive 3x2", {"...", "..."}, StoreyProgramKind::ExecutiveOffice, "EDD/EEE", "0 . ./1 1 2", "doors\n"},
        {"executive taken corners",
         {"-.-", "..."},
         StoreyProgramKind::ExecutiveOffice,
         "-E-/EDD",
         ". 0 ./1 . .",
         "doors 1,0-2,0 0,1-0,0\n"},
        {"standard", {"-..", "..."}, StoreyProgramKind::Standard, "-OO/OOO", ". . ./. . .", "doors\n"},
    };
    for (const Case& c : cases) {
        Layout layout = LayoutFromPicture(c.Picture);
        RoomPlanner::FillOfficeFloor(layout, *shop, c.Programme, false, 0, 0);
        EXPECT_EQ(LayoutTypeRows(layout), c.Types) << c.Name;
        EXPECT_EQ(RoomRows(layout), c.Rooms) << c.Name;
        EXPECT_EQ(DoorText(layout), c.Doors) << c.Name;
    }
}

TEST(PublicStoreysTest, AtriumCourtGalleryGardenSkyLobbyAndPodium)
{
    struct Case {
        const char* Name;
        bool Court;
        bool Arcology;
        std::uint64_t H;
        const char* Types;
        const char* Rooms;
    };
    // A 2 x 2 well at (1, 1) in a 5 x 5 storey, the core's row the last one.
    const std::vector<Case> cases{
        {"court", true, false, 0, "----G/-AA-G/-AA-G/----G/-----", ". . . . ./. . . . ./. . . . ./. . . . ./. . . . ."},
        {"gallery office", false, false, 3, "----O/-aa-O/-aa-O/----O/-----",
         ". . . . 0/. . . . 1/. . . . 2/. . . . 3/. . . . ."},
        {"gallery garden", false, false, 4, "----G/-aa-G/-aa-G/----G/-----",
         ". . . . ./. . . . ./. . . . ./. . . . ./. . . . ."},
        {"gallery sky lobby", false, false, 5, "----Z/-aa-Z/-aa-Z/----Z/-----",
         ". . . . ./. . . . ./. . . . ./. . . . ./. . . . ."},
        {"arcology flats", false, true, 7, "----F/-aa-F/-aa-F/----F/-----",
         ". . . . 0/. . . . 1/. . . . 2/. . . . 3/. . . . ."},
    };
    for (const Case& c : cases) {
        Layout layout(5, 5);
        RoomPlanner::FillAtriumStorey(layout, 1, 1, 2, 2, 4, c.Court, c.H, c.Arcology);
        EXPECT_EQ(LayoutTypeRows(layout), c.Types) << c.Name;
        EXPECT_EQ(RoomRows(layout), c.Rooms) << c.Name;
    }
    Layout garden(3, 3), lobby(3, 3), podium(3, 3), flipped(3, 3);
    RoomPlanner::FillGardenStorey(garden, 1);
    RoomPlanner::FillSkyLobbyStorey(lobby, 1);
    RoomPlanner::FillArcologyPodium(podium, 0);
    RoomPlanner::FillArcologyPodium(flipped, 1);
    EXPECT_EQ(LayoutTypeRows(garden), "GGG/---/GGG");
    EXPECT_EQ(LayoutTypeRows(lobby), "ZZZ/---/ZZZ");
    EXPECT_EQ(LayoutTypeRows(podium), "UOU/---/UOU");
    EXPECT_EQ(RoomRows(podium), "0 . 1/. . ./2 . 3");
    EXPECT_EQ(LayoutTypeRows(flipped), "OUO/---/OUO");
    EXPECT_EQ(RoomRows(flipped), ". 0 ./. . ./. 1 .");
    EXPECT_EQ(DoorText(podium), "doors 0,0-0,1 1,0-1,1 2,0-2,1 0,2-0,1 1,2-1,1 2,2-2,1\n");
}

TEST(PublicStoreysTest, OnlyArcologiesWithAPodiumHaveAPodiumTop)
{
    PlacementRecipe arcology;
    arcology.Seed = 7;
    arcology.Archetype = BuildingArchetype::Arcology;
    arcology.Storeys = 11;
    arcology.TileW = arcology.TileD = 4;
    arcology.ModulesX = arcology.ModulesZ = 9;
    const auto p = arcology.Make();
    EXPECT_EQ(RoomPlanner::ArcologyPodiumTop(*p), 3) << "the podium volume takes storeys 0 to 2";
    EXPECT_EQ(RoomPlanner::ArcologyPodiumTop(
                  *MakeGridPlacement(BuildingArchetype::ApartmentTower, 4, 4, Direction::South, 14)),
              0);
}

TEST(PublicStoreysTest, MallCorridorsAtriumAndShopRegions)
{
    // A 4 x 4 upper mall storey: corridor column 2 and row 2; the atrium keeps only (1, 1); three
    // regions with a stock room and a door from their second cell, and a one-cell unit without one.
    Layout mall(4, 4);
    RoomPlanner::FillMall(mall, *MakeGridPlacement(BuildingArchetype::Mall, 4, 4, Direction::South), false);
    EXPECT_EQ(LayoutTypeRows(mall), "TU-T/UA-U/----/TU-U");
    EXPECT_EQ(RoomRows(mall), "0 0 . 1/0 . . 1/. . . ./2 2 . 3");
    EXPECT_EQ(DoorText(mall), "doors 1,0-2,0 3,1-3,2 1,3-1,2\n");
    // The ground storey's entrance hall runs inward from the door at (3, 0) while the cells are
    // free, here until it meets corridor row 2.
    const auto north = MakeGridPlacement(BuildingArchetype::Mall, 7, 7, Direction::North);
    Layout ground(7, 7), upper(7, 7);
    RoomPlanner::FillMall(ground, *north, true);
    RoomPlanner::FillMall(upper, *north, false);
    for (const std::int32_t z : {0, 1}) {
        EXPECT_EQ(ground.TypeAt(3, z), RoomType::Corridor) << z;
        EXPECT_NE(upper.TypeAt(3, z), RoomType::Corridor) << z;
    }
    EXPECT_EQ(ground.TypeAt(3, 3), RoomType::Atrium);
}

TEST(PublicStoreysTest, MegaMallOfFamilyOneHasAThreeModuleSpine)
{
    std::int64_t seed = 1;
    while (MegaSites::MallFamilyForSeed(static_cast<std::uint64_t>(seed)) != 1)
        ++seed;
    PlacementRecipe recipe;
    recipe.Seed = seed;
    recipe.Archetype = BuildingArchetype::Mall;
    recipe.Storeys = 2;
    recipe.TileW = 4;
    recipe.TileD = 3;
    recipe.ModulesX = 10;
    recipe.ModulesZ = 8;
    const auto p = recipe.Make();
    ASSERT_TRUE(MegaSites::IsMegaMall(*p));
    Layout layout(10, 8);
    RoomPlanner::FillMegaMall(layout, *p, false);
    for (std::int32_t x = 0; x < 10; ++x)
        for (const std::int32_t z : {3, 4, 5})
            EXPECT_EQ(layout.TypeAt(x, z), RoomType::Corridor) << x << "," << z;
    for (std::int32_t z = 0; z < 8; ++z)
        EXPECT_EQ(layout.TypeAt(5, z), RoomType::Corridor) << "spine column " << z;
    for (const std::uint8_t t : layout.Types) {
        EXPECT_NE(t, static_cast<std::uint8_t>(RoomType::Atrium));
        EXPECT_NE(t, static_cast<std::uint8_t>(RoomType::AtriumVoid));
        EXPECT_NE(t, static_cast<std::uint8_t>(RoomType::None));
    }
}

TEST(PublicStoreysTest, SchoolsLibrariesWarehousesAndCivicHalls)
{
    struct Case {
        const char* Name;
        BuildingArchetype Archetype;
        std::vector<std::string_view> Picture;
        Direction Side;
        bool Ground;
        const char* Types;
    };
    const std::vector<Case> cases{
        // The hall in the first free 2 x 2 corner; the staff offices fall on the corridor row here.
        {"school",
         BuildingArchetype::School,
         {"....", "....", "....", "...."},
         Direction::South,
         true,
         "ccHH/--HH/cccc/----"},
        // Every corner block taken: no hall at all.
        {"school without hall",
         BuildingArchetype::School,
         {"-..-", "....", "....", "-..-"},
         Direction::South,
         true,
         "-cc-/----/cccc/----"},
        {"school offices",
         BuildingArchetype::School,
         {"-...", "....", "....", "....", "...."},
         Direction::South,
         true,
         "-cHH/--HH/OcOc/----/cccc"},
        {"school upper", BuildingArchetype::School, {"...", "..."}, Direction::South, false, "ccc/---"},
        // Two deep: even columns stacks; deeper: the first and last rows.
        {"library 2 deep", BuildingArchetype::Library, {"....", "...."}, Direction::South, true, "trtr/----"},
        {"library 3 deep", BuildingArchetype::Library, {"...", "...", "..."}, Direction::South, false, "ttt/---/ttt"},
        {"library 4 deep",
         BuildingArchetype::Library,
         {"..", "..", "..", ".."},
         Direction::South,
         false,
         "tt/--/rr/--"},
        // One module wide: the second office cell lies outside for a North or South entrance.
        {"warehouse north", BuildingArchetype::Warehouse, {".", ".", "."}, Direction::North, true, "P/P/O"},
        {"warehouse east", BuildingArchetype::Warehouse, {".", ".", "."}, Direction::East, true, "P/O/O"},
        {"warehouse west", BuildingArchetype::Warehouse, {"..", ".."}, Direction::West, true, "PO/PO"},
        {"warehouse south", BuildingArchetype::Warehouse, {"...", "..."}, Direction::South, true, "POO/PPP"},
        {"civic", BuildingArchetype::CivicHall, {"...", "...", "..."}, Direction::South, true, "OOO/OHO/OYO"},
    };
    for (const Case& c : cases) {
        Layout layout = LayoutFromPicture(c.Picture);
        const auto p = MakeGridPlacement(c.Archetype, layout.Width, layout.Depth, c.Side);
        switch (c.Archetype) {
        case BuildingArchetype::School: RoomPlanner::FillSchool(layout, *p, c.Ground); break;
        case BuildingArchetype::Library: RoomPlanner::FillLibrary(layout, *p, c.Ground); break;
        case BuildingArchetype::Warehouse: RoomPlanner::FillWarehouse(layout, *p); break;
        default: RoomPlanner::FillCivicGround(layout, *p); break;
        }
        EXPECT_EQ(LayoutTypeRows(layout), c.Types) << c.Name;
    }
    Layout library = LayoutFromPicture({"....", "...."});
    RoomPlanner::FillLibrary(library, *MakeGridPlacement(BuildingArchetype::Library, 4, 2, Direction::South), true);
    EXPECT_EQ(RoomRows(library), "0 . 1 ./. . . .");
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
