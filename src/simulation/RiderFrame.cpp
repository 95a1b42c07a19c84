/*
 * Brings a world point into a vehicle's frame: subtracts the vehicle's position, then rotates X
 * and Z by its yaw in floating point, while Y stays in integers.
 */
#include "simulation/RiderFrame.hpp"

#include <cmath>
#include <limits>

#include "simulation/SimMath.hpp"

namespace Kestrelmoor::Simulation {

namespace {

std::int64_t RoundedSaturated(double v)
{
    if (std::isnan(v))
        return 0;
    // Rounds half to even in the default rounding mode.
    const double r = std::nearbyint(v);
    // The bound is 2^63; casting a double at or beyond it would be undefined, so it is clamped
    // first.
    if (r >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

} // namespace

FixedPos RiderFrame::ToLocal(const FixedPos& p, std::int32_t worldYawMr, const FixedPos& q)
{
    const double theta = worldYawMr / 1000.0;
    const double dx = static_cast<double>(static_cast<__int128>(q.X) - p.X);
    const double dz = static_cast<double>(static_cast<__int128>(q.Z) - p.Z);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    FixedPos local;
    // At yaw 1571, about a quarter turn, a point 256 units along +X gets X 0 and Z 256.
    local.X = RoundedSaturated(dx * c - dz * s);
    local.Y = SimMath::Saturate(static_cast<__int128>(q.Y) - p.Y);
    local.Z = RoundedSaturated(dx * s + dz * c);
    return local;
}

} // namespace Kestrelmoor::Simulation
