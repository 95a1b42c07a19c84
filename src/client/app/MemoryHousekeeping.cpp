/*
 * Asks for unused heap to be released when the heap has grown enough above its baseline, and
 * writes a line of memory figures at intervals. The two halves keep separate timers, and the
 * report runs whether or not a release was requested. Measurements, release and output go through
 * the Memory functions given to the constructor; the default constructor fills them with the
 * process's own.
 */
#include "client/app/MemoryHousekeeping.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "client/rendering/ChunkRenderManager.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "core/Log.hpp"
#include "core/Worlds/GenChunkCache.hpp"
#include "platform/ProcessMemory.hpp"

namespace Kestrelmoor::Client {

namespace {

double Mib(std::int64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

MemoryHousekeeping::MemoryHousekeeping()
    : MemoryHousekeeping(Memory{Platform::ProcessMemory::HeapBytesInUse, Platform::ProcessMemory::WorkingSetBytes,
                                Platform::ProcessMemory::ReleaseUnusedHeap,
                                [](std::string_view text) { Core::LogLine("mem", text); }})
{}

MemoryHousekeeping::MemoryHousekeeping(Memory memory) : m_memory(std::move(memory)) {}

void MemoryHousekeeping::Housekeep(double now, double elapsed, const glm::vec3& feet, bool fastTravelActive,
                                   const World::GeneratedChunkSource* generated,
                                   const Rendering::ChunkRenderManager* chunks)
{
    // Horizontal speed only, so falling straight down counts as standing still. From (0, 0) to (3,
    // 4) in 0.5 s gives 5 / 0.5 = 10. A zero or negative elapsed time gives 0 instead of a
    // division by zero.
    const float speed =
        elapsed > 0.0 ? std::hypot(feet.x - m_lastPosition.x, feet.z - m_lastPosition.z) / static_cast<float>(elapsed)
                      : 0.0f;
    m_lastPosition = feet;

    if (!fastTravelActive && now - m_lastHeapReliefAt >= HeapReliefIntervalSeconds) {
        const std::int64_t heap = m_memory.HeapBytes();
        // The baseline follows the heap down at each reading but rises only with a request, so
        // growth is never negative. After a request at 300 MB, readings of 200 and 260 MB give a
        // growth of 60 MB.
        m_heapBaseline = std::min(m_heapBaseline, heap);
        const std::int64_t growth = heap - m_heapBaseline;
        const bool idle = speed < IdleSpeed && growth >= IdleReliefGrowthBytes;
        // Without a request the timer stays, so the next call tests again.
        if (idle || growth >= ReliefGrowthBytes) {
            m_lastHeapReliefAt = now;
            // This size was read before the release; a smaller heap at the next reading lowers the
            // baseline again.
            m_heapBaseline = heap;
            m_memory.ReleaseHeap();
            m_memory.Sink(fmt::format("{} background Gen2 requested at {:.0f} MB heap (speed {:.1f} vox/s)",
                                      idle ? "idle" : "at-speed", Mib(heap), speed));
        }
    }

    if (now - m_lastReportAt < ReportIntervalSeconds)
        return;
    // Taking the current time, not the last report plus the interval, gives one line after a long
    // pause and no burst.
    m_lastReportAt = now;
    std::string line =
        fmt::format("ws {:.0f} MB gcheap {:.0f} MB", Mib(m_memory.WorkingSetBytes()), Mib(m_memory.HeapBytes()));
    if (generated != nullptr) {
        line += fmt::format(" cpuCache {} ({:.0f}/{:.0f} MB)", generated->CachedChunkCount(),
                            Mib(generated->CpuEstimatedBytes()), Mib(generated->CpuBudgetBytes()));
        if (const auto& structures = generated->Parts().Structures)
            line += fmt::format(" interiors {:.0f} MB", Mib(structures->RetainedInteriorBytes()));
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
