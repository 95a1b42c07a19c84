// The rail line plan: the line list of a hub city with town branches computed on a fresh plan
// (over a fresh world, and over a world whose columns are already sampled), the same list once it
// is stored, and the scan of 65 x 65 blocks that a station search repeats, all stored.
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/transit/RailLines.hpp"

using namespace Kestrelmoor::WorldGen;

namespace {

constexpr std::uint64_t RailSeed = 77;

const Transit::RailLines& WarmPlan()
{
    static const Transit::RailLines plan(Outdoor::SharedOutdoorWorld(RailSeed));
    return plan;
}

// Block (0, 0) of seed 77: two trunks, two cross-country lines and four town branches.
void BM_RailLinesAtCityColdWorld(benchmark::State& state)
{
    std::uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto plan = std::make_unique<const Transit::RailLines>(
            std::make_shared<const Outdoor::OutdoorWorld>(RailSeed + 3000 + round++));
        state.ResumeTiming();
        benchmark::DoNotOptimize(plan->LinesAtCity(0, 0));
        state.PauseTiming();
        plan.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RailLinesAtCityColdWorld)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RailLinesAtCityColdPlan(benchmark::State& state)
{
    const auto outdoor = Outdoor::SharedOutdoorWorld(RailSeed);
    Transit::RailLines(outdoor).LinesAtCity(0, 0);
    for (auto _ : state) {
        state.PauseTiming();
        auto plan = std::make_unique<const Transit::RailLines>(outdoor);
        state.ResumeTiming();
        benchmark::DoNotOptimize(plan->LinesAtCity(0, 0));
        state.PauseTiming();
        plan.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RailLinesAtCityColdPlan)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RailLinesAtCityWarm(benchmark::State& state)
{
    benchmark::DoNotOptimize(WarmPlan().LinesAtCity(0, 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(WarmPlan().LinesAtCity(0, 0));
}
BENCHMARK(BM_RailLinesAtCityWarm);
BENCHMARK(BM_RailLinesAtCityWarm)->Threads(8);

// Every block of 65 x 65 around the origin asked once, as a station search does.
void BM_RailLinesAtCityScan65Warm(benchmark::State& state)
{
    const auto scan = [] {
        std::size_t entries = 0;
        for (std::int64_t bz = -32; bz <= 32; ++bz)
            for (std::int64_t bx = -32; bx <= 32; ++bx)
                entries += WarmPlan().LinesAtCity(bx, bz)->size();
        return entries;
    };
    benchmark::DoNotOptimize(scan());
    for (auto _ : state)
        benchmark::DoNotOptimize(scan());
    state.SetItemsProcessed(state.iterations() * 65 * 65);
}
BENCHMARK(BM_RailLinesAtCityScan65Warm)->Unit(benchmark::kMicrosecond);

} // namespace
