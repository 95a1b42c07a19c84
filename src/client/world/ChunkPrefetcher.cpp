#include "client/world/ChunkPrefetcher.hpp"

#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "client/world/WorkPriority.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "platform/ThreadName.hpp"

namespace Kestrelmoor::Client::World {

using Core::Worlds::ChunkCoord;

ChunkPrefetcher::ChunkPrefetcher(std::shared_ptr<IChunkSource> source)
    : ChunkPrefetcher(std::move(source), [](std::string_view text) { Core::LogErrorLine("client", text); })
{
}

ChunkPrefetcher::ChunkPrefetcher(std::shared_ptr<IChunkSource> source, ErrorSink errorSink)
    : m_source(std::move(source)), m_errorSink(std::move(errorSink)),
      m_scheduler(&WorkPriority::ChunkPriority,
                  [this](const ChunkCoord& key, const WorkFocus& focus) { return IsStale(key, focus); },
                  &ChunkCoord::Compare)
{
    if (m_source == nullptr)
        throw Core::ArgumentNullError("source");
    m_thread = std::thread([this] { Run(); });
}

ChunkPrefetcher::~ChunkPrefetcher()
{
    Dispose();
}

ChunkCoord ChunkPrefetcher::ProtectCentre() const
{
    return {m_protectX.load(std::memory_order_relaxed), m_protectY.load(std::memory_order_relaxed),
            m_protectZ.load(std::memory_order_relaxed)};
}

void ChunkPrefetcher::SetProtectCentre(const ChunkCoord& centre)
{
    m_protectX.store(centre.X, std::memory_order_relaxed);
    m_protectY.store(centre.Y, std::memory_order_relaxed);
    m_protectZ.store(centre.Z, std::memory_order_relaxed);
}

bool ChunkPrefetcher::IsStale(const ChunkCoord& key, const WorkFocus& focus) const
{
    // The radius is read first with acquire, so a centre stored before the radius is seen with it.
    const std::int32_t protect = ProtectRadius();
    if (protect > 0) {
        const ChunkCoord centre = ProtectCentre();
        const std::int64_t dx = std::abs(static_cast<std::int64_t>(key.X) - centre.X);
        const std::int64_t dy = std::abs(static_cast<std::int64_t>(key.Y) - centre.Y);
        const std::int64_t dz = std::abs(static_cast<std::int64_t>(key.Z) - centre.Z);
        if (dx <= protect && dy <= protect && dz <= protect)
            return false;
    }
    const std::int32_t r = RideAhead() ? RideStaleRadius : IdleStaleRadius;
    return WorkPriority::IsStaleChunk(key, focus, r, r, r, StaleMargin);
}

void ChunkPrefetcher::Dispose()
{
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
            m_errorSink("prefetch " + key.ToString() + ": " + error.what());
        }
    }
}

} // namespace Kestrelmoor::Client::World
