#pragma once

#include <cstdint>
#include <string_view>

namespace Kestrelmoor::Simulation {

// The kind of rail line a route serves; CrossCountry lines run express trains.
enum class RailLineKind : std::uint8_t {
    Trunk = 0,
    Branch = 1,
    Orbital = 2,
    CrossCountry = 3,
    TownBranch = 4,
};

// The name of a kind, or the empty string for a value outside the enumeration.
constexpr std::string_view EnumName(RailLineKind kind)
{
    switch (kind) {
    case RailLineKind::Trunk: return "Trunk";
    case RailLineKind::Branch: return "Branch";
    case RailLineKind::Orbital: return "Orbital";
    case RailLineKind::CrossCountry: return "CrossCountry";
    case RailLineKind::TownBranch: return "TownBranch";
    }
    return {};
}

} // namespace Kestrelmoor::Simulation
