// The parked cars and the transit index in a composed world of seed 77. The render thread asks
// for the cars near the eye after every 24 voxels of movement (up to 40 times a second in the
// fastest flight): Collect at the densest lot corner of the city, warm, goal 20 us. Goal for one
// cold zone cell's cars, with the cell's zone entry already planned: 0.2 ms. The transit index
// query runs on a background task; its time is reported, warm and in a fresh world.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/world/ParkedCarField.hpp"
#include "client/world/TransitIndex.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace {

using Kestrelmoor::Client::World::ParkedCarField;
using Kestrelmoor::Client::World::TransitIndex;
using Kestrelmoor::WorldGen::Generation::StandardWorld;

const StandardWorld::Parts& PeripheryWorld()
{
    static const StandardWorld::Parts parts = StandardWorld::Compose(77);
    return parts;
}

// Four cells with lots and kerbside bays meet here.
const glm::vec3 DenseLotCorner(1280.0f, 0.0f, -2560.0f);

void BM_ParkedCarsCollectWarm(benchmark::State& state)
{
    ParkedCarField field(PeripheryWorld().Outdoor, PeripheryWorld().Structures);
    std::vector<ParkedCarField::ParkedCar> cars;
    field.Collect(DenseLotCorner, cars);
    for (auto _ : state) {
        field.Collect(DenseLotCorner, cars);
        benchmark::DoNotOptimize(cars.data());
    }
    state.counters["cars"] = static_cast<double>(cars.size());
}
BENCHMARK(BM_ParkedCarsCollectWarm)->Unit(benchmark::kMicrosecond);

// Cells of the city and its suburbs, each asked once of a field, with their zone entries planned
// beforehand. A fresh world per round keeps the outdoor world's columns cold as well.
void BM_ParkedCarsColdCell(benchmark::State& state)
{
    constexpr std::int64_t Side = 24;
    std::int64_t next = Side * Side;
    std::int64_t cars = 0;
    std::unique_ptr<StandardWorld::Parts> world;
    std::unique_ptr<ParkedCarField> field;
    for (auto _ : state) {
        if (next == Side * Side) {
            state.PauseTiming();
            field.reset();
            world = std::make_unique<StandardWorld::Parts>(StandardWorld::Compose(77));
            for (std::int64_t i = 0; i < Side * Side; ++i)
                benchmark::DoNotOptimize(world->Structures->GetZoneEntry(i % Side - 12, i / Side - 12).get());
            field = std::make_unique<ParkedCarField>(world->Outdoor, world->Structures);
            next = 0;
            state.ResumeTiming();
        }
        cars += static_cast<std::int64_t>(field->CellCars(next % Side - 12, next / Side - 12)->size());
        ++next;
    }
    state.counters["cars/cell"] = static_cast<double>(cars) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParkedCarsColdCell)->Unit(benchmark::kMicrosecond)->Iterations(2 * 24 * 24);

void BM_TransitIndexQueryWarm(benchmark::State& state)
{
    const TransitIndex index(PeripheryWorld().RailNetwork, PeripheryWorld().BusNetwork, nullptr);
    TransitIndex::Snapshot snapshot = index.Query(glm::vec3(0.0f));
    for (auto _ : state) {
        snapshot = index.Query(glm::vec3(0.0f, 0.0f, 0.0f));
        benchmark::DoNotOptimize(snapshot.Bus.data());
    }
    state.counters["rail"] = static_cast<double>(snapshot.Rail.size());
    state.counters["bus"] = static_cast<double>(snapshot.Bus.size());
}
BENCHMARK(BM_TransitIndexQueryWarm)->Unit(benchmark::kMillisecond);

void BM_TransitIndexQueryFreshWorld(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<StandardWorld::Parts>(StandardWorld::Compose(77));
        const TransitIndex index(world->RailNetwork, world->BusNetwork, nullptr);
        state.ResumeTiming();
        const TransitIndex::Snapshot snapshot = index.Query(glm::vec3(0.0f));
        benchmark::DoNotOptimize(snapshot.Bus.data());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TransitIndexQueryFreshWorld)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
