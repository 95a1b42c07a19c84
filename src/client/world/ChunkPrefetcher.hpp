#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "client/world/IChunkSource.hpp"
#include "client/world/WorkScheduler.hpp"
#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client::World {

// Generates chunks the shell expects to need soon on one background thread, "ChunkPrefetch": the
// shell queues keys in its scheduler (the loading gate's missing chunks, the route ahead of a ride,
// the band along nearby roads and rails, a fast-travel arrival) and the thread asks the source for
// each, which fills the source's caches.
class ChunkPrefetcher {
public:
    using Scheduler = WorkScheduler<Core::Worlds::ChunkCoord>;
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

    Scheduler& GetScheduler() { return m_scheduler; }

    bool RideAhead() const { return m_rideAhead.load(std::memory_order_relaxed); }
    void SetRideAhead(bool value) { m_rideAhead.store(value, std::memory_order_relaxed); }

    // Keys within ProtectRadius chunks (Chebyshev) of ProtectCentre never go stale; a radius of 0
    // switches the protection off.
    std::int32_t ProtectRadius() const { return m_protectRadius.load(std::memory_order_acquire); }
    void SetProtectRadius(std::int32_t radius) { m_protectRadius.store(radius, std::memory_order_release); }
    Core::Worlds::ChunkCoord ProtectCentre() const;
    void SetProtectCentre(const Core::Worlds::ChunkCoord& centre);

    bool IsStale(const Core::Worlds::ChunkCoord& key, const WorkFocus& focus) const;

    // Shuts the scheduler down and joins the thread, waiting for the key in hand to finish: the
    // thread never outlives the scheduler or the source. Safe to call twice.
    void Dispose();

private:
    void Run();

    std::shared_ptr<IChunkSource> m_source;
    ErrorSink m_errorSink;
    std::atomic<bool> m_rideAhead{false};
    std::atomic<std::int32_t> m_protectRadius{0};
    std::atomic<std::int32_t> m_protectX{0};
    std::atomic<std::int32_t> m_protectY{0};
    std::atomic<std::int32_t> m_protectZ{0};
    Scheduler m_scheduler;
    std::thread m_thread;
};

} // namespace Kestrelmoor::Client::World
