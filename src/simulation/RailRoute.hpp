#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Worlds/VoxelCoord.hpp"
#include "simulation/RailLineKind.hpp"

namespace Kestrelmoor::Simulation {

// One train service: its track polyline from the station StationA to the station StationB and
// the waypoints where it stops in between. Published once and shared as
// std::shared_ptr<const RailRoute>; never changed afterwards.
struct RailRoute {
    std::int32_t Id = 0;
    std::int32_t StationA = 0;
    // Equal to StationA on a circular route.
    std::int32_t StationB = 0;
    // On the rail head (deck top + 1); at least two.
    std::shared_ptr<const std::vector<Core::Worlds::VoxelCoord>> Waypoints;
    // Indices into Waypoints of the intermediate stops, ascending; never the first or last waypoint.
    std::shared_ptr<const std::vector<std::int32_t>> Stops;
    bool Circular = false;
    RailLineKind Kind = RailLineKind::Trunk;
    // 0 ... 5.
    std::int32_t ColorIndex = 0;

    std::string ToString() const;

    // Scalars by value, the two sequences by identity: routes asked twice of the same network are
    // equal, routes built separately with the same contents are not.
    friend bool operator==(const RailRoute& a, const RailRoute& b)
    {
        return a.Id == b.Id && a.StationA == b.StationA && a.StationB == b.StationB && a.Waypoints == b.Waypoints &&
               a.Stops == b.Stops && a.Circular == b.Circular && a.Kind == b.Kind && a.ColorIndex == b.ColorIndex;
    }
};

} // namespace Kestrelmoor::Simulation

template <>
struct std::hash<Kestrelmoor::Simulation::RailRoute> {
    std::size_t operator()(const Kestrelmoor::Simulation::RailRoute& r) const noexcept;
};
