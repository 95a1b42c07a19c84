/*
 * Serves chunks and voxel queries from a baseline source, with the server's corrections laid over
 * it. Reads look in the corrected chunks first and fall back to the baseline. A baseline chunk
 * handed out by the loading read is queued once for checking; draining the queue turns it into
 * checksums, and a correction that comes back replaces the chunk for later reads. Moving the focus
 * forgets corrections and check marks outside the radius. One mutex serialises focus changes and
 * corrections, another guards the pending queue.
 */
#include "client/world/VerifiedWorld.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Client::World {

using Core::Voxels::Chunk32;
using Core::Voxels::Chunk32Ptr;
using Core::Voxels::MaterialRegistry;
using Core::Worlds::ChunkCoord;
using Protocol::Messages::ChunkCheckMsg;
using Protocol::Messages::ChunkCorrectionMsg;

VerifiedWorld::VerifiedWorld(std::shared_ptr<IChunkSource> baseline, std::int32_t radius)
    : m_baseline(std::move(baseline)),
      m_radius(radius)
{
    if (!m_baseline)
        throw Core::ArgumentNullError("baseline");
}

// The mark in m_queued makes repeated reads of a chunk queue it only once. Corrected chunks return
// before that step, so they are not queued here.
Chunk32Ptr VerifiedWorld::TryGetChunk(const ChunkCoord& coord)
{
    if (std::optional<Chunk32Ptr> corrected = m_corrected.TryGet(coord))
        return std::move(*corrected);
    Chunk32Ptr chunk = m_baseline->TryGetChunk(coord);
    if (chunk && m_queued.TryAdd(coord, 1)) {
        std::lock_guard lock(m_pendingMutex);
        m_pending.push_back(coord);
    }
    return chunk;
}

// Unlike TryGetChunk, this read never queues a check.
Chunk32Ptr VerifiedWorld::TryGetChunkIfReady(const ChunkCoord& coord)
{
    if (std::optional<Chunk32Ptr> corrected = m_corrected.TryGet(coord))
        return std::move(*corrected);
    return m_baseline->TryGetChunkIfReady(coord);
}

bool VerifiedWorld::IsChunkReady(const ChunkCoord& coord)
{
    return m_corrected.Contains(coord) || m_baseline->IsChunkReady(coord);
}

// Empty when the chunk has no correction. A corrected voxel that is not solid still gives its id,
// so the solidity queries do not fall through to the baseline's answer.
std::optional<std::uint16_t> VerifiedWorld::CorrectedVoxel(std::int64_t x, std::int64_t y, std::int64_t z) const
{
    const Core::Worlds::VoxelCoord voxel(x, y, z);
    const auto local = voxel.LocalInChunk();
    return m_corrected.Visit(voxel.ToChunk(),
                             [&](const Chunk32Ptr& chunk) { return chunk->Get(local.X, local.Y, local.Z); });
}

bool VerifiedWorld::IsSolidAt(std::int64_t x, std::int64_t y, std::int64_t z)
{
    if (const auto id = CorrectedVoxel(x, y, z))
        return MaterialRegistry::IsSolid(*id);
    return m_baseline->IsSolidAt(x, y, z);
}

bool VerifiedWorld::IsSolidAtIfReady(std::int64_t x, std::int64_t y, std::int64_t z)
{
    if (const auto id = CorrectedVoxel(x, y, z))
        return MaterialRegistry::IsSolid(*id);
    return m_baseline->IsSolidAtIfReady(x, y, z);
}

bool VerifiedWorld::IsWithinRadius(const ChunkCoord& coord, const ChunkCoord& focus) const
{
    return ChunkCoord::ChebyshevDistance(coord, focus) <= m_radius;
}

void VerifiedWorld::SetFocus(const ChunkCoord& coord)
{
    // The baseline is told even when the focus is unchanged, and before the writer lock is taken.
    m_baseline->SetFocus(coord);
    std::lock_guard lock(m_writerMutex);
    if (m_focus == coord)
        return;
    m_focus = coord;
    // With radius 4 and a focus moving from x 0 to x 3, a chunk at x -1 (distance 4) stays and one
    // at x -2 (distance 5) goes.
    m_corrected.RemoveIf([&](const ChunkCoord& c, const Chunk32Ptr&) { return !IsWithinRadius(c, coord); });
    std::erase_if(m_unasked, [&](const ChunkCoord& c) { return !IsWithinRadius(c, coord); });
    // Coordinates already in the pending queue stay there; draining finds them again.
    m_queued.RemoveIf([&](const ChunkCoord& c, std::uint8_t) { return !IsWithinRadius(c, coord); });
}

std::int64_t VerifiedWorld::PendingCount() const
{
    std::lock_guard lock(m_pendingMutex);
    return static_cast<std::int64_t>(m_pending.size());
}

// Takes the oldest coordinates first; max bounds the checks returned, not the coordinates removed.
// With max 2 and A, B, C, D pending, where A is no longer ready, A is dropped, B and C are
// returned and D stays.
std::vector<ChunkCheckMsg::Entry> VerifiedWorld::DrainPendingChecks(std::int32_t max)
{
    std::vector<ChunkCheckMsg::Entry> checks;
    if (PendingCount() == 0)
        return checks;
    // The clamp keeps a negative max from becoming a huge size; 16 limits only the first
    // reservation.
    checks.reserve(static_cast<std::size_t>(std::clamp(max, 0, 16)));
    while (static_cast<std::int32_t>(checks.size()) < max) {
        ChunkCoord coord;
        {
            // Held only for the pop, so readers can queue chunks while a checksum is computed.
            std::lock_guard lock(m_pendingMutex);
            if (m_pending.empty())
                break;
            coord = m_pending.front();
            m_pending.pop_front();
        }
        // The checksum is of the generated voxels, never of a correction; a chunk no longer at
        // hand is not generated again for this.
        if (const Chunk32Ptr chunk = m_baseline->TryGetChunkIfReady(coord))
            checks.push_back({coord, chunk->ComputeChecksum()});
        else
            m_queued.TryRemove(coord);
    }
    m_checkedCount.fetch_add(static_cast<std::int64_t>(checks.size()), std::memory_order_relaxed);
    return checks;
}

std::optional<ChunkCoord> VerifiedWorld::ApplyCorrection(const ChunkCorrectionMsg& message)
{
    message.Validate();
    const ChunkCoord coord = message.Coord;
    std::lock_guard lock(m_writerMutex);

    std::optional<Chunk32Ptr> earlier = m_corrected.TryGet(coord);
    // A queue mark means the chunk was handed out for checking, so its correction takes no place
    // among the limited unasked ones.
    if (m_queued.Contains(coord)) {
        m_unasked.erase(coord);
    } else if (!earlier) {
        if (static_cast<std::int32_t>(m_unasked.size()) >= MaxUnaskedCorrections) {
            // fetch_add returns the count before this refusal, so only the first one is logged.
            if (m_refusedUnasked.fetch_add(1, std::memory_order_relaxed) == 0)
                Core::LogLine("client", fmt::format("refusing corrections of chunks never checked ({} held), first {}",
                                                    MaxUnaskedCorrections, coord.ToString()));
            return std::nullopt;
        }
        m_unasked.insert(coord);
    }

    // Always a new chunk: the one handed out before keeps its voxels for whoever still reads it.
    auto chunk = std::make_shared<Chunk32>(coord);
    if (message.Mode == ChunkCorrectionMsg::FullMode) {
        std::copy(message.Full.begin(), message.Full.end(), chunk->Voxels.begin());
    } else {
        // Deltas build on the earlier correction if there is one, so successive delta messages
        // accumulate.
        const Chunk32Ptr start = earlier ? *earlier : m_baseline->TryGetChunk(coord);
        if (start)
            chunk->Voxels = start->Voxels;
        for (const auto& delta : message.Deltas)
            chunk->Voxels[static_cast<std::size_t>(Chunk32::Index(delta.X, delta.Y, delta.Z))] = delta.Material;
    }
    // The voxels were written directly, so the chunk is reindexed before readers can get it from
    // m_corrected.
    chunk->Reindex();
    m_corrected.Set(coord, std::move(chunk));
    return coord;
}

std::string VerifiedWorld::VerificationSummary() const
{
    return fmt::format("chunk verification: {} checked, {} corrected", CheckedCount(), CorrectedCount());
}

} // namespace Kestrelmoor::Client::World
