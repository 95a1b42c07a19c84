#include "worldgen/tiers/CityNameGenerator.hpp"

#include <array>
#include <string_view>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

namespace {

constexpr std::array<std::string_view, 16> Prefixes{"vel", "mar", "os",  "bel", "cor", "dun", "el",  "fen",
                                                    "gal", "hol", "ist", "kar", "lor", "nor", "pel", "tor"};
constexpr std::array<std::string_view, 8> Middles{"a", "e", "i", "o", "ar", "en", "il", "um"};
constexpr std::array<std::string_view, 16> Suffixes{"ton",   "ville", "holm", "port", "gate", "mead", "stad",   "burgh",
                                                    "field", "haven", "wick", "mont", "ford", "dale", "cester", "by"};

// Draws at or below this value (about 40 % of all) give the name a middle syllable.
constexpr std::uint64_t MiddleThreshold = 0x664C3637FFFFFFFFull;

} // namespace

std::string CityNameGenerator::Generate(std::uint64_t seed)
{
    using Core::Determinism::SeedDerivation;
    Core::Determinism::DeterministicRng rng(SeedDerivation::Derive(seed, "name", 0));
    std::string name(Prefixes[static_cast<std::size_t>(rng.NextInt(16))]);
    if (rng.NextUInt64() <= MiddleThreshold)
        name += Middles[static_cast<std::size_t>(rng.NextInt(8))];
    name += Suffixes[static_cast<std::size_t>(rng.NextInt(16))];
    // The syllables are lower-case ASCII, so upper-casing the first letter is locale-free.
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

} // namespace Kestrelmoor::WorldGen::Tiers
