/*
 * Hands the teleport target's three coordinates to the shared voxel position check.
 */
#include "protocol/Messages/ForceTeleportMsg.hpp"

#include "protocol/WireLimits.hpp"

namespace Kestrelmoor::Protocol::Messages {

void ForceTeleportMsg::Validate() const
{
    CheckVoxelPosition(X, Y, Z);
}

} // namespace Kestrelmoor::Protocol::Messages
