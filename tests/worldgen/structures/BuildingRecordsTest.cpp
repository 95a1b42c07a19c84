/*
 * Pins the derived heights, printed text, equality and enum numbers of small building records,
 * comparing each with literal values.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/RailCutout.hpp"
#include "worldgen/structures/RoofSocket.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

// PlatY is the deck plus 1 and CeilingY the deck plus 18, so a deck at 100 gives 101 and 118. Both
// are computed, yet both are printed after the stored fields.
TEST(BuildingRecordsTest, RailCutoutHeightsAndText)
{
    const RailCutout cutout{true, -1200, 345, 100, 2};
    EXPECT_EQ(cutout.PlatY(), 101);
    EXPECT_EQ(cutout.CeilingY(), 118);
    EXPECT_EQ(cutout.ToString(), "RailCutout { AlongX = True, Cross = -1200, Anchor = 345, DeckTop = 100, "
                                 "FlankStorey = 2, PlatY = 101, CeilingY = 118 }");
    // A deck below zero follows the same sums: -5 gives -4 and 13.
    const RailCutout low{false, 0, 0, -5, 0};
    EXPECT_EQ(low.PlatY(), -4);
    EXPECT_EQ(low.CeilingY(), 13);
    EXPECT_EQ(low.ToString(), "RailCutout { AlongX = False, Cross = 0, Anchor = 0, DeckTop = -5, FlankStorey = 0, "
                              "PlatY = -4, CeilingY = 13 }");
    // A deck at the top of the range wraps instead of overflowing.
    const RailCutout top{false, 0, 0, std::numeric_limits<std::int32_t>::max(), 0};
    EXPECT_EQ(top.PlatY(), std::numeric_limits<std::int32_t>::min());
}

// Changes one stored field at a time, so an equality that forgot a field would fail on its own
// line.
TEST(BuildingRecordsTest, RailCutoutEqualityOverStoredFields)
{
    const RailCutout a{true, 10, 20, 30, 1};
    EXPECT_EQ(a, (RailCutout{true, 10, 20, 30, 1}));
    EXPECT_NE(a, (RailCutout{false, 10, 20, 30, 1}));
    EXPECT_NE(a, (RailCutout{true, 11, 20, 30, 1}));
    EXPECT_NE(a, (RailCutout{true, 10, 21, 30, 1}));
    EXPECT_NE(a, (RailCutout{true, 10, 20, 31, 1}));
    EXPECT_NE(a, (RailCutout{true, 10, 20, 30, 2}));
}

TEST(BuildingRecordsTest, RoofSocketPrintsTheProgramByName)
{
    // The list must keep the order of the RoofProgram values, because the index is cast straight
    // to the enum.
    const std::vector<std::string> names{"None",  "Plant",   "Garden",        "WaterTower", "Helipad",
                                         "Crown", "Terrace", "PlantedGarden", "Skylight"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The volume is an 8-bit number and has to print as digits, not as a character.
        const RoofSocket socket{static_cast<std::uint8_t>(i + 1), static_cast<RoofProgram>(i)};
        EXPECT_EQ(socket.ToString(),
                  "RoofSocket { Volume = " + std::to_string(i + 1) + ", Program = " + names[i] + " }");
    }
    EXPECT_EQ((RoofSocket{2, RoofProgram::Crown}), (RoofSocket{2, RoofProgram::Crown}));
    EXPECT_NE((RoofSocket{2, RoofProgram::Crown}), (RoofSocket{3, RoofProgram::Crown}));
    EXPECT_NE((RoofSocket{2, RoofProgram::Crown}), (RoofSocket{2, RoofProgram::Helipad}));
}

// The numbers are fixed, so inserting an archetype before one of these shifts it and fails here.
TEST(BuildingRecordsTest, ArchetypeNumbersAndNames)
{
    // The numbers the maps read.
    EXPECT_EQ(static_cast<int>(BuildingArchetype::Mall), 3);
    EXPECT_EQ(static_cast<int>(BuildingArchetype::Warehouse), 4);
    EXPECT_EQ(static_cast<int>(BuildingArchetype::Arcology), 10);
    EXPECT_EQ(static_cast<int>(BuildingArchetype::Landmark), 11);
    EXPECT_EQ(ToString(BuildingArchetype::SmallHouse), "SmallHouse");
    EXPECT_EQ(ToString(BuildingArchetype::CornerShop), "CornerShop");
    // A value without a name yields a fallback text instead of an error.
    EXPECT_EQ(ToString(static_cast<BuildingArchetype>(16)), "Unknown");
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
