/*
 * Numbers the uses a storey can be given and turns a number into its name, with "Unknown" for a
 * value past the list.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Kestrelmoor::WorldGen::Structures {

// What a storey is used for, decided before its rooms are laid out.
enum class StoreyProgramKind : std::uint8_t {
    Standard = 0,
    Penthouse = 1,
    OpenPlanOffice = 2,
    SegregatedOffice = 3,
    ExecutiveOffice = 4,
    GardenFloor = 5,
    SkyLobby = 6,
    AtriumGallery = 7,
    AtriumCourt = 8,
    StationHall = 9,
};

// Sizes the name table in ToString, which is indexed by enumerator value. A new kind needs this
// count raised and its name added at the matching position; a count that is too large leaves empty
// names.
inline constexpr std::int32_t StoreyProgramKindCount = 10;

constexpr std::string_view ToString(StoreyProgramKind kind)
{
    constexpr std::array<std::string_view, StoreyProgramKindCount> names{
        "Standard",    "Penthouse", "OpenPlanOffice", "SegregatedOffice", "ExecutiveOffice",
        "GardenFloor", "SkyLobby",  "AtriumGallery",  "AtriumCourt",      "StationHall"};
    const auto i = static_cast<std::uint8_t>(kind);
    return i < names.size() ? names[i] : std::string_view("Unknown");
}

} // namespace Kestrelmoor::WorldGen::Structures
