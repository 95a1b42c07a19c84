// The storey planner: the rooms and doors of a 30-storey tower on 2 x 2 tiles and of a 30-storey
// arcology on 3 x 3 tiles. The walk graph and the door animation plan a building again whenever
// they need its rooms, so one plan should stay well under a millisecond.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

using namespace Kestrelmoor::WorldGen::Structures;
using Kestrelmoor::TestFixtures::PlacementRecipe;

namespace {

void BM_RoomPlan(benchmark::State& state)
{
    PlacementRecipe r;
    r.Style = 2;
    r.Storeys = 30;
    if (state.range(0) == 0) {
        r.Seed = 3032;
        r.Archetype = BuildingArchetype::ApartmentTower;
        r.TileW = r.TileD = 2;
        r.ModulesX = r.ModulesZ = 5;
    } else {
        r.Seed = 55;
        r.Archetype = BuildingArchetype::Arcology;
        r.TileW = r.TileD = 3;
        r.ModulesX = r.ModulesZ = 7;
    }
    const auto p = r.Make();
    std::size_t rooms = 0;
    for (auto _ : state) {
        const std::vector<StoreyPlan> plans = RoomPlanner::Plan(*p);
        rooms = 0;
        for (const StoreyPlan& plan : plans)
            rooms += plan.Rooms.size();
        benchmark::DoNotOptimize(plans.data());
    }
    state.SetLabel(std::string(ToString(p->Archetype)));
    state.counters["rooms"] = static_cast<double>(rooms);
}
BENCHMARK(BM_RoomPlan)->ArgName("arcology")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

} // namespace
