#include "worldgen/structures/MegaSites.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Tiers::ZoneCellInfo;
using Tiers::ZoneKind;

TEST(MegaSitesTest, CrownWindowAnchors)
{
    struct Case {
        std::int64_t Zx, Zz;
        MegaSites::CellAnswer Expected;
    };
    const Case cases[] = {
        {0, 0, {true, -6, -6}},
        {-6, -6, {true, -6, -6}},
        {5, 5, {true, -6, -6}},
        {-6, 5, {true, -6, -6}},
        {6, 0, {false, 0, 0}},
        {-7, 0, {false, 0, 0}},
        {10, 10, {true, 10, 10}},
        {21, 21, {true, 10, 10}},
        {22, 10, {false, 0, 0}},
        {9, 15, {false, 0, 0}},
        {42, 10, {true, 42, 10}},
        {53, 74, {true, 42, 74}},
        {-22, -22, {true, -22, -22}},
        {-11, -12, {true, -22, -22}},
        {-10, -22, {false, 0, 0}},
        {10, 5, {false, 0, 0}},
        {INT64_C(0x4000000000000000) + 10, 10, {true, INT64_C(0x400000000000000A), 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MegaSites::CrownWindowAnchorFor(c.Zx, c.Zz), c.Expected) << c.Zx << "," << c.Zz;
    EXPECT_TRUE(MegaSites::InCrownWindow(INT64_MIN + 10));
    EXPECT_FALSE(MegaSites::InCrownWindow(INT64_MAX));
}

TEST(MegaSitesTest, CrownHostsAreDenseCityCells)
{
    const auto zone = [](ZoneKind kind, std::uint8_t density) {
        ZoneCellInfo z;
        z.Kind = kind;
        z.Density = density;
        return z;
    };
    EXPECT_TRUE(MegaSites::IsCrownHost(zone(ZoneKind::Commercial, 200)));
    EXPECT_TRUE(MegaSites::IsCrownHost(zone(ZoneKind::HighDensityResidential, 255)));
    EXPECT_TRUE(MegaSites::IsCrownHost(zone(ZoneKind::Civic, 230)));
    EXPECT_FALSE(MegaSites::IsCrownHost(zone(ZoneKind::Commercial, 199)));
    EXPECT_FALSE(MegaSites::IsCrownHost(zone(ZoneKind::Industrial, 255)));
    EXPECT_FALSE(MegaSites::IsCrownHost(zone(ZoneKind::SuburbanResidential, 255)));
}

TEST(MegaSitesTest, BlocksAvoidTheStreetTilesAndTouchThem)
{
    // No street: the whole 4 x 4 grid.
    EXPECT_EQ(MegaSites::TryFindBlock(0, 12345, 3, 2, 4, 4), (MegaSites::BlockAnswer{true, 0, 0, 4, 4}));
    // A north arm takes tiles x 1-2, z 0-1: the largest block is the 4 x 2 below it.
    for (std::uint64_t seed : {0ull, 1ull, 0x100000000ull, 0xDEADBEEFull})
        EXPECT_EQ(MegaSites::TryFindBlock(1, seed, 3, 2, 4, 4), (MegaSites::BlockAnswer{true, 0, 2, 4, 2}));
    // A junction of all four arms leaves only the four 1 x 1 corners: no 2 x 2 block.
    EXPECT_FALSE(MegaSites::TryFindBlock(15, 7, 2, 2, 4, 4).Found);
    // North and south arms leave the 1-tile columns at x 0 and x 3.
    EXPECT_EQ(MegaSites::TryFindBlock(5, 7, 4, 1, 1, 4), (MegaSites::BlockAnswer{true, 3, 0, 1, 4}));

    MegaSites::TileMask mask{};
    mask[1 * 4 + 1] = true;                                 // tile (1, 1)
    EXPECT_TRUE(MegaSites::TouchesRoad(mask, 2, 1, 2, 2));  // west side
    EXPECT_TRUE(MegaSites::TouchesRoad(mask, 0, 2, 3, 1));  // north side
    EXPECT_FALSE(MegaSites::TouchesRoad(mask, 2, 2, 2, 2)); // only the corner
    EXPECT_FALSE(MegaSites::TouchesRoad(mask, 3, 0, 1, 4));
    // With streets, a block touching one wins over an earlier free position that does not.
    const MegaSites::BlockAnswer touching = MegaSites::ScanShape(mask, 1, 0, 1, 1);
    ASSERT_TRUE(touching.Found);
    EXPECT_TRUE(MegaSites::TouchesRoad(mask, touching.X, touching.Z, 1, 1));
    EXPECT_EQ(touching, (MegaSites::BlockAnswer{true, 1, 0, 1, 1}));
    // Without streets the search starts at seed mod positions: 9 positions of a 2 x 2 block.
    EXPECT_EQ(MegaSites::ScanShape(MegaSites::TileMask{}, 0, 9 * 5 + 4, 2, 2),
              (MegaSites::BlockAnswer{true, 1, 1, 2, 2}));
}

TEST(MegaSitesTest, CrownScanStartsAtTheSeededCellAndSkipsRejectedOnes)
{
    // Every cell a dense commercial cell without streets, seeds from the cell coordinates.
    const auto zones = [](std::int64_t x, std::int64_t z) {
        ZoneCellInfo info;
        info.Kind = ZoneKind::Commercial;
        info.Density = 220;
        info.Seed = static_cast<std::uint64_t>(x * 1000 + z);
        return info;
    };
    const std::int64_t ax = 42, az = 74;
    const std::uint64_t s = Core::Determinism::SeedDerivation::Derive(zones(ax, az).Seed, "crown", 0);
    const std::int64_t first = static_cast<std::int64_t>(s % 144);
    const MegaSites::CellAnswer host = MegaSites::CrownScan(zones, {}, ax, az);
    EXPECT_EQ(host, (MegaSites::CellAnswer{true, ax + first % 12, az + first / 12}));

    // Excluding that cell moves the host to the next one in scan order.
    const std::int64_t next = (first + 1) % 144;
    const auto exclude = [&](std::int64_t x, std::int64_t z) { return x == host.X && z == host.Z; };
    EXPECT_EQ(MegaSites::CrownScan(zones, exclude, ax, az),
              (MegaSites::CellAnswer{true, ax + next % 12, az + next / 12}));

    // Cells that are not dense, or whose streets leave no 2 x 2 block, never host.
    const auto sparse = [&](std::int64_t x, std::int64_t z) {
        ZoneCellInfo info = zones(x, z);
        info.Density = 100;
        return info;
    };
    EXPECT_FALSE(MegaSites::CrownScan(sparse, {}, ax, az).Found);
    const auto junctions = [&](std::int64_t x, std::int64_t z) {
        ZoneCellInfo info = zones(x, z);
        info.RoadEdges = 15;
        return info;
    };
    EXPECT_FALSE(MegaSites::CrownScan(junctions, {}, ax, az).Found);

    // The cells around the world origin are skipped even in the spawn window.
    std::vector<std::pair<std::int64_t, std::int64_t>> hosts;
    auto remaining = [&](std::int64_t x, std::int64_t z) {
        for (const auto& h : hosts)
            if (h.first == x && h.second == z)
                return true;
        return false;
    };
    for (int i = 0; i < 144; ++i) {
        const MegaSites::CellAnswer h = MegaSites::CrownScan(zones, remaining, -6, -6);
        if (!h.Found)
            break;
        EXPECT_FALSE((h.X == -1 || h.X == 0) && (h.Z == -1 || h.Z == 0));
        hosts.emplace_back(h.X, h.Z);
    }
    EXPECT_EQ(hosts.size(), 140u);
}

TEST(MegaSitesTest, MegaMallsAndTheirAtriums)
{
    TestFixtures::PlacementRecipe recipe;
    recipe.Archetype = BuildingArchetype::Mall;
    recipe.ModulesX = 7;
    recipe.ModulesZ = 5;
    struct Case {
        std::int32_t TileW, TileD;
        bool Mega;
    };
    for (const Case c : {Case{1, 1, false}, Case{2, 2, false}, Case{3, 1, true}, Case{1, 3, true}, Case{4, 4, true}}) {
        recipe.TileW = c.TileW;
        recipe.TileD = c.TileD;
        EXPECT_EQ(MegaSites::IsMegaMall(*recipe.Make()), c.Mega) << c.TileW << "x" << c.TileD;
    }
    recipe.Archetype = BuildingArchetype::Warehouse;
    EXPECT_FALSE(MegaSites::IsMegaMall(*recipe.Make()));

    // Family 1 malls have no atrium; the family is the seed's "mallfamily" draw mod 3.
    recipe.Archetype = BuildingArchetype::Mall;
    std::int32_t families[3] = {};
    for (std::int64_t seed = 1; seed <= 60; ++seed) {
        recipe.Seed = seed;
        const std::int32_t family = MegaSites::MallFamilyForSeed(static_cast<std::uint64_t>(seed));
        ASSERT_EQ(family, static_cast<std::int32_t>(Core::Determinism::SeedDerivation::Derive(
                                                        static_cast<std::uint64_t>(seed), "mallfamily", 0) %
                                                    3));
        ++families[family];
        EXPECT_EQ(MegaSites::MegaMallHasAtrium(*recipe.Make()), family != 1) << seed;
    }
    EXPECT_GT(families[0] * families[1] * families[2], 0);
    recipe.TileW = 1;
    recipe.TileD = 1;
    EXPECT_FALSE(MegaSites::MegaMallHasAtrium(*recipe.Make()));
}

TEST(MegaSitesTest, MallAtriumAnchorsStayOffTheCore)
{
    struct Case {
        std::int32_t ModulesX, ModulesZ;
        GridPoint Anchor;
    };
    const Case cases[] = {
        {7, 5, {3, 1}}, // core (2, 2) lies west of the middle square
        {9, 9, {4, 3}}, // core (3, 4)
        {6, 9, {2, 5}}, // core (2, 4) would be inside: the atrium moves south of it
        {6, 7, {2, 2}}, // no room to move: the square keeps the core
        {5, 5, {1, 1}}, {10, 10, {5, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MegaSites::MallAtriumAnchor(c.ModulesX, c.ModulesZ), c.Anchor) << c.ModulesX << "x" << c.ModulesZ;
    EXPECT_THROW(MegaSites::MallAtriumAnchor(7, 4), Core::ArgumentOutOfRangeError);

    TestFixtures::PlacementRecipe recipe;
    recipe.Archetype = BuildingArchetype::Mall;
    recipe.TileW = 3;
    recipe.TileD = 2;
    recipe.ModulesX = 7;
    recipe.ModulesZ = 5;
    const auto mall = recipe.Make();
    std::int32_t inside = 0;
    for (std::int32_t z = 0; z < 5; ++z)
        for (std::int32_t x = 0; x < 7; ++x)
            inside += MegaSites::MallAtriumContains(*mall, x, z) ? 1 : 0;
    EXPECT_EQ(inside, 9);
    EXPECT_TRUE(MegaSites::MallAtriumContains(*mall, 3, 1));
    EXPECT_TRUE(MegaSites::MallAtriumContains(*mall, 5, 3));
    EXPECT_FALSE(MegaSites::MallAtriumContains(*mall, 2, 2));
    EXPECT_FALSE(MegaSites::MallAtriumContains(*mall, 6, 1));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
