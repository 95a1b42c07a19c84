#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "client/world/ConcurrentMap.hpp"
#include "core/Voxels/Chunk32.hpp"
#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client::World {

// Recently used chunks in memory, bounded by a byte budget. Chunks within the keep radius of the
// focus are never swept; beyond it the farthest go first, then the least recently used. Nothing
// is swept before the first focus. Every operation may be called from any thread.
class BoundedChunkCache {
public:
    // What every cached chunk is charged: its 65,536 voxel bytes plus a fixed allowance.
    static constexpr std::int64_t BytesPerChunk = 0x12000;

    // The chunk around which chunks are protected; replaced as a whole.
    struct Focus {
        std::int32_t X = 0;
        std::int32_t Y = 0;
        std::int32_t Z = 0;

        std::string ToString() const;
        friend bool operator==(const Focus&, const Focus&) = default;
    };

    using Factory = std::function<Core::Voxels::Chunk32Ptr(const Core::Worlds::ChunkCoord&)>;

    // A budget of 0 or less takes the default CPU retention size of this machine.
    BoundedChunkCache(std::int32_t keepRadius, std::int32_t sweepInterval, std::int64_t byteBudget);
    BoundedChunkCache(const BoundedChunkCache&) = delete;
    BoundedChunkCache& operator=(const BoundedChunkCache&) = delete;

    // Stores max(value, 1).
    void ByteBudget(std::int64_t bytes);
    std::int64_t ByteBudget() const { return m_byteBudget.load(std::memory_order_relaxed); }

    std::int64_t EstimatedBytes() const { return m_map.Count() * BytesPerChunk; }
    std::int64_t Count() const { return m_map.Count(); }
    std::int32_t KeepRadius() const { return m_keepRadius; }

    // The cached chunk, or the factory's chunk, which is then cached. A factory that throws, or
    // returns no chunk, leaves nothing cached (the error propagates; no chunk is returned as
    // null).
    Core::Voxels::Chunk32Ptr GetOrAdd(const Core::Worlds::ChunkCoord& coord, const Factory& factory);

    // The cached chunk or null; a hit refreshes its stamp.
    Core::Voxels::Chunk32Ptr TryGet(const Core::Worlds::ChunkCoord& coord);

    // Whether the chunk is cached, without touching its stamp.
    bool Contains(const Core::Worlds::ChunkCoord& coord) const { return m_map.Contains(coord); }

    void SetFocus(const Core::Worlds::ChunkCoord& coord);
    std::shared_ptr<const Focus> CurrentFocus() const;

    // Removes every chunk farther than radius (Chebyshev, in chunks) from centre; returns how
    // many went.
    std::int64_t EvictOutside(const Core::Worlds::ChunkCoord& centre, std::int32_t radius);

private:
    struct Entry {
        Entry(Core::Voxels::Chunk32Ptr chunk, std::int64_t stamp) : Chunk(std::move(chunk)), Stamp(stamp) {}

        Core::Voxels::Chunk32Ptr Chunk;
        mutable std::atomic<std::int64_t> Stamp;
    };
    using EntryPtr = std::shared_ptr<const Entry>;

    void Sweep();

    ConcurrentMap<Core::Worlds::ChunkCoord, EntryPtr> m_map;
    // Read once per sweep and written once per step, so a plain lock costs nothing that matters
    // (GCC 12's atomic shared pointer is not clean under ThreadSanitizer).
    mutable std::mutex m_focusMutex;
    std::shared_ptr<const Focus> m_focus;
    std::atomic<std::int64_t> m_byteBudget;
    std::atomic<std::int64_t> m_stampCounter{0};
    std::int32_t m_keepRadius;
    std::int32_t m_sweepInterval;
    std::atomic<std::int32_t> m_insertionsSinceSweep{0};
};

} // namespace Kestrelmoor::Client::World
