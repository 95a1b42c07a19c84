/*
 * Frees what a fast-travelling player has left behind, in a fixed order: cached chunks, then
 * derived interiors, then, for a compacting purge, the heap. Both evictions share one keep
 * distance, so chunks and interiors shrink to about the same area around the player. Measuring,
 * releasing and logging go through the Heap given at construction, which is the only state held
 * between calls.
 */
#include "client/app/memory/FastTravelPurge.hpp"

#include <utility>

#include <fmt/format.h>

#include "client/config/AppEnvironment.hpp"
#include "client/state/ClientSettings.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/TruncateToInt64.hpp"
#include "core/IntMath.hpp"
#include "core/Log.hpp"
#include "core/Worlds/VoxelCoord.hpp"
#include "platform/ProcessMemory.hpp"

namespace Kestrelmoor::Client {

FastTravelPurge::FastTravelPurge()
    : FastTravelPurge(Heap{Platform::ProcessMemory::HeapBytesInUse, Platform::ProcessMemory::ReleaseUnusedHeap,
                           [](std::string_view text) { Core::LogLine("fasttravel", text); }})
{}

FastTravelPurge::FastTravelPurge(Heap heap) : m_heap(std::move(heap)) {}

bool FastTravelPurge::Enabled(const AppEnvironment& environment, const ClientSettings& settings)
{
    // The environment can veto fast travel but cannot force it on, since the setting must hold as
    // well.
    return environment.FastTravelAllowed && settings.FastTravel;
}

void FastTravelPurge::Purge(bool compact, const glm::vec3& player, std::int32_t resumeRing,
                            World::GeneratedChunkSource* generated)
{
    if (generated == nullptr)
        return;
    // Flooring matters at negative coordinates: -0.5 becomes voxel -1, where truncation would give
    // 0, on the other side of the chunk border.
    const Core::Worlds::ChunkCoord centre = Core::Worlds::VoxelCoord(Core::SaturatingFloor<std::int64_t>(player.x),
                                                                     Core::SaturatingFloor<std::int64_t>(player.y),
                                                                     Core::SaturatingFloor<std::int64_t>(player.z))
                                                .ToChunk();
    const std::int32_t keep = resumeRing + KeepMarginChunks;
    const std::int64_t chunks = generated->Cache().EvictOutside(centre, keep);
    // The keep distance turns from chunks into voxels here: a resume ring of 6 gives 6 + 4 = 10
    // chunks, or 320 voxels.
    const std::int32_t interiors = generated->EvictColdDerived(
        World::TruncateToInt64(player.x), World::TruncateToInt64(player.z), static_cast<std::int64_t>(keep) * 32, 0);
    if (compact) {
        constexpr double mib = 1024.0 * 1024.0;
        // Both evictions are done by now, so the logged drop from this reading to the next covers
        // the release alone.
        const std::int64_t before = m_heap.Bytes();
        m_heap.Release();
        const std::int64_t after = m_heap.Bytes();
        m_heap.Sink(fmt::format("purge: chunks -{} interiors -{}, forced compacting collect {:.0f} -> {:.0f} MB heap",
                                chunks, interiors, static_cast<double>(before) / mib,
                                static_cast<double>(after) / mib));
    } else if (chunks + interiors > 0) {
        m_heap.Sink(fmt::format("re-purge: chunks -{} interiors -{}", chunks, interiors));
    }
}

} // namespace Kestrelmoor::Client
