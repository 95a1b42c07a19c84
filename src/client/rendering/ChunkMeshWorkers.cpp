/*
 * Runs the mesher threads and carries their results to the main thread. Each thread loops in Run:
 * it takes a coordinate from the scheduler, copies the current source pointer, meshes through
 * MeshOne and appends a completion that TryTake later removes in the same order. One mutex guards
 * the source and another the queue, and neither is held while a chunk is meshed. Join has to shut
 * the scheduler down first, because that is what ends the loops.
 */
#include "client/rendering/ChunkMeshWorkers.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "client/rendering/GreedyMesher.hpp"
#include "platform/ThreadName.hpp"
#include "platform/ThreadPriority.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

void WriteToStandardError(std::string_view line)
{
    // One write, so lines of several threads do not interleave.
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

ChunkMeshWorkers::ChunkMeshWorkers(Scheduler& scheduler, std::shared_ptr<World::IChunkSource> source,
                                   std::int32_t threads, ErrorSink errorSink)
    : m_scheduler(scheduler),
      m_errorSink(errorSink ? std::move(errorSink) : ErrorSink(WriteToStandardError)),
      m_source(std::move(source))
{
    const std::int32_t count = threads < 1 ? 1 : threads;
    m_threads.reserve(static_cast<std::size_t>(count));
    // Started in the constructor body, when the mutexes, queue and counters that Run uses are
    // already initialised.
    for (std::int32_t i = 0; i < count; ++i)
        m_threads.emplace_back([this, i] { Run(i); });
}

void ChunkMeshWorkers::Source(std::shared_ptr<World::IChunkSource> source)
{
    std::lock_guard lock(m_sourceMutex);
    m_source = std::move(source);
}

std::shared_ptr<World::IChunkSource> ChunkMeshWorkers::Source() const
{
    std::lock_guard lock(m_sourceMutex);
    return m_source;
}

bool ChunkMeshWorkers::TryTake(Completion& completion)
{
    std::lock_guard lock(m_queueMutex);
    if (m_completions.empty())
        return false;
    completion = std::move(m_completions.front());
    m_completions.pop_front();
    return true;
}

std::int64_t ChunkMeshWorkers::QueuedCount() const
{
    std::lock_guard lock(m_queueMutex);
    return static_cast<std::int64_t>(m_completions.size());
}

double ChunkMeshWorkers::TakeWorstItemMs()
{
    // Reading and resetting in one atomic step loses no time recorded in between. A stored
    // 2,500,000 ns is returned as 2.5 ms.
    return static_cast<double>(m_worstNanoseconds.exchange(0, std::memory_order_acq_rel)) / 1e6;
}

void ChunkMeshWorkers::Join()
{
    m_scheduler.Shutdown();
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
    // With the list empty a second call has nothing to join, and ThreadCount gives 0.
    m_threads.clear();
}

ChunkMeshWorkers::Completion ChunkMeshWorkers::MeshOne(World::IChunkSource& source,
                                                       const Core::Worlds::ChunkCoord& coord,
                                                       const ErrorSink& errorSink)
{
    // Reading and meshing both sit inside the try, because an exception that left a thread's
    // function would end the process.
    try {
        const Core::Voxels::Chunk32Ptr chunk = source.TryGetChunk(coord);
        if (chunk == nullptr || chunk->IsEmpty)
            return {ChunkMeshData::Empty(), coord, false};
        return {GreedyMesher::Mesh(*chunk, source), coord, false};
    } catch (const std::exception& e) {
        errorSink("chunk mesh " + coord.ToString() + ": " + e.what());
    } catch (...) {
        errorSink("chunk mesh " + coord.ToString() + ": unknown error");
    }
    // Counted as processed, so gates and probes waiting on the chunk go on; marked failed, so it
    // is not taken for drawn.
    return {ChunkMeshData::Empty(), coord, true};
}

void ChunkMeshWorkers::Run(std::int32_t index)
{
    Platform::SetCurrentThreadName("ChunkMesher" + std::to_string(index));
    Platform::ThreadPriority::SetCurrentBelowNormal();
    Core::Worlds::ChunkCoord coord;
    while (m_scheduler.TryDequeue(coord)) {
        const auto start = std::chrono::steady_clock::now();
        // The copy keeps the source alive for this whole job, even if Source replaces it
        // meanwhile.
        const std::shared_ptr<World::IChunkSource> source = Source();
        // A job without a source still yields a completion, so the entry waiting for it does not
        // stay pending.
        Completion done = source != nullptr ? MeshOne(*source, coord, m_errorSink)
                                            : Completion{ChunkMeshData::Empty(), coord, false};
        if (done.Failed)
            m_failedTotal.fetch_add(1, std::memory_order_relaxed);
        {
            std::lock_guard lock(m_queueMutex);
            m_completions.push_back(std::move(done));
        }
        const std::int64_t elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        std::int64_t worst = m_worstNanoseconds.load(std::memory_order_relaxed);
        // A failed exchange reloads worst. If 3 ms is stored, this job took 5 and another thread
        // stores 7 first, worst becomes 7 and the loop ends without overwriting it.
        while (elapsed > worst && !m_worstNanoseconds.compare_exchange_weak(worst, elapsed, std::memory_order_acq_rel)) {
        }
    }
}

} // namespace Kestrelmoor::Client::Rendering
