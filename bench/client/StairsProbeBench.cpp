// The stairs probe's route, found once inside one fixed step: from the offline spawn of seed 7 it
// scans the 25 zone cells around, takes the 21-storey tower one zone north, plans its rooms and
// furniture and stamps the whole building to flood its ground floor. Cold: each iteration asks a
// new world, so every zone cell is planned afresh; warm: the zone cells are already cached, as
// they are once the world around the player has streamed in. The probe logs the tower it takes
// on every call. Goal: at most 200 ms, a tenth of the watchdog's 2 s.
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "client/probes/StairsProbe.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

using Kestrelmoor::Client::Probes::StairsProbe;
using Kestrelmoor::WorldGen::Generation::StandardWorld;

namespace {

void BM_FindStairsRoute(benchmark::State& state, bool cold)
{
    StandardWorld::Parts parts = StandardWorld::Compose(7);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            parts = StandardWorld::Compose(7);
            state.ResumeTiming();
        }
        std::string reason;
        const std::optional<StairsProbe::Route> route =
            StairsProbe::FindStairsRoute(*parts.Structures, 8.0f, 8.0f, reason);
        if (!route)
            state.SkipWithError(reason.c_str());
        benchmark::DoNotOptimize(route);
    }
}

BENCHMARK_CAPTURE(BM_FindStairsRoute, ColdFromTheSpawn, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindStairsRoute, WarmFromTheSpawn, false)->Unit(benchmark::kMillisecond);

} // namespace
