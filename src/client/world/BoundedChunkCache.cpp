/*
 * Caches chunks by coordinate and evicts by distance and age once a byte budget is exceeded. Each
 * lookup takes a new number from a shared counter and stamps the entry it finds, so a lower stamp
 * means a longer unused chunk. GetOrAdd counts its misses and runs Sweep after enough of them;
 * Sweep needs a focus set beforehand to measure distance from. Counters and stamps are atomic, and
 * the focus is swapped under its own mutex.
 */
#include "client/world/BoundedChunkCache.hpp"

#include <algorithm>
#include <vector>

#include "client/config/ViewScaling.hpp"
#include "core/Errors.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::World {

using Core::Voxels::Chunk32Ptr;
using Core::Worlds::ChunkCoord;

std::string BoundedChunkCache::Focus::ToString() const
{
    return Core::RecordText("Focus").Field("X", X).Field("Y", Y).Field("Z", Z).Str();
}

BoundedChunkCache::BoundedChunkCache(std::int32_t keepRadius, std::int32_t sweepInterval, std::int64_t byteBudget)
    : m_byteBudget(byteBudget > 0 ? byteBudget : ViewScaling::DefaultCpuRetentionBytes()),
      m_keepRadius(keepRadius),
      m_sweepInterval(sweepInterval)
{}

void BoundedChunkCache::ByteBudget(std::int64_t bytes)
{
    m_byteBudget.store(std::max<std::int64_t>(bytes, 1), std::memory_order_relaxed);
}

Chunk32Ptr BoundedChunkCache::GetOrAdd(const ChunkCoord& coord, const Factory& factory)
{
    const std::int64_t stamp = m_stampCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    // Looks up first, so a hit returns without touching the factory or the sweep count.
    const auto hit = m_map.Visit(coord, [stamp](const EntryPtr& entry) {
        entry->Stamp.store(stamp, std::memory_order_relaxed);
        return entry->Chunk;
    });
    if (hit)
        return *hit;

    const EntryPtr entry = m_map.GetOrAdd(coord, [&] {
        Chunk32Ptr chunk = factory(coord);
        // A null chunk throws here instead of becoming an entry.
        if (!chunk)
            throw Core::InvalidOperationError("the chunk factory returned no chunk for " + coord.ToString());
        return std::make_shared<const Entry>(std::move(chunk), stamp);
    });
    // The entry may come from another thread that inserted it after the lookup above, so it is
    // stamped for this use as well.
    entry->Stamp.store(stamp, std::memory_order_relaxed);

    // With an interval of 64, the 64th miss since the last sweep starts the next. The local entry
    // keeps the chunk alive even if that sweep removes it from the map.
    if (m_insertionsSinceSweep.fetch_add(1, std::memory_order_relaxed) + 1 >= m_sweepInterval)
        Sweep();
    return entry->Chunk;
}

Chunk32Ptr BoundedChunkCache::TryGet(const ChunkCoord& coord)
{
    const std::int64_t stamp = m_stampCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    auto hit = m_map.Visit(coord, [stamp](const EntryPtr& entry) {
        entry->Stamp.store(stamp, std::memory_order_relaxed);
        return entry->Chunk;
    });
    return hit ? std::move(*hit) : nullptr;
}

void BoundedChunkCache::SetFocus(const ChunkCoord& coord)
{
    // Published as a new immutable object, so a sweep that already holds the old focus keeps a
    // consistent position.
    auto focus = std::make_shared<const Focus>(Focus{coord.X, coord.Y, coord.Z});
    std::lock_guard lock(m_focusMutex);
    m_focus = std::move(focus);
}

std::shared_ptr<const BoundedChunkCache::Focus> BoundedChunkCache::CurrentFocus() const
{
    std::lock_guard lock(m_focusMutex);
    return m_focus;
}

std::int64_t BoundedChunkCache::EvictOutside(const ChunkCoord& centre, std::int32_t radius)
{
    // Ignores budget and stamps; chunks exactly at the radius stay.
    const auto removed = m_map.RemoveIf([&](const ChunkCoord& coord, const EntryPtr&) {
        return ChunkCoord::ChebyshevDistance(coord, centre) > radius;
    });
    return static_cast<std::int64_t>(removed);
}

void BoundedChunkCache::Sweep()
{
    // Reset before the early returns, so a sweep that finds nothing to do also waits a full
    // interval for the next.
    m_insertionsSinceSweep.exchange(0, std::memory_order_relaxed);
    const std::shared_ptr<const Focus> focus = CurrentFocus();
    if (!focus)
        return;
    std::int64_t over = EstimatedBytes() - ByteBudget();
    if (over <= 0)
        return;

    struct Candidate {
        ChunkCoord Coord;
        std::int64_t Stamp;
        std::int64_t Distance;
    };
    const ChunkCoord centre(focus->X, focus->Y, focus->Z);
    std::vector<Candidate> candidates;
    m_map.ForEach([&](const ChunkCoord& coord, const EntryPtr& entry) {
        const std::int64_t distance = ChunkCoord::ChebyshevDistance(coord, centre);
        // Chunks within the keep radius are never candidates, so the cache can stay over budget
        // when they alone exceed it. The stamp is copied because lookups may change it during the
        // sort, which needs stable keys.
        if (distance > m_keepRadius)
            candidates.push_back({coord, entry->Stamp.load(std::memory_order_relaxed), distance});
    });
    // Farthest first; at equal distance the oldest stamp first. Stamps are unique, so the order
    // is total.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.Distance != b.Distance)
            return a.Distance > b.Distance;
        return a.Stamp < b.Stamp;
    });
    for (const Candidate& candidate : candidates) {
        if (over < 1)
            break;
        // Only a removal that succeeded counts towards the budget. An excess of two and a half
        // chunks takes three removals.
        if (m_map.TryRemove(candidate.Coord))
            over -= BytesPerChunk;
    }
}

} // namespace Kestrelmoor::Client::World
