#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "client/rendering/ChunkMeshData.hpp"
#include "client/world/IChunkSource.hpp"
#include "client/world/WorkScheduler.hpp"
#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client::Rendering {

// The chunk mesher threads ("ChunkMesher0", "ChunkMesher1", ... below normal priority): each takes
// the best coordinate from the mesh scheduler, reads the chunk (which may generate it), meshes it
// and hands the result to the main thread through the completion queue. They touch only the
// scheduler, the chunk source, the pure mesher and the queue: never GL.
class ChunkMeshWorkers {
public:
    using Scheduler = World::WorkScheduler<Core::Worlds::ChunkCoord>;
    // Receives the one line written for a failed job (standard error by default).
    using ErrorSink = std::function<void(std::string_view)>;

    struct Completion {
        ChunkMeshDataPtr Mesh;
        Core::Worlds::ChunkCoord Coord;
        // The job threw: Mesh is the empty mesh, and the chunk is not really drawn.
        bool Failed = false;
    };

    // Starts max(1, threads) threads at once on the scheduler. The source is shared with the
    // threads, so a replaced source stays alive until the jobs that read it have ended.
    ChunkMeshWorkers(Scheduler& scheduler, std::shared_ptr<World::IChunkSource> source, std::int32_t threads,
                     ErrorSink errorSink = {});
    ~ChunkMeshWorkers() { Join(); }
    ChunkMeshWorkers(const ChunkMeshWorkers&) = delete;
    ChunkMeshWorkers& operator=(const ChunkMeshWorkers&) = delete;

    // The source read by jobs that start from now on.
    void Source(std::shared_ptr<World::IChunkSource> source);
    std::shared_ptr<World::IChunkSource> Source() const;

    // The oldest finished job, if any (main thread).
    bool TryTake(Completion& completion);
    std::int64_t QueuedCount() const;

    // The longest single job since the last call, in milliseconds; resets it to 0.
    double TakeWorstItemMs();
    // Jobs that threw, since construction.
    std::int64_t FailedTotal() const { return m_failedTotal.load(std::memory_order_relaxed); }
    std::int32_t ThreadCount() const { return static_cast<std::int32_t>(m_threads.size()); }

    // Shuts the scheduler down and joins every thread, without a time limit. Safe twice.
    void Join();

    // One job, as a thread runs it: an empty or missing chunk gives the empty mesh; an exception
    // gives the empty mesh marked failed, and one line "chunk mesh <coordinate>: <message>" to
    // the sink.
    static Completion MeshOne(World::IChunkSource& source, const Core::Worlds::ChunkCoord& coord,
                              const ErrorSink& errorSink);

private:
    void Run(std::int32_t index);

    Scheduler& m_scheduler;
    ErrorSink m_errorSink;
    mutable std::mutex m_sourceMutex;
    std::shared_ptr<World::IChunkSource> m_source;
    mutable std::mutex m_queueMutex;
    std::deque<Completion> m_completions;
    std::atomic<std::int64_t> m_worstNanoseconds{0};
    std::atomic<std::int64_t> m_failedTotal{0};
    std::vector<std::thread> m_threads;
};

} // namespace Kestrelmoor::Client::Rendering
