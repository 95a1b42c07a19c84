/*
 * Runs three periodic jobs from one call: evicting derived data, asking for heap relief and
 * logging a summary. Each job has its own timer, compared with the caller's clock, so calling more
 * often does not make them run more often. The player's speed is worked out first because both the
 * relief decision and the summary use it. The summary comes last and describes the state after any
 * eviction; a heap release may still be running by then.
 */
#include "client/app/memory/MemoryHousekeeping.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "client/config/ViewScaling.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/TruncateToInt64.hpp"
#include "core/Log.hpp"
#include "core/Worlds/GenChunkCache.hpp"
#include "platform/BackgroundHeapRelease.hpp"
#include "platform/ProcessMemory.hpp"

namespace Kestrelmoor::Client {

namespace {

double Mib(std::int64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

MemoryHousekeeping::MemoryHousekeeping() : m_release(std::make_unique<Platform::BackgroundHeapRelease>())
{
    // The lambda captures the pointer and not this object. It stays valid because m_release is
    // declared before m_memory, so the callbacks are destroyed before the object they call.
    Platform::BackgroundHeapRelease* release = m_release.get();
    // A request while the previous release still runs is dropped: the next one asks again.
    m_memory = Memory{Platform::ProcessMemory::HeapBytesInUse, Platform::ProcessMemory::WorkingSetBytes,
                      [release] { release->Request(); }, [](std::string_view text) { Core::LogLine("mem", text); }};
}

MemoryHousekeeping::MemoryHousekeeping(Memory memory) : m_memory(std::move(memory)) {}

// Defined here because the header only forward-declares BackgroundHeapRelease, and unique_ptr
// needs the complete type to delete it.
MemoryHousekeeping::~MemoryHousekeeping() = default;

std::int64_t MemoryHousekeeping::EvictionRadius(std::int32_t viewDistance)
{
    // A peak radius of 20 chunks gives (20 + 8) * 32 = 896 voxels.
    return static_cast<std::int64_t>(ViewScaling::PeakRadius(viewDistance) + 8) * 32;
}

void MemoryHousekeeping::Housekeep(double now, double elapsed, const glm::vec3& feet, bool fastTravelActive,
                                   const Retention& retention, const World::GeneratedChunkSource* generated,
                                   const Rendering::ChunkRenderManager* chunks)
{
    // Height is left out, so a player who only falls or rises counts as still. An elapsed time of
    // zero or less yields speed 0 instead of a division by zero.
    const float speed =
        elapsed > 0.0 ? std::hypot(feet.x - m_lastPosition.x, feet.z - m_lastPosition.z) / static_cast<float>(elapsed)
                      : 0.0f;
    // Updated on every call, even when no job is due, because `elapsed` covers just the time since
    // the previous call.
    m_lastPosition = feet;

    if (generated != nullptr && now - m_lastEvictionAt >= EvictionIntervalSeconds) {
        // The timer restarts even if nothing gets evicted, so a fruitless pass also waits the full
        // interval.
        m_lastEvictionAt = now;
        const std::int32_t evicted =
            generated->EvictColdDerived(World::TruncateToInt64(feet.x), World::TruncateToInt64(feet.z),
                                        EvictionRadius(retention.ViewDistance), retention.InteriorsBudgetBytes);
        if (evicted > 0) {
            const auto& structures = generated->Parts().Structures;
            const std::int64_t retained = structures ? structures->RetainedInteriorBytes() : 0;
            m_memory.Sink(
                fmt::format("derived eviction: -{} zone entries, interiors now {:.0f} MB", evicted, Mib(retained)));
        }
    }

    if (!fastTravelActive && now - m_lastHeapReliefAt >= HeapReliefIntervalSeconds) {
        const std::int64_t heap = m_memory.HeapBytes();
        // This can only lower the baseline; a request below is what raises it. As it starts at 0,
        // growth equals the whole heap until the first request.
        m_heapBaseline = std::min(m_heapBaseline, heap);
        const std::int64_t growth = heap - m_heapBaseline;
        // With growth of 1.5 GiB, relief is asked for only below 8 voxels per second; from 2 GiB
        // on, the speed no longer matters.
        const bool idle = speed < IdleSpeed && growth >= IdleReliefGrowthBytes;
        // Without a request the timer stays, so the next call tests again.
        if (idle || growth >= ReliefGrowthBytes) {
            m_lastHeapReliefAt = now;
            // Taken before the release has had any effect, since that may still be running. Once
            // the interval has passed, the min above pulls the baseline down to what the release
            // achieved.
            m_heapBaseline = heap;
            m_memory.ReleaseHeap();
            m_memory.Sink(fmt::format("{} background Gen2 requested at {:.0f} MB heap (speed {:.1f} vox/s)",
                                      idle ? "idle" : "at-speed", Mib(heap), speed));
        }
    }

    // Work that must happen on every call belongs above this return.
    if (now - m_lastReportAt < ReportIntervalSeconds)
        return;
    m_lastReportAt = now;
    std::string line =
        fmt::format("ws {:.0f} MB gcheap {:.0f} MB", Mib(m_memory.WorkingSetBytes()), Mib(m_memory.HeapBytes()));
    if (generated != nullptr) {
        line += fmt::format(" cpuCache {} ({:.0f}/{:.0f} MB)", generated->CachedChunkCount(),
                            Mib(generated->CpuEstimatedBytes()), Mib(generated->CpuBudgetBytes()));
        if (const auto& structures = generated->Parts().Structures)
            line += fmt::format(" interiors {:.0f} MB", Mib(structures->RetainedInteriorBytes()));
        // A source without a disk cache just leaves this part out of the line.
        if (const Core::Worlds::GenChunkCache* disk = generated->DiskCache())
            line +=
                fmt::format(" genRes {:.0f} MB dehyd {}", Mib(disk->ResidentBytes()), disk->GetStats().Dehydrations);
    }
    if (chunks != nullptr)
        line += fmt::format(" meshes {:.0f}/{:.0f} MB kept {} ftEvict {}", Mib(chunks->ResidentBytes()),
                            Mib(chunks->VramBudgetBytes), chunks->KeptCount(), chunks->ResumeRingEvictedTotal());
    line += fmt::format(" speed {:.0f} vox/s", speed);
    m_memory.Sink(line);
}

} // namespace Kestrelmoor::Client
