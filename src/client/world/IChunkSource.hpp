#pragma once

#include <cstdint>

#include "core/Voxels/Chunk32.hpp"
#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client::World {

// How client code reads voxels. Implementations may be called from several threads at once (the
// chunk meshers, the prefetcher, physics on the main thread).
class IChunkSource {
public:
    virtual ~IChunkSource() = default;

    // The chunk at `coord`, generating it when needed; null when the source cannot give one.
    virtual Core::Voxels::Chunk32Ptr TryGetChunk(const Core::Worlds::ChunkCoord& coord) = 0;

    // Whether the voxel at these world coordinates is solid; may generate its chunk.
    virtual bool IsSolidAt(std::int64_t x, std::int64_t y, std::int64_t z) = 0;

    // The chunk when it is already at hand; never starts generation.
    virtual Core::Voxels::Chunk32Ptr TryGetChunkIfReady(const Core::Worlds::ChunkCoord& coord)
    {
        return TryGetChunk(coord);
    }

    virtual bool IsChunkReady(const Core::Worlds::ChunkCoord& /*coord*/) { return true; }

    // As IsSolidAt, but false when the chunk is not at hand.
    virtual bool IsSolidAtIfReady(std::int64_t x, std::int64_t y, std::int64_t z) { return IsSolidAt(x, y, z); }

    // The chunk around which the source keeps its data.
    virtual void SetFocus(const Core::Worlds::ChunkCoord& /*coord*/) {}
};

} // namespace Kestrelmoor::Client::World
