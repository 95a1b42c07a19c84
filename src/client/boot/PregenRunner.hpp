#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Worlds/ChunkCoord.hpp"
#include "core/Worlds/GenChunkCacheOptions.hpp"
#include "core/Worlds/VoxelCoord.hpp"
#include "simulation/RailStation.hpp"
#include "worldgen/seams/IRailNetwork.hpp"

namespace Kestrelmoor::Client {

namespace World {
class GeneratedChunkSource;
}

// First-start pregeneration of one world seed: on its own "SpawnPregen" thread it composes the
// world, finds the station nearest to the spawn, plans the chunks around it (SpawnPregen) and
// generates them into the seed's on-disk generation cache with at most `workers` chunks at once,
// then flushes the cache and, when every planned chunk was processed, writes the seed's
// pregeneration marker. The thread starts in the constructor.
//
// The shell reads Phase, Done, Total and Finished once per frame without locking; Cancel may be
// called from any thread. The destructor cancels and waits for the thread.
class PregenRunner {
public:
    // The chunk phases in the order the run sets them; Phase() indexes this table.
    static constexpr std::string_view PhaseLabels[] = {"COMPOSING WORLD", "FINDING THE STATION", "PLANNING",
                                                       "PRE-GENERATING CITY", "FLUSHING"};
    static constexpr std::int32_t GenVersion = 33;
    // The bounded in-memory cache of the run: keep radius (chunks), sweep interval (insertions)
    // and byte budget; and the generation cache's resident budget.
    static constexpr std::int32_t KeepRadiusChunks = 6;
    static constexpr std::int32_t SweepInterval = 256;
    static constexpr std::int64_t MemoryCacheBytes = 256ll << 20;
    static constexpr std::int64_t GenResidentBytes = 768ll << 20;

    // What the run works on: the chunk source of the seed (with its disk cache), the rail network
    // it anchors on (may be null: then no station is found) and the ground height of a column.
    struct Target {
        std::shared_ptr<World::GeneratedChunkSource> Source;
        std::shared_ptr<const WorldGen::Seams::IRailNetwork> Rail;
        std::function<std::int32_t(std::int64_t x, std::int64_t z)> GroundHeight;
    };
    // Builds the target of a seed; runs on the runner's thread (composing the world is the first
    // phase), and an error it throws ends the run as a failure.
    using TargetFactory = std::function<Target(std::uint64_t seed)>;

    // Where a run centres: the station nearest to the spawn, or the spawn column at its ground
    // height; the anchor point (the platform, or that column) and the radius the plan covers.
    struct Anchoring {
        std::optional<Simulation::RailStation> Station;
        Core::Worlds::VoxelCoord Anchor;
        std::int32_t Radius = 0;
    };
    static Anchoring FindAnchor(const Target& target, std::int64_t spawnX, std::int64_t spawnZ,
                                std::int32_t requestedRadius);

    // The standard world of the seed, with the generation cache set up from `cacheOptions`
    // (their resident cap is replaced by GenResidentBytes).
    static TargetFactory ComposedWorld(Core::Worlds::GenChunkCacheOptions cacheOptions);

    PregenRunner(std::uint64_t seed, std::int64_t spawnX, std::int64_t spawnZ, std::int32_t radius,
                 std::int32_t workers, TargetFactory factory);
    ~PregenRunner();
    PregenRunner(const PregenRunner&) = delete;
    PregenRunner& operator=(const PregenRunner&) = delete;

    std::uint64_t Seed() const { return m_seed; }
    std::int32_t Workers() const { return m_workers; }
    std::int32_t Done() const { return m_done.load(std::memory_order_relaxed); }
    // −1 until the chunk list is planned.
    std::int32_t Total() const { return m_total.load(std::memory_order_acquire); }
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }
    // The current phase label; the last one set stays after the run.
    std::string_view Phase() const { return PhaseLabels[m_phase.load(std::memory_order_acquire)]; }
    double ElapsedSeconds() const;

    // The run's parallel loop: asks `source` for each chunk of the list, nearest first, with at
    // most `workers` (at least 1) chunks at once, counting each in `done` whatever the source
    // returned. Returns when every chunk was asked for or `cancel` was set; the first error of a
    // worker stops the others and is rethrown here.
    static void GenerateChunks(World::GeneratedChunkSource& source, std::span<const Core::Worlds::ChunkCoord> chunks,
                               std::int32_t workers, const std::atomic<bool>& cancel, std::atomic<std::int32_t>& done);

    // Asks the run to stop; chunks generated so far stay in the disk cache.
    void Cancel();
    bool CancelRequested() const { return m_cancel.load(std::memory_order_acquire); }
    // Waits at most `timeout` for the thread to end; whether it has ended (it is then joined).
    bool Join(std::chrono::milliseconds timeout);

private:
    void Run();
    void RunSteps();
    void SetPhase(std::int32_t index) { m_phase.store(index, std::memory_order_release); }

    const std::uint64_t m_seed;
    const std::int64_t m_spawnX;
    const std::int64_t m_spawnZ;
    const std::int32_t m_radius;
    const std::int32_t m_workers;
    TargetFactory m_factory;
    const std::chrono::steady_clock::time_point m_started;

    std::atomic<bool> m_cancel{false};
    std::atomic<std::int32_t> m_phase{0};
    std::atomic<std::int32_t> m_done{0};
    std::atomic<std::int32_t> m_total{-1};
    std::atomic<bool> m_finished{false};

    std::mutex m_endMutex;
    std::condition_variable m_endSignal;
    bool m_ended = false;
    std::thread m_thread;
};

} // namespace Kestrelmoor::Client
