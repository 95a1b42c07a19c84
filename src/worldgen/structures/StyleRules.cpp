/*
 * Chooses a building's looks in steps that feed each other: Pick gives a style, PickStoreys turns
 * that style and the zone density into a height, and PickFacade turns it into a wall material.
 * Roofs depend on the theme and seed alone. Style, facade and roof each derive their own value
 * from the seed under a separate label, so they can be asked for in any order. Storeys instead
 * draw from the caller's generator and move it on, so there the order of calls matters.
 */
#include "worldgen/structures/StyleRules.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/structures/BuildingSwitches.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Determinism::DeterministicRng;
using Core::Determinism::SeedDerivation;
using Weights = std::array<std::int32_t, StyleRules::PooledStyleCount>;

// Sandstone sits in both of the first two pools, so a theme holding it favours both styles.
// PickFacade indexes into these arrays, so reordering or extending one changes the facades that
// existing seeds give.
constexpr std::array<std::uint16_t, 3> Style0{Ids::BrickRed, Ids::BrickYellow, Ids::Sandstone};
constexpr std::array<std::uint16_t, 4> Style1{Ids::PlasterWhite, Ids::Sandstone, Ids::PlasterPink, Ids::PlasterMint};
constexpr std::array<std::uint16_t, 2> Style2{Ids::Graphite, Ids::SlateBlue};
constexpr std::array<std::uint16_t, 5> Style3{Ids::PlasterWhite, Ids::PlasterBlue, Ids::PlasterMint, Ids::PlasterPink,
                                              Ids::BrickYellow};

// Each pooled style's facade material counts this much more for every one the theme holds.
constexpr std::int32_t ThemeBonus = 8;

// Indexed by style 0 to 3. Each row adds up to 100 before the theme bonus, so one matching
// material adds 8 to a total of 100.
constexpr Weights RetailWeights{10, 35, 35, 20};
constexpr Weights CivicWeights{0, 60, 0, 40};
constexpr Weights TowerWeights{15, 30, 40, 15};
constexpr Weights DenseWeights{35, 15, 20, 30};
constexpr Weights SparseWeights{50, 0, 0, 50};

// The style an archetype always takes, or -1 when it is weighed.
std::int32_t FixedStyle(BuildingArchetype a)
{
    using A = BuildingArchetype;
    switch (a) {
    case A::SmallHouse:
    case A::Pavilion:
    case A::Bungalow:
    case A::TerraceRow:
    case A::CornerPub:
    case A::CornerShop: return StyleRules::HouseStyle;
    case A::Warehouse:
    case A::Station: return StyleRules::WorksStyle;
    // These two skip the weighing but still get a pooled style, so PickFacade colours them from
    // that pool and the theme, not from the accent material.
    case A::Arcology: return 2;
    case A::Landmark: return 1;
    default: return -1;
    }
}

// The first match wins, so the order matters: a School in a Commercial cell gets the retail
// weights, not the civic ones. Density counts only for what is left after both checks.
Weights BaseWeights(BuildingArchetype a, Tiers::ZoneKind kind, std::uint8_t density)
{
    using A = BuildingArchetype;
    if (a == A::Shop || a == A::Mall || kind == Tiers::ZoneKind::Commercial)
        return RetailWeights;
    if (a == A::CivicHall || a == A::School || a == A::Library)
        return CivicWeights;
    if (density >= 200)
        return TowerWeights;
    if (density >= 120)
        return DenseWeights;
    return SparseWeights;
}

// U(n) of the storey rules.
std::int32_t U(DeterministicRng& rng, std::int32_t n)
{
    return rng.NextInt(n);
}

// 1 when the top bit of one draw is set.
std::int32_t Coin(DeterministicRng& rng)
{
    return static_cast<std::int32_t>(rng.NextUInt64() >> 63);
}

// Density from 200 up raises both the base and the spread for styles 1 and 2; styles 0 and 3 stay
// low whatever the density. Style 2 starts from 10 storeys at density 199 and from 14 at density
// 200.
std::int32_t TowerStoreys(std::uint8_t style, std::uint8_t density, DeterministicRng& rng)
{
    switch (style) {
    case 0: return 4 + U(rng, 5);
    case 3: return 4 + U(rng, 3);
    case 2: return density < 200 ? 10 + U(rng, 9) : 14 + U(rng, 17);
    default: return density < 200 ? 12 + U(rng, 11) : 18 + U(rng, 19);
    }
}

// Archetypes with a set height return without touching rng, while the others advance it. Adding or
// removing a draw here therefore shifts everything the caller draws afterwards from the same
// generator.
std::int32_t Storeys(BuildingArchetype a, std::uint8_t style, std::uint8_t density, DeterministicRng& rng)
{
    using A = BuildingArchetype;
    const bool dense = density >= 120;
    switch (a) {
    case A::Shop: return dense ? 2 + U(rng, 3) : (Coin(rng) != 0 ? 2 : 1);
    case A::Mall:
    case A::School: return 2 + Coin(rng);
    case A::Warehouse:
    case A::Bungalow: return 1;
    case A::CivicHall: return 2 + rng.NextInt(dense ? 3 : 2);
    case A::Library: return 2 + U(rng, 3);
    case A::Arcology: return EnableSpectaclePrograms ? 24 + U(rng, 9) : 12 + U(rng, 7);
    case A::Landmark: return 34 + U(rng, 9);
    case A::TerraceRow:
    case A::CornerPub:
    case A::CornerShop: return 2;
    case A::SmallHouse:
    case A::Station:
    case A::Pavilion: return Coin(rng) != 0 ? 2 : 1;
    default:
        // Apartment towers, and any archetype number past the known ones.
        return TowerStoreys(style, density, rng);
    }
}

} // namespace

// The spans point at constant arrays that live as long as the program, so callers may keep them.
std::span<const std::uint16_t> StyleRules::StylePool(std::int32_t style)
{
    switch (style) {
    case 0: return Style0;
    case 1: return Style1;
    case 2: return Style2;
    case 3: return Style3;
    default: return {};
    }
}

bool StyleRules::PoolContains(std::span<const std::uint16_t> pool, std::uint16_t material)
{
    return std::find(pool.begin(), pool.end(), material) != pool.end();
}

std::uint8_t StyleRules::Pick(BuildingArchetype archetype, Tiers::ZoneKind kind, std::uint8_t density,
                              std::uint64_t seed, const Tiers::CityTheme& theme)
{
    if (const std::int32_t fixed = FixedStyle(archetype); fixed >= 0)
        return static_cast<std::uint8_t>(fixed);
    Weights weights = BaseWeights(archetype, kind, density);
    for (std::int32_t style = 0; style < PooledStyleCount; ++style) {
        auto& weight = weights[static_cast<std::size_t>(style)];
        // A zero weight is a ban, not a low chance. Without this skip, a theme holding BrickRed
        // would lift style 0 from 0 to 8 for a CivicHall.
        if (weight == 0)
            continue;
        // Counts pool materials found in the theme, so a material listed twice in the theme still
        // counts once. With Graphite and SlateBlue both present, style 2 in a tower cell goes from
        // 40 to 56.
        for (std::uint16_t material : StylePool(style))
            if (PoolContains(theme.FacadePool, material))
                weight += ThemeBonus;
    }
    DeterministicRng rng(SeedDerivation::Derive(seed, "style", 0));
    return static_cast<std::uint8_t>(rng.WeightedPick(weights));
}

std::uint8_t StyleRules::PickStoreys(BuildingArchetype archetype, std::uint8_t style, std::uint8_t density,
                                     DeterministicRng& rng)
{
    return static_cast<std::uint8_t>(Storeys(archetype, style, density, rng));
}

std::uint16_t StyleRules::PickFacade(BuildingArchetype archetype, std::uint8_t style, const Tiers::CityTheme& theme,
                                     std::uint16_t accent, std::uint64_t seed)
{
    if (style == HouseStyle)
        return accent;
    if (style == WorksStyle)
        return archetype == BuildingArchetype::Station ? Ids::BrickRed : Ids::Metal;
    // House and works styles have returned by now, so this leaves only 0 to 3 for StylePool, whose
    // pools are never empty. That keeps the modulo below from dividing by zero.
    if (style > WorksStyle)
        throw Core::ArgumentOutOfRangeError("Style must be 0 to 5.", "style", style);
    const std::span<const std::uint16_t> pool = StylePool(style);
    std::vector<std::uint16_t> themed;
    for (std::uint16_t material : pool)
        if (PoolContains(theme.FacadePool, material))
            themed.push_back(material);
    // Without any shared material the style's whole pool is used, so the style wins over the
    // theme. The span may view the local vector because the material is copied out before the
    // function returns.
    const std::span<const std::uint16_t> choices = themed.empty() ? pool : std::span<const std::uint16_t>(themed);
    return choices[SeedDerivation::Derive(seed, "facade", 0) % choices.size()];
}

std::uint16_t StyleRules::PickRoof(const Tiers::CityTheme& theme, std::uint64_t seed)
{
    // An empty roof pool must be caught here, since the modulo below would divide by zero.
    if (theme.RoofPool.empty())
        return Ids::RoofRed;
    return theme.RoofPool[SeedDerivation::Derive(seed, "roofmat", 0) % theme.RoofPool.size()];
}

} // namespace Kestrelmoor::WorldGen::Structures
