#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Tiers {

// Names cities and towns from syllables: a prefix, in about 40 % of names a middle, and a suffix.
class CityNameGenerator {
public:
    // The capitalised name of the settlement with this seed.
    static std::string Generate(std::uint64_t seed);
};

} // namespace Kestrelmoor::WorldGen::Tiers
