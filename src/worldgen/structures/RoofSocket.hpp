#pragma once

#include <cstdint>
#include <string>

#include "worldgen/structures/RoofProgram.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// What stands on the roof of one massing volume, by the volume's index in its massing plan.
struct RoofSocket {
    std::uint8_t Volume = 0;
    RoofProgram Program = RoofProgram::None;

    std::string ToString() const;

    friend bool operator==(const RoofSocket&, const RoofSocket&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
