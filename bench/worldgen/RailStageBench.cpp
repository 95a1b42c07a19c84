// The railway stage: Populate on one chunk with a warm network (every route's geometry, profile,
// humps, spans, stops and support plans already stored): a chunk with no route near (its route
// scan and little more), and chunks of a viaduct, a cutting, a tunnel and a suspension bridge, and
// of stations: a through hub under a concourse (its platforms and stairs, its halls) and a
// terminal (its platforms under the shed, its head house).
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "core/Voxels/Chunk32.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/transit/RailPopulator.hpp"

using namespace Kestrelmoor::WorldGen;

namespace {

constexpr std::uint64_t RailStageSeed = 77;

const Generation::StandardWorld::Parts& World(std::uint64_t seed)
{
    static const auto flat = Generation::StandardWorld::Compose(77);
    static const auto hilly = Generation::StandardWorld::Compose(78);
    return seed == 77 ? flat : hilly;
}

// Range 0: open country with no route near (seed 77); 1: the spawn city's trunk line on its
// viaduct (seed 77); on seed 78 the branch line south: 2 in its cutting, 3 in its tunnel; 4: the
// first tower of the cross-country line's suspension bridge with its cables; on seed 77 Karton's
// through hub at x = 13244 under the concourse over its eight lines: 5 its platforms with the
// concourse's stairs, 6 its hall and the concourse's; the town halt (17, -11): 7 a terminal's
// platforms under its shed, 8 its head house; 9 Karton's concourse hall over its hub anchor.
void BM_RailStage(benchmark::State& state)
{
    using Kestrelmoor::Core::Worlds::ChunkCoord;
    struct Case {
        std::uint64_t Seed;
        ChunkCoord Coord;
    };
    constexpr Case cases[] = {
        {77, {187, 0, -188}}, {77, {100, 1, -67}}, {78, {80, 5, 191}}, {78, {80, 3, 258}}, {78, {1322, 2, -63}},
        {77, {413, 1, 156}},  {77, {413, 2, 156}},  {77, {560, 0, -337}}, {77, {564, 0, -337}},
        {77, {420, 2, 156}},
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
BENCHMARK(BM_RailStage)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The concourse step alone on Karton's hall chunk (case 9 above): the decision (the hub's lines,
// anchor, level and arrivals) and the stamp.
void BM_HubConcourse(benchmark::State& state)
{
    const auto& world = World(77);
    const auto& stage = dynamic_cast<const Transit::RailPopulator&>(*world.Pipeline->Stages()[2]);
    Kestrelmoor::Core::Voxels::Chunk32 chunk({420, 2, 156});
    stage.Populate(chunk);
    for (auto _ : state) {
        if (const auto concourse = stage.ConcourseAt(1, 0, &chunk))
            Transit::RailPopulator::StampConcourse(chunk, *concourse);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HubConcourse)->Unit(benchmark::kMicrosecond);

} // namespace
