/*
 * Lays invisible solid boxes over another chunk source. Solidity queries test the boxes first and
 * ask the inner source only when none contains the voxel; everything else is forwarded unchanged.
 */
#include "client/physics/BarrierWorld.hpp"

#include <algorithm>
#include <utility>

#include "core/Errors.hpp"

namespace Kestrelmoor::Client::Physics {

BarrierWorld::BarrierWorld(std::shared_ptr<World::IChunkSource> inner, std::vector<BarrierBox> boxes)
    : Boxes(std::move(boxes)),
      m_inner(std::move(inner))
{
    // Tests the member because the parameter has already been moved from.
    if (!m_inner)
        throw Core::ArgumentNullError("inner");
}

bool BarrierWorld::InBarrier(std::int64_t x, std::int64_t y, std::int64_t z) const
{
    // A linear scan on each query, so its cost grows with the number of boxes; with none it is
    // false.
    return std::any_of(Boxes.begin(), Boxes.end(), [&](const BarrierBox& b) { return b.Contains(x, y, z); });
}

Core::Voxels::Chunk32Ptr BarrierWorld::TryGetChunk(const Core::Worlds::ChunkCoord& coord)
{
    return m_inner->TryGetChunk(coord);
}

bool BarrierWorld::IsSolidAt(std::int64_t x, std::int64_t y, std::int64_t z)
{
    return InBarrier(x, y, z) || m_inner->IsSolidAt(x, y, z);
}

Core::Voxels::Chunk32Ptr BarrierWorld::TryGetChunkIfReady(const Core::Worlds::ChunkCoord& coord)
{
    return m_inner->TryGetChunkIfReady(coord);
}

bool BarrierWorld::IsChunkReady(const Core::Worlds::ChunkCoord& coord)
{
    return m_inner->IsChunkReady(coord);
}

bool BarrierWorld::IsSolidAtIfReady(std::int64_t x, std::int64_t y, std::int64_t z)
{
    // A voxel inside a box is solid here even if its chunk is not ready.
    return InBarrier(x, y, z) || m_inner->IsSolidAtIfReady(x, y, z);
}

void BarrierWorld::SetFocus(const Core::Worlds::ChunkCoord& coord)
{
    m_inner->SetFocus(coord);
}

} // namespace Kestrelmoor::Client::Physics
