/*
 * Accepts a route only if its waypoints all stay within a square border on X and Z; Y plays no
 * part, and a route without waypoints passes.
 */
#include "simulation/RouteBorderPolicy.hpp"

#include <algorithm>

namespace Kestrelmoor::Simulation {

bool RouteBorderPolicy::IsRouteInsideBorder(std::span<const Core::Worlds::VoxelCoord> waypoints, std::int64_t centreX,
                                            std::int64_t centreZ, std::int64_t radius)
{
    if (radius <= 0)
        return true;
    const auto within = [radius](std::int64_t v, std::int64_t centre) {
        // The difference of two 64-bit values can need 65 bits.
        const __int128 d = static_cast<__int128>(v) - centre;
        return (d < 0 ? -d : d) <= radius;
    };
    return std::ranges::all_of(
        waypoints, [&](const Core::Worlds::VoxelCoord& w) { return within(w.X, centreX) && within(w.Z, centreZ); });
}

} // namespace Kestrelmoor::Simulation
