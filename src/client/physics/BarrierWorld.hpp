#pragma once

#include <memory>
#include <vector>

#include "client/physics/BarrierBox.hpp"
#include "client/world/IChunkSource.hpp"

namespace Kestrelmoor::Client::Physics {

// The chunk source the player collides with: the world's voxels plus invisible solid boxes (closed
// lift doors, lift car floors). Only the solidity queries see the boxes; chunks, readiness and the
// focus are the inner source's. The owner clears and refills Boxes between fixed steps; main
// thread only.
class BarrierWorld final : public World::IChunkSource {
public:
    explicit BarrierWorld(std::shared_ptr<World::IChunkSource> inner, std::vector<BarrierBox> boxes = {});

    std::vector<BarrierBox> Boxes;

    World::IChunkSource& Inner() const { return *m_inner; }
    bool InBarrier(std::int64_t x, std::int64_t y, std::int64_t z) const;

    Core::Voxels::Chunk32Ptr TryGetChunk(const Core::Worlds::ChunkCoord& coord) override;
    bool IsSolidAt(std::int64_t x, std::int64_t y, std::int64_t z) override;
    Core::Voxels::Chunk32Ptr TryGetChunkIfReady(const Core::Worlds::ChunkCoord& coord) override;
    bool IsChunkReady(const Core::Worlds::ChunkCoord& coord) override;
    bool IsSolidAtIfReady(std::int64_t x, std::int64_t y, std::int64_t z) override;
    void SetFocus(const Core::Worlds::ChunkCoord& coord) override;

private:
    std::shared_ptr<World::IChunkSource> m_inner;
};

} // namespace Kestrelmoor::Client::Physics
