/*
 * Pins the choices StyleRules makes, so that a given seed keeps yielding the same building. Fixed
 * answers are compared with literals, while seeded ones are predicted by repeating the derivation:
 * a tag such as "style", "facade" or "roofmat" with index 0, then one weighted draw or a
 * remainder. A changed tag, index or draw order therefore fails here even if the spread of results
 * still looks right. The theme matters twice: it adds weight to styles whose materials it holds,
 * and it narrows the pool a facade is taken from.
 */
#include "worldgen/structures/StyleRules.hpp"

#include <array>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "fixtures/MaterialNames.hpp"
#include "worldgen/structures/DefaultCityTheme.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using A = BuildingArchetype;
using Core::Determinism::DeterministicRng;
using Core::Determinism::SeedDerivation;
using TestFixtures::MaterialNames;
using Tiers::CityTheme;
using Tiers::ZoneKind;
namespace Ids = Core::Voxels::MaterialIds;

// Arguments go in by position, facades before roofs. An empty facade list leaves the style weights
// at their table values, and an empty roof list sends PickRoof to its fallback.
CityTheme ThemeWith(std::vector<std::uint16_t> facades, std::vector<std::uint16_t> roofs = {})
{
    return CityTheme{1, "Test", std::move(facades), std::move(roofs), {}};
}

// Order counts as much as content: PickFacade indexes these pools by a derived value, so swapping
// two entries would change facades for the same seed.
TEST(StyleRulesTest, StylePoolsByMaterialName)
{
    EXPECT_EQ(MaterialNames(StyleRules::StylePool(0)),
              (std::vector<std::string>{"brick_red", "brick_yellow", "sandstone"}));
    EXPECT_EQ(MaterialNames(StyleRules::StylePool(1)),
              (std::vector<std::string>{"plaster_white", "sandstone", "plaster_pink", "plaster_mint"}));
    EXPECT_EQ(MaterialNames(StyleRules::StylePool(2)), (std::vector<std::string>{"graphite", "slate_blue"}));
    EXPECT_EQ(
        MaterialNames(StyleRules::StylePool(3)),
        (std::vector<std::string>{"plaster_white", "plaster_blue", "plaster_mint", "plaster_pink", "brick_yellow"}));
    // Styles 4 and 5 have no pool, because PickFacade settles them from the passed material or the
    // archetype.
    EXPECT_TRUE(StyleRules::StylePool(4).empty());
    EXPECT_TRUE(StyleRules::StylePool(5).empty());
}

TEST(StyleRulesTest, FixedStylesOfArchetypes)
{
    const CityTheme& theme = *DefaultCityTheme::Instance();
    const std::vector<std::pair<A, int>> cases{
        {A::SmallHouse, 4}, {A::Pavilion, 4},  {A::Bungalow, 4}, {A::TerraceRow, 4}, {A::CornerPub, 4},
        {A::CornerShop, 4}, {A::Warehouse, 5}, {A::Station, 5},  {A::Arcology, 2},   {A::Landmark, 1},
    };
    // The style must not depend on the seed here, so both ends of the 64-bit range are tried.
    for (auto [archetype, style] : cases)
        for (std::uint64_t seed : {0ull, 1ull, 99ull, ~0ull})
            EXPECT_EQ(StyleRules::Pick(archetype, ZoneKind::Commercial, 250, seed, theme), style)
                << ToString(archetype);
}

// The weights of styles 0..3 the rules give, drawn as the rules draw them.
int Expected(std::array<std::int32_t, 4> weights, std::uint64_t seed)
{
    // The generator starts from the derived value, not the raw seed, and the weighted pick must be
    // its first draw; anything drawn earlier would shift the result.
    DeterministicRng rng(SeedDerivation::Derive(seed, "style", 0));
    return rng.WeightedPick(weights);
}

TEST(StyleRulesTest, WeighedStylesFollowTheTableAndTheTheme)
{
    const CityTheme bare = ThemeWith({});
    const CityTheme& standard = *DefaultCityTheme::Instance();
    // Two of style 0's materials, graphite of style 2, and nothing of styles 1 and 3.
    const CityTheme partial = ThemeWith({Ids::BrickRed, Ids::Sandstone, Ids::Graphite, Ids::Glass});
    struct Case {
        A Archetype;
        ZoneKind Kind;
        std::uint8_t Density;
        const CityTheme* Theme;
        std::array<std::int32_t, 4> Weights;
    };
    // Base weights add up to 100 in each row, and a pool material found in the theme adds 8 to its
    // style unless the base is zero. With partial, brick red and sandstone give style 0 15 + 16 =
    // 31, sandstone counts again for style 1 (30 + 8), graphite lifts style 2 to 48, and style 3
    // stays at 15. Densities 200 and 120 are the first of their bands, hence the neighbours 199
    // and 119. In a commercial zone a tower takes the general row even at 250.
    const std::vector<Case> cases{
        {A::Shop, ZoneKind::HighDensityResidential, 10, &bare, {10, 35, 35, 20}},
        {A::ApartmentTower, ZoneKind::Commercial, 250, &bare, {10, 35, 35, 20}},
        {A::CivicHall, ZoneKind::Civic, 250, &bare, {0, 60, 0, 40}},
        {A::School, ZoneKind::Civic, 10, &bare, {0, 60, 0, 40}},
        {A::Library, ZoneKind::Civic, 10, &bare, {0, 60, 0, 40}},
        {A::ApartmentTower, ZoneKind::HighDensityResidential, 200, &bare, {15, 30, 40, 15}},
        {A::ApartmentTower, ZoneKind::HighDensityResidential, 199, &bare, {35, 15, 20, 30}},
        {A::ApartmentTower, ZoneKind::HighDensityResidential, 120, &bare, {35, 15, 20, 30}},
        {A::ApartmentTower, ZoneKind::HighDensityResidential, 119, &bare, {50, 0, 0, 50}},
        // The default theme holds all of styles 1 and 3 and every material of 0 and 2.
        {A::CivicHall, ZoneKind::Civic, 10, &standard, {0, 60 + 32, 0, 40 + 40}},
        {A::Mall, ZoneKind::Commercial, 10, &standard, {10 + 24, 35 + 32, 35 + 16, 20 + 40}},
        {A::ApartmentTower, ZoneKind::HighDensityResidential, 100, &standard, {50 + 24, 0, 0, 50 + 40}},
        {A::ApartmentTower, ZoneKind::HighDensityResidential, 220, &partial, {15 + 16, 30 + 8, 40 + 8, 15}},
    };
    // ASSERT ends the test at the first mismatch, since one wrong weight would otherwise be
    // reported for many seeds.
    for (const Case& c : cases)
        for (std::uint64_t seed = 0; seed < 200; ++seed)
            ASSERT_EQ(StyleRules::Pick(c.Archetype, c.Kind, c.Density, seed, *c.Theme), Expected(c.Weights, seed))
                << ToString(c.Archetype) << " density " << int(c.Density) << " seed " << seed;
}

TEST(StyleRulesTest, CivicHallNeverTakesStyle0Or2)
{
    // The theme holds every material of styles 0 and 2; their zero weights stay zero.
    const CityTheme theme = ThemeWith({Ids::BrickRed, Ids::BrickYellow, Ids::Sandstone, Ids::Graphite, Ids::SlateBlue});
    std::set<int> styles;
    // Sandstone and brick yellow also belong to pools 1 and 3, so the live weights are 68 and 48.
    // The set comparison thus also proves that both styles are reachable.
    for (std::uint64_t seed = 0; seed < 2000; ++seed)
        styles.insert(StyleRules::Pick(A::CivicHall, ZoneKind::Civic, 150, seed, theme));
    EXPECT_EQ(styles, (std::set<int>{1, 3}));
}

TEST(StyleRulesTest, StoreyRanges)
{
    // Lo and Hi are both inclusive.
    struct Case {
        A Archetype;
        std::uint8_t Style;
        std::uint8_t Density;
        int Lo, Hi;
    };
    // Density moves towers of styles 1 and 2 at 200, and shops and civic halls at 120, while
    // towers of styles 0 and 3 stay low even at 250. A style 4 tower shares the range of style 1
    // below 200, and the cast value 16 gets the 4 to 8 of a style 0 tower.
    const std::vector<Case> cases{
        {A::ApartmentTower, 0, 250, 4, 8},
        {A::ApartmentTower, 3, 250, 4, 6},
        {A::ApartmentTower, 2, 199, 10, 18},
        {A::ApartmentTower, 2, 200, 14, 30},
        {A::ApartmentTower, 1, 199, 12, 22},
        {A::ApartmentTower, 1, 200, 18, 36},
        {A::ApartmentTower, 4, 10, 12, 22},
        {static_cast<A>(16), 0, 10, 4, 8},
        {A::Shop, 1, 120, 2, 4},
        {A::Shop, 1, 119, 1, 2},
        {A::Mall, 1, 10, 2, 3},
        {A::School, 3, 10, 2, 3},
        {A::Warehouse, 5, 255, 1, 1},
        {A::Bungalow, 4, 255, 1, 1},
        {A::CivicHall, 1, 120, 2, 4},
        {A::CivicHall, 1, 119, 2, 3},
        {A::Library, 3, 10, 2, 4},
        {A::Arcology, 2, 10, 24, 32},
        {A::Landmark, 1, 10, 34, 42},
        {A::TerraceRow, 4, 10, 2, 2},
        {A::CornerPub, 4, 10, 2, 2},
        {A::CornerShop, 4, 10, 2, 2},
        {A::SmallHouse, 4, 10, 1, 2},
        {A::Station, 5, 10, 1, 2},
        {A::Pavilion, 4, 10, 1, 2},
    };
    for (const Case& c : cases) {
        std::set<int> seen;
        for (std::uint64_t seed = 0; seed < 600; ++seed) {
            DeterministicRng rng(seed);
            seen.insert(StyleRules::PickStoreys(c.Archetype, c.Style, c.Density, rng));
        }
        // The set is sorted, so its ends are the smallest and largest draw, and its size exposes
        // gaps: 34 to 42 needs 9 distinct values. The widest range, 18 to 36, has 19 values to hit
        // in 600 seeds.
        EXPECT_EQ(*seen.begin(), c.Lo) << ToString(c.Archetype) << " style " << int(c.Style);
        EXPECT_EQ(*seen.rbegin(), c.Hi) << ToString(c.Archetype) << " style " << int(c.Style);
        EXPECT_EQ(static_cast<int>(seen.size()), c.Hi - c.Lo + 1) << ToString(c.Archetype);
    }
}

TEST(StyleRulesTest, StoreyDrawsAreTheDocumentedOnes)
{
    // U(n) is NextInt(n); the coin is the top bit of one draw.
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        // Twin generators share a seed: one goes to the rule, the other replays the expected draw.
        // NextInt(9) gives 0 to 8, hence 34 to 42. The last comparison of the two holds only if
        // the rule consumed exactly as much as the replay.
        DeterministicRng a(seed), b(seed);
        EXPECT_EQ(StyleRules::PickStoreys(A::Landmark, 1, 0, a), 34 + b.NextInt(9));
        DeterministicRng c(seed), d(seed);
        EXPECT_EQ(StyleRules::PickStoreys(A::SmallHouse, 4, 0, c), (d.NextUInt64() >> 63) != 0 ? 2 : 1);
        // Draws advance the caller's generator.
        EXPECT_EQ(a.NextUInt64(), b.NextUInt64());
    }
}

TEST(StyleRulesTest, Facades)
{
    const CityTheme& standard = *DefaultCityTheme::Instance();
    // Style 4 returns the passed material unchanged, style 5 ignores it and goes by archetype, and
    // a style beyond 5 throws.
    EXPECT_EQ(StyleRules::PickFacade(A::SmallHouse, 4, standard, Ids::PlasterPink, 7), Ids::PlasterPink);
    EXPECT_EQ(StyleRules::PickFacade(A::Station, 5, standard, Ids::PlasterPink, 7), Ids::BrickRed);
    EXPECT_EQ(StyleRules::PickFacade(A::Warehouse, 5, standard, Ids::PlasterPink, 7), Ids::Metal);
    EXPECT_THROW(StyleRules::PickFacade(A::Shop, 6, standard, Ids::PlasterPink, 7), Core::ArgumentOutOfRangeError);

    // Only the themed members of the pool, in pool order, indexed by the derived value.
    const CityTheme partial = ThemeWith({Ids::Sandstone, Ids::BrickRed});
    const CityTheme none = ThemeWith({Ids::Glass});
    for (std::uint64_t seed = 0; seed < 100; ++seed) {
        const std::uint64_t k = SeedDerivation::Derive(seed, "facade", 0);
        // Pool order wins over theme order: the theme lists sandstone first, yet index 0 is brick
        // red. For k = 7 the remainder 1 gives sandstone.
        const std::array<std::uint16_t, 2> themed{Ids::BrickRed, Ids::Sandstone};
        EXPECT_EQ(StyleRules::PickFacade(A::Shop, 0, partial, 0, seed), themed[k % 2]);
        // With no pool material in the theme the whole pool is used, so a facade is still found.
        // For k = 7 and five entries, index 2 is plaster mint.
        const auto pool = StyleRules::StylePool(3);
        EXPECT_EQ(StyleRules::PickFacade(A::Shop, 3, none, 0, seed), pool[k % pool.size()]);
    }
}

TEST(StyleRulesTest, Roofs)
{
    // An empty roof pool must not reach the remainder, which would divide by zero; red is the
    // fallback.
    EXPECT_EQ(StyleRules::PickRoof(ThemeWith({}), 5), Ids::RoofRed);
    const CityTheme roofs = ThemeWith({}, {Ids::RoofSlate, Ids::RoofCopper, Ids::RoofTeal});
    std::set<std::uint16_t> seen;
    for (std::uint64_t seed = 0; seed < 100; ++seed) {
        const std::uint16_t roof = StyleRules::PickRoof(roofs, seed);
        EXPECT_EQ(roof, roofs.RoofPool[SeedDerivation::Derive(seed, "roofmat", 0) % 3]);
        seen.insert(roof);
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST(StyleRulesTest, PoolContains)
{
    const std::array<std::uint16_t, 2> pool{Ids::Glass, Ids::Metal};
    EXPECT_TRUE(StyleRules::PoolContains(pool, Ids::Metal));
    EXPECT_FALSE(StyleRules::PoolContains(pool, Ids::Stone));
    // An empty pool is valid input and contains nothing.
    EXPECT_FALSE(StyleRules::PoolContains({}, Ids::Stone));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
