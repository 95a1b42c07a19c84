#pragma once

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "client/world/IChunkSource.hpp"
#include "client/world/WorkPriority.hpp"
#include "client/world/WorkScheduler.hpp"
#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client::World {

class ChunkPrefetcher;

// What the prefetcher's staleness reads of its owner at one moment.
struct PrefetchReach {
    std::int32_t Protect = 0;          // the protected box's Chebyshev radius, 0 for none
    Core::Worlds::ChunkCoord Centre{}; // the protected box's centre, zero without a box
    std::int32_t Radius = 0;           // keys within Radius + StaleMargin of the focus stay fresh

    friend bool operator==(const PrefetchReach&, const PrefetchReach&) = default;
};

// The prefetcher's staleness as a type its queue can inline; it hands the owner's reach to the
// queue, which then checks a key again only when the focus or the reach has changed.
struct PrefetchStaleness {
    const ChunkPrefetcher* Owner = nullptr;
    PrefetchReach State() const;
    bool operator()(const Core::Worlds::ChunkCoord& key, const WorkFocus& focus) const;
    bool operator()(const Core::Worlds::ChunkCoord& key, const WorkFocus& focus, const PrefetchReach& reach) const;
};

// Generates chunks the shell expects to need soon on one background thread, "ChunkPrefetch": the
// shell queues keys in its scheduler (the loading gate's missing chunks, the route ahead of a ride,
// the band along nearby roads and rails, a fast-travel arrival) and the thread asks the source for
// each, which fills the source's caches.
class ChunkPrefetcher {
public:
    using PrefetchScheduler =
        WorkScheduler<Core::Worlds::ChunkCoord, ChunkPriorityOrder, PrefetchStaleness, ChunkPriorityOrder>;
    using ErrorSink = std::function<void(std::string_view)>; // the text of one "[client]" error line

    // Chebyshev distance beyond the focus, in chunks, at which keys go stale while riding.
    static constexpr std::int32_t RideStaleRadius = 72;
    static constexpr std::int32_t IdleStaleRadius = 1;
    static constexpr std::int32_t StaleMargin = 2;

    // Starts the thread. The source is shared so that it outlives the thread whatever the owner's
    // order of disposal.
    explicit ChunkPrefetcher(std::shared_ptr<IChunkSource> source);
    ChunkPrefetcher(std::shared_ptr<IChunkSource> source, ErrorSink errorSink);
    ~ChunkPrefetcher();
    ChunkPrefetcher(const ChunkPrefetcher&) = delete;
    ChunkPrefetcher& operator=(const ChunkPrefetcher&) = delete;

    // The shell offers keys here and sets the focus each fixed step.
    PrefetchScheduler& Scheduler() { return m_scheduler; }

    bool RideAhead() const { return m_rideAhead.load(std::memory_order_relaxed); }
    void SetRideAhead(bool value) { m_rideAhead.store(value, std::memory_order_relaxed); }

    // Keys within ProtectRadius chunks (Chebyshev) of ProtectCentre never go stale; a radius of 0
    // switches the protection off.
    std::int32_t ProtectRadius() const { return m_protectRadius.load(std::memory_order_acquire); }
    void SetProtectRadius(std::int32_t radius) { m_protectRadius.store(radius, std::memory_order_release); }
    Core::Worlds::ChunkCoord ProtectCentre() const
    {
        return {m_protectX.load(std::memory_order_relaxed), m_protectY.load(std::memory_order_relaxed),
                m_protectZ.load(std::memory_order_relaxed)};
    }
    void SetProtectCentre(const Core::Worlds::ChunkCoord& centre);

    // The shell widens the idle reach to the band it queues around a walking player: keys within
    // max(StaleRadius, 72 while riding, else 1) + 2 chunks of the focus stay fresh.
    std::int32_t StaleRadius() const { return m_staleRadius.load(std::memory_order_relaxed); }
    void SetStaleRadius(std::int32_t radius) { m_staleRadius.store(radius, std::memory_order_relaxed); }

    // Protected keys never; otherwise more than max(StaleRadius, 1) + 2 chunks from the focus,
    // max(StaleRadius, 72) + 2 while riding.
    bool IsStale(const Core::Worlds::ChunkCoord& key, const WorkFocus& focus) const
    {
        return IsStaleUnder(key, focus, Reach());
    }

    // The settings the staleness reads, read together.
    PrefetchReach Reach() const
    {
        PrefetchReach reach;
        // The radius is read first with acquire, so a centre stored before it is seen with it.
        reach.Protect = std::max(ProtectRadius(), 0);
        if (reach.Protect > 0)
            reach.Centre = ProtectCentre();
        reach.Radius = std::max(StaleRadius(), RideAhead() ? RideStaleRadius : IdleStaleRadius);
        return reach;
    }

    static bool IsStaleUnder(const Core::Worlds::ChunkCoord& key, const WorkFocus& focus, const PrefetchReach& reach)
    {
        if (reach.Protect > 0 && std::abs(static_cast<std::int64_t>(key.X) - reach.Centre.X) <= reach.Protect &&
            std::abs(static_cast<std::int64_t>(key.Y) - reach.Centre.Y) <= reach.Protect &&
            std::abs(static_cast<std::int64_t>(key.Z) - reach.Centre.Z) <= reach.Protect)
            return false;
        const std::int32_t r = reach.Radius;
        return WorkPriority::IsStaleChunk(key, focus, r, r, r, StaleMargin);
    }

    // Shuts the scheduler down and joins the thread, waiting for the key in hand to finish: the
    // thread never outlives the scheduler or the source. Safe to call twice.
    void Dispose();

private:
    void Run();

    std::shared_ptr<IChunkSource> m_source;
    ErrorSink m_errorSink;
    std::atomic<bool> m_rideAhead{false};
    std::atomic<std::int32_t> m_staleRadius{0};
    std::atomic<std::int32_t> m_protectRadius{0};
    std::atomic<std::int32_t> m_protectX{0};
    std::atomic<std::int32_t> m_protectY{0};
    std::atomic<std::int32_t> m_protectZ{0};
    PrefetchScheduler m_scheduler;
    std::thread m_thread;
};

inline PrefetchReach PrefetchStaleness::State() const
{
    return Owner->Reach();
}

inline bool PrefetchStaleness::operator()(const Core::Worlds::ChunkCoord& key, const WorkFocus& focus) const
{
    return Owner->IsStale(key, focus);
}

inline bool PrefetchStaleness::operator()(const Core::Worlds::ChunkCoord& key, const WorkFocus& focus,
                                          const PrefetchReach& reach) const
{
    return ChunkPrefetcher::IsStaleUnder(key, focus, reach);
}

} // namespace Kestrelmoor::Client::World
