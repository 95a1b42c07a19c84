// The per-step costs beside physics: the door animator around a dense city cell, vehicle hull
// contact over a full set of hulls, and the lift list around the player (warm and cold caches).
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/physics/VehicleHulls.hpp"
#include "client/scene/DoorAnimator.hpp"
#include "fixtures/DenseTown.hpp"
#include "worldgen/structures/LiftLayout.hpp"

namespace {

using namespace Kestrelmoor;

// 100 actors scattered over the 3 x 3 cells around the feet.
std::vector<glm::vec3> ScatteredActors(const glm::vec3& feet)
{
    std::vector<glm::vec3> actors;
    // The fixed start value makes each run scatter the actors alike, so timings stay comparable
    // between runs.
    std::uint32_t h = 12345;
    for (int i = 0; i < 100; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on; a signed type
        // would overflow with undefined behaviour.
        h = h * 1664525u + 1013904223u;
        // The remainder 0..499 becomes an offset of -250..249. The first step gives h = 87628868,
        // remainder 368, so dx = 118.
        const float dx = static_cast<float>(h % 500) - 250.0f;
        h = h * 1664525u + 1013904223u;
        const float dz = static_cast<float>(h % 500) - 250.0f;
        actors.push_back(feet + glm::vec3(dx, 0.0f, dz));
    }
    return actors;
}

void BM_DoorAnimatorUpdateDenseCell(benchmark::State& state)
{
    Client::Scene::DoorAnimator doors(TestFixtures::DenseTownStructures());
    const glm::vec3 feet(128.0f, 12.0f, 128.0f);
    const std::vector<glm::vec3> actors = ScatteredActors(feet);
    doors.Update(feet, actors, 1.0f / 60.0f); // warm the entrance cache
    for (auto _ : state) {
        doors.Update(feet, actors, 1.0f / 60.0f);
        benchmark::DoNotOptimize(doors.Panels().data());
    }
    // Read after the loop, so the counters describe the last update and cost no measured time.
    state.counters["doors"] = static_cast<double>(doors.ActiveDoors().size());
    state.counters["panels"] = static_cast<double>(doors.Panels().size());
}
BENCHMARK(BM_DoorAnimatorUpdateDenseCell)->Unit(benchmark::kMicrosecond);

void BM_VehicleHullsResolve64(benchmark::State& state)
{
    std::vector<Client::Physics::HullPose> hulls;
    const std::uint8_t kinds[] = {2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 64; ++i) {
        const float angle = static_cast<float>(i) * 0.37f;
        // Places the hulls on a ring of radius 30 about the origin, with ids from 1 and the seven
        // kinds in turn. For i = 8: id 9, kind 3, angle 2.96, x about -29.5, z about 5.4, last
        // flag true.
        hulls.push_back({i + 1, kinds[i % 7], glm::vec3(std::cos(angle) * 30.0f, 0.0f, std::sin(angle) * 30.0f),
                         angle * std::numbers::pi_v<float>, i % 2 == 0});
    }
    // These three live outside the loop, so anything Resolve stores in them carries over into the
    // next iteration.
    std::int32_t index = -1;
    glm::vec3 local(0.0f);
    bool inside = false;
    glm::vec3 feet(2.0f, 1.0f, 3.0f);
    for (auto _ : state) {
        // The result is not fed back into feet, so the query point does not drift.
        const glm::vec3 p = Client::Physics::VehicleHulls::Resolve(feet, 0.0f, hulls, index, local, inside);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_VehicleHullsResolve64)->Unit(benchmark::kMicrosecond);

void BM_LiftsNearWarm(benchmark::State& state)
{
    const auto town = TestFixtures::DenseTownStructures();
    // This untimed call fills the caches as well as giving the count; its arguments must match
    // those in the loop, or the first timed call could still be planning cells.
    std::size_t count = WorldGen::Structures::LiftRegistry::LiftsNear(*town, 0, 0, 384).size();
    for (auto _ : state) {
        auto lifts = WorldGen::Structures::LiftRegistry::LiftsNear(*town, 0, 0, 384);
        benchmark::DoNotOptimize(lifts.data());
    }
    state.counters["lifts"] = static_cast<double>(count);
}
BENCHMARK(BM_LiftsNearWarm)->Unit(benchmark::kMicrosecond);

// Cold: a new structures stage, so every zone cell of the square is planned first.
void BM_LiftsNearCold(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Must stay inside the loop: a stage shared between iterations would be warm from the
        // second one on.
        const auto town = TestFixtures::DenseTownStructures();
        state.ResumeTiming();
        auto lifts = WorldGen::Structures::LiftRegistry::LiftsNear(*town, 0, 0, 384);
        benchmark::DoNotOptimize(lifts.data());
    }
}
BENCHMARK(BM_LiftsNearCold)->Unit(benchmark::kMillisecond);

} // namespace
