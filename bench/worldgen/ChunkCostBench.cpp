// What one chunk of the composed world costs on one thread: every chunk of a 16 x 9 x 16 box
// (the spawn city, Karton's railway hub, countryside south-east of the spawn) on a world composed
// afresh, so the first chunk pays the first-touch work (tier windows, rail profiles, cell plans,
// building models); then the same box again on the now warm world. Reports the slowest cold chunk
// and both passes' chunks per second in thread CPU time, which a shared machine disturbs least.
// Then the column sample computed afresh (the memo bypassed) over warm tiers of the city and of the
// countryside, the cost a column pays whenever its memo slot has been taken by another column.
#include <array>
#include <cstdint>
#include <ctime>
#include <vector>

#include <benchmark/benchmark.h>

#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/generation/StandardWorld.hpp"

using namespace Kestrelmoor::WorldGen;
using Kestrelmoor::Core::Worlds::ChunkCoord;

namespace {

constexpr std::uint64_t ChunkCostSeed = 77;

struct CostBox {
    ChunkCoord Min, Max;
};

constexpr std::array<CostBox, 3> CostBoxes{{
    {{-8, -1, -8}, {7, 7, 7}},
    {{412, -1, 147}, {427, 7, 162}},
    {{60, -1, -300}, {75, 7, -285}},
}};

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::vector<ChunkCoord> CostChunks(const CostBox& box)
{
    std::vector<ChunkCoord> chunks;
    for (std::int32_t x = box.Min.X; x <= box.Max.X; ++x)
        for (std::int32_t y = box.Min.Y; y <= box.Max.Y; ++y)
            for (std::int32_t z = box.Min.Z; z <= box.Max.Z; ++z)
                chunks.push_back({x, y, z});
    return chunks;
}

void BM_ComposedBoxOneThread(benchmark::State& state)
{
    const std::vector<ChunkCoord> chunks = CostChunks(CostBoxes[static_cast<std::size_t>(state.range(0))]);
    double slowest = 0, coldTotal = 0, warmTotal = 0;
    ChunkCoord where{};
    std::int64_t rounds = 0;
    for (auto _ : state) {
        const Generation::StandardWorld::Parts world = Generation::StandardWorld::Compose(ChunkCostSeed);
        for (const ChunkCoord& c : chunks) {
            const double start = ThreadCpuSeconds();
            benchmark::DoNotOptimize(world.Pipeline->GenerateChunk(c));
            const double s = ThreadCpuSeconds() - start;
            coldTotal += s;
            if (s > slowest) {
                slowest = s;
                where = c;
            }
        }
        const double start = ThreadCpuSeconds();
        for (const ChunkCoord& c : chunks)
            benchmark::DoNotOptimize(world.Pipeline->GenerateChunk(c));
        warmTotal += ThreadCpuSeconds() - start;
        ++rounds;
    }
    const auto n = static_cast<double>(chunks.size() * static_cast<std::size_t>(rounds));
    state.counters["slowest_cold_ms"] = slowest * 1e3;
    state.counters["cold_chunks_per_s"] = n / coldTotal;
    state.counters["warm_chunks_per_s"] = n / warmTotal;
    state.counters["at_x"] = where.X;
    state.counters["at_y"] = where.Y;
    state.counters["at_z"] = where.Z;
}
BENCHMARK(BM_ComposedBoxOneThread)
    ->ArgName("box")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The 1,024 columns of a chunk computed afresh, chunk after chunk across 8 x 8 chunks, so the
// small field memos see the neighbouring columns they serve.
void BM_ComputeColumn(benchmark::State& state)
{
    const auto world = Outdoor::SharedOutdoorWorld(ChunkCostSeed);
    const bool city = state.range(0) == 0;
    const std::int64_t x0 = city ? -128 : 60 * 32, z0 = city ? -128 : -300 * 32;
    for (std::int64_t i = 0; i < 65536; ++i)
        benchmark::DoNotOptimize(world->SampleColumn(x0 + (i & 255), z0 + (i >> 8)));
    std::int64_t i = 0;
    for (auto _ : state) {
        const std::int64_t chunk = (i >> 10) & 63, local = i & 1023;
        benchmark::DoNotOptimize(world->ComputeColumn(x0 + (chunk & 7) * 32 + (local & 31),
                                                      z0 + (chunk >> 3) * 32 + (local >> 5)));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputeColumn)->ArgName("countryside")->Arg(0)->Arg(1);

} // namespace
