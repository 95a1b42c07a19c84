#pragma once

#include <cstdint>

#include "core/Determinism/SeedDerivation.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// The per-coordinate draws of world generation.
class OutdoorHash {
public:
    // A per-mille value 0-999 of (seed, salt, x, z); salts have the form 0xC?00??.
    static constexpr std::int32_t Permille(std::uint64_t seed, std::uint64_t salt, std::int64_t x, std::int64_t z)
    {
        return static_cast<std::int32_t>(Hash(seed, salt, x, z) % 1000);
    }

    // Mix(Mix(Mix(seed, salt), x), z), the hash under every per-coordinate draw.
    static constexpr std::uint64_t Hash(std::uint64_t seed, std::uint64_t salt, std::int64_t x, std::int64_t z)
    {
        using Core::Determinism::SeedDerivation;
        return SeedDerivation::Mix(SeedDerivation::Mix(SeedDerivation::Mix(seed, salt), static_cast<std::uint64_t>(x)),
                                   static_cast<std::uint64_t>(z));
    }
};

} // namespace Kestrelmoor::WorldGen::Outdoor
