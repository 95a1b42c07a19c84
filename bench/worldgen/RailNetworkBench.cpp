// The rail network's per-chunk and per-cell asks once their geometries are stored (the railway
// stage asks RoutesIntersecting of every chunk, the parcel and street planners LegsCrossingZone of
// every zone cell), and the survey of one platform's ground, cold (every column new to the world).
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

using namespace Kestrelmoor::WorldGen;

namespace {

constexpr std::uint64_t NetworkBenchSeed = 77;

const Transit::RailNetworkGen& WarmNetwork()
{
    return Outdoor::SharedOutdoorWorld(NetworkBenchSeed)->RailGeometry();
}

// The chunk column under Margate's platforms (block (0, 0) of seed 77), where trunks, a
// cross-country line and town branches meet.
void BM_RailRoutesIntersectingChunkWarm(benchmark::State& state)
{
    const auto& net = WarmNetwork();
    constexpr std::int64_t x = 96, z = -2112;
    state.counters["geometries"] = static_cast<double>(net.RoutesIntersecting(x, z, x + 31, z + 31).size());
    for (auto _ : state)
        benchmark::DoNotOptimize(net.RoutesIntersecting(x, z, x + 31, z + 31));
}
BENCHMARK(BM_RailRoutesIntersectingChunkWarm)->Unit(benchmark::kMicrosecond);

// A chunk of open country far from any city block's scan of stations.
void BM_RailRoutesIntersectingChunkWarmCountry(benchmark::State& state)
{
    const auto& net = WarmNetwork();
    constexpr std::int64_t x = -40000, z = 30016;
    benchmark::DoNotOptimize(net.RoutesIntersecting(x, z, x + 31, z + 31));
    for (auto _ : state)
        benchmark::DoNotOptimize(net.RoutesIntersecting(x, z, x + 31, z + 31));
}
BENCHMARK(BM_RailRoutesIntersectingChunkWarmCountry)->Unit(benchmark::kMicrosecond);

// The zone cell of the trunk east of Margate.
void BM_RailLegsCrossingZoneWarm(benchmark::State& state)
{
    const auto& net = WarmNetwork();
    state.counters["legs"] = static_cast<double>(net.LegsCrossingZone(20, -9)->size());
    for (auto _ : state)
        benchmark::DoNotOptimize(net.LegsCrossingZone(20, -9));
}
BENCHMARK(BM_RailLegsCrossingZoneWarm)->Unit(benchmark::kNanosecond);

// 35 x 45 columns on one thread; each round surveys a rectangle no round sampled before.
void BM_RailSurveyDeckLevelCold(benchmark::State& state)
{
    const auto& net = WarmNetwork();
    std::int64_t round = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(net.SurveyDeckLevel(50000 + 1024 * round, -70000, (round & 1) == 0));
        ++round;
    }
    state.counters["columns"] = 35 * 45;
}
BENCHMARK(BM_RailSurveyDeckLevelCold)->Unit(benchmark::kMillisecond);

} // namespace
