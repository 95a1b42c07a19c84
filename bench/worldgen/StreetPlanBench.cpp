// The organic streets of the spawn-side city of block (0, 0): building its street plan (every
// verdict of the ownership window and its neighbours already memoised, so only the plan itself:
// districts, streets, meshes of the precincts, arterials, mouths and buckets), and one overlay
// square asked again and again once the plan exists (the planner's verdicts, the raster window
// and the column sampling of a chunk with the terrain stage's margin).
#include <cstdint>
#include <memory>
#include <utility>

#include <benchmark/benchmark.h>

#include "fixtures/SharedOutdoorStack.hpp"
#include "worldgen/outdoor/OrganicStreetPlanner.hpp"

using namespace Kestrelmoor::WorldGen::Outdoor;

namespace {

constexpr std::uint64_t StreetPlanSeed = 12648430;
constexpr std::int64_t CityBx = 0, CityBz = 0;

const OrganicStreetPlanner& WarmPlanner()
{
    static const auto planner = [] {
        const OutdoorStack& s = SharedOutdoorStack(StreetPlanSeed);
        auto p = std::make_unique<OrganicStreetPlanner>(s.Regions, s.Zones, s.Cities, s.Rivers);
        benchmark::DoNotOptimize(p->PlanFor(CityBx, CityBz));
        return p;
    }();
    return *planner;
}

void BM_CityStreetPlanBuild(benchmark::State& state)
{
    const OrganicStreetPlanner& planner = WarmPlanner();
    for (auto _ : state)
        benchmark::DoNotOptimize(planner.BuildPlan(CityBx, CityBz));
    state.SetLabel("block 0,0: 31 x 31 cells");
}
BENCHMARK(BM_CityStreetPlanBuild)->Unit(benchmark::kMillisecond);

// The first organic cell of the city in row order, from its north-west corner.
std::pair<std::int64_t, std::int64_t> OrganicCell(const OrganicStreetPlanner& planner)
{
    for (std::int64_t zz = -12; zz < 12; ++zz)
        for (std::int64_t zx = -12; zx < 12; ++zx)
            if (planner.Verdict(zx, zz) == OrganicVerdict{CityBx, CityBz, true})
                return {zx, zz};
    return {0, 0};
}

// A 256 x 256 zone cell inside the city, and the terrain stage's 50 x 50 square of a chunk in it.
void BM_OverlayWarm(benchmark::State& state)
{
    const OrganicStreetPlanner& planner = WarmPlanner();
    const auto size = static_cast<std::int32_t>(state.range(0));
    const auto [zx, zz] = OrganicCell(planner);
    const std::int64_t x0 = zx * 256 + (size == 256 ? 0 : 96 - 9), z0 = zz * 256 + (size == 256 ? 0 : 64 - 9);
    const auto first = planner.GetOverlay(x0, z0, size);
    if (first->Codes.empty())
        state.SkipWithError("no organic cell");
    for (auto _ : state)
        benchmark::DoNotOptimize(planner.GetOverlay(x0, z0, size));
    state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_OverlayWarm)->Arg(50)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace
