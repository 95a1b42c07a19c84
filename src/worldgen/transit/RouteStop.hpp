#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Transit {

// A place on a route where its trains stop between the two end stations.
struct RouteStop {
    std::int32_t Leg = 0;
    // The stop's coordinate on the leg's axis.
    std::int64_t Along = 0;
    // The stop serves a crossing with another route, which crosses this leg at CrossAlong.
    bool Interchange = false;
    std::int64_t CrossAlong = 0;
    // A station inside a building.
    bool Host = false;

    std::string ToString() const;

    friend bool operator==(const RouteStop&, const RouteStop&) = default;
};

} // namespace Kestrelmoor::WorldGen::Transit
