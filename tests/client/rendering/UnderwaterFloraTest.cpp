/*
 * Follows underwater plants from placement to drawing. Placement decides from a column's
 * coordinates and water depth which plants grow there; the scan walks the columns around the eye
 * nearest first, asks a sampler for each one's ground and water, and gathers instances in batches;
 * the models supply a mesh per species and variant. Placement has no random state, so the tests
 * can repeat its hash with the same salts and compare exact values. The scan does keep state: the
 * eye's last column and a dirty flag that the caller clears.
 */
#include "client/rendering/UnderwaterFloraPlacement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/rendering/UnderwaterFloraModels.hpp"
#include "client/rendering/UnderwaterFloraScan.hpp"
#include "worldgen/outdoor/ColumnSample.hpp"

namespace {

using Kestrelmoor::Client::Rendering::FloraPlant;
using Kestrelmoor::Client::Rendering::FloraSpecies;
using Kestrelmoor::Client::Rendering::UnderwaterFloraModels;
using Kestrelmoor::Client::Rendering::UnderwaterFloraScan;
using Kestrelmoor::Client::Rendering::VehicleMesh;
using Kestrelmoor::WorldGen::Outdoor::ColumnSample;
using Placement = Kestrelmoor::Client::Rendering::UnderwaterFloraPlacement;

// A column with ground at 10 and water `depth` voxels deep above it.
ColumnSample Lake(std::int32_t depth)
{
    // For a depth of 20, ground is at 10 and WaterY at 31, which leaves the 20 voxels 11 to 30 for
    // water.
    ColumnSample s;
    s.Ground = 10;
    s.WaterY = 10 + depth + 1;
    return s;
}

// The first columns of a row that pass the cluster test, for collecting plants.
std::vector<std::array<std::int32_t, 2>> PlantableColumns(std::size_t count)
{
    // Walks x from 0 to 255 in rows of rising z. There is no bound on z, so the loop ends only
    // once enough columns have passed.
    std::vector<std::array<std::int32_t, 2>> columns;
    for (std::int32_t z = 0; columns.size() < count; ++z)
        for (std::int32_t x = 0; x < 256 && columns.size() < count; ++x)
            if (Placement::MightHavePlants(x, z))
                columns.push_back({x, z});
    return columns;
}

TEST(UnderwaterFloraTest, HashWidensThe32BitPatterns)
{
    EXPECT_EQ(Placement::Hash(0, 0, 0), 0u);
    EXPECT_EQ(Placement::Hash(1, 2, 3), 0x95FDBEB4u);
    // Pins how a negative coordinate is widened before mixing; a different sign extension would
    // move plants at negative coordinates.
    EXPECT_EQ(Placement::Hash(-1, 0, 0), 0x1CED44A9u);
    EXPECT_NE(Placement::Hash(0, 0, 1), Placement::Hash(0, 0, -1));
}

TEST(UnderwaterFloraTest, ScanOffsetsRunNearestFirstThenByZThenX)
{
    const auto one = Placement::ScanOffsets(1);
    // Pairs are {x, z}. The four neighbours all have distance 1, so the tie is settled by z and
    // then by x, which fixes the order completely.
    const std::vector<Placement::Offset> expected{{0, 0}, {0, -1}, {-1, 0}, {1, 0}, {0, 1}};
    EXPECT_EQ(std::vector<Placement::Offset>(one.begin(), one.end()), expected);
    const auto disc = Placement::ScanOffsets(112);
    EXPECT_EQ(disc.size(), 39381u);
    for (std::size_t i = 1; i < disc.size(); ++i) {
        const auto d = [](const Placement::Offset& o) { return o.first * o.first + o.second * o.second; };
        ASSERT_LE(d(disc[i - 1]), d(disc[i]));
    }
    // The same address on a second call shows that the list is kept per radius and not built
    // again.
    EXPECT_EQ(Placement::ScanOffsets(112).data(), disc.data());
    // Radius 0 still holds the eye's own column.
    EXPECT_EQ(Placement::ScanOffsets(0).size(), 1u);
}

TEST(UnderwaterFloraTest, SpeciesWeightsFollowTheirDepthBands)
{
    struct Case {
        float Depth;
        std::array<float, 4> Weights; // kelp, sea grass, vine, coral fan
    };
    const Case cases[] = {
        {3, {0.0f, 0.5f, 0.0f, 1.0f / 3.0f}},
        {28, {1.0f, 0.0f, 0.0f, 0.0f}},
        {12, {0.2f, 2.0f / 9.0f, 1.0f, 4.0f / 9.0f}},
        {1, {0.0f, 0.0f, 0.0f, 0.0f}},
        {44, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
        for (std::uint8_t s = 0; s < 4; ++s)
            EXPECT_NEAR(Placement::SpeciesWeight(static_cast<FloraSpecies>(s), c.Depth), c.Weights[s], 1e-6f)
                << "depth " << c.Depth << " species " << int{s};
    // The last three arguments are the weights of kelp, sea grass and vine, which add up to the
    // bounds 0.2, 0.7 and 1.2. The first argument picks the first bound above it; 1.2 is below
    // none of them, so the coral fan takes the rest.
    EXPECT_EQ(Placement::PickSpecies(0.1f, 0.2f, 0.5f, 0.5f), FloraSpecies::Kelp);
    EXPECT_EQ(Placement::PickSpecies(0.6f, 0.2f, 0.5f, 0.5f), FloraSpecies::SeaGrass);
    EXPECT_EQ(Placement::PickSpecies(1.1f, 0.2f, 0.5f, 0.5f), FloraSpecies::Vine);
    EXPECT_EQ(Placement::PickSpecies(1.2f, 0.2f, 0.5f, 0.5f), FloraSpecies::CoralFan);
}

TEST(UnderwaterFloraTest, ColumnsGrowOnlyWhatTheirDepthAllows)
{
    const auto columns = PlantableColumns(400);
    std::array<FloraPlant, 4> plants{};
    std::map<FloraSpecies, int> atThree;
    for (const auto& [x, z] : columns) {
        // Depths 1 and 45 lie outside the species' bands, so even a column that passes the cluster
        // test stays empty.
        EXPECT_EQ(Placement::Collect(x, z, 1, plants), 0);
        EXPECT_EQ(Placement::Collect(x, z, 45, plants), 0);
        const std::int32_t deep = Placement::Collect(x, z, 28, plants);
        // At depth 28 kelp is the one species with any weight, so no slot is lost and the result
        // equals the column's full count. The assertion is fatal because the loop below indexes by
        // it.
        ASSERT_EQ(deep, Placement::CountFor(x, z));
        for (std::int32_t i = 0; i < deep; ++i)
            EXPECT_EQ(plants[static_cast<std::size_t>(i)].Species, FloraSpecies::Kelp);
        const std::int32_t shallow = Placement::Collect(x, z, 3, plants);
        for (std::int32_t i = 0; i < shallow; ++i) {
            // The index also serves as the slot number in the height salt below, with slots 17
            // apart. This holds as long as the plants are written in slot order without gaps.
            const FloraPlant& p = plants[static_cast<std::size_t>(i)];
            ++atThree[p.Species];
            // Never above the water: (3 - 1) / nominal height.
            const float t = Placement::Unit(x, z, i * 17 + 7454975 + 1) * 0.6f + 0.7f;
            // At depth 3 there are 2 voxels of room. Sea grass is nominally 2 high, so its scale
            // is capped at 1; the coral fan is 3 high and capped at 2/3.
            EXPECT_FLOAT_EQ(p.HeightScale, std::min(t, p.Species == FloraSpecies::SeaGrass ? 1.0f : 2.0f / 3.0f));
            EXPECT_GE(p.WidthScale, 0.8f);
            EXPECT_LT(p.WidthScale, 1.2f);
            EXPECT_GE(p.OffsetX, -0.4f);
            EXPECT_LT(p.OffsetX, 0.4f);
            EXPECT_LE(p.Variant, 2);
        }
        // A span shorter than the count limits what is written.
        EXPECT_LE(Placement::Collect(x, z, 28, std::span<FloraPlant>(plants.data(), 1)), 1);
    }
    // Must come before the lookups below, because operator[] would insert a missing species and
    // change the size.
    EXPECT_EQ(atThree.size(), 2u);
    const double grass = atThree[FloraSpecies::SeaGrass], coral = atThree[FloraSpecies::CoralFan];
    // The weights at depth 3 are 1/2 and 1/3, so sea grass should take 0.5 / 0.8333 = 0.6 of the
    // plants. The tolerance allows for the limited sample.
    EXPECT_NEAR(grass / (grass + coral), 0.6, 0.06);
    // A column the cluster test rejects never grows plants.
    for (std::int32_t x = 0; x < 200; ++x) {
        if (!Placement::MightHavePlants(x, 1)) {
            EXPECT_EQ(Placement::Collect(x, 1, 28, plants), 0);
        }
    }
}

TEST(UnderwaterFloraTest, SampledColumnsNeedStandingWaterAwayFromRivers)
{
    const auto [x, z] = PlantableColumns(1)[0];
    std::array<FloraPlant, 4> plants{};
    // This column does grow plants at depth 20. The three variants below differ from it in one
    // field each, so their zero comes from that field.
    EXPECT_GT(Placement::CollectColumn(x, z, Lake(20), plants), 0);
    ColumnSample river = Lake(20);
    river.NearRiver = true;
    ColumnSample land = Lake(20);
    land.WaterY = ColumnSample::NoWater;
    ColumnSample dry = Lake(20);
    dry.Ground = dry.WaterY;
    for (const ColumnSample& s : {river, land, dry})
        EXPECT_EQ(Placement::CollectColumn(x, z, s, plants), 0);
}

struct CountingSampler {
    int Calls = 0;
    std::int32_t Depth = 20;
    ColumnSample operator()(std::int64_t, std::int64_t)
    {
        ++Calls;
        return Lake(Depth);
    }
};

TEST(UnderwaterFloraTest, TheScanRunsOnlyWhenTheEyeChangesColumn)
{
    UnderwaterFloraScan scan;
    CountingSampler sampler;
    // The lambda refers to the sampler instead of holding a copy, so the calls are counted in the
    // object that the test reads.
    const UnderwaterFloraScan::ColumnSampler sample = [&sampler](std::int64_t x, std::int64_t z) {
        return sampler(x, z);
    };
    EXPECT_TRUE(scan.Begin(sample, {100.2, 40.0, -50.7}));
    const int first = sampler.Calls;
    EXPECT_GT(first, 0);
    EXPECT_TRUE(scan.Dirty());
    scan.ClearDirty();
    // Both eyes lie in column (100, -51), since -50.7 and -50.01 round down alike. The change of
    // height from 40 to 12 plays no part.
    EXPECT_FALSE(scan.Begin(sample, {100.9, 12.0, -50.01}));
    EXPECT_EQ(sampler.Calls, first);
    EXPECT_FALSE(scan.Dirty());
    EXPECT_TRUE(scan.Begin(sample, {101.0, 40.0, -50.7}));
    EXPECT_GT(sampler.Calls, first);
    EXPECT_TRUE(scan.Dirty());
    // Instances stand on the ground of their column, inside it.
    for (const std::uint32_t key : scan.Batches().ActiveKeys())
        for (const auto& instance : scan.Batches().ListOf(key)) {
            // Ground is at 10, so a plant's foot is at 11, the top of that voxel.
            EXPECT_FLOAT_EQ(instance.PosYaw.y, 11.0f);
            EXPECT_LE(std::abs(instance.PosYaw.x - 101.5f), 112.5f);
        }
    // A NaN coordinate becomes 0, and -0.5 rounds down to -1, not towards zero.
    EXPECT_EQ(UnderwaterFloraScan::EyeColumn({std::nan(""), 0.0, -0.5}),
              (std::pair<std::int32_t, std::int32_t>{0, -1}));
    // Values beyond 32 bits are clamped first, as converting them directly would be undefined
    // behaviour.
    EXPECT_EQ(UnderwaterFloraScan::EyeColumn({1e12, 0.0, -1e12}),
              (std::pair<std::int32_t, std::int32_t>{std::numeric_limits<std::int32_t>::max(),
                                                     std::numeric_limits<std::int32_t>::min()}));
}

TEST(UnderwaterFloraTest, AboveTheCapTheFarthestPlantsAreDropped)
{
    CountingSampler sampler;
    sampler.Depth = 12;
    const UnderwaterFloraScan::ColumnSampler sample = [&sampler](std::int64_t x, std::int64_t z) {
        return sampler(x, z);
    };
    const auto distances = [](const UnderwaterFloraScan& scan) {
        std::vector<float> out;
        // Flooring removes a plant's offset within its column. The eye is in column (0, 0), so the
        // result is the column distance by which the scan is ordered. Batches are grouped by key,
        // not by distance, hence the sort.
        for (const std::uint32_t key : scan.Batches().ActiveKeys())
            for (const auto& instance : scan.Batches().ListOf(key))
                out.push_back(std::hypot(std::floor(instance.PosYaw.x), std::floor(instance.PosYaw.z)));
        std::sort(out.begin(), out.end());
        return out;
    };
    UnderwaterFloraScan full;
    full.Begin(sample, {0.5, 0.0, 0.5});
    const std::vector<float> all = distances(full);
    ASSERT_GT(all.size(), 3000u);
    // The uncapped scan must stay below the default limit, or it would itself have dropped plants
    // and be no reference.
    ASSERT_LT(all.size(), UnderwaterFloraScan::MaxInstances);
    UnderwaterFloraScan capped(3000);
    capped.Begin(sample, {0.5, 0.0, 0.5});
    const std::vector<float> kept = distances(capped);
    ASSERT_EQ(kept.size(), 3000u);
    // The kept plants are the nearest ones: none is farther than the nearest dropped column.
    EXPECT_LE(kept.back(), all[3000]);
    EXPECT_LT(kept.back(), all.back());
}

TEST(UnderwaterFloraTest, FirstScanOffsetCallsFromEightThreadsComputeOnce)
{
    // A radius no other test asks for, so these calls are the first.
    std::array<const Placement::Offset*, 8> seen{};
    std::vector<std::thread> threads;
    // Each thread writes its own element and all are joined before the array is read, so the test
    // itself needs no lock. The index is captured by value because the loop goes on changing it.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = Placement::ScanOffsets(97).data(); });
    for (auto& t : threads)
        t.join();
    for (const auto* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(Placement::ScanOffsets(97).size(), Placement::ScanOffsets(97).size());
}

TEST(UnderwaterFloraTest, ModelsMatchTheirNominalHeights)
{
    struct Case {
        std::int32_t Species;
        float Height;
        float Width;
    };
    const Case cases[] = {{0, 56, 5}, {1, 16, 5}, {2, 32, 3}, {3, 24, 12}};
    for (const Case& c : cases) {
        for (std::int32_t variant = 0; variant < 3; ++variant) {
            const VehicleMesh mesh = UnderwaterFloraModels::Build(c.Species, variant);
            EXPECT_FLOAT_EQ(mesh.Max[1] - mesh.Min[1], c.Height) << c.Species;
            EXPECT_FLOAT_EQ(mesh.Max[0] - mesh.Min[0], c.Width) << c.Species;
            // The mesh is built in eighths of a voxel: kelp's 56 units are 7 voxels. Placement
            // caps heights by the nominal value, so a model that outgrows it would rise out of the
            // water.
            EXPECT_FLOAT_EQ(c.Height / 8.0f, Placement::NominalHeightVox(static_cast<FloraSpecies>(c.Species)));
        }
        EXPECT_NE(UnderwaterFloraModels::Build(c.Species, 1), UnderwaterFloraModels::Build(c.Species, 2));
    }
    // An unknown species gives the mesh of species 1, variant 0, even though variant 2 was asked
    // for.
    EXPECT_EQ(UnderwaterFloraModels::Build(9, 2), UnderwaterFloraModels::Build(1, 0));
}

} // namespace
