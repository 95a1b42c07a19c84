#include "client/boot/FlightCorridor.hpp"

#include <limits>
#include <set>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::Client {
namespace {

using Box = FlightCorridor::StructureBox;
using Cell = std::pair<std::int64_t, std::int64_t>;

TEST(FlightCorridorTest, CorridorCellsAreTheCellsUnderTheLineWithTheirNeighboursEachOnce)
{
    // A point: its cell and the eight around it, row by row.
    const std::vector<Cell> around = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    EXPECT_EQ(FlightCorridor::CorridorCells({10, 0, 10}, {10, 0, 10}), around);
    // Just below zero is the cell below: floor, then an arithmetic shift.
    EXPECT_EQ(FlightCorridor::CorridorCells({-0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}).front(), Cell(-2, -2));

    // 1,000 voxels east: cells 0..3 under the line, -1..4 with neighbours, three rows.
    const auto cells = FlightCorridor::CorridorCells({0, 80, 0}, {1000, 20, 0});
    ASSERT_EQ(cells.size(), 18u);
    EXPECT_EQ(std::set<Cell>(cells.begin(), cells.end()).size(), 18u);
    for (const auto& [x, z] : cells) {
        EXPECT_GE(x, -1);
        EXPECT_LE(x, 4);
        EXPECT_GE(z, -1);
        EXPECT_LE(z, 1);
    }
    // First the start point's nine, then each new cell as the line reaches it.
    EXPECT_TRUE(std::equal(around.begin(), around.end(), cells.begin()));
    EXPECT_EQ(cells[9], Cell(2, -1));
}

TEST(FlightCorridorTest, StructureTopsTakeTheHighestBoxUnderEachSampleWithTheMargin)
{
    const std::vector<Box> boxes = {
        {100, -10, 120, 10, 60.0f}, // under sample 1 (x = 100)
        {95, -5, 105, 5, 90.0f},    // also under sample 1, higher
        {208, 12, 230, 30, 75.0f},  // 8 off sample 2 (x = 200, z = 0) in x and 12 in z: out
        {300, 8, 310, 20, 40.0f},   // 8 off sample 3 in z: in with a margin of 8
    };
    const float none = std::numeric_limits<float>::lowest();
    EXPECT_EQ(none, -3.4028235e38f);
    const auto tops = FlightCorridor::StructureTops(boxes, {0, 50, 0}, {400, 50, 0}, 5, 8.0f);
    EXPECT_EQ(tops, (std::vector<float>{none, 90.0f, none, 40.0f, none}));
    const auto tight = FlightCorridor::StructureTops(boxes, {0, 50, 0}, {400, 50, 0}, 5, 7.9f);
    EXPECT_EQ(tight[3], none);
    // With no box near a sample the ground height wins.
    const std::vector<float> ground = {12, 13, 14, 50, 16};
    EXPECT_EQ(FlightCorridor::Combine(ground, tops), (std::vector<float>{12, 90, 14, 50, 16}));
}

TEST(FlightCorridorTest, CombineRefusesListsOfDifferentLengths)
{
    const std::vector<float> ground(33, 1.0f);
    const std::vector<float> structures(32, 2.0f);
    try {
        FlightCorridor::Combine(ground, structures);
        FAIL() << "no error";
    } catch (const Core::ArgumentError& error) {
        EXPECT_STREQ(error.what(), "corridor sample mismatch: 33 ground vs 32 structure");
    }
}

TEST(FlightCorridorTest, StructureBoxTextFollowsTheRecordForm)
{
    EXPECT_EQ((Box{-5, 6, 7, 8, 44.5f}).ToString(),
              "StructureBox { MinX = -5, MinZ = 6, MaxX = 7, MaxZ = 8, TopY = 44.5 }");
}

} // namespace
} // namespace Kestrelmoor::Client
