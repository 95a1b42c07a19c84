#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

// Voxels as 1/256 voxel for the wire: truncated toward zero, saturating, NaN as 0.
std::int64_t ToWireUnits(double voxels);

} // namespace Kestrelmoor::Client
