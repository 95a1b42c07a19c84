#pragma once

#include <cstdint>

#include "core/Determinism/SeedDerivation.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The bus loops of a city. The zone tier lays one square road ring per loop around the city's
// centre cell and the bus network drives a loop on each ring, so both take the count from here.
class BusLoops {
public:
    static constexpr std::uint64_t LoopCountSalt = 0xC60001;

    // 2 ... 4 loops, from the city's seed.
    static constexpr std::int32_t LoopCount(std::uint64_t citySeed)
    {
        return static_cast<std::int32_t>(Core::Determinism::SeedDerivation::Mix(citySeed, LoopCountSalt) % 3) + 2;
    }
};

} // namespace Kestrelmoor::WorldGen::Transit
