/*
 * Gathers the last facts about a session's world and clock and writes them to the log. The line
 * builders only return text, empty or absent when the world or predictor they need does not exist,
 * and BeforeProbeResults decides what is logged and in which order. No state is kept here between
 * calls.
 */
#include "client/app/probes/ClosingLines.hpp"

#include <fmt/format.h>

#include "client/app/joining/WorldConstruction.hpp"
#include "client/scene/TransitClock.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/TransitPredictor.hpp"
#include "client/world/VerifiedWorld.hpp"
#include "core/Log.hpp"
#include "core/Worlds/GenChunkCache.hpp"
#include "platform/ProcessMemory.hpp"

namespace Kestrelmoor::Client {

void ClosingLines::BeforeProbeResults(bool clockLog, const Scene::TransitClock& clock,
                                      const WorldConstruction& construction)
{
    const BuiltWorld* world = construction.Current().get();
    // The flush comes first, so the pending chunks do not wait on anything that follows.
    FlushGenerationCache(world);
    if (clockLog)
        Core::LogLine("clocklog", ClockSummary(clock));
    if (const std::optional<std::string> line = ChunkVerification(world))
        Core::LogLine("client", *line);
    if (const std::optional<std::string> line = TransitPrediction(construction.Predictor()))
        Core::LogLine("client", *line);
}

void ClosingLines::FlushGenerationCache(const BuiltWorld* world)
{
    // No world, a world without a generated source and a source without a disk cache all end
    // without a flush.
    if (world == nullptr || !world->Generated)
        return;
    if (Core::Worlds::GenChunkCache* cache = world->Generated->DiskCache())
        cache->Flush();
}

std::string ClosingLines::ClockSummary(const Scene::TransitClock& clock)
{
    // Steps are in ticks. Dividing by TicksPerSecond and multiplying by 1000 gives milliseconds,
    // so a step of TicksPerSecond / 2 prints as 500.0ms.
    const double worst = clock.MinBackwardStep();
    return fmt::format("SUMMARY backSteps={} worstBackStep={:.3f}t ({:.1f}ms) interpBackSteps={} "
                       "worstInterpBackStep={:.3f}t",
                       clock.BackwardSteps(), worst, worst / Scene::TransitClock::TicksPerSecond * 1000.0,
                       clock.FollowBackwardSteps(), clock.FollowMinBackwardStep());
}

std::optional<std::string> ClosingLines::ChunkVerification(const BuiltWorld* world)
{
    if (world == nullptr || !world->Verified)
        return std::nullopt;
    return fmt::format("chunk verification: {} checked, {} corrected", world->Verified->CheckedCount(),
                       world->Verified->CorrectedCount());
}

std::optional<std::string> ClosingLines::TransitPrediction(const World::TransitPredictor* predictor)
{
    if (predictor == nullptr)
        return std::nullopt;
    return fmt::format("transit prediction: {} vehicles, divergence {}", predictor->VehicleCount(),
                       predictor->StatsLine());
}

std::string ClosingLines::CachedChunksSuffix(const BuiltWorld* world)
{
    if (world == nullptr)
        return {};
    // The cast looks at the source object itself, so a source of another type that merely holds a
    // generated one gives null and no suffix, as does a null source.
    const auto* generated = dynamic_cast<const World::GeneratedChunkSource*>(world->Source.get());
    if (generated == nullptr)
        return {};
    return fmt::format(" ({} chunks cached)", generated->CachedChunkCount());
}

void ClosingLines::LogHeapMemory(std::string_view when, std::string_view suffix)
{
    // Bytes are divided by 1024 * 1024, so 157286400 bytes print as 150.0 MB.
    const double megabytes = static_cast<double>(Platform::ProcessMemory::HeapBytesInUse()) / (1024.0 * 1024.0);
    Core::LogLine("client", fmt::format("GC memory at {}: {:.1f} MB{}", when, megabytes, suffix));
}

} // namespace Kestrelmoor::Client
