#pragma once

#include <cstdint>
#include <string>

#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Simulation {

// One rail station: its packed id, the centre of the city or town it serves, the centre of its
// platform (Y the rail level there) and its display name.
struct RailStation {
    std::int32_t Id = 0;
    std::int64_t CityX = 0;
    std::int64_t CityZ = 0;
    Core::Worlds::VoxelCoord Platform;
    std::string Name;

    std::string ToString() const;
    friend bool operator==(const RailStation&, const RailStation&) = default;
};

} // namespace Kestrelmoor::Simulation
