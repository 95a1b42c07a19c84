#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Simulation {

// One stop of a bus or metro loop: the waypoint where the vehicle serves it and the point where
// passengers wait (a kerb point for a bus, a platform point for the metro).
struct TransitStop {
    std::int32_t WaypointIndex = 0;
    Core::Worlds::VoxelCoord Point;

    std::string ToString() const;
    friend constexpr bool operator==(const TransitStop&, const TransitStop&) = default;
};

} // namespace Kestrelmoor::Simulation

template <>
struct std::hash<Kestrelmoor::Simulation::TransitStop> {
    std::size_t operator()(const Kestrelmoor::Simulation::TransitStop& s) const noexcept
    {
        const std::size_t h = std::hash<Kestrelmoor::Core::Worlds::VoxelCoord>{}(s.Point);
        return h ^ (static_cast<std::size_t>(static_cast<std::uint32_t>(s.WaypointIndex)) * 0x9E3779B97F4A7C15ull);
    }
};
