// The metro: the stage on a chunk far from any loop (only memo lookups), on a chunk of plain tube,
// on a station's hall and on its stair shaft and kiosk; and LinesNear at the transit index's
// radius once the geometries are stored.
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "core/Voxels/Chunk32.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/transit/SubwayNetworkGen.hpp"
#include "worldgen/transit/SubwayPopulator.hpp"

using namespace Kestrelmoor::WorldGen;

namespace {

constexpr std::uint64_t SubwaySeed = 77;
// The transit index asks this often around the player.
constexpr std::int64_t ClientRadius = 2256;

const std::shared_ptr<const Transit::SubwayNetworkGen>& SubwayNetwork()
{
    static const auto network =
        std::make_shared<const Transit::SubwayNetworkGen>(Outdoor::SharedOutdoorWorld(SubwaySeed));
    return network;
}

// Range 0: a chunk inside the spawn city's loop, far from its tube; 1: the plain tube of the
// north leg; 2: the north station's hall; 3: its shaft with the stair and the kiosk's roof.
void BM_SubwayStage(benchmark::State& state)
{
    using Kestrelmoor::Core::Worlds::ChunkCoord;
    constexpr ChunkCoord coords[] = {{10, 0, -20}, {-10, -1, -52}, {6, -1, -53}, {7, 0, -54}};
    const Transit::SubwayPopulator stage(SubwayNetwork());
    Kestrelmoor::Core::Voxels::Chunk32 chunk(coords[state.range(0)]);
    stage.Populate(chunk);
    for (auto _ : state) {
        stage.Populate(chunk);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubwayStage)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_SubwayLinesNearWarm(benchmark::State& state)
{
    benchmark::DoNotOptimize(SubwayNetwork()->LinesNear(100, -300, ClientRadius));
    for (auto _ : state)
        benchmark::DoNotOptimize(SubwayNetwork()->LinesNear(100, -300, ClientRadius));
}
BENCHMARK(BM_SubwayLinesNearWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubwayLinesNearWarm)->Threads(8)->Unit(benchmark::kMicrosecond);

// One city's geometry on a fresh world each round (cold column memo): the kiosk pads and the
// outline's ground.
void BM_SubwayGeomCold(benchmark::State& state)
{
    std::uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Transit::SubwayNetworkGen network(
            std::make_shared<const Outdoor::OutdoorWorld>(SubwaySeed + 3000 + round++));
        state.ResumeTiming();
        benchmark::DoNotOptimize(network.ComputeGeom(0, 0));
    }
}
BENCHMARK(BM_SubwayGeomCold)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
