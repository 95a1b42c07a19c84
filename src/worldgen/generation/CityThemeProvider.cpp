/*
 * Chooses the building materials and name for a world position. A lookup first finds the block of
 * the nearest city, then takes that block's theme from a shared table, building it on the first
 * request. The constructor shuffles the four archetypes from the world seed; a block's parity
 * selects one, and the city's own seed decides the variations within it.
 */
#include "worldgen/generation/CityThemeProvider.hpp"

#include <utility>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/tiers/CityNameGenerator.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

using Core::Determinism::DeterministicRng;
using Core::Determinism::SeedDerivation;
namespace Ids = Core::Voxels::MaterialIds;

namespace {

struct Archetype {
    std::array<std::uint16_t, 4> Facades;
    std::array<std::array<std::uint16_t, 2>, 2> Roofs;
    std::array<std::array<std::uint16_t, 2>, 2> Signs;
};

// The row number is what the permutation stores, so reordering rows changes the themes of existing
// worlds.
constexpr std::array<Archetype, 4> Archetypes{{
    {{Ids::BrickRed, Ids::BrickYellow, Ids::Sandstone, Ids::PlasterWhite},
     {{{Ids::RoofRed, Ids::RoofSlate}, {Ids::RoofRed, Ids::RoofCopper}}},
     {{{Ids::SignYellow, Ids::SignRed}, {Ids::SignRed, Ids::SignBlue}}}},
    {{Ids::PlasterPink, Ids::PlasterBlue, Ids::PlasterMint, Ids::PlasterWhite},
     {{{Ids::RoofTeal, Ids::RoofCopper}, {Ids::RoofTeal, Ids::RoofRed}}},
     {{{Ids::SignPink, Ids::SignBlue}, {Ids::SignPink, Ids::SignYellow}}}},
    {{Ids::Graphite, Ids::SlateBlue, Ids::Concrete, Ids::Glass},
     {{{Ids::RoofSlate, Ids::RoofTeal}, {Ids::RoofSlate, Ids::RoofCopper}}},
     {{{Ids::SignBlue, Ids::SignRed}, {Ids::SignBlue, Ids::SignYellow}}}},
    {{Ids::Sandstone, Ids::BrickYellow, Ids::PlasterWhite, Ids::WoodDark},
     {{{Ids::RoofCopper, Ids::RoofRed}, {Ids::RoofSlate, Ids::RoofRed}}},
     {{{Ids::SignYellow, Ids::SignPink}, {Ids::SignYellow, Ids::SignRed}}}},
}};

} // namespace

CityThemeProvider::CityThemeProvider(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor)
    : m_outdoor(std::move(outdoor))
{
    // Tests the member because the parameter has already been moved from.
    if (!m_outdoor)
        throw Core::ArgumentNullError("outdoor");
    DeterministicRng rng(SeedDerivation::Derive(m_outdoor->Seed(), "theme-permutation", 0));
    // Fisher-Yates shuffle: each slot from 3 down to 1 swaps with a drawn slot in 0 ... i, so the
    // result stays a permutation and parities never share an archetype.
    for (std::int32_t i = 3; i >= 1; --i)
        std::swap(m_permutation[static_cast<std::size_t>(i)],
                  m_permutation[static_cast<std::size_t>(rng.NextInt(i + 1))]);
}

std::pair<std::int64_t, std::int64_t> CityThemeProvider::NearestCityBlock(std::int64_t x, std::int64_t z) const
{
    // The shift rounds down, also below zero: x = -1 lies in block -1, where a division by 8192
    // would give 0.
    const std::int64_t cbx = x >> 13, cbz = z >> 13;
    bool found = false;
    // Squared differences of 64-bit coordinates can exceed 64 bits.
    __int128 best = 0;
    std::int64_t bestX = cbx, bestZ = cbz;
    for (std::int64_t oz = -3; oz <= 3; ++oz)
        for (std::int64_t ox = -3; ox <= 3; ++ox) {
            const std::int64_t bx = cbx + ox, bz = cbz + oz;
            const Outdoor::CityInfo& city = m_outdoor->Cities().GetCity(bx, bz);
            if (!city.Exists)
                continue;
            const __int128 dx = static_cast<__int128>(city.CenterX) - x, dz = static_cast<__int128>(city.CenterZ) - z;
            const __int128 d = dx * dx + dz * dz;
            // Equal distances go to the smaller bx, then the smaller bz, which makes the winner
            // independent of the scan order.
            if (!found || d < best || (d == best && (bx < bestX || (bx == bestX && bz < bestZ)))) {
                found = true;
                best = d;
                bestX = bx;
                bestZ = bz;
            }
        }
    return {bestX, bestZ};
}

std::shared_ptr<const CityTheme> CityThemeProvider::BuildTheme(std::int64_t bx, std::int64_t bz) const
{
    // Existence is not checked: with no city near, ThemeAt passes the point's own block, and the
    // Seed stored there is used.
    const Outdoor::CityInfo& city = m_outdoor->Cities().GetCity(bx, bz);
    DeterministicRng rng(SeedDerivation::Derive(city.Seed, "theme", 0));
    // The parity also works for negative blocks: (-1, 2) gives 1 | 0 * 2 = 1.
    const Archetype& a =
        Archetypes[static_cast<std::size_t>(m_permutation[static_cast<std::size_t>((bx & 1) | (bz & 1) * 2)])];
    auto theme = std::make_shared<CityTheme>();
    // Rotates the façade list, so k = 1 turns A B C D into B C D A. The order of the three draws,
    // façade, roof, sign, is part of the result.
    const auto k = static_cast<std::size_t>(rng.NextInt(4));
    for (std::size_t i = 0; i < a.Facades.size(); ++i)
        theme->FacadePool.push_back(a.Facades[(i + k) % a.Facades.size()]);
    const auto& roofs = a.Roofs[static_cast<std::size_t>(rng.NextInt(2))];
    theme->RoofPool.assign(roofs.begin(), roofs.end());
    const auto& signs = a.Signs[static_cast<std::size_t>(rng.NextInt(2))];
    theme->SignPool.assign(signs.begin(), signs.end());
    theme->Name = CityNameGenerator::Generate(city.Seed);
    theme->CitySeed = city.Seed;
    return theme;
}

std::shared_ptr<const CityTheme> CityThemeProvider::ThemeAt(std::int64_t x, std::int64_t z) const
{
    const auto [bx, bz] = NearestCityBlock(x, z);
    // Keyed by block, not by point, so points nearest to the same city share one theme.
    return m_themes.GetOrAdd(bx, bz, [this, bx = bx, bz = bz] { return BuildTheme(bx, bz); });
}

} // namespace Kestrelmoor::WorldGen::Tiers
