// The stop plan of one route asked of a network that has planned nothing yet (its geometries,
// levels and line plan cold, the world's columns warm), without and with the composed world's
// buildings bound; and the road surface of a column once its cell's overlay is stored, which a
// deck profile asks up to 20 times per sample.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

using namespace Kestrelmoor::WorldGen;

namespace {

constexpr std::uint64_t StopsBenchSeed = 77;
// The spawn city and its neighbours.
constexpr std::int64_t StopsBenchMin = -24576;
constexpr std::int64_t StopsBenchMax = 24575;

const Generation::StandardWorld::Parts& StopsBenchWorld()
{
    static const auto parts = Generation::StandardWorld::Compose(StopsBenchSeed);
    return parts;
}

// The route of the same order in another network.
Transit::RouteGeomPtr StopsBenchRoute(const Transit::RailNetworkGen& net, const Transit::RouteGeom& like)
{
    const Transit::RouteLeg& l = like.Leg(0);
    const auto [x, z] = Transit::RailNetworkGen::StopPoint(l, l.A0 + (l.A1 - l.A0) / 2);
    for (const Transit::RouteGeomPtr& g : net.RoutesIntersecting(x, z, x, z))
        if (g->Order == like.Order)
            return g;
    return nullptr;
}

// Each iteration a fresh network plans the next route of the window.
void RunStopsForCold(benchmark::State& state, bool bound)
{
    const auto& parts = StopsBenchWorld();
    const std::vector<Transit::RouteGeomPtr> routes =
        parts.RailNetwork->RoutesIntersecting(StopsBenchMin, StopsBenchMin, StopsBenchMax, StopsBenchMax);
    // Every route once, so that the world's columns and the stage's candidates are warm.
    for (const auto& g : routes)
        benchmark::DoNotOptimize(parts.RailNetwork->StopsFor(*g));
    std::size_t k = 0, stops = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto net = std::make_unique<Transit::RailNetworkGen>(parts.Outdoor);
        if (bound) {
            const std::weak_ptr<const Structures::StructurePopulator> stage = parts.Structures;
            net->SetRailHostCandidatesOfZone([stage](std::int64_t zx, std::int64_t zz) {
                const auto s = stage.lock();
                return s ? s->GetRailHostCandidates(zx, zz) : nullptr;
            });
        }
        const Transit::RouteGeomPtr g = StopsBenchRoute(*net, *routes[k++ % routes.size()]);
        state.ResumeTiming();
        stops += net->StopsFor(*g)->size();
        state.PauseTiming();
        net.reset();
        state.ResumeTiming();
    }
    state.counters["routes"] = static_cast<double>(routes.size());
    state.counters["stops/route"] = static_cast<double>(stops) / static_cast<double>(state.iterations());
}

void BM_RailStopsForColdUnbound(benchmark::State& state)
{
    RunStopsForCold(state, false);
}
BENCHMARK(BM_RailStopsForColdUnbound)->Unit(benchmark::kMillisecond);

void BM_RailStopsForColdBound(benchmark::State& state)
{
    RunStopsForCold(state, true);
}
BENCHMARK(BM_RailStopsForColdBound)->Unit(benchmark::kMillisecond);

// 1,024 columns spread over four cells of the spawn city (organic and square streets).
void BM_RailRoadSurfaceWarm(benchmark::State& state)
{
    const auto& net = *StopsBenchWorld().RailNetwork;
    std::vector<std::pair<std::int64_t, std::int64_t>> columns;
    for (std::int64_t i = 0; i < 32; ++i)
        for (std::int64_t j = 0; j < 32; ++j)
            columns.emplace_back(-256 + i * 16 + 3, -2304 + j * 16 + 5);
    for (const auto& [x, z] : columns)
        benchmark::DoNotOptimize(net.RoadSurface(x, z));
    for (auto _ : state)
        for (const auto& [x, z] : columns)
            benchmark::DoNotOptimize(net.RoadSurface(x, z));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(columns.size()));
}
BENCHMARK(BM_RailRoadSurfaceWarm)->Unit(benchmark::kMicrosecond);

} // namespace
