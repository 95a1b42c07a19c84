/*
 * Measures how far a point lies from a vehicle's body box. DistanceUnits moves the point into the
 * vehicle's local frame, takes off the half extents of the kind and keeps the largest remaining
 * axis distance, so the result is a Chebyshev distance, not a Euclidean one. The negative result
 * of RangeUnits doubles as the mark of a kind that cannot be boarded.
 */
#include "simulation/BoardingEnvelope.hpp"

#include <algorithm>
#include <limits>

#include "core/IntMath.hpp"
#include "simulation/RiderFrame.hpp"
#include "simulation/VehicleInterior.hpp"
#include "simulation/VehicleProfile.hpp"

namespace Kestrelmoor::Simulation {

std::int64_t BoardingEnvelope::RangeUnits(std::uint8_t kind)
{
    switch (kind) {
    case 2: return 4096;
    case 3: return 3072;
    case 4: return 3584;
    default: return -1;
    }
}

std::int64_t BoardingEnvelope::HalfLengthUnits(std::uint8_t kind, bool docked)
{
    switch (kind) {
    case 2: return 8192;
    case 3: return std::int64_t{VehicleProfile::Bus.HalfLengthVoxels} * 256;
    case 4:
        return std::int64_t{docked ? VehicleProfile::Subway.ConsistHalfLengthVoxels
                                   : VehicleProfile::Subway.HalfLengthVoxels} *
               256;
    default: return 0;
    }
}

std::int64_t BoardingEnvelope::HalfWidthUnits(std::uint8_t kind)
{
    const std::optional<VehicleInterior> interior = VehicleInterior::ForKind(kind);
    return interior ? interior->HalfWidth : 0;
}

std::int64_t BoardingEnvelope::DistanceUnits(std::uint8_t kind, const FixedPos& p, std::int32_t worldYawMr, bool docked,
                                             const FixedPos& q)
{
    // The largest value can never be within a range, so the caller's comparison fails without a
    // separate check of the kind.
    if (RangeUnits(kind) < 0)
        return std::numeric_limits<std::int64_t>::max();
    const FixedPos local = RiderFrame::ToLocal(p, worldYawMr, q);
    const std::int64_t across = std::max<std::int64_t>(Core::SaturatingAbs(local.X) - HalfWidthUnits(kind), 0);
    // A point within the box's extent gives a negative difference, which becomes 0. For kind 2, a
    // local Z of -9000 gives 9000 - 8192 = 808.
    const std::int64_t along = std::max<std::int64_t>(Core::SaturatingAbs(local.Z) - HalfLengthUnits(kind, docked), 0);
    const std::int64_t d = std::max(across, along);
    if (kind == 2)
        return d;
    return std::max(d, Core::SaturatingAbs(local.Y));
}

} // namespace Kestrelmoor::Simulation
