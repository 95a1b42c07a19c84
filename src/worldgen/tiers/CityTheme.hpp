#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrelmoor::WorldGen::Tiers {

// The materials a city's buildings are drawn from: facades, roofs and signs. Built once and shared
// as std::shared_ptr<const CityTheme>; never changed after construction.
struct CityTheme {
    std::uint64_t CitySeed = 0;
    std::string Name;
    std::vector<std::uint16_t> FacadePool;
    std::vector<std::uint16_t> RoofPool;
    std::vector<std::uint16_t> SignPool;

    std::string ToString() const;

    friend bool operator==(const CityTheme&, const CityTheme&) = default;
};

} // namespace Kestrelmoor::WorldGen::Tiers
