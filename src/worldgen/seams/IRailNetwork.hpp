#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "simulation/RailRoute.hpp"
#include "simulation/RailStation.hpp"

namespace Kestrelmoor::WorldGen::Seams {

using RailRouteList = std::shared_ptr<const std::vector<Simulation::RailRoute>>;

// What readers of the rail network (the transit predictor, the departure boards, the map) ask of
// it, from any thread. Results are pure functions of the world seed and the arguments.
class IRailNetwork {
public:
    virtual ~IRailNetwork() = default;

    // The city stations whose platform lies within the Chebyshev radius of (x, z).
    virtual std::vector<Simulation::RailStation> StationsNear(std::int64_t x, std::int64_t z,
                                                              std::int64_t radius) const = 0;
    // The station of a packed id (city station or town halt); none when the id names no station.
    virtual std::optional<Simulation::RailStation> StationById(std::int32_t id) const = 0;
    // The routes serving the station; never null, empty when none.
    virtual RailRouteList RoutesFrom(std::int32_t stationId) const = 0;
    // Every route whose waypoint rectangle meets the inclusive box, each once, by Id ascending.
    virtual std::vector<Simulation::RailRoute> RoutesInBox(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                                           std::int64_t maxZ) const = 0;
};

} // namespace Kestrelmoor::WorldGen::Seams
