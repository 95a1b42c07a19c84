/*
 * Finds the chunk holding a world point; flooring to voxels before dividing keeps negative points
 * right: x = -0.5 becomes voxel -1 and so chunk -1, not 0.
 */
#include "client/probes/StreamingView.hpp"

#include "core/IntMath.hpp"
#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Client::Probes {

Core::Worlds::ChunkCoord StreamingView::ChunkOf(const glm::vec3& point)
{
    const Core::Worlds::VoxelCoord voxel(Core::SaturatingFloor<std::int64_t>(point.x),
                                         Core::SaturatingFloor<std::int64_t>(point.y),
                                         Core::SaturatingFloor<std::int64_t>(point.z));
    return voxel.ToChunk();
}

} // namespace Kestrelmoor::Client::Probes
