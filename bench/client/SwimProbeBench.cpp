// The swim probe's site search on a real world, run once inside one fixed step: from the offline
// spawn of seed 7, where no ring reaches the sea, it samples every one of the ~10,100 ring
// columns; from 1,100 voxels inland of the east coast it stops at the first ring that reaches the
// water. Each iteration asks a new world, so no column is memoised yet (the probe runs once).
// Goal: at most 200 ms, a tenth of the watchdog's 2 s.
#include <memory>

#include <benchmark/benchmark.h>

#include "client/probes/SwimProbe.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

using Kestrelmoor::Client::Probes::SwimProbe;
using Kestrelmoor::WorldGen::Outdoor::OutdoorWorld;

namespace {

void BM_FindSwimSite(benchmark::State& state, float feetX, float feetZ)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_shared<OutdoorWorld>(7);
        state.ResumeTiming();
        const SwimProbe::Search search = SwimProbe::FindSwimSite(
            [&world](std::int64_t x, std::int64_t z) { return world->SampleColumn(x, z); }, feetX, feetZ);
        benchmark::DoNotOptimize(search.Found);
    }
}

BENCHMARK_CAPTURE(BM_FindSwimSite, NoSiteFromTheSpawn, 8.0f, 8.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindSwimSite, CoastFromInland, 2200.0f, 8.0f)->Unit(benchmark::kMillisecond);

} // namespace
