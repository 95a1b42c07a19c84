/*
 * Checks that terrain chunks are meshed away from the main thread, first with a single MeshOne
 * call and then with four threads that draw coordinates from a scheduler and hand results back
 * through TryTake. A source that records its readers lets the pool test prove which threads
 * touched it. A chunk whose read throws must still come back, marked as failed, or a caller
 * waiting for every coordinate would never finish.
 */
#include "client/rendering/ChunkMeshWorkers.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/rendering/GlThread.hpp"
#include "client/rendering/GreedyMesher.hpp"
#include "client/world/WorkPriority.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "fixtures/TerrainChunk.hpp"
#include "fixtures/WaitUntil.hpp"
#include "platform/ThreadName.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

using Core::Worlds::ChunkCoord;

// Terrain chunks, one coordinate throwing; records the name of every thread that reads and
// whether that thread holds the GL context.
class RecordingSource : public TestFixtures::FixedChunkSource {
public:
    RecordingSource() : FixedChunkSource(false) {}
    Core::Voxels::Chunk32Ptr TryGetChunk(const ChunkCoord& coord) override
    {
        {
            // The lock covers just the records; the throw and the look-up in the base class happen
            // outside it.
            std::lock_guard lock(m_mutex);
            ThreadNames[Platform::CurrentThreadName()]++;
            if (GlThread::IsCurrent())
                ++GlThreadReads;
        }
        if (coord == Bad)
            throw std::runtime_error("no chunk here");
        return FixedChunkSource::TryGetChunk(coord);
    }
    // Read without the lock, so a test sets it before any mesher thread starts.
    ChunkCoord Bad{99, 99, 99};
    std::map<std::string, int> ThreadNames;
    int GlThreadReads = 0;

private:
    std::mutex m_mutex;
};

ChunkMeshWorkers::Scheduler MakeScheduler()
{
    return ChunkMeshWorkers::Scheduler(
        [](const ChunkCoord& c, const World::WorkFocus& f) { return World::WorkPriority::ChunkPriority(c, f); },
        [](const ChunkCoord&, const World::WorkFocus&) { return false; },
        [](const ChunkCoord& a, const ChunkCoord& b) { return ChunkCoord::Compare(a, b); });
}

TEST(ChunkMeshWorkersTest, OneJobMeshesAChunkOrReportsItsFailureOnce)
{
    RecordingSource source;
    source.Put(TestFixtures::MakeTerrainChunk(7, {0, 1, 0}));
    source.Bad = {3, 0, 0};
    std::vector<std::string> lines;
    const ChunkMeshWorkers::ErrorSink sink = [&lines](std::string_view line) { lines.emplace_back(line); };

    const auto meshed = ChunkMeshWorkers::MeshOne(source, {0, 1, 0}, sink);
    EXPECT_FALSE(meshed.Failed);
    EXPECT_FALSE(meshed.Mesh->IsEmpty());
    // MeshOne must give the same indices as calling the mesher directly on an equal chunk with the
    // same neighbours.
    EXPECT_EQ(meshed.Mesh->OpaqueIndices, GreedyMesher::Mesh(*TestFixtures::MakeTerrainChunk(7, {0, 1, 0}), source)->OpaqueIndices);

    // A coordinate the source has no chunk for is not a failure: it gives the empty mesh and no
    // error line, so the single line counted below belongs to the throwing chunk.
    const auto missing = ChunkMeshWorkers::MeshOne(source, {5, 5, 5}, sink);
    EXPECT_FALSE(missing.Failed);
    EXPECT_EQ(missing.Mesh, ChunkMeshData::Empty());

    const auto failed = ChunkMeshWorkers::MeshOne(source, {3, 0, 0}, sink);
    EXPECT_TRUE(failed.Failed);
    EXPECT_EQ(failed.Mesh, ChunkMeshData::Empty());
    EXPECT_EQ(failed.Coord, (ChunkCoord{3, 0, 0}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "chunk mesh " + ChunkCoord(3, 0, 0).ToString() + ": no chunk here");
}

TEST(ChunkMeshWorkersTest, ThreadsMeshEveryQueuedChunkOffTheGlThreadAndCountFailures)
{
    GlThread::Claim(); // the test thread stands for the main thread
    auto source = std::make_shared<RecordingSource>();
    std::vector<ChunkCoord> coords;
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z) {
            coords.push_back({x, 1, z});
            source->Put(TestFixtures::MakeTerrainChunk(11, {x, 1, z}));
        }
    // Away from the field, so that no other job reads it as a neighbour.
    source->Bad = {10, 1, 10};
    // The failing chunk joins the 7 x 7 field, so 50 completions are expected.
    coords.push_back(source->Bad);
    // Atomic because the error sink is called from the mesher threads.
    std::atomic<int> errorLines{0};
    auto scheduler = MakeScheduler();
    ChunkMeshWorkers workers(scheduler, source, 4, [&errorLines](std::string_view) { ++errorLines; });
    EXPECT_EQ(workers.ThreadCount(), 4);
    for (const ChunkCoord& c : coords)
        scheduler.TryEnqueue(c);

    std::map<ChunkCoord, ChunkMeshWorkers::Completion> done;
    const testing::AssertionResult allDone = TestFixtures::WaitUntil(
        [&] {
            ChunkMeshWorkers::Completion c;
            // Each poll drains all that is ready. Results arrive in no fixed order, and keying
            // them by coordinate keeps a repeated one from counting twice.
            while (workers.TryTake(c))
                done[c.Coord] = c;
            return done.size() >= coords.size();
        },
        "every enqueued chunk to come back from the mesh workers");
    // The threads are joined before the first ASSERT, which may leave the test early. After the
    // join the source's plain counters can also be read without its lock.
    workers.Join();
    ASSERT_TRUE(allDone) << done.size() << " of " << coords.size();
    EXPECT_TRUE(done.at(ChunkCoord(10, 1, 10)).Failed);
    EXPECT_FALSE(done.at(ChunkCoord(1, 1, 0)).Failed);
    EXPECT_FALSE(done.at(ChunkCoord(1, 1, 0)).Mesh->IsEmpty());
    EXPECT_EQ(workers.FailedTotal(), 1);
    EXPECT_EQ(errorLines.load(), 1);
    EXPECT_GT(workers.TakeWorstItemMs(), 0.0);
    // Taking the worst time also resets it, so a second call with no work in between gives 0.
    EXPECT_EQ(workers.TakeWorstItemMs(), 0.0); // taken
    // Every read came from a mesher thread, none from the GL thread.
    EXPECT_EQ(source->GlThreadReads, 0);
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the name's prefix.
    for (const auto& [name, count] : source->ThreadNames)
        EXPECT_EQ(name.rfind("ChunkMesher", 0), 0u) << name;
}

TEST(GlThreadTest, OnlyTheClaimingThreadIsTheGlThread)
{
    GlThread::Claim();
    EXPECT_TRUE(GlThread::IsCurrent());
    // Starts as true, so the test passes only if the other thread really ran and wrote false; the
    // join makes the value readable here.
    bool other = true;
    std::thread([&other] { other = GlThread::IsCurrent(); }).join();
    EXPECT_FALSE(other);
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
