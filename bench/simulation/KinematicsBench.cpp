// Sampling cost of the shared kinematics: where one train or one bus is at a tick, and the body
// pose of a car on its track. Ticks step by a prime through many cycles so every phase is hit.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "simulation/LoopKinematics.hpp"
#include "simulation/TrainGeometry.hpp"
#include "simulation/TrainKinematics.hpp"

using namespace Kestrelmoor::Simulation;
using Kestrelmoor::Core::Worlds::VoxelCoord;

namespace {

// A city line of 24 waypoints with corners and climbs, six stops.
const TrainKinematics& Train()
{
    static const auto train = [] {
        std::vector<VoxelCoord> waypoints;
        VoxelCoord p{-4000, 40, 1200};
        for (int i = 0; i < 24; ++i) {
            waypoints.push_back(p);
            p.X += 400 + 37 * (i % 5);
            p.Z += (i % 3 == 0) ? 300 : -120;
            p.Y += (i % 4) - 1;
        }
        const std::vector<std::int32_t> stops{4, 8, 12, 16, 20};
        return std::make_unique<TrainKinematics>(waypoints, TrainKinematics::DwellTicksForClass(false), stops, false,
                                                 false);
    }();
    return *train;
}

// A bus ring of 2 x 2 zone cells around a centre with a stop on every second cell.
const LoopKinematics& Bus()
{
    static const auto bus = [] {
        std::vector<VoxelCoord> waypoints;
        std::vector<TransitStop> stops;
        const std::int64_t r = 1024;
        const VoxelCoord corners[] = {{-r, 40, -r}, {r, 41, -r}, {r, 42, r}, {-r, 41, r}};
        for (int side = 0; side < 4; ++side) {
            const VoxelCoord a = corners[side];
            const VoxelCoord b = corners[(side + 1) % 4];
            for (int k = 0; k < 8; ++k) {
                if (k % 2 == 0)
                    stops.push_back({static_cast<std::int32_t>(waypoints.size()), {}});
                waypoints.push_back({a.X + (b.X - a.X) * k / 8, a.Y, a.Z + (b.Z - a.Z) * k / 8});
            }
        }
        const TransitLine line{1, std::make_shared<const std::vector<VoxelCoord>>(waypoints),
                               std::make_shared<const std::vector<TransitStop>>(stops), "Bench Bus Loop 1"};
        return std::make_unique<LoopKinematics>(line, VehicleProfile::Bus);
    }();
    return *bus;
}

void BM_TrainSample(benchmark::State& state)
{
    const TrainKinematics& train = Train();
    std::int64_t tick = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(train.Sample(tick));
        tick += 7919;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TrainSample);

void BM_TrainCarPose(benchmark::State& state)
{
    const TrainKinematics& train = Train();
    std::int64_t tick = 0;
    for (auto _ : state) {
        const KinSample s = train.Sample(tick);
        const auto& track = s.Dir > 0 ? train.PlusTrack() : train.MinusTrack();
        benchmark::DoNotOptimize(TrainGeometry::ConsistCarPose(track, s.Arc, false, 1));
        tick += 7919;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TrainCarPose);

void BM_BusSample(benchmark::State& state)
{
    const LoopKinematics& bus = Bus();
    std::int64_t tick = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bus.Sample(tick));
        tick += 7919;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BusSample);

void BM_BuildTrain(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<VoxelCoord> waypoints{{0, 40, 0}, {3000, 40, 0}, {3000, 44, 2000}, {6000, 44, 2000}};
        const TrainKinematics train(waypoints, 3600, std::vector<std::int32_t>{1, 2}, false, false);
        benchmark::DoNotOptimize(train.CycleTicks());
    }
}
BENCHMARK(BM_BuildTrain);

} // namespace
