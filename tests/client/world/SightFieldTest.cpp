#include "client/world/SightField.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ExpectError.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using Core::Worlds::ChunkCoord;
using Occluder = SightField::Occluder;
using WorldGen::Structures::VoxelBox;

constexpr float Inf = INFINITY;
constexpr std::int32_t R = 8;
constexpr float EyeHeight = 16.0f;

// A block four columns deep (x 64..192, columns 2..5 east of the eye) spanning the whole grid in
// z, from the ground to `top`.
Occluder Wall(std::int64_t top, bool glassy)
{
    return {VoxelBox{64, 0, -256, 192, top, 288}, glassy};
}

SightField BuildAtOrigin(const std::vector<Occluder>& occluders)
{
    return SightField::Build({0, 0, 0}, R, EyeHeight, occluders);
}

TEST(SightFieldTest, ColumnsBehindAWallGetTheHorizonOfTheSightLinesOverIt)
{
    const SightField field = BuildAtOrigin({Wall(80, false)});
    EXPECT_EQ(field.Size(), 17);
    // Column 4 east: the line over column 2's top (80) at t = 1/2 arrives at (80 - 16) / 0.5 + 16 =
    // 144, over column 3 at t = 3/4 lower; column 3 itself sees column 2 at t = 2/3 (112). The
    // eroded horizon is the lowest among the column and its four neighbours: the diagonal lines
    // to (4, +-1) cross column 3 at t = 0.73 (103.96).
    EXPECT_NEAR(field.SolidHorizon(4, 0), 103.9596f, 1e-3f);
    EXPECT_NEAR(field.SolidHorizon(5, 0), 97.5843f, 1e-3f);
    EXPECT_EQ(field.SolidHorizon(7, 0), 208.0f);
    // In front of the wall, on the wall's own first columns and on the far side of the eye:
    // nothing is hidden.
    for (const std::int32_t dx : {-7, -1, 0, 1, 2, 3})
        EXPECT_EQ(field.SolidHorizon(dx, 0), -Inf) << dx;
    EXPECT_EQ(field.GlassHorizon(4, 0), -Inf);
    EXPECT_EQ(field.OccludedColumnCount(), 64);
}

TEST(SightFieldTest, GridBorderIsNeverHiddenAndTheInteriorStartsOpen)
{
    // Occluders everywhere, taller than any sight line can clear.
    const SightField field = BuildAtOrigin({{VoxelBox{-1000, 0, -1000, 1000, 5000, 1000}, false}});
    for (std::int32_t d = -R; d <= R; ++d) {
        EXPECT_EQ(field.SolidHorizon(d, -R), -Inf);
        EXPECT_EQ(field.SolidHorizon(d, R), -Inf);
        EXPECT_EQ(field.SolidHorizon(-R, d), -Inf);
        EXPECT_EQ(field.SolidHorizon(R, d), -Inf);
    }
    EXPECT_GT(field.SolidHorizon(5, 5), 5000.0f);

    const SightField empty = BuildAtOrigin({});
    EXPECT_EQ(empty.OccludedColumnCount(), 0);
    EXPECT_EQ(empty.InteriorFloor(0, 0), Inf);
    EXPECT_EQ(empty.InteriorCeiling(0, 0), -Inf);
}

TEST(SightFieldTest, EnvelopesNeedTwoVoxelsToSpareAroundTheWholeFootprint)
{
    // Columns -5 and -4 in x (voxels -160..-96) and -4 in z (-128..-96): 2 voxels to spare makes
    // them interior, 1 does not.
    const SightField field = BuildAtOrigin({{VoxelBox{-162, 10, -130, -94, 100, -94}, false},
                                            {VoxelBox{-161, 0, -65, -127, 300, -31}, false}, // 1 to spare
                                            {VoxelBox{-162, 20, -130, -126, 60, -94}, false}});
    EXPECT_EQ(field.InteriorFloor(-5, -4), 10.0f);
    EXPECT_EQ(field.InteriorCeiling(-5, -4), 96.0f);
    EXPECT_EQ(field.InteriorFloor(-4, -4), 10.0f);
    EXPECT_EQ(field.InteriorCeiling(-4, -4), 96.0f);
    EXPECT_EQ(field.InteriorFloor(-5, -2), Inf);
    EXPECT_EQ(field.InteriorCeiling(-5, -2), -Inf);
    // A second enclosing volume lowers the floor only where it encloses; its lower top keeps the
    // higher ceiling.
    const SightField both = BuildAtOrigin({{VoxelBox{-162, 10, -130, -94, 100, -94}, false},
                                           {VoxelBox{-162, -20, -130, -126, 60, -94}, false}});
    EXPECT_EQ(both.InteriorFloor(-5, -4), -20.0f);
    EXPECT_EQ(both.InteriorCeiling(-5, -4), 96.0f);
    EXPECT_EQ(both.InteriorFloor(-4, -4), 10.0f);
}

TEST(SightFieldTest, DemotionPenaltyScalesTheHorizontalDistanceByTheStrongestFactor)
{
    const SightField solid = BuildAtOrigin({Wall(80, false)});
    const SightField glass = BuildAtOrigin({Wall(80, true)});
    // Solid horizon 48.98 and glass horizon 103.96 at column 4 east.
    const SightField mixed = BuildAtOrigin({Wall(40, false), Wall(80, true)});
    // A large block over columns 2..7 (2 voxels to spare on column 2): column 5 lies inside it and
    // behind its near part (solid horizon 432, floor 0, ceiling 116).
    const SightField block = BuildAtOrigin({{VoxelBox{62, 0, -258, 258, 120, 290}, false}});
    const SightField envelope = BuildAtOrigin({{VoxelBox{-162, 0, -130, -94, 100, -94}, false}});

    struct Case {
        const char* Name;
        const SightField& Field;
        ChunkCoord Chunk;
        bool Occlusion;
        bool Interior;
        float Penalty;
    };
    const Case cases[] = {
        {"hidden behind solid", solid, {4, 2, 0}, true, true, 16.0f * 7.0f},
        {"top reaches the horizon", solid, {4, 3, 0}, true, true, 0.0f},
        {"occlusion off", solid, {4, 2, 0}, false, true, 0.0f},
        {"in front of the wall", solid, {1, 0, 0}, true, true, 0.0f},
        {"behind glass", glass, {4, 2, 0}, true, false, 16.0f * 1.5f},
        {"below both horizons", mixed, {4, 0, 0}, true, false, 16.0f * 7.0f},
        {"between the horizons", mixed, {4, 1, 0}, true, false, 16.0f * 1.5f},
        {"above both", mixed, {4, 4, 0}, true, false, 0.0f},
        {"hidden interior keeps 8", block, {5, 2, 0}, true, true, 25.0f * 7.0f},
        {"interior only", block, {5, 2, 0}, false, true, 25.0f * 5.0f},
        {"envelope", envelope, {-4, 0, -4}, false, true, 32.0f * 5.0f},
        {"envelope up to its ceiling", envelope, {-4, 2, -4}, false, true, 32.0f * 5.0f},
        {"above the ceiling", envelope, {-4, 3, -4}, false, true, 0.0f},
        {"below the floor", envelope, {-4, -1, -4}, false, true, 0.0f},
        {"interior off", envelope, {-4, 0, -4}, true, false, 0.0f},
        {"outside the grid", solid, {9, 0, 0}, true, true, 0.0f},
        {"far outside the grid", solid, {-2147483647 - 1, 0, 2147483647}, true, true, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.Field.DemotionPenalty(c.Chunk, c.Occlusion, c.Interior), c.Penalty) << c.Name;

    EXPECT_FLOAT_EQ(mixed.OcclusionPenalty({4, 1, 0}), 24.0f);
    EXPECT_FLOAT_EQ(block.InteriorDemotion({5, 2, 0}), 125.0f);
    EXPECT_FLOAT_EQ(envelope.OcclusionPenalty({-4, 0, -4}), 0.0f);
}

TEST(SightFieldTest, GridFollowsTheEyeColumn)
{
    // The wall of the first test moved with the eye to column (10, -7): same horizons there.
    const std::vector<Occluder> moved = {{VoxelBox{384, 0, -480, 512, 80, 64}, false}};
    const SightField field = SightField::Build({10, 3, -7}, R, EyeHeight, moved);
    EXPECT_EQ(field.CentreX(), 10);
    EXPECT_EQ(field.CentreZ(), -7);
    EXPECT_NEAR(field.SolidHorizon(4, 0), 103.9596f, 1e-3f);
    EXPECT_FLOAT_EQ(field.DemotionPenalty({14, 2, -7}, true, true), 112.0f);
    EXPECT_FLOAT_EQ(field.DemotionPenalty({4, 2, 0}, true, true), 0.0f);
}

TEST(SightFieldTest, EmptyOccludersAndBadRadiusAndTextForm)
{
    // An inverted box covers nothing, even where its corners span columns.
    const SightField field = BuildAtOrigin({{VoxelBox{64, 80, -256, 192, 0, 288}, false}});
    EXPECT_EQ(field.OccludedColumnCount(), 0);

    const SightField single = SightField::Build({0, 0, 0}, 0, 0.0f, std::vector<Occluder>{Wall(80, false)});
    EXPECT_EQ(single.Size(), 1);
    EXPECT_EQ(single.SolidHorizon(0, 0), -Inf);
    TestFixtures::ExpectError<Core::ArgumentOutOfRangeError>(
        [] { SightField::Build({0, 0, 0}, -1, 0.0f, {}); }, "The sight-field radius must not be negative.",
        "radius");

    EXPECT_EQ((Occluder{VoxelBox{1, 2, 3, 4, 5, 6}, true}).ToString(),
              "Occluder { Bounds = VoxelBox { MinX = 1, MinY = 2, MinZ = 3, MaxX = 4, MaxY = 5, MaxZ = 6, SizeX = 3, "
              "SizeY = 3, SizeZ = 3, IsEmpty = False }, Glassy = True }");
}

} // namespace
} // namespace Kestrelmoor::Client::World
