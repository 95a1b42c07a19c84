/*
 * Checks how a zone cell gets its neighbourhood personality: boundary, shares of house forms and a
 * pool of wall materials. Cells are grouped into 4 x 4 blocks, the world seed and the block
 * coordinates are mixed into one number, and shifted copies of it pick the varying fields, so the
 * 16 cells of a block agree. The formula is recomputed here and the results are also compared with
 * literals.
 */
#include "worldgen/structures/Neighborhoods.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "fixtures/MaterialNames.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Core::Determinism::SeedDerivation;
using TestFixtures::MaterialNames;
using Personality = Neighborhoods::Personality;

TEST(NeighborhoodsTest, HousePoolsByMaterialName)
{
    EXPECT_EQ(MaterialNames(Neighborhoods::HousePoolAt(0)),
              (std::vector<std::string>{"brick_red", "brick_yellow", "sandstone"}));
    EXPECT_EQ(
        MaterialNames(Neighborhoods::HousePoolAt(1)),
        (std::vector<std::string>{"plaster_white", "plaster_cream", "plaster_pink", "plaster_blue", "plaster_mint"}));
    EXPECT_EQ(MaterialNames(Neighborhoods::HousePoolAt(2)),
              (std::vector<std::string>{"plaster_white", "plaster_pink", "plaster_blue", "plaster_mint", "brick_red",
                                        "brick_yellow"}));
    EXPECT_TRUE(Neighborhoods::HousePoolAt(3).empty());
}

TEST(NeighborhoodsTest, SeedFormulaGroupsCellsByArithmeticShift)
{
    struct Case {
        std::uint64_t Seed;
        std::int64_t Zx, Zz;
        std::int64_t BlockX, BlockZ; // the 4 x 4 block the cell belongs to
    };
    // The block is the cell coordinate shifted right by 2, which rounds down: -5 gives -2, where
    // division would truncate to -1. The last row takes both ends of the 64-bit range; the minimum
    // is written as -max - 1 because its positive literal would not fit.
    const std::vector<Case> cases{
        {42, 0, 0, 0, 0},
        {42, 3, 3, 0, 0},
        {42, -1, 0, -1, 0},
        {42, -4, -4, -1, -1},
        {42, -5, 7, -2, 1},
        {7, 100, -100, 25, -25},
        {~0ull, -9223372036854775807 - 1, 9223372036854775807, -2305843009213693952, 2305843009213693951},
    };
    for (const Case& c : cases) {
        // The mixing order matters: seed, constant, block X, then block Z. Negative block numbers
        // wrap to unsigned, so -1 enters as 2^64 - 1.
        const std::uint64_t d = SeedDerivation::Mix(
            SeedDerivation::Mix(SeedDerivation::Mix(c.Seed, 0xCB0001), static_cast<std::uint64_t>(c.BlockX)),
            static_cast<std::uint64_t>(c.BlockZ));
        const Personality p = Neighborhoods::Of(c.Seed, c.Zx, c.Zz);
        EXPECT_EQ(p.BoundaryKind, d % 3) << c.Zx << "," << c.Zz;
        // The remainder is 0..400, so this share runs from 150 to 550 permille; the next one runs
        // from 250 to 700.
        EXPECT_EQ(p.BungalowPermille, static_cast<std::int32_t>((d >> 8) % 401) + 150);
        EXPECT_EQ(p.TerracePermille, static_cast<std::int32_t>((d >> 20) % 451) + 250);
        EXPECT_EQ(p.HousePoolIndex, (d >> 32) % 3);
        EXPECT_EQ(p.PubPermille, 90);
        EXPECT_EQ(p.ShopPermille, 130);
    }
}

TEST(NeighborhoodsTest, OneBlockSharesOnePersonality)
{
    for (std::uint64_t seed : {1ull, 2ull, 3ull}) {
        // Two neighbouring blocks, x -4..-1 and x 0..3, so the sweep covers both sides of zero.
        const Personality negative = Neighborhoods::Of(seed, -4, 8);
        const Personality positive = Neighborhoods::Of(seed, 0, 8);
        for (std::int64_t dx = 0; dx < 4; ++dx)
            for (std::int64_t dz = 0; dz < 4; ++dz) {
                EXPECT_EQ(Neighborhoods::Of(seed, -4 + dx, 8 + dz), negative);
                EXPECT_EQ(Neighborhoods::Of(seed, dx, 8 + dz), positive);
            }
    }
    // Over many blocks the personalities differ and stay in their ranges.
    std::set<std::string> distinct;
    std::set<int> kinds, pools;
    // Steps of 4 cells put each b in a block of its own, (b, -b), giving 100 samples.
    for (std::int64_t b = -50; b < 50; ++b) {
        const Personality p = Neighborhoods::Of(99, b * 4, -b * 4);
        distinct.insert(p.ToString());
        kinds.insert(p.BoundaryKind);
        pools.insert(p.HousePoolIndex);
        EXPECT_GE(p.BungalowPermille, 150);
        EXPECT_LE(p.BungalowPermille, 550);
        EXPECT_GE(p.TerracePermille, 250);
        EXPECT_LE(p.TerracePermille, 700);
        const std::vector<std::string> boundary{"hedge", "brick_red", "fence_white"};
        EXPECT_EQ(Core::Voxels::MaterialRegistry::Get(p.BoundaryMaterial).Name, boundary[p.BoundaryKind]);
    }
    EXPECT_GT(distinct.size(), 90u);
    EXPECT_EQ(kinds, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(pools, (std::set<int>{0, 1, 2}));
    EXPECT_NE(Neighborhoods::Of(1, 0, 0), Neighborhoods::Of(2, 0, 0));
}

// Literal results also catch a change inside Mix, which the formula case above would follow
// because it calls the same function.
TEST(NeighborhoodsTest, GoldenPersonalities)
{
    // Guards the world against a silent change of the block seed.
    EXPECT_EQ(Neighborhoods::Of(42, -2, -1), (Personality{0, 123, 213, 345, 90, 130, 0}));
    EXPECT_EQ(Neighborhoods::Of(42, 0, 0), (Personality{1, 65, 502, 446, 90, 130, 2}));
}

TEST(NeighborhoodsTest, HouseWallDrawsFromTheSelectedPool)
{
    Personality p;
    for (std::uint8_t index = 0; index < 3; ++index) {
        p.HousePoolIndex = index;
        const auto pool = Neighborhoods::HousePoolAt(index);
        // Equal data pointers show that HousePool hands out the same storage as HousePoolAt, not a
        // copy.
        EXPECT_EQ(p.HousePool().data(), pool.data());
        std::set<std::uint16_t> seen;
        for (std::uint64_t seed = 0; seed < 200; ++seed) {
            const std::uint16_t wall = p.HouseWall(seed);
            EXPECT_EQ(wall, pool[SeedDerivation::Derive(seed, "housewall", 0) % pool.size()]);
            seen.insert(wall);
        }
        // Holds only if each pool entry is drawn at least once in the 200 seeds and no material is
        // listed twice.
        EXPECT_EQ(seen.size(), pool.size());
    }
}

TEST(NeighborhoodsTest, PrintedForm)
{
    const Personality p{2, 189, 151, 700, 90, 130, 1};
    EXPECT_EQ(p.ToString(), "Personality { BoundaryKind = 2, BoundaryMaterial = 189, BungalowPermille = 151, "
                            "TerracePermille = 700, PubPermille = 90, ShopPermille = 130, HousePoolIndex = 1 }");
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
