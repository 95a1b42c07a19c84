#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Worlds/VoxelCoord.hpp"
#include "simulation/TransitStop.hpp"

namespace Kestrelmoor::Simulation {

// A bus or metro loop: a closed polyline (the last waypoint joins the first) that a vehicle
// follows again and again, its stops, a packed id and a display name. Published once and shared
// as std::shared_ptr<const TransitLine>; never changed afterwards.
struct TransitLine {
    std::int64_t Id = 0;
    // Each with its height: the ground for a bus loop, the rail for the metro.
    std::shared_ptr<const std::vector<Core::Worlds::VoxelCoord>> Waypoints;
    // Ordered by WaypointIndex, no two with the same index.
    std::shared_ptr<const std::vector<TransitStop>> Stops;
    std::string Name;

    std::string ToString() const;

    // Id and Name by value, the two collections by identity.
    friend bool operator==(const TransitLine& a, const TransitLine& b)
    {
        return a.Id == b.Id && a.Name == b.Name && a.Waypoints == b.Waypoints && a.Stops == b.Stops;
    }
};

} // namespace Kestrelmoor::Simulation

template <>
struct std::hash<Kestrelmoor::Simulation::TransitLine> {
    std::size_t operator()(const Kestrelmoor::Simulation::TransitLine& l) const noexcept;
};
