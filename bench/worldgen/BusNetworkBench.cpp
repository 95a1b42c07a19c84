// The bus network: one city's loops computed on a fresh world (cold column memo), the lines a
// chunk asks for once they are stored, and the bus-stop stage on a chunk that holds a shelter and
// on one that holds none.
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/transit/BusNetworkGen.hpp"
#include "worldgen/transit/BusStopPopulator.hpp"

using namespace Kestrelmoor::WorldGen;

namespace {

constexpr std::uint64_t BusNetworkSeed = 77;

const std::shared_ptr<const Transit::BusNetworkGen>& BusNetwork()
{
    static const auto network =
        std::make_shared<const Transit::BusNetworkGen>(Outdoor::SharedOutdoorWorld(BusNetworkSeed));
    return network;
}

// The spawn city's four loops, each round on a world of its own.
void BM_BusLinesOfCityCold(benchmark::State& state)
{
    std::uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Transit::BusNetworkGen network(
            std::make_shared<const Outdoor::OutdoorWorld>(BusNetworkSeed + 2000 + round++));
        state.ResumeTiming();
        benchmark::DoNotOptimize(network.ComputeLines(0, 0));
    }
}
BENCHMARK(BM_BusLinesOfCityCold)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the stage asks for every chunk: the lines of the 3 x 3 blocks around it, all stored.
void BM_BusLinesIntersectingWarm(benchmark::State& state)
{
    benchmark::DoNotOptimize(BusNetwork()->LinesIntersecting(0, 0, 31, 31));
    for (auto _ : state)
        benchmark::DoNotOptimize(BusNetwork()->LinesIntersecting(0, 0, 31, 31));
}
BENCHMARK(BM_BusLinesIntersectingWarm);
BENCHMARK(BM_BusLinesIntersectingWarm)->Threads(8);

// The stage alone on a chunk with the shelter of the stop at (-64, 8, -407) and on one without.
void BM_BusStopStage(benchmark::State& state)
{
    const Transit::BusStopPopulator stage(BusNetwork());
    const Kestrelmoor::Core::Worlds::ChunkCoord coord = state.range(0) != 0
                                                            ? Kestrelmoor::Core::Worlds::ChunkCoord{-2, 0, -13}
                                                            : Kestrelmoor::Core::Worlds::ChunkCoord{2, 0, 2};
    Kestrelmoor::Core::Voxels::Chunk32 chunk(coord);
    for (auto _ : state) {
        stage.Populate(chunk);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusStopStage)->ArgName("shelter")->Arg(1)->Arg(0);

} // namespace
