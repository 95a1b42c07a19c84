/*
 * Runs one pregeneration job on a background thread that the constructor starts and the destructor
 * cancels and joins. Run wraps RunSteps so that no exception leaves the thread, then publishes the
 * end. RunSteps builds the target, picks an anchor, plans the chunks, spreads them over workers in
 * GenerateChunks, flushes the disk cache and writes the marker only after a complete, uncancelled
 * run. Progress reaches other threads through atomics; the end is also signalled under a mutex so
 * that Join can wait for it.
 */
#include "client/boot/PregenRunner.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>

#include <fmt/format.h>

#include "client/boot/SpawnPregen.hpp"
#include "client/state/PregenMarker.hpp"
#include "client/state/UtcDateTime.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "core/Worlds/VoxelCoord.hpp"
#include "platform/Demangle.hpp"
#include "platform/StackTrace.hpp"
#include "platform/ThreadName.hpp"

namespace Kestrelmoor::Client {

namespace {

// The values index PhaseLabels, so order and count must match that table; Phase() does no range
// check.
enum PregenPhaseIndex : std::int32_t {
    PregenComposing = 0,
    PregenFinding = 1,
    PregenPlanning = 2,
    PregenGenerating = 3,
    PregenFlushing = 4
};

// The failure's type, message and, where the throw was recorded, where it came from.
std::string PregenFailureText(const std::exception& error)
{
    std::string text = Platform::TypeName(typeid(error)) + ": " + error.what();
    // Casting to const void* gives the address of the complete thrown object, which can differ
    // from the address of its std::exception base.
    if (auto trace = Platform::StackTrace::OfThrown(dynamic_cast<const void*>(&error)); trace && !trace->Empty())
        text += "\n" + trace->ToString();
    return text;
}

} // namespace

PregenRunner::TargetFactory PregenRunner::ComposedWorld(Core::Worlds::GenChunkCacheOptions cacheOptions)
{
    cacheOptions.ResidentCap = GenResidentBytes;
    // The options are captured by value because the factory is called later, on the runner's
    // thread, when this function has long returned.
    return [cacheOptions](std::uint64_t seed) {
        auto source = std::make_shared<World::GeneratedChunkSource>(seed, KeepRadiusChunks, SweepInterval,
                                                                    MemoryCacheBytes, cacheOptions);
        Target target;
        target.Rail = source->Parts().RailNetwork;
        target.GroundHeight = [outdoor = source->Outdoor()](std::int64_t x, std::int64_t z) {
            return outdoor->GroundHeight(x, z);
        };
        // Moved last, because the rail network and the ground height above are still read through
        // source.
        target.Source = std::move(source);
        return target;
    };
}

PregenRunner::Anchoring PregenRunner::FindAnchor(const Target& target, std::int64_t spawnX, std::int64_t spawnZ,
                                                 std::int32_t requestedRadius)
{
    Anchoring anchoring;
    if (target.Rail)
        anchoring.Station = SpawnPregen::NearestStation(*target.Rail, spawnX, spawnZ, SpawnPregen::StationSearchVoxels);
    if (anchoring.Station)
        anchoring.Anchor = anchoring.Station->Platform;
    else
        anchoring.Anchor = {spawnX, target.GroundHeight(spawnX, spawnZ), spawnZ};
    // Needs the final anchor: the farther the station lies from the spawn, the wider the plan must
    // be to still cover the spawn.
    anchoring.Radius = SpawnPregen::PlanRadius(requestedRadius, anchoring.Anchor.X, anchoring.Anchor.Z, spawnX, spawnZ);
    return anchoring;
}

PregenRunner::PregenRunner(std::uint64_t seed, std::int64_t spawnX, std::int64_t spawnZ, std::int32_t radius,
                           std::int32_t workers, TargetFactory factory)
    : m_seed(seed),
      m_spawnX(spawnX),
      m_spawnZ(spawnZ),
      m_radius(radius),
      m_workers(std::max(1, workers)),
      m_factory(std::move(factory)),
      m_started(std::chrono::steady_clock::now())
{
    // Checked before the thread starts: a constructor that throws never gets its destructor run,
    // so a thread already running would not be joined.
    if (!m_factory)
        throw Core::ArgumentNullError("factory");
    m_thread = std::thread([this] { Run(); });
}

PregenRunner::~PregenRunner()
{
    // Without the cancel, the join would wait for the whole plan. Even with it, the wait lasts
    // until the step or the chunks in progress are done, since the flag is only polled between
    // them.
    Cancel();
    if (m_thread.joinable())
        m_thread.join();
}

double PregenRunner::ElapsedSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
}

void PregenRunner::Cancel()
{
    m_cancel.store(true, std::memory_order_release);
}

bool PregenRunner::Join(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_endMutex);
    // The predicate covers spurious wake-ups as well as a thread that ended before this call.
    if (!m_endSignal.wait_for(lock, timeout, [this] { return m_ended; }))
        return false;
    lock.unlock();
    // The thread sets m_ended as its last act, so this join hardly adds to the timeout. After an
    // earlier successful Join the thread is no longer joinable, and the call just returns true.
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

void PregenRunner::Run()
{
    Platform::SetCurrentThreadName("SpawnPregen");
    // An exception escaping a thread function would terminate the process. A failed run therefore
    // ends like any other: Finished() becomes true after an error too, and does not by itself mean
    // success.
    try {
        RunSteps();
    } catch (const std::exception& error) {
        Core::LogErrorLine("pregen", "failed: " + PregenFailureText(error));
    } catch (...) {
        Core::LogErrorLine("pregen", "failed: unknown error (not derived from std::exception)");
    }
    std::lock_guard lock(m_endMutex);
    // Last of all, so a reader that sees it finds every other value final.
    m_finished.store(true, std::memory_order_release);
    m_ended = true;
    m_endSignal.notify_all();
}

void PregenRunner::RunSteps()
{
    const Target target = m_factory(m_seed);
    if (!target.Source)
        throw Core::InvalidOperationError("the pregeneration target has no chunk source");
    if (!target.GroundHeight)
        throw Core::InvalidOperationError("the pregeneration target has no ground height");
    World::GeneratedChunkSource& source = *target.Source;
    Core::Worlds::GenChunkCache* disk = source.DiskCache();
    // Without a disk cache there is nothing to fill. The run ends normally with Total() still at
    // −1 and no marker.
    if (disk == nullptr) {
        Core::LogLine("pregen", "disk gen-cache disabled (KESTRELMOOR_GENCACHE=0) - skipping");
        return;
    }
    if (CancelRequested())
        return;

    SetPhase(PregenFinding);
    const Anchoring anchoring = FindAnchor(target, m_spawnX, m_spawnZ, m_radius);
    const Core::Worlds::VoxelCoord& anchor = anchoring.Anchor;
    const std::int64_t centerX = anchor.X;
    const std::int64_t centerZ = anchor.Z;
    const std::int32_t radius = anchoring.Radius;
    // The log counts a voxel as a quarter of a metre, so a radius of 1024 voxels reads as 256 m.
    if (anchoring.Station)
        Core::LogLine("pregen",
                      fmt::format("seed {}: anchor station '{}' platform ({},{},{}), radius {} vox ({:.0f} m)", m_seed,
                                  anchoring.Station->Name, anchor.X, anchor.Y, anchor.Z, radius, radius * 0.25));
    else
        Core::LogLine("pregen", fmt::format("seed {}: no station within {} vox of spawn - centering on spawn ({},{})",
                                            m_seed, SpawnPregen::StationSearchVoxels, m_spawnX, m_spawnZ));

    SetPhase(PregenPlanning);
    const std::vector<Core::Worlds::ChunkCoord> chunks =
        SpawnPregen::PlanChunks(target.GroundHeight, centerX, centerZ, radius, static_cast<std::int32_t>(anchor.Y));
    m_total.store(static_cast<std::int32_t>(chunks.size()), std::memory_order_release);
    source.SetFocus(anchor.ToChunk());

    SetPhase(PregenGenerating);
    Core::LogLine("pregen", fmt::format("{} chunks on {} workers...", chunks.size(), m_workers));
    GenerateChunks(source, chunks, m_workers, m_cancel, m_done);

    SetPhase(PregenFlushing);
    // Also reached after a cancel during generation, and it has to come before the marker, which
    // declares the run complete. An error from a worker skips both, because GenerateChunks
    // rethrows it.
    disk->Flush();
    const double elapsed = ElapsedSeconds();
    const std::int32_t done = Done();
    const std::int32_t total = Total();
    const double rate = elapsed > 0.0 ? done / elapsed : 0.0;
    Core::LogLine("pregen",
                  fmt::format("{}/{} chunks in {:.1f}s ({:.0f}/s) - {}", done, total, elapsed, rate, disk->Summary()));
    // The count alone is not enough: a cancel that arrives after the last chunk, or during the
    // flush, also withholds the marker.
    if (CancelRequested() || done < total) {
        Core::LogLine("pregen", "skipped/incomplete - no marker; next launch resumes");
        return;
    }
    PregenMarker marker;
    marker.Seed = m_seed;
    marker.CenterX = centerX;
    marker.CenterZ = centerZ;
    marker.RadiusVoxels = radius;
    marker.AnchorX = anchor.X;
    marker.AnchorY = anchor.Y;
    marker.AnchorZ = anchor.Z;
    marker.CompletedUtc = UtcDateTime::Now();
    marker.GenVersion = GenVersion;
    marker.Write();
    Core::LogLine("pregen", fmt::format("marker written - subsequent launches skip pregen for seed {}", m_seed));
}

void PregenRunner::GenerateChunks(World::GeneratedChunkSource& source, std::span<const Core::Worlds::ChunkCoord> chunks,
                                  std::int32_t workers, const std::atomic<bool>& cancel,
                                  std::atomic<std::int32_t>& done)
{
    // Each worker takes the next unclaimed chunk, so at most `workers` chunks are generated at
    // once and the list is worked off nearest first.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr firstError;
    const auto work = [&] {
        try {
            while (!cancel.load(std::memory_order_acquire) && !failed.load(std::memory_order_acquire)) {
                // fetch_add hands out each index once, so relaxed order is enough; the list itself
                // was complete before the threads started. Each worker may overshoot once at the
                // end: with 10 chunks and 4 workers, next can reach 14.
                const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
                if (index >= chunks.size())
                    return;
                source.TryGetChunk(chunks[index]);
                done.fetch_add(1, std::memory_order_relaxed);
            }
        } catch (...) {
            // Only the first error is kept. Setting failed stops the other workers before their
            // next claim, while chunks already in progress are finished.
            std::lock_guard lock(errorMutex);
            if (!firstError)
                firstError = std::current_exception();
            failed.store(true, std::memory_order_release);
        }
    };
    std::vector<std::thread> threads;
    workers = std::max(1, workers);
    threads.reserve(static_cast<std::size_t>(workers - 1));
    // Counting starts at 1 because the caller does a share itself: 4 workers mean 3 new threads,
    // and 1 worker means none.
    for (std::int32_t i = 1; i < workers; ++i)
        threads.emplace_back([&work, i] {
            Platform::SetCurrentThreadName(fmt::format("PregenWorker({})", i));
            work();
        });
    // The calling thread is the first worker.
    work();
    // The threads use this function's locals by reference, so all must be joined before it returns
    // or throws. After that, firstError can be read without the mutex.
    for (std::thread& thread : threads)
        thread.join();
    if (firstError)
        std::rethrow_exception(firstError);
}

} // namespace Kestrelmoor::Client
