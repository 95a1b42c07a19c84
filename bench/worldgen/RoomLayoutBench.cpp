// Filling one storey's room layout grid, as the storey planner does for every storey it plans: a
// 5 x 5-module apartment tower storey of flats, the penthouse storey of the same tower, and the
// ground storey of a 2 x 2 house with its hall path to the stair core. Each starts from a fresh grid
// with the core marked; the layout seed cycles over 64 values so the figure is the mean over the
// flat patterns the seeds pick.
#include <array>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

using namespace Kestrelmoor;
using namespace Kestrelmoor::WorldGen::Structures;

namespace {

std::array<std::uint64_t, 64> LayoutSeeds()
{
    std::array<std::uint64_t, 64> seeds{};
    for (std::size_t i = 0; i < seeds.size(); ++i)
        seeds[i] = Core::Determinism::SeedDerivation::Derive(7, "floorplan", i);
    return seeds;
}

RoomPlanner::Layout GridWithCore(std::int32_t w, std::int32_t d, GridPoint core)
{
    RoomPlanner::Layout layout(w, d);
    layout.Paint(core.X, core.Z, RoomType::Core, -1);
    return layout;
}

void BM_TowerFlatsStorey(benchmark::State& state)
{
    static const auto seeds = LayoutSeeds();
    const GridPoint core = BuildingGeometry::CorePosition(5, 5);
    std::size_t i = 0;
    for (auto _ : state) {
        RoomPlanner::Layout layout = GridWithCore(5, 5, core);
        RoomPlanner::FillTowerFlats(layout, core.X, core.Z, seeds[i]);
        benchmark::DoNotOptimize(layout.Doors.data());
        i = (i + 1) % seeds.size();
    }
}
BENCHMARK(BM_TowerFlatsStorey)->Unit(benchmark::kMicrosecond);

void BM_PenthouseStorey(benchmark::State& state)
{
    const GridPoint core = BuildingGeometry::CorePosition(5, 5);
    for (auto _ : state) {
        RoomPlanner::Layout layout = GridWithCore(5, 5, core);
        RoomPlanner::FillPenthouse(layout, core.X, core.Z);
        benchmark::DoNotOptimize(layout.Doors.data());
    }
}
BENCHMARK(BM_PenthouseStorey)->Unit(benchmark::kMicrosecond);

void BM_HouseGroundStorey(benchmark::State& state)
{
    static const auto seeds = LayoutSeeds();
    TestFixtures::PlacementRecipe recipe;
    recipe.Archetype = BuildingArchetype::SmallHouse;
    recipe.Storeys = 2;
    const auto house = recipe.Make();
    const GridPoint core = BuildingGeometry::CorePosition(2, 2);
    std::size_t i = 0;
    for (auto _ : state) {
        RoomPlanner::Layout layout = GridWithCore(2, 2, core);
        RoomPlanner::CarveLobbyToCore(layout, *house, core.X, core.Z);
        RoomPlanner::FillHouseGround(layout, *house, true, seeds[i]);
        benchmark::DoNotOptimize(layout.Types.data());
        i = (i + 1) % seeds.size();
    }
}
BENCHMARK(BM_HouseGroundStorey)->Unit(benchmark::kMicrosecond);

} // namespace
