#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Structures {

// A door between two rooms of one storey layout; its width runs along Z when AlongZ is set.
struct DoorLayout {
    std::int32_t RoomA = 0;
    std::int32_t RoomB = 0;
    std::int32_t X = 0;
    std::int32_t Z = 0;
    bool AlongZ = false;
    std::int32_t Width = 0;

    std::string ToString() const;

    friend bool operator==(const DoorLayout&, const DoorLayout&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
