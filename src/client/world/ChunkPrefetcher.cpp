/*
 * Runs one background thread that takes keys from the scheduler and asks the source for each
 * chunk, until the scheduler shuts down.
 */
#include "client/world/ChunkPrefetcher.hpp"

#include <exception>
#include <string>
#include <utility>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "platform/ThreadName.hpp"

namespace Kestrelmoor::Client::World {

using Core::Worlds::ChunkCoord;

ChunkPrefetcher::ChunkPrefetcher(std::shared_ptr<IChunkSource> source)
    : ChunkPrefetcher(std::move(source), [](std::string_view text) { Core::LogErrorLine("client", text); })
{}

ChunkPrefetcher::ChunkPrefetcher(std::shared_ptr<IChunkSource> source, ErrorSink errorSink)
    : m_source(std::move(source)),
      m_errorSink(std::move(errorSink)),
      m_scheduler(ChunkPriorityOrder{}, PrefetchStaleness{this}, ChunkPriorityOrder{})
{
    if (m_source == nullptr)
        throw Core::ArgumentNullError("source");
    // Started last, since Run uses the source, the sink and the scheduler at once.
    m_thread = std::thread([this] { Run(); });
}

ChunkPrefetcher::~ChunkPrefetcher()
{
    Dispose();
}

void ChunkPrefetcher::SetProtectCentre(const ChunkCoord& centre)
{
    // These relaxed stores are published by the release store in SetProtectRadius, so a new centre
    // must be set before its radius.
    m_protectX.store(centre.X, std::memory_order_relaxed);
    m_protectY.store(centre.Y, std::memory_order_relaxed);
    m_protectZ.store(centre.Z, std::memory_order_relaxed);
}

void ChunkPrefetcher::Dispose()
{
    // The shutdown ends the loop in Run, without which the join would not return; the scheduler is
    // disposed only once the thread has stopped using it.
    m_scheduler.Shutdown();
    if (m_thread.joinable())
        m_thread.join();
    m_scheduler.Dispose();
}

void ChunkPrefetcher::Run()
{
    Platform::SetCurrentThreadName("ChunkPrefetch");
    ChunkCoord key;
    while (m_scheduler.TryDequeue(key)) {
        try {
            // The chunk lands in the source's caches; the prefetcher keeps nothing.
            static_cast<void>(m_source->TryGetChunk(key));
        } catch (const std::exception& error) {
            // One failed chunk is reported and the loop goes on with the next key.
            m_errorSink("prefetch " + key.ToString() + ": " + error.what());
        }
    }
}

} // namespace Kestrelmoor::Client::World
