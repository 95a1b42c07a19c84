/*
 * Checks how a city's look is chosen from an outdoor world. A point leads to the block of the
 * nearest city, and that block's theme carries the name, seed and material pools; with no city
 * near, the point's own block is used. The provider's permutation gives the four blocks of a 2 x 2
 * square different facade archetypes.
 */
#include "worldgen/generation/CityThemeProvider.hpp"

#include <algorithm>
#include <cstdint>
#include <set>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/tiers/CityNameGenerator.hpp"

namespace Kestrelmoor::WorldGen::Tiers {
namespace {

// The literal city name expected below belongs to this seed and changes with it.
constexpr std::uint64_t ThemeSeed = 77;

// Joins the material names into one string, so that a test can look for a marker with a substring
// search.
std::string ThemeNames(const std::vector<std::uint16_t>& ids)
{
    std::string s;
    for (const std::uint16_t id : ids)
        s += Core::Voxels::MaterialRegistry::Get(id).Name + " ";
    return s;
}

TEST(CityThemeProviderTest, NullWorldIsRefused)
{
    EXPECT_THROW(CityThemeProvider(nullptr), Core::ArgumentNullError);
}

TEST(CityThemeProviderTest, PointsNearTheSameCityShareOneTheme)
{
    const auto world = Outdoor::SharedOutdoorWorld(ThemeSeed);
    const CityThemeProvider themes(world);
    const auto a = themes.ThemeAt(0, 0);
    // Blocks are 8192 wide, so z = -200 lies in block (0, -1), across an edge from the first
    // point.
    const auto b = themes.ThemeAt(300, -200);
    ASSERT_TRUE(a);
    // Compares addresses: both points must get the same theme object, not two equal ones.
    EXPECT_EQ(a.get(), b.get());
    const Outdoor::CityInfo& spawn = world->Cities().GetCity(0, 0);
    EXPECT_EQ(a->CitySeed, spawn.Seed);
    EXPECT_EQ(a->Name, CityNameGenerator::Generate(spawn.Seed));
    EXPECT_EQ(a->Name, "Margate");
    EXPECT_EQ(themes.NearestCityBlock(0, 0), std::make_pair(std::int64_t{0}, std::int64_t{0}));
    // A second provider builds an equal theme.
    EXPECT_EQ(*CityThemeProvider(world).ThemeAt(0, 0), *a);
}

TEST(CityThemeProviderTest, FarFromAnyCityTheThemeOfTheOwnBlock)
{
    const auto world = Outdoor::SharedOutdoorWorld(ThemeSeed);
    const CityThemeProvider themes(world);
    // Find a point with no city in the 7 x 7 blocks around it.
    bool found = false;
    // Steps of 7 make the searched 7 x 7 squares adjoin without overlapping; found ends both loops
    // at the first empty one.
    for (std::int64_t bz = -400; bz < 400 && !found; bz += 7)
        for (std::int64_t bx = -400; bx < 400 && !found; bx += 7) {
            bool any = false;
            for (std::int64_t dz = -3; dz <= 3; ++dz)
                for (std::int64_t dx = -3; dx <= 3; ++dx)
                    any = any || world->Cities().GetCity(bx + dx, bz + dz).Exists;
            if (any)
                continue;
            found = true;
            // The offset of 100 puts the point inside the block. For bx = -400, x is -3276700,
            // which only a division rounding down takes back to -400.
            const std::int64_t x = bx * 8192 + 100, z = bz * 8192 + 100;
            EXPECT_EQ(themes.NearestCityBlock(x, z), std::make_pair(bx, bz));
            const auto theme = themes.ThemeAt(x, z);
            ASSERT_TRUE(theme);
            EXPECT_EQ(theme->FacadePool.size(), 4u);
        }
    // Without this check the test would pass without comparing anything if no empty square turned
    // up.
    EXPECT_TRUE(found);
}

TEST(CityThemeProviderTest, TheFourBlocksOfEachSquareTakeFourArchetypes)
{
    const auto world = Outdoor::SharedOutdoorWorld(ThemeSeed);
    const CityThemeProvider themes(world);
    // The set drops duplicates, so a size of 4 proves the entries distinct.
    std::set<std::int32_t> permutation(themes.Permutation().begin(), themes.Permutation().end());
    EXPECT_EQ(permutation.size(), 4u);
    // The archetypes' façade sets: 0 brick, 1 plaster, 2 graphite, 3 sandstone and wood.
    const std::array<std::string, 4> markers{"brick_red", "plaster_pink", "graphite", "wood_dark"};
    for (std::int64_t sq = 0; sq < 3; ++sq) {
        std::set<std::int32_t> seen;
        for (std::int64_t k = 0; k < 4; ++k) {
            // The bits of k walk the 2 x 2 square whose corner is at even coordinates: for sq = 1,
            // bx is 2 or 3 and bz is -2 or -1.
            const std::int64_t bx = 2 * sq + (k & 1), bz = -2 * sq + (k >> 1);
            const auto theme = themes.BuildTheme(bx, bz);
            const std::string facades = ThemeNames(theme->FacadePool);
            const auto it = std::find_if(markers.begin(), markers.end(),
                                         [&](const std::string& m) { return facades.find(m) != std::string::npos; });
            // Stops here when no marker matches, since the index below would then be 4, which is
            // no archetype.
            ASSERT_NE(it, markers.end()) << facades;
            const auto archetype = static_cast<std::int32_t>(it - markers.begin());
            // The parities of the block pick the entry: (3, -1) gives 1 | 2 = 3. The & keeps this
            // right for negative blocks, where % would give -1.
            EXPECT_EQ(archetype, themes.Permutation()[static_cast<std::size_t>((bx & 1) | (bz & 1) * 2)]);
            seen.insert(archetype);
            EXPECT_EQ(theme->RoofPool.size(), 2u);
            EXPECT_EQ(theme->SignPool.size(), 2u);
        }
        EXPECT_EQ(seen.size(), 4u);
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Tiers
