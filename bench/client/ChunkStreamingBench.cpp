// The chunk mesher threads end to end: a field of terrain chunks queued in the mesh scheduler and
// meshed by 1 or N "ChunkMesher" threads until every completion is back (chunks meshed per
// second), the GPU bytes the typical terrain chunk would take once uploaded, and the time one
// upload of it takes on the GL thread (under a display: scripts/with-display.sh).
#include <malloc.h>

#include <epoxy/gl.h>

#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGlContext.hpp"
#include "client/rendering/ChunkMeshGpu.hpp"
#include "client/rendering/ChunkMeshWorkers.hpp"
#include "client/world/WorkPriority.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "fixtures/TerrainChunk.hpp"

using namespace Kestrelmoor;
using Client::Rendering::ChunkMeshWorkers;
using Core::Worlds::ChunkCoord;

namespace {

const int StreamingTrimThresholdSet = mallopt(M_TRIM_THRESHOLD, 128 << 20) + mallopt(M_MMAP_THRESHOLD, 32 << 20);

// 16 x 16 columns of three chunks each (ground, surface, air above), terrain of seed 5.
std::shared_ptr<TestFixtures::FixedChunkSource> TerrainField(std::vector<ChunkCoord>& coords)
{
    auto source = std::make_shared<TestFixtures::FixedChunkSource>(false);
    for (int x = -8; x < 8; ++x)
        for (int z = -8; z < 8; ++z)
            for (int y = 0; y <= 2; ++y) {
                source->Put(TestFixtures::MakeTerrainChunk(5, {x, y, z}));
                coords.push_back({x, y, z});
            }
    return source;
}

void BM_ChunkMeshWorkers(benchmark::State& state)
{
    (void)StreamingTrimThresholdSet;
    std::vector<ChunkCoord> coords;
    const auto source = TerrainField(coords);
    const auto threads = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        ChunkMeshWorkers::Scheduler scheduler(
            [](const ChunkCoord& c, const Client::World::WorkFocus& f) {
                return Client::World::WorkPriority::ChunkPriority(c, f);
            },
            [](const ChunkCoord&, const Client::World::WorkFocus&) { return false; },
            [](const ChunkCoord& a, const ChunkCoord& b) { return ChunkCoord::Compare(a, b); });
        ChunkMeshWorkers workers(scheduler, source, threads);
        for (const ChunkCoord& c : coords)
            scheduler.TryEnqueue(c);
        std::size_t done = 0;
        ChunkMeshWorkers::Completion completion;
        while (done < coords.size()) {
            if (workers.TryTake(completion))
                ++done;
            else
                std::this_thread::yield();
        }
        workers.Join();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(coords.size()));
}
BENCHMARK(BM_ChunkMeshWorkers)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// What ChunkMeshGpu charges for the typical terrain chunk (the surface chunk with its terrain
// neighbours): vertices x 8 + indices x 4 over its lists.
void BM_TypicalTerrainChunkGpuBytes(benchmark::State& state)
{
    std::vector<ChunkCoord> coords;
    const auto source = TerrainField(coords);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const auto done = ChunkMeshWorkers::MeshOne(*source, {0, 1, 0}, {});
        const auto& m = *done.Mesh;
        bytes =
            static_cast<std::int64_t>(m.OpaqueVertices.size() + m.TransparentVertices.size() + m.WaterVertices.size()) *
                8 +
            static_cast<std::int64_t>(m.OpaqueIndices.size() + m.TransparentIndices.size() + m.WaterIndices.size()) * 4;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["gpu_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TypicalTerrainChunkGpuBytes)->Unit(benchmark::kMicrosecond);

// One upload of the typical terrain chunk as the renderer integrates it: its lists into new
// vertex arrays and buffers, finished by the driver (glFinish), then released.
void BM_UploadTypicalTerrainChunk(benchmark::State& state)
{
    if (Bench::HiddenGlContext() == nullptr) {
        state.SkipWithError("no display: run under scripts/with-display.sh");
        return;
    }
    std::vector<ChunkCoord> coords;
    const auto source = TerrainField(coords);
    const auto done = ChunkMeshWorkers::MeshOne(*source, {0, 1, 0}, {});
    std::int64_t bytes = 0;
    for (auto _ : state) {
        Client::Rendering::ChunkMeshGpu gpu(*done.Mesh);
        glFinish();
        bytes = gpu.ByteSize();
        state.PauseTiming();
        gpu.Dispose();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["gpu_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_UploadTypicalTerrainChunk)->Unit(benchmark::kMicrosecond);

} // namespace
