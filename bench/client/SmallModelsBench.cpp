// The small props and underwater plants of a frame: gathering the props of every resident chunk
// within 96 voxels and regrouping them per model (every chunk within 128 voxels holding 64
// props), and a flora rescan over open sea, with its columns sampled before and cold. Needs a
// display for the renderers' programs (scripts/with-display.sh).
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGlContext.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/rendering/MicroPropRenderer.hpp"
#include "client/rendering/UnderwaterFloraScan.hpp"
#include "core/Voxels/Chunk32.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

using namespace Kestrelmoor;
using Client::Rendering::ChunkRenderManager;
using Client::Rendering::MicroPropFrameInstance;
using Client::Rendering::MicroPropRenderer;
using Client::Rendering::UnderwaterFloraScan;
using Core::Worlds::ChunkCoord;

namespace {

// A chunk whose only voxels are 64 props of eight materials on a floor layer.
Core::Voxels::Chunk32Ptr PropChunk(const ChunkCoord& coord)
{
    auto chunk = std::make_shared<Core::Voxels::Chunk32>(coord);
    for (int i = 0; i < 64; ++i)
        chunk->Set(2 + (i % 8) * 4, 1, 2 + (i / 8) * 4,
                   static_cast<std::uint16_t>(Core::Voxels::MaterialIds::MicroKettle + (i % 8)));
    return chunk;
}

void BM_CollectMicroPropsWithBeginFrame(benchmark::State& state)
{
    if (Bench::HiddenGlContext() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    auto source = std::make_shared<TestFixtures::FixedChunkSource>(false);
    // Radius 4 chunks (128 voxels) around the eye's chunk, one layer below and above.
    for (int x = -4; x <= 4; ++x)
        for (int z = -4; z <= 4; ++z)
            for (int y = -1; y <= 1; ++y)
                source->Put(PropChunk({x, y, z}));
    ChunkRenderManager manager(source, 4, 1, 1, 2, 4, 1);
    const glm::dvec3 eye(16.0, 16.0, 16.0);
    for (int i = 0; i < 100000 && (manager.PendingCount() > 0 || manager.LoadedCount() == 0); ++i) {
        manager.Update(eye, {0.0f, 0.0f, 1.0f});
        std::this_thread::yield();
    }
    MicroPropRenderer renderer;
    std::vector<MicroPropFrameInstance> props;
    for (auto _ : state) {
        manager.CollectMicroProps(eye, MicroPropRenderer::Cutoff, props);
        renderer.BeginFrame(props);
        benchmark::DoNotOptimize(props.data());
    }
    state.counters["chunks"] = static_cast<double>(manager.LoadedCount());
    state.counters["props"] = static_cast<double>(props.size());
    state.counters["models"] = static_cast<double>(renderer.Batches().ActiveKeys().size());
}
BENCHMARK(BM_CollectMicroPropsWithBeginFrame)->Unit(benchmark::kMicrosecond);

// Open sea east of seed 7's coast, 9 voxels deep.
const glm::dvec3 SeaEye{3700.5, 0.0, 1150.5};

UnderwaterFloraScan::ColumnSampler SamplerOf(const WorldGen::Outdoor::OutdoorWorld& world)
{
    return [&world](std::int64_t x, std::int64_t z) { return world.SampleColumn(x, z); };
}

// The eye steps one column east and back: every rescan visits columns sampled before.
void BM_FloraRescanSampledBefore(benchmark::State& state)
{
    const WorldGen::Outdoor::OutdoorWorld world(7);
    const auto sample = SamplerOf(world);
    UnderwaterFloraScan scan;
    scan.Begin(sample, SeaEye);
    scan.Begin(sample, SeaEye + glm::dvec3(1.0, 0.0, 0.0));
    bool east = false;
    for (auto _ : state) {
        scan.Begin(sample, east ? SeaEye + glm::dvec3(1.0, 0.0, 0.0) : SeaEye);
        east = !east;
    }
    state.counters["plants"] = static_cast<double>(scan.Batches().Total());
}
BENCHMARK(BM_FloraRescanSampledBefore)->Unit(benchmark::kMicrosecond);

// The first scan of a new world: every column sampled for the first time.
void BM_FloraRescanCold(benchmark::State& state)
{
    std::size_t plants = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<WorldGen::Outdoor::OutdoorWorld>(7);
        // The tiers behind the column samples are built on first use; one sample far away builds
        // them without touching the scanned columns.
        world->SampleColumn(SeaEye.x + 5000.0, SeaEye.z);
        UnderwaterFloraScan scan;
        const auto sample = SamplerOf(*world);
        state.ResumeTiming();
        scan.Begin(sample, SeaEye);
        plants = scan.Batches().Total();
    }
    state.counters["plants"] = static_cast<double>(plants);
}
BENCHMARK(BM_FloraRescanCold)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
