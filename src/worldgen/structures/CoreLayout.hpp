#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Structures {

// A stair and lift core of a massing plan besides the main one: its module and the storeys it serves.
struct CoreLayout {
    std::uint8_t ModX = 0;
    std::uint8_t ModZ = 0;
    std::uint8_t Storey0 = 0;
    std::uint8_t StoreyCount = 0;

    std::string ToString() const;

    friend bool operator==(const CoreLayout&, const CoreLayout&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
