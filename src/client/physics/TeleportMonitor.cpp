/*
 * Compares squared ground distance with a squared radius, sparing a root; height plays no part,
 * and meeting either limit exactly counts.
 */
#include "client/physics/TeleportMonitor.hpp"

namespace Kestrelmoor::Client::Physics {

std::int32_t TeleportMonitor::Evaluate(float x, float z, double now) const
{
    const double dx = static_cast<double>(x) - TargetX;
    const double dz = static_cast<double>(z) - TargetZ;
    if (dx * dx + dz * dz <= ArrivalRadiusSquared)
        return Arrived;
    if (now >= Deadline)
        return Failed;
    return Pending;
}

} // namespace Kestrelmoor::Client::Physics
