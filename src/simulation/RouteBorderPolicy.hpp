#pragma once

#include <cstdint>
#include <span>

#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Simulation {

// Routes that leave the playable area are ignored by the predictor, the map, the minimap, the
// departure boards and the transit index.
class RouteBorderPolicy {
public:
    // True when there is no border (radius 0 or less) or every waypoint lies within the Chebyshev
    // radius of the centre (voxels). Differences are exact for every 64-bit value.
    static bool IsRouteInsideBorder(std::span<const Core::Worlds::VoxelCoord> waypoints, std::int64_t centreX,
                                    std::int64_t centreZ, std::int64_t radius);
};

} // namespace Kestrelmoor::Simulation
