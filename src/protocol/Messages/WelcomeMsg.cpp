/*
 * Puts the three spawn coordinates of a welcome through the voxel position check.
 */
#include "protocol/Messages/WelcomeMsg.hpp"

#include "protocol/WireLimits.hpp"

namespace Kestrelmoor::Protocol::Messages {

void WelcomeMsg::Validate() const
{
    CheckVoxelPosition(SpawnX, SpawnY, SpawnZ);
}

} // namespace Kestrelmoor::Protocol::Messages
