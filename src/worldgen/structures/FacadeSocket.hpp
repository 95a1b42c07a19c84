#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// What the stamper dresses on a reserved stretch of facade.
enum class FacadeSocketKind : std::uint8_t {
    WindowRhythm = 0,
    SignZone = 1,
    Entrance = 2,
    CourtDoor = 3,
    ExoRib = 4,
    GlassBand = 5,
};

constexpr std::string_view ToString(FacadeSocketKind kind)
{
    constexpr std::array<std::string_view, 6> names{"WindowRhythm", "SignZone", "Entrance",
                                                    "CourtDoor",    "ExoRib",   "GlassBand"};
    const auto i = static_cast<std::uint8_t>(kind);
    return i < names.size() ? names[i] : std::string_view("Unknown");
}

// A stretch of one face of a massing volume over some storeys; ModX and ModZ name the module, and
// are 0 where the socket covers the whole face.
struct FacadeSocket {
    std::uint8_t Volume = 0;
    Wfc::Direction Face = Wfc::Direction::North;
    std::uint8_t Storey0 = 0;
    std::uint8_t StoreyCount = 0;
    FacadeSocketKind Kind = FacadeSocketKind::WindowRhythm;
    std::uint8_t ModX = 0;
    std::uint8_t ModZ = 0;

    std::string ToString() const;

    friend bool operator==(const FacadeSocket&, const FacadeSocket&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
