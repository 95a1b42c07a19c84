/*
 * Numbers the region kinds and offers a range test and a name lookup built on that numbering.
 * RegionTier indexes its tables and numbers its tiles by the same values, so a change of order
 * reaches those too.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Kestrelmoor::WorldGen::Outdoor {

// The kind of a 1024-voxel region cell. Suburb to CityCore are the settled kinds.
enum class RegionKind : std::uint8_t {
    Water = 0,
    Wilderness = 1,
    Farmland = 2,
    Suburb = 3,
    IndustrialBelt = 4,
    City = 5,
    CityCore = 6,
    Wasteland = 7,
};

inline constexpr std::int32_t RegionKindCount = 8;

constexpr bool IsSettled(RegionKind kind)
{
    // Holds only while the settled kinds stay adjacent.
    return kind >= RegionKind::Suburb && kind <= RegionKind::CityCore;
}

constexpr std::string_view ToString(RegionKind kind)
{
    constexpr std::array<std::string_view, RegionKindCount> names{
        "Water", "Wilderness", "Farmland", "Suburb", "IndustrialBelt", "City", "CityCore", "Wasteland"};
    const auto i = static_cast<std::uint8_t>(kind);
    return i < names.size() ? names[i] : std::string_view("Unknown");
}

} // namespace Kestrelmoor::WorldGen::Outdoor
