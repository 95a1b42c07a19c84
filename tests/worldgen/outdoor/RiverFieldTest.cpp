#include "worldgen/outdoor/RiverField.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "fixtures/SharedOutdoorStack.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

constexpr std::uint64_t RiverSeed = 77;

const OutdoorStack& RiverStack()
{
    return SharedOutdoorStack(RiverSeed);
}
const RiverField& Rivers()
{
    return *RiverStack().Rivers;
}

TEST(RiverFieldTest, IntegerSquareRoot)
{
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {-5, 0},
        {0, 0},
        {1, 1},
        {2, 1},
        {3, 1},
        {4, 2},
        {99, 9},
        {100, 10},
        {101, 10},
        {(1ll << 62) - 1, (1ll << 31) - 1},
        {1ll << 62, 1ll << 31},
        {std::numeric_limits<std::int64_t>::max(), 3037000499},
    };
    for (auto [n, root] : cases)
        EXPECT_EQ(RiverField::ISqrt(n), root) << n;
}

TEST(RiverFieldTest, SpawnCellsAreSuppressed)
{
    for (std::int64_t cz = -3; cz <= 2; ++cz)
        for (std::int64_t cx = -3; cx <= 2; ++cx)
            EXPECT_EQ(RiverField::IsSpawnSuppressed(cx, cz), (cx == -1 || cx == 0) && (cz == -1 || cz == 0));
}

// Neighbouring cells compute the same crossing point, so the polyline is continuous; points keep
// their water level at -6 or above and their half width in 12 ... 24.
TEST(RiverFieldTest, RiverPointsMeetAndStayInRange)
{
    const TerrainTier& terrain = *RiverStack().Terrain;
    int lowWater = 0;
    for (std::int64_t cz = -20; cz < 20; ++cz)
        for (std::int64_t cx = -20; cx < 20; ++cx) {
            EXPECT_EQ(Rivers().EdgePoint(cx, cz, 1), Rivers().EdgePoint(cx + 1, cz, 3));
            EXPECT_EQ(Rivers().EdgePoint(cx, cz, 2), Rivers().EdgePoint(cx, cz + 1, 0));
            const auto c = Rivers().CenterPoint(cx, cz);
            EXPECT_GE(c.X, 4096 * cx + 1024);
            EXPECT_LE(c.X, 4096 * cx + 3071);
            EXPECT_GE(c.Z, 4096 * cz + 1024);
            EXPECT_LE(c.Z, 4096 * cz + 3071);
            for (const auto& p : {c, Rivers().NsEdge(cx, cz), Rivers().WeEdge(cx, cz)}) {
                EXPECT_GE(p.Y, -6);
                EXPECT_GE(p.W, 12);
                EXPECT_LE(p.W, 24);
            }
            const std::int32_t h = terrain.GetCell(cx, cz).Height;
            EXPECT_EQ(c.Y, std::max(h - 3, -6));
            if (h <= -3) {
                EXPECT_EQ(c.Y, -6);
                ++lowWater;
            }
            EXPECT_EQ(Rivers().NsEdge(cx, cz).Z, 4096 * cz);
            EXPECT_EQ(Rivers().NsEdge(cx, cz).Y,
                      std::max(std::min(h, std::int32_t{terrain.GetCell(cx, cz - 1).Height}) - 3, -6));
            EXPECT_EQ(Rivers().WeEdge(cx, cz).X, 4096 * cx);
        }
    EXPECT_GT(lowWater, 0);
}

struct RiverReference {
    double Distance = std::numeric_limits<double>::infinity();
    bool Found = false;
};

// The nearest river segment of the 3 x 3 cells around a column by floating-point geometry,
// independent of the field's integer steps.
RiverReference NearestSegment(std::int64_t x, std::int64_t z)
{
    const TerrainTier& terrain = *RiverStack().Terrain;
    RiverReference best;
    for (std::int64_t dz = -1; dz <= 1; ++dz)
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const std::int64_t cx = (x >> 12) + dx, cz = (z >> 12) + dz;
            const std::uint8_t rivers = terrain.GetCell(cx, cz).Rivers;
            if (rivers == 0 || RiverField::IsSpawnSuppressed(cx, cz))
                continue;
            const auto p = Rivers().CenterPoint(cx, cz);
            for (std::int32_t k = 0; k < 4; ++k) {
                if ((rivers & (1 << k)) == 0)
                    continue;
                const auto e = Rivers().EdgePoint(cx, cz, k);
                const double ddx = double(e.X - p.X), ddz = double(e.Z - p.Z);
                const double t = std::clamp(((x - p.X) * ddx + (z - p.Z) * ddz) / (ddx * ddx + ddz * ddz), 0.0, 1.0);
                const double d = std::hypot(x - (p.X + t * ddx), z - (p.Z + t * ddz));
                if (d < best.Distance)
                    best = RiverReference{d, true};
            }
        }
    return best;
}

TEST(RiverFieldTest, NearestSegmentAgreesWithGeometry)
{
    int found = 0, far = 0;
    for (std::int64_t i = 0; i < 6000; ++i) {
        const std::int64_t x = -40000 + (i * 7919) % 80000, z = -40000 + (i * 6007) % 80000;
        RiverSample s{1, 2, 3, 4};
        const bool hit = Rivers().TrySample(x, z, 700, s);
        const RiverReference ref = NearestSegment(x, z);
        if (!hit) {
            EXPECT_EQ(s, RiverSample{});
            EXPECT_TRUE(!ref.Found || ref.Distance > 698.0) << x << "," << z;
            far += ref.Found;
            continue;
        }
        ++found;
        ASSERT_TRUE(ref.Found);
        EXPECT_LE(s.Distance, 700);
        // The nearest point is truncated per axis (up to 1 voxel each) and the root rounded down.
        EXPECT_NEAR(s.Distance, ref.Distance, 2.5) << x << "," << z;
        EXPECT_GE(s.HalfWidth, 12);
        EXPECT_LE(s.HalfWidth, 24);
        EXPECT_GE(s.WaterLevel, -6);
        EXPECT_GE(s.Along, 0);
    }
    EXPECT_GT(found, 200);
    EXPECT_GT(far, 0);
}

// The cut-off: a column 513 ... 767 voxels from the nearest river is found within 768 only.
TEST(RiverFieldTest, MaxDistanceCutsOff)
{
    int checked = 0;
    for (std::int64_t i = 0; i < 20000 && checked < 30; ++i) {
        const std::int64_t x = -40000 + (i * 7919) % 80000, z = -40000 + (i * 6007) % 80000;
        RiverSample wide;
        if (!Rivers().TrySample(x, z, 768, wide) || wide.Distance <= 512)
            continue;
        RiverSample narrow{9, 9, 9, 9};
        EXPECT_FALSE(Rivers().TrySample(x, z, 512, narrow));
        EXPECT_EQ(narrow, RiverSample{});
        RiverSample exact;
        EXPECT_TRUE(Rivers().TrySample(x, z, wide.Distance, exact));
        EXPECT_EQ(exact, wide);
        EXPECT_FALSE(Rivers().TrySample(x, z, wide.Distance - 1, exact));
        ++checked;
    }
    EXPECT_EQ(checked, 30);
}

// At a river cell's centre point the distance and the distance along are 0 and the level and
// width are the centre's own.
TEST(RiverFieldTest, CentrePointsSampleTheirOwnValues)
{
    const TerrainTier& terrain = *RiverStack().Terrain;
    int checked = 0;
    for (std::int64_t cz = -20; cz < 20; ++cz)
        for (std::int64_t cx = -20; cx < 20; ++cx) {
            if (terrain.GetCell(cx, cz).Rivers == 0 || RiverField::IsSpawnSuppressed(cx, cz))
                continue;
            const auto p = Rivers().CenterPoint(cx, cz);
            RiverSample s;
            ASSERT_TRUE(Rivers().TrySample(p.X, p.Z, 512, s));
            EXPECT_EQ(s.Distance, 0);
            // Another cell's segment may pass exactly as close; only then can the values differ.
            if (NearestSegment(p.X, p.Z).Distance == 0.0) {
                EXPECT_EQ(s.Along, 0);
                EXPECT_EQ(s.WaterLevel, p.Y);
                EXPECT_EQ(s.HalfWidth, p.W);
            }
            ++checked;
        }
    EXPECT_GT(checked, 20);
}

// A walk of neighbouring columns that asks for different reaches in turn gets from the field what
// a fresh field (nothing remembered) answers for each column alone: what the walk remembers of a
// terrain cell's rivers serves only columns whose cells in reach it holds.
TEST(RiverFieldTest, AWalkOfColumnsAnswersAsFreshQueries)
{
    const std::int64_t reaches[] = {700, 60, 4096, 300, 1500};
    int near = 0;
    for (std::int64_t cz = -20; cz < 20; ++cz)
        for (std::int64_t cx = -20; cx < 20; ++cx) {
            if (RiverStack().Terrain->GetCell(cx, cz).Rivers == 0 || RiverField::IsSpawnSuppressed(cx, cz))
                continue;
            // Across the cell's centre point, through its edges and into the next cells.
            const auto p = Rivers().CenterPoint(cx, cz);
            for (std::int64_t i = 0; i < 120; ++i) {
                const std::int64_t x = p.X - 3000 + 50 * i, z = p.Z + 2400 - 40 * i;
                const std::int64_t reach = reaches[i % 5];
                RiverSample walked, fresh;
                const bool hit = Rivers().TrySample(x, z, reach, walked);
                EXPECT_EQ(hit, RiverField(RiverSeed, RiverStack().Terrain).TrySample(x, z, reach, fresh))
                    << x << "," << z << " within " << reach;
                EXPECT_EQ(walked, fresh) << x << "," << z << " within " << reach;
                near += hit;
            }
        }
    EXPECT_GT(near, 500);
}

// Columns of the spawn cells never see their own cells' rivers, only those of neighbouring cells.
TEST(RiverFieldTest, SpawnCellsOnlySeeNeighbouringRivers)
{
    int neighbourRivers = 0;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        const OutdoorStack& s = SharedOutdoorStack(seed);
        for (std::int64_t z = -4096; z < 4096; z += 61)
            for (std::int64_t x = -4096; x < 4096; x += 67) {
                RiverSample sample;
                if (!s.Rivers->TrySample(x, z, 4096, sample))
                    continue;
                ++neighbourRivers;
                // Every segment the field can have used lies in a non-suppressed cell, so the
                // distance is at least the distance to the 2 x 2 spawn block's border.
                const std::int64_t inside = std::min({x + 4096, 4095 - x, z + 4096, 4095 - z});
                EXPECT_GE(sample.Distance, inside) << seed << ": " << x << "," << z;
            }
    }
    EXPECT_GT(neighbourRivers, 0);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
