/*
 * Numbers the things a roof can carry and turns each into its name through a table indexed by that
 * number.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Kestrelmoor::WorldGen::Structures {

// What stands on the roof of one massing volume.
enum class RoofProgram : std::uint8_t {
    None = 0,
    Plant = 1,
    Garden = 2,
    WaterTower = 3,
    Helipad = 4,
    Crown = 5,
    Terrace = 6,
    PlantedGarden = 7,
    Skylight = 8,
};

// Sizes the name table, so it has to grow together with the enumerators.
inline constexpr std::int32_t RoofProgramCount = 9;

constexpr std::string_view ToString(RoofProgram program)
{
    // The names stand in enumerator order, because the value itself is the index.
    constexpr std::array<std::string_view, RoofProgramCount> names{
        "None", "Plant", "Garden", "WaterTower", "Helipad", "Crown", "Terrace", "PlantedGarden", "Skylight"};
    const auto i = static_cast<std::uint8_t>(program);
    // A value of 9 or more, possible through a cast, reads as "Unknown".
    return i < names.size() ? names[i] : std::string_view("Unknown");
}

} // namespace Kestrelmoor::WorldGen::Structures
