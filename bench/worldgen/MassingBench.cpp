// Planning the massing of one building, as the placement's constructor does: a typical tower (an
// apartment tower of 30 storeys on a 3 x 3-tile parcel, 7 x 7 modules, style 1: terraces, podiums,
// drums, bands, tapers and twists among its programmes) and an arcology (the 4 x 4-tile crown
// site, 9 x 9 modules, 14 storeys: the monument with its round drum; and a 3 x 1-tile one, 7 x 3
// modules, with two towers and their bridges). Each runs over 64 seeds so the figure is the mean
// over the programmes the seeds pick.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/MassingPlanner.hpp"

using namespace Kestrelmoor;
using namespace Kestrelmoor::WorldGen::Structures;

namespace {

std::vector<std::shared_ptr<const BuildingPlacement>> Placements(BuildingArchetype archetype, std::uint8_t style,
                                                                 std::uint8_t storeys, std::int32_t tileW,
                                                                 std::int32_t tileD)
{
    std::vector<std::shared_ptr<const BuildingPlacement>> placements;
    for (std::int64_t seed = 1; seed <= 64; ++seed) {
        TestFixtures::PlacementRecipe recipe;
        recipe.Seed = static_cast<std::int64_t>(static_cast<std::uint64_t>(seed) * 0x9E3779B97F4A7C15ull);
        recipe.Archetype = archetype;
        recipe.Style = style;
        recipe.Storeys = storeys;
        recipe.TileW = tileW;
        recipe.TileD = tileD;
        const GridPoint grid = BuildingGeometry::ModuleGrid(archetype, tileW, tileD);
        recipe.ModulesX = grid.X;
        recipe.ModulesZ = grid.Z;
        recipe.EntranceSide = static_cast<WorldGen::Wfc::Direction>(seed % 4);
        placements.push_back(recipe.Make());
    }
    return placements;
}

void Plan(benchmark::State& state, const std::vector<std::shared_ptr<const BuildingPlacement>>& placements)
{
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MassingPlanner::Plan(*placements[i]));
        i = (i + 1) % placements.size();
    }
}

void BM_MassingTypicalTower(benchmark::State& state)
{
    static const auto placements = Placements(BuildingArchetype::ApartmentTower, 1, 30, 3, 3);
    Plan(state, placements);
}
BENCHMARK(BM_MassingTypicalTower)->Unit(benchmark::kMicrosecond);

void BM_MassingArcologyMonument(benchmark::State& state)
{
    static const auto placements = Placements(BuildingArchetype::Arcology, 2, 14, 4, 4);
    Plan(state, placements);
}
BENCHMARK(BM_MassingArcologyMonument)->Unit(benchmark::kMicrosecond);

void BM_MassingArcologyTwinTowers(benchmark::State& state)
{
    static const auto placements = Placements(BuildingArchetype::Arcology, 2, 12, 3, 1);
    Plan(state, placements);
}
BENCHMARK(BM_MassingArcologyTwinTowers)->Unit(benchmark::kMicrosecond);

} // namespace
