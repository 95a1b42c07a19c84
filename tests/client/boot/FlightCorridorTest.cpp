/*
 * Follows the join flight's corridor from grid cells to a finished arc. The line between two
 * points selects zone cells, building boxes give a top height per sample, the higher of ground and
 * building is kept, and the flight is rebuilt with enough lift to pass over the result. The early
 * tests use hand-made boxes and lists; a later one runs the sampling on a composed city and checks
 * it against a direct lookup of the buildings. Ground and structure lists must have equal lengths,
 * since they are matched by index.
 */
#include "client/boot/FlightCorridor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::Client {
namespace {

using Box = FlightCorridor::StructureBox;
using CorridorCell = std::pair<std::int64_t, std::int64_t>;

// Cells are 256 voxels wide. Order matters as well as content: the cells come out in the order in
// which the line reaches them, and a neighbour shared by two steps is listed once.
TEST(FlightCorridorTest, CorridorCellsAreTheCellsUnderTheLineWithTheirNeighboursEachOnce)
{
    // A point: its cell and the eight around it, row by row.
    const std::vector<CorridorCell> around = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0},
                                              {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    EXPECT_EQ(FlightCorridor::CorridorCells({10, 0, 10}, {10, 0, 10}), around);
    // Just below zero is the cell below: floor, then an arithmetic shift.
    EXPECT_EQ(FlightCorridor::CorridorCells({-0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}).front(), CorridorCell(-2, -2));

    // 1,000 voxels east: cells 0..3 under the line, -1..4 with neighbours, three rows.
    const auto cells = FlightCorridor::CorridorCells({0, 80, 0}, {1000, 20, 0});
    // Six columns by three rows make 18. The set below has the same size only if no cell is
    // repeated.
    ASSERT_EQ(cells.size(), 18u);
    EXPECT_EQ(std::set<CorridorCell>(cells.begin(), cells.end()).size(), 18u);
    for (const auto& [x, z] : cells) {
        EXPECT_GE(x, -1);
        EXPECT_LE(x, 4);
        EXPECT_GE(z, -1);
        EXPECT_LE(z, 1);
    }
    // First the start point's nine, then each new cell as the line reaches it.
    EXPECT_TRUE(std::equal(around.begin(), around.end(), cells.begin()));
    // Entering cell 1 adds just the column at x = 2, since columns 0 and 1 were already neighbours
    // of the start; its first row is -1.
    EXPECT_EQ(cells[9], CorridorCell(2, -1));
}

TEST(FlightCorridorTest, StructureTopsTakeTheHighestBoxUnderEachSampleWithTheMargin)
{
    // The five samples over 400 voxels lie at x = 0, 100, 200, 300 and 400. Each box gives its
    // minimum X and Z, its maximum X and Z, and its top.
    const std::vector<Box> boxes = {
        {100, -10, 120, 10, 60.0f}, // under sample 1 (x = 100)
        {95, -5, 105, 5, 90.0f},    // also under sample 1, higher
        {208, 12, 230, 30, 75.0f},  // 8 off sample 2 (x = 200, z = 0) in x and 12 in z: out
        {300, 8, 310, 20, 40.0f},   // 8 off sample 3 in z: in with a margin of 8
    };
    // lowest() is the most negative float, so a sample without a box loses to whatever ground
    // height it is compared with; min() would be a tiny positive number and would beat ground
    // below zero.
    const float none = std::numeric_limits<float>::lowest();
    EXPECT_EQ(none, -3.4028235e38f);
    const auto tops = FlightCorridor::StructureTops(boxes, {0, 50, 0}, {400, 50, 0}, 5, 8.0f);
    EXPECT_EQ(tops, (std::vector<float>{none, 90.0f, none, 40.0f, none}));
    // Box four starts exactly 8 from the line, so the margin is inclusive: 8.0 reaches it and 7.9
    // does not.
    const auto tight = FlightCorridor::StructureTops(boxes, {0, 50, 0}, {400, 50, 0}, 5, 7.9f);
    EXPECT_EQ(tight[3], none);
    // With no box near a sample the ground height wins.
    const std::vector<float> ground = {12, 13, 14, 50, 16};
    // Sample 3 has a box at 40 but ground at 50, so the higher value wins there too, not the
    // structure.
    EXPECT_EQ(FlightCorridor::Combine(ground, tops), (std::vector<float>{12, 90, 14, 50, 16}));
}

TEST(FlightCorridorTest, CombineRefusesListsOfDifferentLengths)
{
    const std::vector<float> ground(33, 1.0f);
    const std::vector<float> structures(32, 2.0f);
    try {
        // FAIL returns from the test, so the message is compared only when the expected error was
        // thrown.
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

TEST(FlightCorridorTest, SampleHeightsOfAComposedCityClearEveryBuildingUnderTheLine)
{
    const auto parts = WorldGen::Generation::StandardWorld::Compose(1337);
    ASSERT_NE(parts.Structures, nullptr);
    // Across the city south of this seed's stations at negative Z (nothing stands on the stations
    // themselves).
    const glm::vec3 from(-300, 120, -1480), to(500, 60, -1500);
    // Flat ground at 0 means that a height above 0 can come only from a building.
    const std::vector<float> ground(FlightCorridor::LineSamples, 0.0f);
    const std::vector<float> heights = FlightCorridor::SampleHeights(*parts.Structures, from, to, ground);
    ASSERT_EQ(heights.size(), ground.size());
    // Each sample clears every building of its own zone cell (looked up directly) whose box holds it.
    std::int32_t over = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        // 32 is the number of steps between 33 samples, so this divisor has to change together
        // with LineSamples. Sample 16 gives s = 0.5 and the point (100, 90, -1490).
        const float s = static_cast<float>(i) / 32.0f;
        const glm::vec3 p = from * (1.0f - s) + to * s;
        const auto x = static_cast<std::int64_t>(std::floor(p.x));
        const auto z = static_cast<std::int64_t>(std::floor(p.z));
        float top = 0.0f;
        // Floor division is needed for negative Z: -1490 belongs to zone -6, while plain division
        // would give -5. Bounds include their minimum and exclude their maximum, and a building
        // must be cleared by 4 voxels.
        for (const auto& placement :
             parts.Structures->GetZoneEntry(Core::FloorDiv(x, 256), Core::FloorDiv(z, 256))->Plan->Placements)
            if (placement->Bounds.MinX <= x && x < placement->Bounds.MaxX && placement->Bounds.MinZ <= z &&
                z < placement->Bounds.MaxZ)
                top = std::max(top, static_cast<float>(placement->Bounds.MaxY) + 4.0f);
        // At least, not equal: this lookup covers one zone without a side margin, so the corridor
        // may rightly report a taller building close by.
        EXPECT_GE(heights[i], top) << i;
        over += top > 0.0f ? 1 : 0;
    }
    // Without a building under the line, the comparisons above would pass against 0 and prove
    // nothing.
    EXPECT_GT(over, 0) << "the line crosses no building";
    EXPECT_THROW(FlightCorridor::SampleHeights(*parts.Structures, from, to, std::vector<float>(32, 0.0f)),
                 Core::ArgumentError);
}

TEST(FlightCorridorTest, CorridorHeightsRebuildTheFlightWithTheCappedLift)
{
    const JoinFlight::Pose start{{0, 100, 0}, {0, 90, 0}};
    const JoinFlight::Pose end{{1000, 100, 0}, {1000, 90, 0}};
    std::vector<float> ground(33, 0.0f);
    // Over flat ground the lift comes from distance alone and stops at 48; the duration is 1000
    // voxels at 170 per second.
    const JoinFlight terrain = JoinFlight::Between(start, end, ground);
    EXPECT_FLOAT_EQ(terrain.ArcLiftVoxels(), 48.0f);
    EXPECT_NEAR(terrain.Duration(), 1000.0f / 170.0f, 1e-4f);
    struct Case {
        float Tower;
        float Lift;
        std::string Lines;
    };
    // The line runs at height 100 and the tower must be cleared by 40: 200 - 100 + 40 gives 140,
    // and 460 - 100 + 40 gives 400, which is cut to 320 and reported.
    const std::vector<Case> cases = {
        {200, 140, "[woosh] structure-aware arc: lift 48 -> 140 voxels (33 corridor samples)\n"},
        {460, 320,
         "[woosh] corridor tower demands 400 voxels of lift - capped at 320, may still clip (lateral re-route out of "
         "scope)\n[woosh] structure-aware arc: lift 48 -> 320 voxels (33 corridor samples)\n"},
    };
    for (const Case& c : cases) {
        // The tower goes in the middle sample, where the arc reaches its full lift, so the
        // demanded height needs no scaling.
        std::vector<float> heights = ground;
        heights[16] = c.Tower;
        testing::internal::CaptureStdout();
        const JoinFlight rebuilt = FlightCorridor::ApplyHeights(terrain, heights);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.Lines);
        EXPECT_FLOAT_EQ(rebuilt.ArcLiftVoxels(), c.Lift);
        EXPECT_EQ(rebuilt.Start().Eye, start.Eye);
        EXPECT_EQ(rebuilt.End().Target, end.Target);
        // More lift must not change the timing or the end poses; the rebuilt flight differs from
        // the first in its arc.
        EXPECT_FLOAT_EQ(rebuilt.Duration(), terrain.Duration());
    }
    testing::internal::CaptureStdout();
    FlightCorridor::LogSamplingFailed("corridor sample mismatch: 33 ground vs 32 structure");
    FlightCorridor::LogSamplingLate();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[woosh] structure corridor sampling failed (corridor sample mismatch: 33 ground vs 32 structure) - "
              "terrain-only arc\n[woosh] structure corridor not sampled in time - terrain-only arc (best effort)\n");
}

} // namespace
} // namespace Kestrelmoor::Client
