#include "worldgen/structures/MegaSites.hpp"

#include <algorithm>
#include <cstdint>
#include <array>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "fixtures/FakeZoneQuery.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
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

    // Room for a block of a size is what the finder finds at that size, for every road mask: the
    // host search skips the cells without room for 3 x 3 on this answer.
    EXPECT_TRUE(MegaSites::HasRoomFor(0, 4, 4));
    EXPECT_FALSE(MegaSites::HasRoomFor(1, 3, 3));
    EXPECT_TRUE(MegaSites::HasRoomFor(1, 4, 2));
    EXPECT_FALSE(MegaSites::HasRoomFor(15, 2, 2));
    for (std::uint32_t edges = 0; edges < 256; ++edges)
        for (auto [w, d] : {std::pair{3, 3}, std::pair{2, 2}, std::pair{4, 1}})
            EXPECT_EQ(
                MegaSites::HasRoomFor(static_cast<std::uint8_t>(edges), w, d),
                MegaSites::TryFindBlock(static_cast<std::uint8_t>(edges), 99, std::max(w, d), std::min(w, d), w, d)
                    .Found)
                << edges << " " << w << "x" << d;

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

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Core::Determinism::SeedDerivation;

// The first seed from `from` on whose roll under the label is (or is not) below the permille.
std::uint64_t SeedRolling(const char* label, std::uint64_t salt, std::uint64_t permille, bool below,
                          std::uint64_t from = 1)
{
    for (std::uint64_t s = from;; ++s)
        if ((SeedDerivation::Derive(s, label, salt) % 1000 < permille) == below)
            return s;
}

ZoneCellInfo SiteCell(ZoneKind kind, std::uint8_t density, std::uint64_t seed, std::uint8_t roads = 0)
{
    ZoneCellInfo info;
    info.Kind = kind;
    info.Density = density;
    info.Seed = seed;
    info.RoadEdges = roads;
    return info;
}

TEST(MegaSitesTest, SitesOfTheRulesInOrder)
{
    const std::uint64_t works = SeedRolling("megaworks", 0, 350, true);
    const std::uint64_t noWorks = SeedRolling("megaworks", 0, 350, false);
    const TestFixtures::FakeZoneQuery industrial(
        [&](std::int64_t, std::int64_t) { return SiteCell(ZoneKind::Industrial, 90, works, 1); });
    const ZoneCellInfo zone = industrial.GetZone(0, 0);
    const MegaSites::BlockAnswer block =
        MegaSites::TryFindBlock(1, SeedDerivation::Derive(works, "megablock", 3), 3, 2, 4, 4);
    ASSERT_TRUE(block.Found);
    const MegaSites::Site worksSite{true, BuildingArchetype::Warehouse, block.X, block.Z, block.W, block.D};
    // The four cells round the world origin never hold a site; the next ones do.
    for (const auto& [x, z] : {std::pair{-1, -1}, {0, -1}, {-1, 0}, {0, 0}})
        EXPECT_FALSE(MegaSites::TryGetMegaSite(industrial, x, z, zone).Found) << x << "," << z;
    EXPECT_EQ(MegaSites::TryGetMegaSite(industrial, 1, 0, zone), worksSite);
    EXPECT_EQ(MegaSites::TryGetMegaSite(industrial, 100, 100, zone), worksSite);
    EXPECT_FALSE(MegaSites::TryGetMegaSite(industrial, 100, 100, SiteCell(ZoneKind::Industrial, 90, noWorks, 1)).Found);

    struct Case {
        const char* Name;
        ZoneCellInfo Zone;
        bool Found;
        BuildingArchetype Archetype;
    };
    const std::uint64_t mall = SeedRolling("megamall", 0, 340, true);
    const std::uint64_t block3 = SeedRolling("herofootprint", 0, 400, true);
    const Case cases[] = {
        {"dense commercial rolling a mega mall", SiteCell(ZoneKind::Commercial, 150, mall), true,
         BuildingArchetype::Mall},
        {"mega mall needs density 120", SiteCell(ZoneKind::Commercial, 119, mall), false, {}},
        {"mega mall roll missed",
         SiteCell(ZoneKind::Commercial, 150, SeedRolling("megamall", 0, 340, false)),
         false,
         {}},
        {"residential mega block", SiteCell(ZoneKind::HighDensityResidential, 130, block3), true,
         BuildingArchetype::ApartmentTower},
        {"residential block needs density 120", SiteCell(ZoneKind::HighDensityResidential, 110, block3), false, {}},
        {"suburbs have none", SiteCell(ZoneKind::SuburbanResidential, 250, mall), false, {}},
        {"no rule finds a 3 x 2 block beside a junction", SiteCell(ZoneKind::Industrial, 90, works, 15), false, {}},
    };
    for (const Case& c : cases) {
        // An industrial world round the cell: no school or library claims it.
        const TestFixtures::FakeZoneQuery zones(
            [](std::int64_t, std::int64_t) { return SiteCell(ZoneKind::Industrial, 10, 5); });
        const MegaSites::Site site = MegaSites::TryGetMegaSite(zones, 200, 200, c.Zone);
        EXPECT_EQ(site.Found, c.Found) << c.Name;
        if (c.Found) {
            EXPECT_EQ(site.Archetype, c.Archetype) << c.Name;
        }
    }
}

TEST(MegaSitesTest, CrownHostFailingBothFootprintsFallsThrough)
{
    // A window of dense commercial cells without streets: its host gets a crown building.
    const TestFixtures::FakeZoneQuery zones([](std::int64_t x, std::int64_t z) {
        return SiteCell(ZoneKind::Commercial, 220, static_cast<std::uint64_t>(x * 7919 + z), 0);
    });
    const MegaSites::CellAnswer host = MegaSites::CrownCellOf(zones, 42, 42);
    ASSERT_TRUE(host.Found);
    const ZoneCellInfo zone = zones.GetZone(host.X, host.Z);
    const MegaSites::Site crown = MegaSites::TryGetMegaSite(zones, host.X, host.Z, zone);
    ASSERT_TRUE(crown.Found);
    EXPECT_TRUE(crown.Archetype == BuildingArchetype::Arcology || crown.Archetype == BuildingArchetype::Landmark);
    // The same host whose own streets leave no 2 x 2 block fails both footprints and the rules
    // after them.
    ZoneCellInfo crowded = zone;
    crowded.RoadEdges = 15;
    EXPECT_FALSE(MegaSites::TryGetMegaSite(zones, host.X, host.Z, crowded).Found);
    // (A crown host always has a 2 x 2 block, which every later rule's block contains: failing
    // both crown footprints, the later rules fail too.)
    // Outside a window nothing is a crown.
    EXPECT_NE(MegaSites::TryGetMegaSite(zones, 100, 100, zones.GetZone(100, 100)).Archetype,
              BuildingArchetype::Landmark);
    // With a zone source other than the outdoor world the spawn window has no crown.
    for (std::int64_t z = -6; z < 6; ++z)
        for (std::int64_t x = -6; x < 6; ++x) {
            const MegaSites::Site s = MegaSites::TryGetMegaSite(zones, x, z, zones.GetZone(x, z));
            EXPECT_FALSE(s.Found &&
                         (s.Archetype == BuildingArchetype::Arcology || s.Archetype == BuildingArchetype::Landmark));
        }
}

TEST(MegaSitesTest, BlockSizesTriedLargestFirst)
{
    // A north street arm blocks tiles x 1-2 of rows 0-1: no 4 x 4, 4 x 3, 3 x 4 or 3 x 3 block fits,
    // so the 4 x 2 below it answers for either orientation preference; a west arm leaves 2 x 4 at x 2.
    EXPECT_EQ(MegaSites::TryFindBlock(1, 0, 3, 2, 4, 4), (MegaSites::BlockAnswer{true, 0, 2, 4, 2}));
    EXPECT_EQ(MegaSites::TryFindBlock(1, 1ull << 32, 3, 2, 4, 4), (MegaSites::BlockAnswer{true, 0, 2, 4, 2}));
    EXPECT_EQ(MegaSites::TryFindBlock(8, 1ull << 32, 3, 2, 4, 4), (MegaSites::BlockAnswer{true, 2, 0, 2, 4}));
    // With a cap of 3 x 3 on a free cell, the square wins.
    const MegaSites::BlockAnswer capped = MegaSites::TryFindBlock(0, 5, 2, 2, 3, 3);
    EXPECT_EQ(capped.W * 10 + capped.D, 33);
    // At most 3 x 2: the seed's bit 32 picks the orientation.
    EXPECT_EQ(MegaSites::TryFindBlock(0, 0, 3, 2, 3, 3).W, 3);
    const MegaSites::BlockAnswer wide = MegaSites::TryFindBlock(0, 0, 3, 2, 3, 2);
    EXPECT_EQ(wide.W * 10 + wide.D, 32);
    const MegaSites::BlockAnswer deep = MegaSites::TryFindBlock(0, 1ull << 32, 3, 2, 2, 3);
    EXPECT_EQ(deep.W * 10 + deep.D, 23);
}

TEST(MegaSitesTest, MegaBlocksAndMallStoreys)
{
    struct Case {
        BuildingArchetype A;
        std::int32_t W, D;
        bool Mega;
    };
    for (const Case& c :
         {Case{BuildingArchetype::Mall, 3, 2, true}, Case{BuildingArchetype::Mall, 2, 2, false},
          Case{BuildingArchetype::Warehouse, 2, 3, true}, Case{BuildingArchetype::Warehouse, 2, 1, false},
          Case{BuildingArchetype::Arcology, 1, 1, true}, Case{BuildingArchetype::Landmark, 2, 2, true},
          Case{BuildingArchetype::ApartmentTower, 4, 4, false}})
        EXPECT_EQ(MegaSites::IsMegaBlock(c.A, c.W, c.D), c.Mega) << static_cast<int>(c.A);

    std::array<bool, 6> seen{};
    for (std::uint64_t seed = 1; seed < 200; ++seed) {
        const std::int32_t storeys = MegaSites::MegaMallStoreys(seed);
        const std::uint64_t b = SeedDerivation::Derive(seed, "mallstoreys", 0);
        switch (MegaSites::MallFamilyForSeed(seed)) {
        case 0: EXPECT_EQ(storeys, 4 + static_cast<std::int32_t>(b & 1)); break;
        case 1:
            // Family-1 malls are low: never more than two storeys, so never a rail host.
            EXPECT_EQ(storeys, (b & 1) ? 2 : 1);
            break;
        default: EXPECT_EQ(storeys, 3 + static_cast<std::int32_t>(b & 1));
        }
        seen[static_cast<std::size_t>(storeys)] = true;
    }
    EXPECT_EQ(seen, (std::array<bool, 6>{false, true, true, true, true, true}));
}

TEST(MegaSitesTest, RailFitsBlockThroughTheModuleGrid)
{
    const ZoneCellInfo zone = SiteCell(ZoneKind::Industrial, 90, 3);
    const std::int64_t zx = 10, zz = 20;
    const GridPoint grid = BuildingGeometry::ModuleGrid(BuildingArchetype::Warehouse, 4, 4);
    const GridPoint core = BuildingGeometry::CorePosition(grid.X, grid.Z);
    const std::int64_t ox = zx * 256 + (256 - grid.X * 24) / 2, oz = zz * 256 + (256 - grid.Z * 24) / 2;
    const std::int64_t length = grid.X * 24;
    // A row of modules away from the core's row, its band 27 either side kept 8 inside the facades.
    const std::int64_t coreZ = oz + core.Z * 24;
    const std::int64_t clear = core.Z >= grid.Z / 2 ? oz + 8 + 27 : oz + grid.Z * 24 - 8 - 27;
    struct Case {
        const char* Name;
        Transit::RouteLeg Leg;
        bool Fits;
    };
    const Case cases[] = {
        {"through the whole length", {true, ox, ox + length, clear}, true},
        {"starting one voxel late", {true, ox + 1, ox + length + 10, clear}, false},
        {"ending one voxel short", {true, ox - 10, ox + length - 1, clear}, false},
        {"band over the core", {true, ox, ox + length, coreZ + 12}, false},
        {"band one voxel into the facade margin", {true, ox, ox + length, oz + 8 + 26}, false},
        {"across the other axis through the core column", {false, oz, oz + grid.Z * 24, ox + core.X * 24 + 12}, false},
    };
    for (const Case& c : cases) {
        const std::vector<Transit::RouteLeg> legs{c.Leg};
        EXPECT_EQ(MegaSites::RailFitsBlock(zx, zz, zone, BuildingArchetype::Warehouse, 0, 0, 4, 4, legs), c.Fits)
            << c.Name;
    }
    // The first fitting leg answers; no legs never fit.
    const std::vector<Transit::RouteLeg> two{cases[3].Leg, cases[0].Leg};
    EXPECT_TRUE(MegaSites::RailFitsBlock(zx, zz, zone, BuildingArchetype::Warehouse, 0, 0, 4, 4, two));
    EXPECT_FALSE(MegaSites::RailFitsBlock(zx, zz, zone, BuildingArchetype::Warehouse, 0, 0, 4, 4, {}));

    // A block under 129 voxels along the rail never fits.
    const GridPoint small = BuildingGeometry::ModuleGrid(BuildingArchetype::Warehouse, 2, 4);
    ASSERT_LT(small.X * 24, 129);
    const std::int64_t sx = zx * 256 + (128 - small.X * 24) / 2;
    const std::vector<Transit::RouteLeg> shortLeg{{true, sx - 500, sx + 500, clear}};
    EXPECT_FALSE(MegaSites::RailFitsBlock(zx, zz, zone, BuildingArchetype::Warehouse, 0, 0, 2, 4, shortLeg));

    // A mall fits only when its storeys exceed three.
    ZoneCellInfo low = zone, tall = zone;
    const auto mallStoreys = [](std::uint64_t s) {
        return MegaSites::MegaMallStoreys(SeedDerivation::Derive(s, "building", 0));
    };
    for (low.Seed = 1; mallStoreys(low.Seed) > 3; ++low.Seed) {
    }
    for (tall.Seed = 1; mallStoreys(tall.Seed) <= 3; ++tall.Seed) {
    }
    const GridPoint mallGrid = BuildingGeometry::ModuleGrid(BuildingArchetype::Mall, 4, 4);
    const GridPoint mallCore = BuildingGeometry::CorePosition(mallGrid.X, mallGrid.Z);
    const std::int64_t mx = zx * 256 + (256 - mallGrid.X * 24) / 2, mz = zz * 256 + (256 - mallGrid.Z * 24) / 2;
    const std::int64_t mallClear = mallCore.Z >= mallGrid.Z / 2 ? mz + 35 : mz + mallGrid.Z * 24 - 35;
    const std::vector<Transit::RouteLeg> mallLeg{{true, mx, mx + mallGrid.X * 24, mallClear}};
    EXPECT_FALSE(MegaSites::RailFitsBlock(zx, zz, low, BuildingArchetype::Mall, 0, 0, 4, 4, mallLeg));
    EXPECT_TRUE(MegaSites::RailFitsBlock(zx, zz, tall, BuildingArchetype::Mall, 0, 0, 4, 4, mallLeg));
    const std::vector<Transit::RouteLeg> fit{cases[0].Leg};

    // Snapping: no legs, no position; a leg fitting the only free 4 x 4 position finds it.
    EXPECT_FALSE(MegaSites::TrySnapBlockToRail(zx, zz, zone, BuildingArchetype::Warehouse, 4, 4, {}).Found);
    EXPECT_EQ(MegaSites::TrySnapBlockToRail(zx, zz, zone, BuildingArchetype::Warehouse, 4, 4, fit),
              (MegaSites::BlockAnswer{true, 0, 0, 4, 4}));
    // Only zone sources that know the rail give legs.
    EXPECT_EQ(MegaSites::RailLegsCrossing(
                  TestFixtures::FakeZoneQuery([](std::int64_t, std::int64_t) { return ZoneCellInfo{}; }), 0, 0),
              nullptr);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
