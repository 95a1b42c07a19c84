/*
 * Checks how a RegionTier gives each region cell a kind and a danger. City and town cones make up
 * an influence field of 0 ... 1024; KindsFor turns the field and the terrain below into a list of
 * allowed kinds, and GetCell settles on one of them, except where the spawn or water terrain
 * forces the kind. The tests rebuild these steps from the tier's own terrain and cities, then
 * compare whole maps to show that the order of asking does not matter. A region cell is 1024
 * voxels wide, so 4 x 4 of them lie in one terrain cell.
 */
#include "worldgen/outdoor/RegionTier.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/Checksum.hpp"
#include "fixtures/SharedOutdoorStack.hpp"
#include "worldgen/outdoor/OutdoorHash.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

constexpr std::uint64_t RegionSeed = 77;

const RegionTier& Regions()
{
    return *SharedOutdoorStack(RegionSeed).Regions;
}

TEST(RegionTierTest, KindsAndWeights)
{
    // The numbers of the kinds are fixed, because the tables in these tests, such as weights and
    // base, are indexed by them.
    EXPECT_EQ(static_cast<int>(RegionKind::Wilderness), 1);
    EXPECT_EQ(static_cast<int>(RegionKind::CityCore), 6);
    EXPECT_EQ(static_cast<int>(RegionKind::Wasteland), 7);
    EXPECT_EQ(ToString(RegionKind::IndustrialBelt), "IndustrialBelt");
    EXPECT_EQ((RegionCellData{RegionKind::Suburb, 23}).ToString(), "RegionCellData { Kind = Suburb, Danger = 23 }");
    // Indexed by kind: 3 ... 6, up to CityCore, flatten fully with 1024, the others not at all.
    const std::int32_t weights[] = {0, 0, 0, 1024, 1024, 1024, 1024, 0};
    for (std::int32_t k = 0; k < RegionKindCount; ++k)
        EXPECT_EQ(RegionTier::FlattenWeight(static_cast<RegionKind>(k)), weights[k]) << k;
    const auto tiles = RegionTier::BuildTileSet();
    EXPECT_EQ(tiles->Count(), 8);
    EXPECT_EQ(tiles->FallbackId(), 1);
    EXPECT_EQ(std::vector<std::int32_t>(tiles->Weights().begin(), tiles->Weights().end()),
              (std::vector<std::int32_t>{1, 10, 14, 18, 5, 10, 10, 4}));
}

// Cells -1 and 0 are both at distance 0 on an axis: a cell c >= 0 counts c, a negative one -1 - c,
// and the larger axis wins. For (3, -5) that is max(3, 4) = 4. The smallest int64 gives -1 - min =
// max, which just fits. Pinned means distance 0.
TEST(RegionTierTest, SpawnDistanceAndPinning)
{
    struct Case {
        std::int64_t Rx, Rz, Distance;
        bool Pinned;
    };
    const Case cases[] = {
        {0, 0, 0, true},
        {-1, -1, 0, true},
        {-1, 0, 0, true},
        {0, -1, 0, true},
        {1, 0, 1, false},
        {-2, 0, 1, false},
        {0, -2, 1, false},
        {3, -5, 4, false},
        {-3, 2, 2, false},
        {std::numeric_limits<std::int64_t>::min(), 0, std::numeric_limits<std::int64_t>::max(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegionTier::SpawnDistance(c.Rx, c.Rz), c.Distance) << c.Rx << "," << c.Rz;
        EXPECT_EQ(RegionTier::IsSpawnPinned(c.Rx, c.Rz), c.Pinned) << c.Rx << "," << c.Rz;
    }
}

TEST(RegionTierTest, SpawnCellsAreAlwaysCityCore)
{
    // Takes in the seeds with no bit and with all bits set, since the spawn rule must not depend
    // on the seed.
    for (std::uint64_t seed : {0ull, 1ull, 77ull, 0xDEADBEEFull, ~0ull}) {
        const OutdoorStack& s = SharedOutdoorStack(seed);
        for (auto [rx, rz] : {std::pair{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}) {
            EXPECT_EQ(s.Regions->GetCell(rx, rz).Kind, RegionKind::CityCore) << seed;
            EXPECT_EQ(s.Regions->GetCell(rx, rz).Danger, 0);
        }
        EXPECT_EQ(s.Regions->Field(0, 0), 1024);
        // The spawn acts as the city of block (0, 0), and its cone is at full strength on all four
        // spawn cells, so (-1, -1) loses nothing against (0, 0).
        EXPECT_EQ(s.Regions->CityConeAt(-1, -1), (RegionTier::CityCone{0, 0, 1024}));
        // Never forced to water near the spawn, whatever the terrain.
        for (std::int64_t rz = -3; rz <= 2; ++rz)
            for (std::int64_t rx = -3; rx <= 2; ++rx)
                EXPECT_NE(s.Regions->GetCell(rx, rz).Kind, RegionKind::Water) << seed << ": " << rx << "," << rz;
    }
}

// Every cell takes a kind from its own list: forced water beyond the spawn area over water terrain,
// else KindsFor, and its danger lies within its kind's band.
TEST(RegionTierTest, CellsFollowTheirRestrictionLists)
{
    std::vector<int> kinds(RegionKindCount);
    // Lowest danger of each kind, indexed by kind. The band above it is an eighth, rounded down:
    // 700 allows 700 ... 787, 30 allows 30 ... 33, and 0 allows only 0.
    const std::int32_t base[] = {0, 200, 30, 20, 150, 50, 0, 700};
    for (std::int64_t rz = -70; rz < 70; ++rz)
        for (std::int64_t rx = -70; rx < 70; ++rx) {
            const RegionCellInfo cell = Regions().GetCell(rx, rz);
            ++kinds[static_cast<std::size_t>(cell.Kind)];
            const std::int32_t b = base[static_cast<std::size_t>(cell.Kind)];
            EXPECT_GE(cell.Danger, b);
            EXPECT_LE(cell.Danger, b + b / 8);
            // Danger follows from kind and position alone, so it can be asked for again without
            // the cell.
            EXPECT_EQ(cell.Danger, Regions().Danger(cell.Kind, rx, rz));
            // Pinned cells are CityCore whatever the lists say, so the checks below do not apply
            // to them.
            if (RegionTier::IsSpawnPinned(rx, rz))
                continue;
            // Forced water comes before the lists. Distance 2 or less is exempt, which keeps the
            // spawn area on land.
            if (RegionTier::SpawnDistance(rx, rz) > 2 && Regions().IsWaterParent(rx, rz)) {
                EXPECT_EQ(cell.Kind, RegionKind::Water) << rx << "," << rz;
                // The shift rounds down, so region cell -1 belongs to terrain cell -1; -1 / 4
                // would give 0, the wrong parent.
                EXPECT_EQ(Regions().IsLakeWater(rx, rz),
                          Regions().Terrain().GetCell(rx >> 2, rz >> 2).Kind == TerrainKind::Lake);
                continue;
            }
            const auto allowed = Regions().KindsFor(rx, rz);
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), cell.Kind), allowed.end()) << rx << "," << rz;
            EXPECT_FALSE(Regions().IsLakeWater(rx, rz));
        }
    for (std::int32_t k = 0; k < RegionKindCount; ++k)
        EXPECT_GT(kinds[static_cast<std::size_t>(k)], 0) << "kind " << k;
}

TEST(RegionTierTest, KindsForFollowsTheInfluenceThresholds)
{
    int seen[8] = {};
    for (std::int64_t rz = -70; rz < 70; ++rz)
        for (std::int64_t rx = -70; rx < 70; ++rx) {
            const std::int64_t field = Regions().Field(rx, rz);
            // Stops the test at once, as the thresholds below make sense only on this scale.
            ASSERT_GE(field, 0);
            ASSERT_LE(field, 1024);
            const auto kinds = Regions().KindsFor(rx, rz);
            std::vector<RegionKind> want;
            using K = RegionKind;
            const TerrainKind terrain = Regions().Terrain().GetCell(rx >> 2, rz >> 2).Kind;
            std::size_t row;
            // The first matching row wins, so a strong field hides the terrain. A city cone loses
            // 128 per cell: distances 0 and 1 give 1024 and 896, the core; 2 gives 768, row 1; 3
            // gives 640, row 2; at 4 the 512 left falls through to the rows for open country.
            if (field >= 896)
                row = 0, want = {K::CityCore};
            else if (field >= 768)
                row = 1, want = {K::City, K::IndustrialBelt};
            else if (field >= 640)
                row = 2, want = {K::Suburb, K::Farmland};
            else if (Regions().Cities().IsVillageAnchor(rx, rz))
                row = 3, want = {K::Suburb};
            else if (!Regions().AnyNeighborWater(rx, rz) && OutdoorHash::Permille(RegionSeed, 0xC20003, rx, rz) < 12)
                row = 4, want = {K::Wasteland};
            else if (terrain == TerrainKind::FloodPlain)
                row = 5, want = {K::Farmland};
            else if (terrain == TerrainKind::Rolling)
                row = 6, want = {K::Farmland, K::Wilderness};
            else
                row = 7, want = {K::Wilderness};
            ++seen[row];
            // Compares the order of the kinds too. No list holds Water, so water cells come from
            // GetCell's forced case and not from KindsFor.
            EXPECT_EQ(std::vector<RegionKind>(kinds.begin(), kinds.end()), want) << rx << "," << rz;
        }
    // Each row has to occur, or its rule would pass untested.
    for (int row = 0; row < 8; ++row)
        EXPECT_GT(seen[row], 0) << "row " << row;
}

TEST(RegionTierTest, CityConesPeakAtCityCentres)
{
    int cities = 0;
    for (std::int64_t bz = -6; bz <= 6; ++bz)
        for (std::int64_t bx = -6; bx <= 6; ++bx) {
            const CityInfo& city = Regions().Cities().GetCity(bx, bz);
            // The spawn block is left out: its cone peaks on the four spawn cells, which
            // SpawnCellsAreAlwaysCityCore covers.
            if (!city.Exists || (bx == 0 && bz == 0))
                continue;
            ++cities;
            const std::int64_t rx = city.CenterX >> 10, rz = city.CenterZ >> 10;
            EXPECT_EQ(Regions().CityConeAt(rx, rz), (RegionTier::CityCone{bx, bz, 1024}));
            EXPECT_EQ(Regions().Field(rx, rz), 1024);
            EXPECT_EQ(Regions().GetCell(rx, rz).Kind, RegionKind::CityCore);
            // Distance is the larger axis, not the sum: (3, -1) is 3 cells away and keeps 1024 -
            // 384 = 640, where a sum of 4 would leave 512.
            EXPECT_EQ(Regions().CityConeAt(rx + 3, rz - 1).Strength, 1024 - 3 * 128);
            EXPECT_EQ(Regions().CityConeAt(rx + 3, rz - 1).BlockX, bx);
        }
    EXPECT_GT(cities, 0);
    // Far from every city the spawn cone stays, unclamped.
    EXPECT_EQ(Regions().CityConeAt(-100000, 5).Strength, 1024 - 128 * 99999);
    // The distance here is the largest int64, and 128 times that does not fit, so the strength has
    // to stop at the smallest value instead of wrapping.
    EXPECT_EQ(Regions().CityConeAt(std::numeric_limits<std::int64_t>::min(), 0).Strength,
              std::numeric_limits<std::int64_t>::min());
}

// Town cones reach 832 at the town's cell.
TEST(RegionTierTest, TownsRaiseTheField)
{
    int towns = 0;
    for (std::int64_t tz = -12; tz < 12; ++tz)
        for (std::int64_t tx = -12; tx < 12; ++tx) {
            const TownInfo& town = Regions().Cities().GetTown(tx, tz);
            if (!town.Exists)
                continue;
            ++towns;
            // At least, not exactly, because a stronger cone may cover the town. The diagonal
            // neighbour is one step away: 832 - 128 = 704.
            EXPECT_GE(Regions().Field(town.CellX, town.CellZ), 832);
            EXPECT_GE(Regions().Field(town.CellX + 1, town.CellZ + 1), 704);
        }
    EXPECT_GT(towns, 10);
}

// Condenses 80 x 80 cells into one number, row by row. Danger needs two bytes, since it goes up to
// 787 = 3 * 256 + 19; one byte would hide differences in the upper part.
std::uint64_t RegionDigest(const RegionTier& tier)
{
    std::vector<std::uint8_t> bytes;
    for (std::int64_t rz = -40; rz < 40; ++rz)
        for (std::int64_t rx = -40; rx < 40; ++rx) {
            const RegionCellInfo c = tier.GetCell(rx, rz);
            bytes.push_back(static_cast<std::uint8_t>(c.Kind));
            bytes.push_back(static_cast<std::uint8_t>(c.Danger));
            bytes.push_back(static_cast<std::uint8_t>(c.Danger >> 8));
        }
    return Core::Determinism::Checksum::Hash(std::span<const std::uint8_t>(bytes), 0);
}

TEST(RegionTierTest, DeterministicPerSeed)
{
    // Built here rather than shared, so no earlier test has filled their caches.
    const OutdoorStack a(RegionSeed), b(RegionSeed), other(RegionSeed + 1);
    // Ask b in reverse order first: the cache must not change answers.
    for (std::int64_t rz = 39; rz >= -40; --rz)
        for (std::int64_t rx = 39; rx >= -40; --rx)
            b.Regions->GetCell(rx, rz);
    EXPECT_EQ(RegionDigest(*a.Regions), RegionDigest(*b.Regions));
    // Guards against a digest that stays the same for any map.
    EXPECT_NE(RegionDigest(*a.Regions), RegionDigest(*other.Regions));
    EXPECT_EQ(a.Regions->SolveWindow(1, -2), a.Regions->GetWindow(1, -2));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
