#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Platform {
class BackgroundHeapRelease;
}

namespace Kestrelmoor::Client {

namespace Rendering {
class ChunkRenderManager;
}
namespace World {
class GeneratedChunkSource;
}

// `GameApp.HousekeepMemory`: called from the frame about once a second. Every 5 seconds it lets
// the structures stage drop the building interiors and zone cells far from the player until they
// fit their budget; it asks for unused heap memory to go back to the system when the heap has
// grown far since the last request (at most once a minute, never during fast travel; the release
// runs on a thread of its own, so the frame never waits for it), and logs a memory summary every
// 15 seconds. Main thread.
class MemoryHousekeeping {
public:
    static constexpr double EvictionIntervalSeconds = 5.0;
    static constexpr double HeapReliefIntervalSeconds = 60.0;
    static constexpr double ReportIntervalSeconds = 15.0;
    // Growth above the baseline that asks for relief while the player is nearly still, and at any
    // speed.
    static constexpr std::int64_t IdleReliefGrowthBytes = 1ll << 30;
    static constexpr std::int64_t ReliefGrowthBytes = 2ll << 30;
    static constexpr float IdleSpeed = 8.0f; // voxels per second

    // The process's memory as the housekeeping sees it, and what it logs to.
    struct Memory {
        std::function<std::int64_t()> HeapBytes;
        std::function<std::int64_t()> WorkingSetBytes;
        std::function<void()> ReleaseHeap;          // returns at once; the release itself may still run
        std::function<void(std::string_view)> Sink; // the text of one "[mem]" line
    };

    // What the eviction keeps: the options' view distance (chunks) and the interiors budget.
    struct Retention {
        std::int32_t ViewDistance = 20;
        std::int64_t InteriorsBudgetBytes = 0;
    };

    // The process's own heap (released on a background thread) and working set, and the log.
    MemoryHousekeeping();
    explicit MemoryHousekeeping(Memory memory);
    ~MemoryHousekeeping();
    MemoryHousekeeping(const MemoryHousekeeping&) = delete;
    MemoryHousekeeping& operator=(const MemoryHousekeeping&) = delete;

    // `now` in clock seconds, `elapsed` the seconds since the previous call, `feet` the player.
    // The generated source and the chunk renderer may be absent: without a source nothing is
    // evicted, and both only shorten the summary.
    void Housekeep(double now, double elapsed, const glm::vec3& feet, bool fastTravelActive, const Retention& retention,
                   const World::GeneratedChunkSource* generated, const Rendering::ChunkRenderManager* chunks);

    // The keep radius of the interior eviction: (PeakRadius(view distance) + 8) chunks, in voxels.
    static std::int64_t EvictionRadius(std::int32_t viewDistance);

    std::int64_t HeapBaselineBytes() const { return m_heapBaseline; }

private:
    // The background release behind the default Memory (none with a given one).
    std::unique_ptr<Platform::BackgroundHeapRelease> m_release;
    Memory m_memory;
    glm::vec3 m_lastPosition{0.0f};
    double m_lastEvictionAt = 0.0;
    double m_lastHeapReliefAt = 0.0;
    std::int64_t m_heapBaseline = 0;
    double m_lastReportAt = 0.0;
};

} // namespace Kestrelmoor::Client
