/*
 * Defines the zone kinds as consecutive byte values, with their count and a compile-time lookup of
 * their names. The three belong together: the name table is indexed by a kind's numeric value and
 * sized by the count.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Kestrelmoor::WorldGen::Tiers {

// What a 256-voxel zone cell is used for; it decides what the street planner, the buildings and
// the terrain stage make of the cell.
enum class ZoneKind : std::uint8_t {
    Water = 0,
    Nature = 1,
    Park = 2,
    Farmland = 3,
    SuburbanResidential = 4,
    HighDensityResidential = 5,
    Commercial = 6,
    Industrial = 7,
    Civic = 8,
    TransportHub = 9,
    Ruins = 10,
};

// One more than the highest value, so a new kind needs this raised as well.
inline constexpr std::int32_t ZoneKindCount = 11;

constexpr std::string_view ToString(ZoneKind kind)
{
    // The order must follow the enum. A count raised without a new name still compiles and leaves
    // an empty name at the end.
    constexpr std::array<std::string_view, ZoneKindCount> names{"Water",
                                                                "Nature",
                                                                "Park",
                                                                "Farmland",
                                                                "SuburbanResidential",
                                                                "HighDensityResidential",
                                                                "Commercial",
                                                                "Industrial",
                                                                "Civic",
                                                                "TransportHub",
                                                                "Ruins"};
    const auto i = static_cast<std::uint8_t>(kind);
    // The index is unsigned, so this one test catches every value outside 0-10.
    return i < names.size() ? names[i] : std::string_view("Unknown");
}

} // namespace Kestrelmoor::WorldGen::Tiers
