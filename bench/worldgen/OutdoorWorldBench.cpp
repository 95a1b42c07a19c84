// The outdoor world's column samples (memo hits and misses) and the terrain stage's chunks per
// second on one thread for sky, countryside surface, city and buried chunks, plus the slowest
// chunk of a 16 x 4 x 16 box around the spawn.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/outdoor/WorldPipeline.hpp"

using namespace Kestrelmoor::WorldGen::Outdoor;
using Kestrelmoor::Core::Worlds::ChunkCoord;

namespace {

constexpr std::uint64_t Seed = 77;

const WorldPipeline& Pipeline()
{
    static const WorldPipeline pipeline(SharedOutdoorWorld(Seed));
    return pipeline;
}

// Memo hits: the 1,024 columns of one chunk again and again.
void BM_SampleColumnWarm(benchmark::State& state)
{
    const OutdoorWorld& w = Pipeline().Outdoor();
    for (std::int64_t i = 0; i < 1024; ++i)
        w.SampleColumn(i & 31, i >> 5);
    std::int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.SampleColumn(i & 31, (i >> 5) & 31));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleColumnWarm);

// Memo misses: every column asked for the first time, in row order of the chunks of a strip east
// of the spawn city (the tiers' windows there warm up within the first iterations).
void BM_SampleColumnCold(benchmark::State& state)
{
    const OutdoorWorld& w = Pipeline().Outdoor();
    std::int64_t i = 0;
    for (auto _ : state) {
        const std::int64_t chunk = i >> 10, local = i & 1023;
        benchmark::DoNotOptimize(w.SampleColumn(20000 + chunk * 32 + (local & 31), (local >> 5) - 3000));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleColumnCold);

// The chunk Y holding the lowest ground of the chunk column.
std::int32_t SurfaceY(std::int32_t cx, std::int32_t cz)
{
    std::int32_t lowest = INT32_MAX;
    for (std::int64_t i = 0; i < 1024; ++i)
        lowest = std::min(lowest, Pipeline().Outdoor().GroundHeight(cx * 32 + (i & 31), cz * 32 + (i >> 5)));
    return lowest >> 5;
}

enum Kind { Sky, Surface, City, Buried };

std::vector<ChunkCoord> Chunks(Kind kind)
{
    std::vector<ChunkCoord> chunks;
    for (std::int32_t k = 0; k < 64; ++k) {
        // The countryside lies south-east of the spawn city, the city around the origin.
        const std::int32_t cx = kind == Surface ? 60 + (k & 7) : -4 + (k & 7);
        const std::int32_t cz = kind == Surface ? -300 + (k >> 3) : -4 + (k >> 3);
        const std::int32_t y = SurfaceY(cx, cz);
        chunks.push_back({cx, kind == Sky ? y + 6 : kind == Buried ? y - 2 : y, cz});
    }
    return chunks;
}

// Chunks of 64 chunk columns in turn; after the first round their columns are memo hits.
void BM_TerrainChunk(benchmark::State& state)
{
    const auto chunks = Chunks(static_cast<Kind>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Pipeline().GenerateChunk(chunks[i % chunks.size()]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerrainChunk)->ArgName("sky")->Arg(Sky);
BENCHMARK(BM_TerrainChunk)->ArgName("surface")->Arg(Surface);
BENCHMARK(BM_TerrainChunk)->ArgName("city")->Arg(City);
BENCHMARK(BM_TerrainChunk)->ArgName("buried")->Arg(Buried);

// Every chunk of a 16 x 4 x 16 box around the spawn on a fresh world (cold memos, cold tiers):
// the chunks per second and the slowest single chunk in milliseconds.
void BM_TerrainBoxCold(benchmark::State& state)
{
    double slowest = 0;
    std::int64_t chunks = 0;
    std::uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_shared<const OutdoorWorld>(Seed + 1000 + round++);
        const WorldPipeline pipeline(world);
        state.ResumeTiming();
        for (std::int32_t x = -8; x < 8; ++x)
            for (std::int32_t y = -1; y < 3; ++y)
                for (std::int32_t z = -8; z < 8; ++z) {
                    const auto start = std::chrono::steady_clock::now();
                    benchmark::DoNotOptimize(pipeline.GenerateChunk({x, y, z}));
                    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(
                                                    std::chrono::steady_clock::now() - start)
                                                    .count());
                    ++chunks;
                }
    }
    state.SetItemsProcessed(chunks);
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_TerrainBoxCold)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
