/*
 * Converts voxel lengths to the wire's integer units.
 */
#include "client/config/WireUnits.hpp"

#include "core/IntMath.hpp"

namespace Kestrelmoor::Client {

std::int64_t ToWireUnits(double voxels)
{
    const double units = voxels * 256.0;
    // Flooring the magnitude and then negating truncates toward zero: -1.28 units become -1, not
    // -2.
    return units < 0 ? -Core::SaturatingFloor<std::int64_t>(-units) : Core::SaturatingFloor<std::int64_t>(units);
}

} // namespace Kestrelmoor::Client
