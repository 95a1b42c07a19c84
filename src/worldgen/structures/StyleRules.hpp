#pragma once

#include <cstdint>
#include <span>

#include "core/Determinism/DeterministicRng.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/tiers/CityTheme.hpp"
#include "worldgen/tiers/ZoneKind.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// How a building looks: its style (0..5), storeys, facade and roof, from its archetype, its zone
// cell and the city theme. Styles 0..3 draw their facades from a pool each; style 4 is house-like
// (the cell's accent material), style 5 is works (brick or metal).
class StyleRules {
public:
    static constexpr std::int32_t PooledStyleCount = 4;
    static constexpr std::uint8_t HouseStyle = 4;
    static constexpr std::uint8_t WorksStyle = 5;

    // The facade pool of style 0..3; an empty span for any other style.
    static std::span<const std::uint16_t> StylePool(std::int32_t style);

    static std::uint8_t Pick(BuildingArchetype archetype, Tiers::ZoneKind kind, std::uint8_t density,
                             std::uint64_t seed, const Tiers::CityTheme& theme);

    static std::uint8_t PickStoreys(BuildingArchetype archetype, std::uint8_t style, std::uint8_t density,
                                    Core::Determinism::DeterministicRng& rng);

    // A style above 5 is an argument-out-of-range error.
    static std::uint16_t PickFacade(BuildingArchetype archetype, std::uint8_t style, const Tiers::CityTheme& theme,
                                    std::uint16_t accent, std::uint64_t seed);

    static std::uint16_t PickRoof(const Tiers::CityTheme& theme, std::uint64_t seed);

    static bool PoolContains(std::span<const std::uint16_t> pool, std::uint16_t material);
};

} // namespace Kestrelmoor::WorldGen::Structures
