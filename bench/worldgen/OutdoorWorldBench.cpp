// The outdoor world's column samples (memo hits and misses) and the terrain stage's chunks per
// second on one thread for sky, countryside surface, city and buried chunks, plus the slowest
// chunk of a cold box.
#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/outdoor/WorldPipeline.hpp"

using namespace Kestrelmoor::WorldGen::Outdoor;
using Kestrelmoor::Core::Worlds::ChunkCoord;

namespace {

constexpr std::uint64_t OutdoorWorldSeed = 77;

const WorldPipeline& Pipeline()
{
    static const WorldPipeline pipeline(SharedOutdoorWorld(OutdoorWorldSeed));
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

// The CPU time of the calling thread in milliseconds: the machines that run these benchmarks are
// shared, and wall time would count the time other processes hold the core.
double ThreadCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct ColdBox {
    ChunkCoord Min, Max;
};

// The boxes of the determinism test: 16 x 4 x 16 chunks around the spawn city and 8 x 3 x 8 in
// the city of Karton.
constexpr std::array<ColdBox, 2> ColdBoxes{{
    {{-8, -1, -8}, {7, 2, 7}},
    {{352, -1, 150}, {359, 1, 157}},
}};

// Every chunk of a box, in ChunkCoord order, on a fresh world of the seed each iteration, so each
// iteration pays the first-touch work (tier windows, terrace rings, verdicts, city street plans)
// again and the figures repeat from run to run. Reports the slowest single chunk in thread CPU
// milliseconds (the least of the iterations, the one least disturbed by other work on the core;
// and the greatest) and where it lies.
void BM_ColdBoxSlowestChunk(benchmark::State& state)
{
    const ColdBox& box = ColdBoxes[static_cast<std::size_t>(state.range(0))];
    double least = std::numeric_limits<double>::max(), greatest = 0, total = 0;
    ChunkCoord where{};
    std::int64_t chunks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const WorldPipeline pipeline(std::make_shared<const OutdoorWorld>(OutdoorWorldSeed));
        state.ResumeTiming();
        double slowest = 0;
        ChunkCoord at{};
        for (std::int32_t x = box.Min.X; x <= box.Max.X; ++x)
            for (std::int32_t y = box.Min.Y; y <= box.Max.Y; ++y)
                for (std::int32_t z = box.Min.Z; z <= box.Max.Z; ++z) {
                    const double start = ThreadCpuMilliseconds();
                    benchmark::DoNotOptimize(pipeline.GenerateChunk({x, y, z}));
                    const double ms = ThreadCpuMilliseconds() - start;
                    total += ms;
                    if (ms > slowest) {
                        slowest = ms;
                        at = {x, y, z};
                    }
                    ++chunks;
                }
        if (slowest < least) {
            least = slowest;
            where = at;
        }
        greatest = std::max(greatest, slowest);
    }
    state.SetItemsProcessed(chunks);
    state.counters["slowest_ms"] = least;
    state.counters["slowest_worst_ms"] = greatest;
    state.counters["mean_ms"] = total / static_cast<double>(chunks);
    state.counters["at_x"] = where.X;
    state.counters["at_y"] = where.Y;
    state.counters["at_z"] = where.Z;
}
BENCHMARK(BM_ColdBoxSlowestChunk)->ArgName("box")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
