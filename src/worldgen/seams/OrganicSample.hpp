#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Seams {

// The street of one column of an organic street area: the surface (0 none, 1 sidewalk, 2 asphalt,
// 3 road paint) and the street furniture standing on it.
struct OrganicSample {
    std::uint8_t Surface = 0;
    bool StreetTree = false;
    bool Lamp = false;
    bool TrafficSignal = false;

    std::string ToString() const;

    friend bool operator==(const OrganicSample&, const OrganicSample&) = default;
};

} // namespace Kestrelmoor::WorldGen::Seams
