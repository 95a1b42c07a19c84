#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Kestrelmoor::WorldGen::Outdoor {

// What a column near a river is of it: the channel itself, a natural bank, or in a city the quay
// wall, a water stair down the quay and the promenade behind it.
enum class RiverPart : std::uint8_t {
    None = 0,
    Channel = 1,
    Bank = 2,
    QuayWall = 3,
    WaterStair = 4,
    Promenade = 5,
};

constexpr std::string_view ToString(RiverPart part)
{
    constexpr std::array<std::string_view, 6> names{"None", "Channel", "Bank", "QuayWall", "WaterStair", "Promenade"};
    const auto i = static_cast<std::uint8_t>(part);
    return i < names.size() ? names[i] : std::string_view("Unknown");
}

} // namespace Kestrelmoor::WorldGen::Outdoor
