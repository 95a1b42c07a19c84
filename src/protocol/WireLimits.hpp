#pragma once

#include <cstdint>
#include <limits>

namespace Kestrelmoor::Protocol {

// The largest magnitude of a whole-voxel position the client accepts: it can still take one voxel
// more (the spawn is one voxel above its Y) and be scaled to 1/256 voxel in 64 bits.
constexpr std::int64_t MaxVoxelMagnitude = std::numeric_limits<std::int64_t>::max() / 256 - 1;

// An invalid-data error "Voxel position (x,y,z) out of range." when a coordinate exceeds it.
void CheckVoxelPosition(std::int64_t x, std::int64_t y, std::int64_t z);

} // namespace Kestrelmoor::Protocol
