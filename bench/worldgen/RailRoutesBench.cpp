// The rail plan of the spawn region from a fresh world (every route of RoutesInBox over 4096 x
// 4096 voxels round the origin, with the geometries, profiles, ground surveys, stops and humps it
// pulls in) on 1 and 8 threads; the structure clearance of one building footprint once the
// network is warm (asked per planned building); the surface-cut probe's predicate away from track
// (asked for columns of every far tile).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

using namespace Kestrelmoor::WorldGen;

namespace {

constexpr std::uint64_t RoutesBenchSeed = 77;
constexpr std::int64_t RoutesBenchHalf = 2048;

// Threads share the lines of the region's geometries, each composing the next one left, then one
// asks RoutesInBox (all memo reads by then).
void BM_RailSpawnPlanCold(benchmark::State& state)
{
    const auto threads = static_cast<int>(state.range(0));
    std::size_t routes = 0, waypoints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_shared<const Outdoor::OutdoorWorld>(RoutesBenchSeed);
        state.ResumeTiming();
        const Transit::RailNetworkGen& net = world->RailGeometry();
        const auto geoms =
            net.RoutesIntersecting(-RoutesBenchHalf, -RoutesBenchHalf, RoutesBenchHalf - 1, RoutesBenchHalf - 1);
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (std::size_t k = next.fetch_add(1); k < geoms.size(); k = next.fetch_add(1))
                    if (const auto line = net.LineForGeom(*geoms[k]))
                        benchmark::DoNotOptimize(net.ComposeAny(*line));
            });
        for (auto& w : workers)
            w.join();
        const auto found =
            net.RoutesInBox(-RoutesBenchHalf, -RoutesBenchHalf, RoutesBenchHalf - 1, RoutesBenchHalf - 1);
        routes = found.size();
        waypoints = 0;
        for (const auto& r : found)
            waypoints += r.Waypoints->size();
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["routes"] = static_cast<double>(routes);
    state.counters["waypoints"] = static_cast<double>(waypoints);
}
BENCHMARK(BM_RailSpawnPlanCold)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

const Transit::RailNetworkGen& WarmRoutesNetwork()
{
    return Outdoor::SharedOutdoorWorld(RoutesBenchSeed)->RailGeometry();
}

// A 48 x 72 footprint over the trunk east of Margate (its deck at z -2116): a RoutesIntersecting
// and memo reads.
void BM_RailMaxStructureTopWarm(benchmark::State& state)
{
    const auto& net = WarmRoutesNetwork();
    constexpr std::int64_t x = 5200, z = -2150;
    state.counters["top"] = net.MaxStructureTop(x, z, x + 47, z + 71);
    state.counters["routes"] = static_cast<double>(net.RoutesIntersecting(x, z, x + 47, z + 71).size());
    for (auto _ : state)
        benchmark::DoNotOptimize(net.MaxStructureTop(x, z, x + 47, z + 71));
}
BENCHMARK(BM_RailMaxStructureTopWarm)->Unit(benchmark::kMicrosecond);

// Every column of a far tile near Margate whose probe holds routes, none of them on a deck band.
void BM_RailSurfaceCutAwayFromTrack(benchmark::State& state)
{
    const auto& net = WarmRoutesNetwork();
    constexpr std::int64_t x0 = 2048, z0 = 1024;
    const auto probe = net.SurfaceCutProbe(x0 - 16, z0 - 16, x0 + 271, z0 + 271);
    state.counters["routes"] = static_cast<double>(net.RoutesIntersecting(x0 - 16, z0 - 16, x0 + 271, z0 + 271).size());
    const auto& cut = *probe;
    for (auto _ : state)
        for (std::int64_t z = z0; z < z0 + 256; ++z)
            for (std::int64_t x = x0; x < x0 + 256; ++x)
                benchmark::DoNotOptimize(cut(x, z));
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_RailSurfaceCutAwayFromTrack)->Unit(benchmark::kMillisecond);

} // namespace
