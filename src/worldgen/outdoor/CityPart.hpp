#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Kestrelmoor::WorldGen::Outdoor {

// How a levelled column belongs to its settlement: smooth ring ground, a terrace, the retaining
// wall at a terrace's edge, or a street ramp or stair between two terraces.
enum class CityPart : std::uint8_t {
    None = 0,
    Smooth = 1,
    Terrace = 2,
    TerraceWall = 3,
    Ramp = 4,
    StairTread = 5,
    StairLanding = 6,
};

constexpr std::string_view ToString(CityPart part)
{
    constexpr std::array<std::string_view, 7> names{"None",        "Smooth", "Terrace",     "TerraceWall",
                                                    "Ramp",        "StairTread", "StairLanding"};
    const auto i = static_cast<std::uint8_t>(part);
    return i < names.size() ? names[i] : std::string_view("Unknown");
}

// The parts on which no street furniture, tree or feature may stand.
constexpr bool IsWallOrStair(CityPart part)
{
    return part == CityPart::TerraceWall || part == CityPart::Ramp || part == CityPart::StairTread ||
           part == CityPart::StairLanding;
}

} // namespace Kestrelmoor::WorldGen::Outdoor
