/*
 * Serves chunks from a map filled by the test and logs each lookup, so a test can check both the
 * answers and what was asked. Solidity queries go through the same chunk lookup and therefore show
 * up in the log as well.
 */
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "client/world/IChunkSource.hpp"
#include "core/Voxels/Chunk32.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "core/IntMath.hpp"

namespace Kestrelmoor::Client::Testing {

// A chunk source over a fixed set of chunks that records which coordinates it was asked for.
class FixedChunkSource : public World::IChunkSource {
public:
    // Keyed by the chunk's own coordinate: a second chunk there replaces the first. The pointer is
    // dereferenced, so it must not be null.
    void Put(const Core::Voxels::Chunk32Ptr& chunk) { m_chunks[chunk->Coord()] = chunk; }

    Core::Voxels::Chunk32Ptr TryGetChunk(const Core::Worlds::ChunkCoord& coord) override
    {
        std::lock_guard lock(m_mutex);
        // Logged before the lookup, so requests for absent chunks are recorded too.
        Requests.push_back(coord);
        const auto it = m_chunks.find(coord);
        return it == m_chunks.end() ? nullptr : it->second;
    }

    bool IsSolidAt(std::int64_t x, std::int64_t y, std::int64_t z) override
    {
        // Floored division keeps negative voxels in the right chunk: x = -1 is chunk -1, local 31,
        // where truncation would give chunk 0.
        const Core::Worlds::ChunkCoord coord(static_cast<std::int32_t>(Core::FloorDiv(x, 32)),
                                             static_cast<std::int32_t>(Core::FloorDiv(y, 32)),
                                             static_cast<std::int32_t>(Core::FloorDiv(z, 32)));
        // TryGetChunk takes the mutex itself; it is not recursive, so it must not be held here. An
        // absent chunk counts as not solid.
        const auto chunk = TryGetChunk(coord);
        return chunk != nullptr &&
               Core::Voxels::MaterialRegistry::IsSolid(chunk->Get(static_cast<int>(Core::FloorMod(x, 32)),
                                                                  static_cast<int>(Core::FloorMod(y, 32)),
                                                                  static_cast<int>(Core::FloorMod(z, 32))));
    }

    std::vector<Core::Worlds::ChunkCoord> Requests;

private:
    std::map<Core::Worlds::ChunkCoord, Core::Voxels::Chunk32Ptr> m_chunks;
    std::mutex m_mutex;
};

} // namespace Kestrelmoor::Client::Testing
