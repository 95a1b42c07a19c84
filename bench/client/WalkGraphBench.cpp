// The walk graph and its overlay in a city centre (seed 77, the city of block (0, 0), whose zone
// entries are planned beforehand as the structures stage has them once chunks were generated):
// one cold tile (a fresh source, so its street layers are cold too) with its buildings' storeys
// planned again, at the centre and at the nearby cell with the most storeys; the centre cell's
// buildings alone; the nine-tile batch from cached tiles; and the batch after the focus has
// entered the next cell east (three new tiles).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include <benchmark/benchmark.h>

#include "client/world/WalkGraphOverlay.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/paths/WalkGraphSource.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/StructurePopulator.hpp"
#include "worldgen/structures/ZoneParcelPlan.hpp"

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

// The cell within two of the centre whose standing buildings have the most storeys in all, and that
// number.
std::pair<CentreCell, std::int64_t> Densest()
{
    static const auto densest = [] {
        const CentreCell c = Centre();
        std::pair<CentreCell, std::int64_t> best{c, -1};
        for (std::int64_t dz = -2; dz <= 2; ++dz)
            for (std::int64_t dx = -2; dx <= 2; ++dx) {
                std::int64_t storeys = 0;
                for (const auto& p : WalkBenchWorld().Structures->GetZoneEntry(c.Cx + dx, c.Cz + dz)->Plan->Placements)
                    storeys += p->Ruined ? 0 : p->Storeys;
                if (storeys > best.second)
                    best = {{c.Cx + dx, c.Cz + dz}, storeys};
            }
        return best;
    }();
    return densest;
}

void ColdTileOf(benchmark::State& state, CentreCell c)
{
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

void BM_WalkGraphColdTile(benchmark::State& state)
{
    ColdTileOf(state, Centre());
}
BENCHMARK(BM_WalkGraphColdTile)->Unit(benchmark::kMillisecond);

void BM_WalkGraphColdDenseTile(benchmark::State& state)
{
    const auto [cell, storeys] = Densest();
    ColdTileOf(state, cell);
    state.counters["storeys"] = static_cast<double>(storeys);
}
BENCHMARK(BM_WalkGraphColdDenseTile)->Unit(benchmark::kMillisecond);

// The corridors, stairs, lifts and escalators of the centre cell's standing buildings, over the
// cell's cached street layers.
void BM_WalkGraphCentreBuildings(benchmark::State& state)
{
    const CentreCell c = Centre();
    const auto source = NewSource();
    std::array<WalkGraphSource::StreetLayerPtr, 9> near;
    for (std::size_t i = 0; i < near.size(); ++i)
        near[i] = source->GetStreetLayer(c.Cx + static_cast<std::int64_t>(i % 3) - 1,
                                         c.Cz + static_cast<std::int64_t>(i / 3) - 1);
    const auto entry = WalkBenchWorld().Structures->GetZoneEntry(c.Cx, c.Cz);
    const Kestrelmoor::WorldGen::Outdoor::OutdoorWorld& world = *WalkBenchWorld().Outdoor;
    const WalkGraphSource::GroundFn ground = [&world](std::int64_t x, std::int64_t z) {
        return world.SampleColumn(x, z).Ground;
    };
    std::size_t nodes = 0;
    std::size_t buildings = 0;
    for (auto _ : state) {
        WalkGraphSource::GraphSink sink;
        buildings = 0;
        for (const auto& placement : entry->Plan->Placements)
            if (!placement->Ruined) {
                WalkGraphSource::EmitBuilding(sink, ground, near, *placement);
                ++buildings;
            }
        nodes = sink.Nodes.size();
        benchmark::DoNotOptimize(sink.Edges.data());
    }
    state.counters["buildings"] = static_cast<double>(buildings);
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_WalkGraphCentreBuildings)->Unit(benchmark::kMillisecond);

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
