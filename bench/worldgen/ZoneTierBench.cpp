// Zone-cell queries (ZoneTier::GetZone), the most frequent question of world generation: warm,
// with every window already solved, and cold, where each query lands in a zone window nobody asked
// before (solving it: the predicates of its 18 x 18 cells and the solver), and in a fresh world
// where the continent, terrain and region windows under it are solved too.
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "fixtures/SharedOutdoorStack.hpp"

using namespace Kestrelmoor::WorldGen::Outdoor;

namespace {

constexpr std::uint64_t ZoneSeed = 12648430;

// The zone windows of 64 x 64 cells around the spawn city, solved.
const OutdoorStack& WarmZoneStack()
{
    static const OutdoorStack& stack = []() -> const OutdoorStack& {
        const OutdoorStack& s = SharedOutdoorStack(ZoneSeed);
        for (std::int64_t z = -32; z < 32; ++z)
            for (std::int64_t x = -32; x < 32; ++x)
                benchmark::DoNotOptimize(s.Zones->GetZone(x, z));
        return s;
    }();
    return stack;
}

// Neighbouring cells in row order, as chunks ask; threads walk their own rows of the same area.
void BM_ZoneCellWarm(benchmark::State& state)
{
    const OutdoorStack& s = WarmZoneStack();
    std::int64_t i = state.thread_index() * 512;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.Zones->GetZone((i & 63) - 32, ((i >> 6) & 63) - 32));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZoneCellWarm);
BENCHMARK(BM_ZoneCellWarm)->Threads(8);

// Every query in a new zone window along a row of a city-rich area; the region windows, cities
// and stations under it are shared with the neighbouring windows as they would be in play.
void BM_ZoneCellColdWindow(benchmark::State& state)
{
    const OutdoorStack& s = SharedOutdoorStack(ZoneSeed);
    static std::int64_t next = 0; // windows stay solved between runs, so never ask one twice
    for (auto _ : state) {
        const std::int64_t w = next++;
        benchmark::DoNotOptimize(s.Zones->GetZone(16 * (w % 4096) - 32768, 16 * (w / 4096) + 8));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZoneCellColdWindow)->Unit(benchmark::kMicrosecond);

// A fresh world per query: the zone window and every window of the tiers under it are solved.
void BM_ZoneCellColdWorld(benchmark::State& state)
{
    std::uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<OutdoorStack>(ZoneSeed + round);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s->Zones->GetZone(40, -24));
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        ++round;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZoneCellColdWorld)->Unit(benchmark::kMillisecond);

} // namespace
