/*
 * Checks the plan of chunks around a start point: which columns, in what order and how high, and
 * also the radius, station and camera pose that go with it. Columns folds the flat chunk list back
 * into columns and checks on the way that each one comes as an unbroken run, so the tests that use
 * it check this too. Flat ground turns the expected heights into plain sums, which are divided by
 * the chunk size of 32 and rounded down.
 */
#include "client/boot/SpawnPregen.hpp"

#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/SmallPregenWorld.hpp"

namespace Kestrelmoor::Client {
namespace {

using Core::Worlds::ChunkCoord;

// The height is captured by value, since the returned function outlives this parameter.
SpawnPregen::GroundHeight Flat(std::int32_t height)
{
    return [height](std::int64_t, std::int64_t) { return height; };
}

// The Y range planned for each column, and the columns in the order they come.
struct PlannedColumns {
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::int32_t, std::int32_t>> Range;
    std::vector<std::pair<std::int32_t, std::int32_t>> Order;
};

PlannedColumns Columns(const std::vector<ChunkCoord>& chunks)
{
    PlannedColumns columns;
    for (const ChunkCoord& c : chunks) {
        const std::pair key{c.X, c.Z};
        // try_emplace leaves an existing entry alone, so added tells a column's first chunk from
        // its later ones.
        auto [it, added] = columns.Range.try_emplace(key, c.Y, c.Y);
        if (added) {
            columns.Order.push_back(key);
        } else {
            // A column's chunks come together, bottom to top.
            EXPECT_EQ(columns.Order.back(), key);
            // The second value is the top so far: chunks 0, 1, 3 would fail at 3, where 2 is
            // expected.
            EXPECT_EQ(c.Y, it->second.second + 1);
            it->second.second = c.Y;
        }
    }
    return columns;
}

std::int64_t DistanceSquared(std::pair<std::int32_t, std::int32_t> column, std::int64_t cx, std::int64_t cz)
{
    // A column's centre is 16 voxels past its low edge, so column -1 has it at -16. The 32ll makes
    // the sums 64-bit.
    const std::int64_t dx = 32ll * column.first + 16 - cx;
    const std::int64_t dz = 32ll * column.second + 16 - cz;
    return dx * dx + dz * dz;
}

TEST(SpawnPregenTest, PlanCoversExactlyTheColumnsWithinTheRadiusNearestFirstInScanOrderOnTies)
{
    struct Case {
        std::int64_t Cx, Cz;
        std::int32_t Radius;
    };
    // Around (16, 16) with radius 64, column (2, 0) has its centre at 80, exactly 64 away, and
    // still counts. Radius 17 around (1000, -1000) leaves the single column (31, -32).
    for (const Case& c :
         {Case{0, 0, 48}, Case{-5, 7, 100}, Case{16, 16, 64}, Case{-100000, 250000, 300}, Case{1000, -1000, 17}}) {
        SCOPED_TRACE(testing::Message() << c.Cx << "," << c.Cz << " r=" << c.Radius);
        const PlannedColumns planned = Columns(SpawnPregen::PlanChunks(Flat(10), c.Cx, c.Cz, c.Radius, 10));
        // Every column whose centre lies within the radius, found by a wide independent scan.
        std::vector<std::pair<std::int32_t, std::int32_t>> expected;
        // The division truncates toward zero, so a negative start can land one column too high;
        // the extra 2 makes up for it. Centre 0 with radius 48 scans from -3 to 4.
        const auto lowX = static_cast<std::int32_t>((c.Cx - c.Radius) / 32 - 2);
        const auto lowZ = static_cast<std::int32_t>((c.Cz - c.Radius) / 32 - 2);
        for (std::int32_t z = lowZ; z < lowZ + c.Radius / 16 + 5; ++z)
            for (std::int32_t x = lowX; x < lowX + c.Radius / 16 + 5; ++x)
                if (DistanceSquared({x, z}, c.Cx, c.Cz) <= static_cast<std::int64_t>(c.Radius) * c.Radius)
                    expected.emplace_back(x, z);
        // A stable sort keeps equally distant columns in scan order, z before x, which is the
        // order the plan must follow.
        std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
            return DistanceSquared(a, c.Cx, c.Cz) < DistanceSquared(b, c.Cx, c.Cz);
        });
        EXPECT_EQ(planned.Order, expected);
    }
}

TEST(SpawnPregenTest, PlanOfFourEqualColumnsKeepsZThenXOrder)
{
    // The centre is the corner where four columns meet, each at 16² + 16² = 512. The next ones, at
    // 48² + 16² = 2560, lie beyond 48² = 2304.
    const auto chunks = SpawnPregen::PlanChunks(Flat(10), 0, 0, 48, 10);
    const PlannedColumns planned = Columns(chunks);
    ASSERT_EQ(planned.Order.size(), 4u);
    const std::vector<std::pair<std::int32_t, std::int32_t>> order = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
    EXPECT_EQ(planned.Order, order);
    // Ground 10 near the centre: from chunk floor(2 / 32) = 0 to floor(650 / 32) = 20.
    EXPECT_EQ(chunks.front(), ChunkCoord(-1, 0, -1));
    EXPECT_EQ(chunks.size(), 4u * 21u);
    EXPECT_EQ(SpawnPregen::PlanChunks(Flat(10), 0, 0, 48, 10), chunks);
}

TEST(SpawnPregenTest, HeadroomShrinksWithDistanceFromTheCentre)
{
    // Centred on column (0, 0), so column (k, 0) lies 32·k voxels away.
    const PlannedColumns planned = Columns(SpawnPregen::PlanChunks(Flat(10), 16, 16, 1100, 10));
    struct Case {
        std::int32_t Column;
        std::int32_t TopChunk;
    };
    // A column exactly on a limit belongs to the nearer band: 768 still gets 640 voxels above the
    // ground and 1024 still gets 256.
    for (const Case& c : {Case{0, 20},  // 640 up: 650 / 32
                          Case{24, 20}, // exactly 768 away
                          Case{25, 8},  // 256 up: 266 / 32
                          Case{32, 8},  // exactly 1024 away
                          Case{33, 2},  // 80 up: 90 / 32
                          Case{-34, 2}}) {
        SCOPED_TRACE(c.Column);
        const auto it = planned.Range.find({c.Column, 0});
        ASSERT_NE(it, planned.Range.end());
        EXPECT_EQ(it->second, std::pair(0, c.TopChunk));
    }
    EXPECT_FALSE(planned.Range.contains({35, 0})); // 1120 away
}

TEST(SpawnPregenTest, VerticalRangeFollowsGroundAndAnchorWithinTheWorldLimits)
{
    struct Case {
        std::int32_t Ground;
        std::int32_t Anchor;
        std::int32_t LowChunk;
        std::int32_t HighChunk;
    };
    // One column, far enough for the 80-voxel headroom: radius 1100 around (0, 0) and the column
    // (33, 0) at 1072 voxels; the centre column gets 640.
    for (const Case& c : {Case{-100, 300, -4, 10},  // 8 below the ground, 24 above the anchor
                          Case{300, -100, -4, 11},  // 8 below the anchor, 80 above the ground
                          Case{-5000, 0, -16, 0},   // never below -512
                          Case{5000, 0, -1, 47}}) { // never above 1535
        SCOPED_TRACE(testing::Message() << c.Ground << " / " << c.Anchor);
        const PlannedColumns planned = Columns(SpawnPregen::PlanChunks(Flat(c.Ground), 0, 16, 1100, c.Anchor));
        // For the first case the low end is -108, and rounding down gives chunk -4 where
        // truncation would give -3. The high end is the larger of -100 + 80 and 300 + 24, so 324
        // and chunk 10.
        EXPECT_EQ(planned.Range.at({33, 0}), std::pair(c.LowChunk, c.HighChunk));
        for (const auto& [column, range] : planned.Range) {
            EXPECT_GE(range.first, -16);
            EXPECT_LE(range.second, 47);
        }
    }
}

TEST(SpawnPregenTest, PlanRadiusReachesPastTheSpawnAndAtLeast1024)
{
    struct Case {
        std::int32_t Requested;
        std::int64_t CenterX, CenterZ, SpawnX, SpawnZ;
        std::int32_t Radius;
    };
    // The radius is the largest of the request, 1024 and the truncated straight-line distance plus
    // 256; the first case gives 3000 + 256 = 3256.
    for (const Case& c : {Case{2000, 3008, 8, 8, 8, 3256},   // a station 3,000 off
                          Case{500, 8, 8, 8, 8, 1024},       // a station at the spawn
                          Case{2000, 8, 8, 8, 8, 2000},      // no station: the spawn
                          Case{5000, -2992, 8, 8, 8, 5000},  // asked for more than needed
                          Case{100, 3000, 4000, 0, 0, 5256}, // 5,000 off diagonally
                          Case{0, 1000, 0, 0, 1, 1256}}) {   // 1000.0005 truncates to 1000
        SCOPED_TRACE(c.Radius);
        EXPECT_EQ(SpawnPregen::PlanRadius(c.Requested, c.CenterX, c.CenterZ, c.SpawnX, c.SpawnZ), c.Radius);
    }
}

using TestFixtures::ListedStations;

Simulation::RailStation Station(std::int32_t id, std::int64_t x, std::int64_t z)
{
    Simulation::RailStation s;
    s.Id = id;
    s.Platform = {x, 40, z};
    s.Name = "S" + std::to_string(id);
    return s;
}

TEST(SpawnPregenTest, NearestStationByChebyshevDistanceEarlierOnTies)
{
    struct Case {
        std::vector<Simulation::RailStation> Stations;
        std::optional<std::int32_t> Picked;
    };
    // The distance is the larger of the x and z offsets, so (300, 300) counts as 300 although the
    // straight line is about 424.
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{Station(1, 9000, 0)}, std::nullopt},                                // beyond 8192
        {{Station(1, 300, 300), Station(2, 400, 0)}, 1},                      // 300 beats 400 (not Euclidean)
        {{Station(1, 0, -500), Station(2, 500, 0), Station(3, 200, 200)}, 3}, // smallest wins anywhere
        {{Station(1, -250, 0), Station(2, 0, 250)}, 1},                       // equal: the earlier
        {{Station(1, 8192, -8192)}, 1},                                       // on the limit
    };
    for (const Case& c : cases) {
        const ListedStations rail(c.Stations);
        const auto found = SpawnPregen::NearestStation(rail, 0, 0, SpawnPregen::StationSearchVoxels);
        // An ASSERT, so that a mismatch stops the test before Picked is read while empty.
        ASSERT_EQ(found.has_value(), c.Picked.has_value());
        if (found) {
            EXPECT_EQ(found->Id, *c.Picked);
        }
    }
}

TEST(SpawnPregenTest, StationOverlookStandsBeyondTheStationAsSeenFromTheSpawn)
{
    struct Case {
        glm::vec3 Platform, From, Eye;
    };
    // The eye goes 96 voxels further along the horizontal line from the start point through the
    // platform, and 56 up. From (30, 40) that direction is (-0.6, -0.8), giving -57.6 and -76.8;
    // the height of the start point plays no part. An offset of 0.01 on both axes counts as
    // straight above and falls back to +Z.
    for (const Case& c :
         {Case{{100, 50, 100}, {100, 10, 0}, {100, 106, 196}}, Case{{0, 50, 0}, {30, 0, 40}, {-57.6f, 106, -76.8f}},
          Case{{100, 50, 100}, {100, 200, 100}, {100, 106, 196}}, // straight above: +Z
          Case{{100, 50, 100}, {100.01f, -9, 100.01f}, {100, 106, 196}}}) {
        const SpawnPregen::Pose pose = SpawnPregen::StationOverlook(c.Platform, c.From, 56, 96);
        EXPECT_NEAR(pose.Eye.x, c.Eye.x, 1e-3);
        EXPECT_NEAR(pose.Eye.y, c.Eye.y, 1e-3);
        EXPECT_NEAR(pose.Eye.z, c.Eye.z, 1e-3);
        EXPECT_EQ(pose.Target, c.Platform);
    }
}

} // namespace
} // namespace Kestrelmoor::Client
