/*
 * Checks how RoomPlanner divides tower storeys, from a single flat through sub-bands and bands up
 * to whole flat, penthouse and ground storeys. Most tests start from a small layout with its core
 * or corridor already in place, run one routine and compare the text form, which prints row z = 0
 * first and then rooms and doors. The routines paint into a shared Layout, and the flat routines
 * also pass a running room counter along, so the order of calls decides the numbers. Door order is
 * compared too, which makes a reordered but equivalent plan fail.
 */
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
using TestFixtures::PlacementRecipe;
using Wfc::Direction;

// Bit 21 of H, used below together with a last argument of 2, makes a run start with a flat one
// module wide.
constexpr std::uint64_t ShiftBit = 1ull << 21;

// The room numbers of one row, as in the text form.
std::string RoomRow(const Layout& layout, std::int32_t z)
{
    std::string row;
    for (std::int32_t x = 0; x < layout.Width; ++x) {
        if (x > 0)
            row.push_back(' ');
        const std::int32_t room = layout.RoomAt(x, z);
        // Corridors, cores and free cells carry a negative room number, and all print as a dot.
        row += room < 0 ? "." : std::to_string(room);
    }
    return row;
}

TEST(TowerStoreysTest, ThreeDeepStoreyHasOneFlatRowEachSide)
{
    // With H = 0 the second flat of a sub-band (k = 1) takes its entry in its eastern column.
    Layout layout = LayoutFromPicture({".....", ".#...", "....."});
    // Row 1 around the core becomes corridor, and each side is cut into widths 2, 2 and 1. Room
    // numbers run on from the first side to the second, 0 to 2 and then 3 to 5. Flat 1 covers
    // columns 2 and 3 and is entered at 3, so its types read W then s.
    RoomPlanner::FillTowerFlats(layout, 1, 1, 0);
    EXPECT_EQ(layout.ToString(),
              "types\n"
              "sWWss\n"
              "-#---\n"
              "sWWss\n"
              "rooms\n"
              "0 0 1 1 2\n"
              ". . . . .\n"
              "3 3 4 4 5\n"
              "doors 0,1-0,0 0,0-1,0 3,1-3,0 3,0-2,0 4,1-4,0 0,1-0,2 0,2-1,2 3,1-3,2 3,2-2,2 4,1-4,2\n");
}

TEST(TowerStoreysTest, RunsAreCutIntoFlatsFromTheWest)
{
    struct Case {
        std::int32_t Width;
        std::uint64_t H;
        bool Cross;
        const char* Rooms;
    };
    // Without the shift, flats are two wide and an odd last column stands alone: 5 gives 2, 2, 1.
    // With it, 5 gives 1, 2, 2 and 4 gives 1, 2, 1, but a run of only 2 stays whole. A cross
    // corridor splits the row at column 2 and each part is cut by itself: width 6 leaves 2 to the
    // west, unshifted, and 3 to the east, cut into 1 and 2.
    const std::vector<Case> cases{
        {5, 0, false, "0 0 1 1 2"},        {1, 0, false, "0"},
        {5, ShiftBit, false, "0 1 1 2 2"}, {2, ShiftBit, false, "0 0"},
        {3, ShiftBit, false, "0 1 1"},     {4, ShiftBit, false, "0 1 1 2"},
        {5, 0, true, "0 0 . 1 1"},         {6, ShiftBit, true, "0 0 . 1 2 2"},
    };
    for (const Case& c : cases) {
        Layout layout(c.Width, 2);
        // The corridor row has to exist before the flats, because a flat gets its entry door only
        // from a corridor cell.
        for (std::int32_t x = 0; x < c.Width; ++x)
            layout.SetIfFree(x, 1, RoomType::Corridor, -1);
        std::int32_t counter = 0;
        const std::vector<std::int32_t> rows{0};
        RoomPlanner::FillFlatSubBand(layout, rows, 1, c.Cross, counter, c.H, 2);
        EXPECT_EQ(RoomRow(layout, 0), c.Rooms) << c.Width << " " << c.H;
        // The counter is updated in place and ends one past the last flat, ready for the next
        // sub-band.
        EXPECT_EQ(counter, layout.RoomAt(c.Width - 1, 0) + 1);
        if (c.Cross) {
            EXPECT_EQ(layout.TypeAt(2, 0), RoomType::Corridor);
        }
    }
}

TEST(TowerStoreysTest, SevenRowBandAlternatesFlatPairsAndCorridors)
{
    Layout layout(3, 8);
    for (std::int32_t x = 0; x < 3; ++x)
        layout.SetIfFree(x, 7, RoomType::Corridor, -1);
    std::int32_t counter = 0;
    // Going away from the corridor at z = 7, the seven rows split into 2 flat rows, a corridor, 2
    // flat rows, a corridor and 1 flat row. Column 1 stays open through both two-row parts,
    // linking the inner corridors to the outer one. The last row has no corridor behind it, so it
    // needs no such gap and is cut into widths 2 and 1.
    RoomPlanner::FillFlatBand(layout, 1, 7, -1, counter, 0);
    EXPECT_EQ(counter, 6);
    EXPECT_EQ(layout.ToString(),
              "types\n"
              "sWs\n"
              "---\n"
              "W-W\n"
              "s-s\n"
              "---\n"
              "W-W\n"
              "s-s\n"
              "---\n"
              "rooms\n"
              "4 4 5\n"
              ". . .\n"
              "2 . 3\n"
              "2 . 3\n"
              ". . .\n"
              "0 . 1\n"
              "0 . 1\n"
              ". . .\n"
              "doors 0,7-0,6 0,6-0,5 2,7-2,6 2,6-2,5 0,4-0,3 0,3-0,2 2,4-2,3 2,3-2,2 0,1-0,0 0,0-1,0 "
              "2,1-2,0\n");
}

TEST(TowerStoreysTest, FlatRoomsByWidthRowsAndBits)
{
    struct Case {
        std::int32_t Width;
        std::int32_t Rows;
        bool BitA, BitB;
        const char* Types; // the flat's columns, rows from the corridor outwards, after the corridor row
    };
    // For flats two wide, BitA moves the entry to column 1 and mirrors the rooms, as LK becoming
    // KL shows. BitB picks the other arrangement: in two rows it puts BW next to the corridor
    // instead of LK. In three rows the middle one keeps a hallway cell in the entry column, so BB
    // behind it is reached without crossing W.
    const std::vector<Case> cases{
        {1, 1, false, false, "-\ns\n"},
        {1, 2, false, false, "-\ns\nW\n"},
        {1, 3, true, true, "-\nL\nB\nW\n"},
        {2, 1, false, false, "--\nsW\n"},
        {2, 1, false, true, "--\nLK\n"},
        {2, 1, true, true, "--\nKL\n"},
        {2, 2, false, false, "--\nLK\nBW\n"},
        {2, 2, false, true, "--\nBW\nLK\n"},
        {2, 3, true, false, "--\nKL\nW-\nBB\n"},
        {2, 4, false, false, "--\nLK\n-W\nBB\n..\n"}, // a fourth row is not used
    };
    for (const Case& c : cases) {
        Layout layout(c.Width, c.Rows + 1);
        for (std::int32_t x = 0; x < c.Width; ++x)
            layout.SetIfFree(x, 0, RoomType::Corridor, -1);
        std::vector<std::int32_t> rows;
        for (std::int32_t r = 1; r <= c.Rows; ++r)
            rows.push_back(r);
        RoomPlanner::PlaceFlat(layout, 0, c.Width, rows, 0, 9, c.BitA, c.BitB);
        // The header "types" and its line break take six characters; cutting there and at "rooms"
        // leaves just the type rows.
        const std::string text = layout.ToString();
        EXPECT_EQ(text.substr(6, text.find("rooms") - 6), c.Types) << c.Width << "x" << c.Rows;
        // Every used cell belongs to the flat, the hallway included.
        for (std::int32_t r = 1; r <= std::min(c.Rows, 3); ++r)
            for (std::int32_t x = 0; x < c.Width; ++x)
                EXPECT_EQ(layout.RoomAt(x, r), 9);
        // The entry column opens on the corridor; the rooms hang off it row by row.
        const std::int32_t e = c.Width == 2 && c.BitA ? 1 : 0;
        // Reading front() of an empty vector is undefined, so the test has to stop here if there
        // are no doors.
        ASSERT_FALSE(layout.Doors.empty());
        EXPECT_EQ(layout.Doors.front(), std::make_pair(layout.Index(e, 0), layout.Index(e, 1)));
        // A flat one wide has a single door per used row. At two wide each row adds a sideways
        // door, so three rows give six, and an unused fourth row adds none.
        const std::size_t perRow = c.Width == 2 ? 2 : 1;
        EXPECT_EQ(layout.Doors.size(), perRow * static_cast<std::size_t>(std::min(c.Rows, 3)));
    }
}

TEST(TowerStoreysTest, FlatInFrontOfTheCoreSwapsItsColumns)
{
    // Entry column (0) faces the core: the flat is entered from column 1.
    Layout swapped = LayoutFromPicture({"..", "#-"});
    RoomPlanner::PlaceFlat(swapped, 0, 2, std::vector<std::int32_t>{0}, 1, 0, false, false);
    EXPECT_EQ(swapped.ToString(), "types\nWs\n#-\nrooms\n0 0\n. .\ndoors 1,1-1,0 1,0-0,0\n");

    // Both columns face a core, or one module in front of it, or no corridor row at all: no corridor door.
    Layout both = LayoutFromPicture({"..", "##"});
    // The swap still takes place when the other column is blocked as well, so the entry room ends
    // up in column 1 with only the inner door.
    RoomPlanner::PlaceFlat(both, 0, 2, std::vector<std::int32_t>{0}, 1, 0, false, false);
    EXPECT_EQ(both.ToString(), "types\nWs\n##\nrooms\n0 0\n. .\ndoors 1,0-0,0\n");
    Layout narrow = LayoutFromPicture({".", "#"});
    RoomPlanner::PlaceFlat(narrow, 0, 1, std::vector<std::int32_t>{0}, 1, 0, false, false);
    EXPECT_EQ(narrow.ToString(), "types\ns\n#\nrooms\n0\n.\ndoors\n");
    Layout missing(2, 1);
    // Corridor row 1 lies outside this one-row layout and must count as having no corridor. BitA
    // asks for column 1, and the failed check swaps the entry to column 0.
    RoomPlanner::PlaceFlat(missing, 0, 2, std::vector<std::int32_t>{0}, 1, 0, true, false);
    EXPECT_EQ(missing.ToString(), "types\nsW\nrooms\n0 0\ndoors 0,0-1,0\n");
}

TEST(TowerStoreysTest, FlatsPaintOverAnythingButVoid)
{
    // K is overwritten by the first flat, while X keeps its type and gets no room number. The flat
    // still spans both columns, so the next one starts at column 2.
    Layout layout = LayoutFromPicture({"KX.", "---"});
    std::int32_t counter = 0;
    RoomPlanner::FillFlatSubBand(layout, std::vector<std::int32_t>{0}, 1, false, counter, 0, 0);
    // The inner door into the Void cell joins no room; room grouping ignores it.
    EXPECT_EQ(layout.ToString(), "types\nsXs\n---\nrooms\n0 . 1\n. . .\ndoors 0,1-0,0 0,0-1,0 2,1-2,0\n");
}

TEST(TowerStoreysTest, ServiceRunsHandOutWhatThePenthouseLacks)
{
    using Needs = RoomPlanner::PenthouseNeeds;
    // In Needs, true means the penthouse already has that room. SingleRow says that the run is the
    // whole depth of the half, so living rooms must fit into it as well.
    struct Case {
        std::int32_t Length;
        bool SingleRow;
        Needs Before;
        const char* Services;
        Needs After;
    };
    // A missing bedroom, bathroom and kitchen come first, and spare cells are filled afterwards.
    // With nothing missing, four cells become BLLB in a single row but BBBB where living rooms lie
    // in a second row. Three cells of a deeper half give BWB, which leaves the kitchen to the next
    // run.
    const std::vector<Case> cases{
        {4, true, {}, "BKLW", {true, true, true}},
        {4, true, {true, true, true}, "BLLB", {true, true, true}},
        {4, false, {true, true, true}, "BBBB", {true, true, true}},
        {3, false, {}, "BWB", {true, true, false}},
        {3, true, {true, false, false}, "BKW", {true, true, true}},
        {2, true, {}, "BW", {true, true, false}},
        {2, false, {true, false, false}, "WK", {true, true, true}},
        {1, true, {true, true, true}, "B", {true, true, true}},
    };
    for (const Case& c : cases) {
        // One extra zeroed slot on either side of the run reveals a write outside its range.
        std::vector<std::uint8_t> services(static_cast<std::size_t>(c.Length) + 2, 0);
        Needs needs = c.Before;
        RoomPlanner::AssignServiceRun(services, 1, c.Length, c.SingleRow, needs);
        std::string letters;
        for (std::size_t x = 1; x <= static_cast<std::size_t>(c.Length); ++x)
            letters.push_back(Layout::TypeLetter(static_cast<RoomType>(services[x])));
        EXPECT_EQ(letters, c.Services) << c.Length << " " << c.SingleRow;
        EXPECT_EQ(services.front(), 0);
        EXPECT_EQ(services.back(), 0);
        EXPECT_EQ(needs.Bedroom, c.After.Bedroom);
        EXPECT_EQ(needs.Bathroom, c.After.Bathroom);
        EXPECT_EQ(needs.Kitchen, c.After.Kitchen) << c.Length << " " << c.SingleRow;
    }
}

TEST(TowerStoreysTest, SecondPenthouseHalfGetsOnlyWhatTheFirstLacked)
{
    Layout layout = LayoutFromPicture({"....", ".#..", "...."});
    // The first half gets BKLW and covers all needs, so the second gets BLLB. Both corridor doors
    // are in column 2, which leads into a living room in each half and lies clear of the core.
    RoomPlanner::FillPenthouse(layout, 1, 1);
    EXPECT_EQ(layout.ToString(), "types\nBKLW\n-#--\nBLLB\nrooms\n0 0 0 0\n. . . .\n1 1 1 1\ndoors 2,1-2,0 2,1-2,2\n");

    // Two-row halves: the service row next to the corridor, living rooms beyond; the kitchen half is
    // entered through its kitchen.
    Layout deep = LayoutFromPicture({"...", "...", "#..", "...", "..."});
    // BWB in the first half leaves only the kitchen open, which the second half supplies as BKB.
    RoomPlanner::FillPenthouse(deep, 0, 2);
    EXPECT_EQ(deep.ToString(), "types\nLLL\nBWB\n#--\nBKB\nLLL\nrooms\n0 0 0\n0 0 0\n. . .\n1 1 1\n1 1 1\n"
                               "doors 1,2-1,3 1,3-1,4\n");
}

TEST(TowerStoreysTest, TowerGroundStoreyLobbyAndPerimeterShops)
{
    PlacementRecipe recipe;
    recipe.ModulesX = 5;
    recipe.ModulesZ = 5;
    recipe.Storeys = 6;
    recipe.EntranceSide = Direction::North;
    const auto north = recipe.Make();
    Layout layout(5, 5);
    // FillTowerGround is told where the core is but the cell is painted beforehand, with -1
    // because a core belongs to no room.
    layout.Paint(1, 2, RoomType::Core, -1);
    // The lobby joins the entrance column to the core's row. Shops of at most two modules fill the
    // outer ring, numbered along z = 0, down the east side, along z = 4 and then on the west; the
    // corner at 4,4 goes to the eastern shop 3. Inner cells outside the lobby become T without a
    // room number, and each listed door leads from a shop into the lobby.
    RoomPlanner::FillTowerGround(layout, *north, 1, 2);
    EXPECT_EQ(layout.ToString(), "types\n"
                                 "UUYUU\n"
                                 "UTYTU\n"
                                 "Y#YYY\n"
                                 "UTTTU\n"
                                 "UUUUU\n"
                                 "rooms\n"
                                 "0 0 . 1 1\n"
                                 "6 . . . 2\n"
                                 ". . . . .\n"
                                 "7 . . . 3\n"
                                 "4 4 5 5 3\n"
                                 "doors 3,0-2,0 4,1-4,2 4,3-4,2 0,1-0,2 0,3-0,2\n");

    // An entrance in the core's row: the lobby is that row alone.
    recipe.EntranceSide = Direction::West;
    const auto west = recipe.Make();
    Layout row(5, 5);
    row.Paint(1, 2, RoomType::Core, -1);
    RoomPlanner::FillTowerGround(row, *west, 1, 2);
    // Comparing every cell both ways also catches stray lobby cells: just 0, 2, 3 and 4 of row 2
    // may be lobby, as column 1 is the core.
    for (std::int32_t z = 0; z < 5; ++z)
        for (std::int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(row.TypeAt(x, z) == RoomType::Lobby, z == 2 && x != 1) << x << "," << z;
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
