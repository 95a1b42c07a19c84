// The walk graph and its overlay in a city centre (seed 77, the city of block (0, 0), whose zone
// entries are planned beforehand as the structures stage has them once chunks were generated):
// one cold tile (a fresh source, so its street layers are cold too), the nine-tile batch from
// cached tiles, and the batch after the focus has entered the next cell east (three new tiles).
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "client/world/WalkGraphOverlay.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/paths/WalkGraphSource.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace {

using namespace Kestrelmoor;
using WorldGen::Paths::WalkGraphSource;

constexpr std::uint64_t WalkBenchSeed = 77;

const WorldGen::Generation::StandardWorld::Parts& WalkBenchWorld()
{
    static const auto parts = WorldGen::Generation::StandardWorld::Compose(WalkBenchSeed);
    return parts;
}

struct CentreCell {
    std::int64_t Cx = 0;
    std::int64_t Cz = 0;
};

// The centre cell of the city, with the zone entries of the cells around it planned.
CentreCell Centre()
{
    static const CentreCell centre = [] {
        const auto& city = WalkBenchWorld().Outdoor->Cities().GetCity(0, 0);
        const CentreCell c{city.CenterX >> 8, city.CenterZ >> 8};
        for (std::int64_t dz = -3; dz <= 3; ++dz)
            for (std::int64_t dx = -3; dx <= 3; ++dx)
                WalkBenchWorld().Structures->GetZoneEntry(c.Cx + dx, c.Cz + dz);
        return c;
    }();
    return centre;
}

std::unique_ptr<WalkGraphSource> NewSource()
{
    const auto& w = WalkBenchWorld();
    return std::make_unique<WalkGraphSource>(w.Outdoor, w.Structures, w.BusNetwork, w.RailNetwork);
}

Client::World::WalkGraphOverlay::TileSource TilesOf(const WalkGraphSource& source)
{
    return [&source](std::int64_t cx, std::int64_t cz) { return source.GetTile(cx, cz); };
}

void BM_WalkGraphColdTile(benchmark::State& state)
{
    const CentreCell c = Centre();
    NewSource()->GetTile(c.Cx, c.Cz); // the generators' own memos warm, as in a running client
    for (auto _ : state) {
        state.PauseTiming();
        auto source = NewSource();
        state.ResumeTiming();
        benchmark::DoNotOptimize(source->GetTile(c.Cx, c.Cz));
        state.PauseTiming();
        source.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WalkGraphColdTile)->Unit(benchmark::kMillisecond);

void BM_WalkGraphBatchFromCachedTiles(benchmark::State& state)
{
    const CentreCell c = Centre();
    const auto source = NewSource();
    const auto tiles = TilesOf(*source);
    Client::World::WalkGraphOverlay::Build(tiles, c.Cx, c.Cz);
    std::int64_t vertices = 0;
    for (auto _ : state) {
        const auto batch = Client::World::WalkGraphOverlay::Build(tiles, c.Cx, c.Cz);
        vertices = batch->VertexCount;
        benchmark::DoNotOptimize(batch);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_WalkGraphBatchFromCachedTiles)->Unit(benchmark::kMillisecond);

void BM_WalkGraphBatchAfterEnteringACell(benchmark::State& state)
{
    const CentreCell c = Centre();
    NewSource()->GetTile(c.Cx + 2, c.Cz);
    for (auto _ : state) {
        state.PauseTiming();
        auto source = NewSource();
        const auto tiles = TilesOf(*source);
        Client::World::WalkGraphOverlay::Build(tiles, c.Cx, c.Cz);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Client::World::WalkGraphOverlay::Build(tiles, c.Cx + 1, c.Cz));
        state.PauseTiming();
        source.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WalkGraphBatchAfterEnteringACell)->Unit(benchmark::kMillisecond);

} // namespace
