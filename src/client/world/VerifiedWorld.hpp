#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "client/world/ConcurrentMap.hpp"
#include "client/world/IChunkSource.hpp"
#include "protocol/Messages/ChunkCheckMsg.hpp"
#include "protocol/Messages/ChunkCorrectionMsg.hpp"

namespace Kestrelmoor::Client::World {

// The online world: the client generates every chunk itself, queues the checksum of each chunk
// a reader fetches for the server to check, and applies the server's corrections, which take
// precedence over the generated voxels until the player moves away from them.
//
// Reads may come from any thread. DrainPendingChecks, ApplyCorrection and SetFocus belong to one
// thread (the main thread). A corrected chunk, once handed out, never changes: a later correction
// of it builds a new chunk and swaps it in, so a mesher reading the old one is never disturbed.
class VerifiedWorld final : public IChunkSource {
public:
    // Corrections held at once for chunks whose checksum this client never queued: a server may
    // push such corrections, but it cannot make the client hold an unbounded number of them.
    static constexpr std::int32_t MaxUnaskedCorrections = 256;

    VerifiedWorld(std::shared_ptr<IChunkSource> baseline, std::int32_t radius);

    IChunkSource& Baseline() const { return *m_baseline; }
    const std::shared_ptr<IChunkSource>& SharedBaseline() const { return m_baseline; }
    std::int32_t Radius() const { return m_radius; }

    Core::Voxels::Chunk32Ptr TryGetChunk(const Core::Worlds::ChunkCoord& coord) override;
    bool IsSolidAt(std::int64_t x, std::int64_t y, std::int64_t z) override;
    Core::Voxels::Chunk32Ptr TryGetChunkIfReady(const Core::Worlds::ChunkCoord& coord) override;
    bool IsChunkReady(const Core::Worlds::ChunkCoord& coord) override;
    bool IsSolidAtIfReady(std::int64_t x, std::int64_t y, std::int64_t z) override;
    void SetFocus(const Core::Worlds::ChunkCoord& coord) override;

    // Up to max queued chunks with the checksums of their generated voxels, oldest first. A
    // queued chunk the baseline no longer holds is skipped (not regenerated) and queued again on
    // its next read.
    std::vector<Protocol::Messages::ChunkCheckMsg::Entry> DrainPendingChecks(std::int32_t max);

    // Applies the server's voxels; returns the corrected chunk, or none when the correction is
    // for a chunk never queued and MaxUnaskedCorrections such chunks are held already (it is
    // counted). A message that fails ChunkCorrectionMsg::Validate (a material id of 512 or more, a
    // delta outside the chunk, a full payload of another size, an unknown mode) is an invalid-data
    // error and changes nothing.
    std::optional<Core::Worlds::ChunkCoord> ApplyCorrection(const Protocol::Messages::ChunkCorrectionMsg& message);

    std::int64_t CheckedCount() const { return m_checkedCount.load(std::memory_order_relaxed); }
    std::int64_t CorrectedCount() const { return m_corrected.Count(); }
    std::int64_t PendingCount() const;
    // Corrections refused because too many unasked ones were held.
    std::int64_t RefusedUnaskedCount() const { return m_refusedUnasked.load(std::memory_order_relaxed); }

    // "chunk verification: N checked, M corrected", for the shell's "[client]" line at shut-down.
    std::string VerificationSummary() const;

private:
    // The corrected chunk holding a world voxel, if any, with the voxel's id in it.
    std::optional<std::uint16_t> CorrectedVoxel(std::int64_t x, std::int64_t y, std::int64_t z) const;
    bool IsWithinRadius(const Core::Worlds::ChunkCoord& coord, const Core::Worlds::ChunkCoord& focus) const;

    std::shared_ptr<IChunkSource> m_baseline;
    std::int32_t m_radius;

    ConcurrentMap<Core::Worlds::ChunkCoord, Core::Voxels::Chunk32Ptr> m_corrected;
    ConcurrentMap<Core::Worlds::ChunkCoord, std::uint8_t> m_queued;
    mutable std::mutex m_pendingMutex;
    std::deque<Core::Worlds::ChunkCoord> m_pending;

    // The owning thread's state; the lock only makes misuse from a second thread safe.
    std::mutex m_writerMutex;
    std::optional<Core::Worlds::ChunkCoord> m_focus;
    std::unordered_set<Core::Worlds::ChunkCoord> m_unasked; // corrected chunks never queued
    std::atomic<std::int64_t> m_checkedCount{0};
    std::atomic<std::int64_t> m_refusedUnasked{0};
};

} // namespace Kestrelmoor::Client::World
