/*
 * Rejects voxel positions with a coordinate too large for later scaling to fixed units.
 */
#include "protocol/WireLimits.hpp"

#include <fmt/format.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::Protocol {

namespace {
bool InRange(std::int64_t v)
{
    // Testing both bounds avoids an absolute value, which would overflow for the smallest 64-bit
    // integer.
    return v >= -MaxVoxelMagnitude && v <= MaxVoxelMagnitude;
}
} // namespace

void CheckVoxelPosition(std::int64_t x, std::int64_t y, std::int64_t z)
{
    if (!InRange(x) || !InRange(y) || !InRange(z))
        throw Core::InvalidDataError(fmt::format("Voxel position ({},{},{}) out of range.", x, y, z));
}

} // namespace Kestrelmoor::Protocol
