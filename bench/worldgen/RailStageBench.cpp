// The railway stage: Populate on one chunk with a warm network (every route's geometry, profile,
// humps, spans, stops and support plans already stored): a chunk with no route near (its route
// scan and little more), and chunks of a viaduct, a cutting, a tunnel and a suspension bridge, and
// of a hub's stations: the hall of its concourse and the concourse's stairs down to the platforms.
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "core/Voxels/Chunk32.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/transit/RailPopulator.hpp"

using namespace Kestrelmoor::WorldGen;

namespace {

constexpr std::uint64_t Seed = 77;

const Generation::StandardWorld::Parts& World(std::uint64_t seed)
{
    static const auto flat = Generation::StandardWorld::Compose(77);
    static const auto hilly = Generation::StandardWorld::Compose(78);
    return seed == 77 ? flat : hilly;
}

// Range 0: open country with no route near (seed 77); 1: the spawn city's trunk line on its
// viaduct (seed 77); on seed 78 the branch line south: 2 in its cutting, 3 in its tunnel; 4: the
// first tower of the cross-country line's suspension bridge with its cables; seed 77's block (1, 0),
// eight lines under a concourse: 5 the hall over the hub anchor, 6 the stairs down from it.
void BM_RailStage(benchmark::State& state)
{
    using Kestrelmoor::Core::Worlds::ChunkCoord;
    struct Case {
        std::uint64_t Seed;
        ChunkCoord Coord;
    };
    constexpr Case cases[] = {
        {77, {187, 0, -188}}, {77, {100, 1, -67}}, {78, {80, 5, 191}}, {78, {80, 3, 258}}, {78, {1322, 2, -63}},
        {77, {420, 2, 156}},  {77, {420, 1, 157}},
    };
    const Case& c = cases[state.range(0)];
    const auto& world = World(c.Seed);
    const auto& stage = dynamic_cast<const Transit::RailPopulator&>(*world.Pipeline->Stages()[2]);
    Kestrelmoor::Core::Voxels::Chunk32 chunk = *world.Pipeline->GenerateChunk(c.Coord);
    stage.Populate(chunk);
    for (auto _ : state) {
        stage.Populate(chunk);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RailStage)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

} // namespace
