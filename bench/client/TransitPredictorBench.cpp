// The transit predictor's share of a frame and of a snapshot: every car pose of 200 vehicles (100
// buses, 60 metro trains, 40 ordinary two-car trains on fixture lines) at one fractional tick, and
// the comparison of a 128-entry snapshot with the predictions.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/world/TransitPredictor.hpp"
#include "fixtures/TransitNetworks.hpp"

namespace {

using Kestrelmoor::Client::World::TransitPredictor;
using Kestrelmoor::Core::Worlds::VoxelCoord;
using Kestrelmoor::Protocol::Messages::ActorState;
using Kestrelmoor::Protocol::Messages::TransitScheduleEntry;
using Kestrelmoor::Protocol::Messages::TransitScheduleMsg;

// A loop of `points` waypoints on a circle of the given radius, with a stop at every fourth.
Kestrelmoor::Simulation::TransitLine RingLine(std::int64_t id, std::int64_t cx, std::int64_t cz, std::int64_t y,
                                              std::int64_t radius, std::int32_t points)
{
    // Waypoint i sits at angle 2π·i/points, rounded to whole voxels. The first one is not repeated
    // at the end, so the list itself does not spell out the closing leg.
    std::vector<VoxelCoord> waypoints;
    std::vector<Kestrelmoor::Simulation::TransitStop> stops;
    for (std::int32_t i = 0; i < points; ++i) {
        const double a = 6.283185307179586 * i / points;
        waypoints.push_back({cx + std::llround(radius * std::cos(a)), y, cz + std::llround(radius * std::sin(a))});
        // Each stop keeps its waypoint's index and stands 6 voxels towards +X from it. A ring of
        // 48 points gets 12 stops, one of 32 gets 8.
        if (i % 4 == 0)
            stops.push_back({i, {waypoints.back().X + 6, y, waypoints.back().Z}});
    }
    Kestrelmoor::Simulation::TransitLine line;
    line.Id = id;
    line.Waypoints = std::make_shared<const std::vector<VoxelCoord>>(std::move(waypoints));
    line.Stops = std::make_shared<const std::vector<Kestrelmoor::Simulation::TransitStop>>(std::move(stops));
    return line;
}

// The networks, the predictor over them and the actor ids to ask it for. Both benchmarks construct
// one before their timed loop, so none of this setup is measured.
struct Fleet {
    std::shared_ptr<Kestrelmoor::TestFixtures::FixtureRailNetwork> Rail =
        std::make_shared<Kestrelmoor::TestFixtures::FixtureRailNetwork>();
    std::shared_ptr<Kestrelmoor::TestFixtures::FixtureLoopNetwork> Bus =
        std::make_shared<Kestrelmoor::TestFixtures::FixtureLoopNetwork>();
    std::shared_ptr<Kestrelmoor::TestFixtures::FixtureLoopNetwork> Metro =
        std::make_shared<Kestrelmoor::TestFixtures::FixtureLoopNetwork>();
    std::unique_ptr<TransitPredictor> Predictor;
    std::vector<std::int64_t> Cars;

    Fleet()
    {
        // Ten bus loops (48 waypoints, like a city's larger rings), four metro loops, four routes.
        for (std::int64_t i = 0; i < 10; ++i)
            Bus->Add(RingLine(100 + i, i * 3000, 0, 20, 512 + 128 * (i % 4), 48));
        // Centres 4000 voxels apart with a radius of 1500 leave 1000 voxels between neighbouring
        // rings.
        for (std::int64_t i = 0; i < 4; ++i)
            Metro->Add(RingLine(200 + i, 0, i * 4000, -40, 1500, 32));
        for (std::int32_t i = 0; i < 4; ++i) {
            // 21 points from x = 0 to 16000, with z alternating by 200, so each leg runs at a
            // slant instead of along an axis.
            std::vector<VoxelCoord> track;
            for (std::int64_t k = 0; k <= 20; ++k)
                track.push_back({k * 800, 60, i * 5000 + (k % 2) * 200});
            Rail->Add(
                Kestrelmoor::TestFixtures::MakeRailRoute(300 + i, 1000 + i, 2000 + i, std::move(track), {5, 10, 15}));
        }
        // The networks are filled first, so every line id the schedule names below already exists
        // when it is applied.
        Predictor = std::make_unique<TransitPredictor>(Rail, Bus, Metro);
        TransitScheduleMsg schedule;
        // Queues one vehicle and hands the schedule over whenever 24 entries have gathered, so a
        // batch may mix kinds.
        const auto add = [&](std::int64_t id, std::uint8_t kind, std::int64_t line, std::int32_t station) {
            TransitScheduleEntry e;
            e.VehicleId = id;
            e.Kind = kind;
            e.LineId = line;
            e.StationA = station;
            // Ids that differ give different phases. Buses sharing a line have ids 10 apart and so
            // run 9770 ticks apart; metro trains and ordinary trains, 4 apart, run 3908 ticks
            // apart.
            e.PhaseOffsetTicks = id * 977;
            e.DwellTicks = 3600;
            schedule.Entries.push_back(e);
            if (schedule.Entries.size() == 24) {
                Predictor->Apply(schedule, 0.0);
                schedule.Entries.clear();
            }
        };
        for (std::int64_t i = 0; i < 100; ++i)
            add(1000 + i, 3, 100 + i % 10, 0);
        for (std::int64_t i = 0; i < 60; ++i)
            add(2000 + i, 4, 200 + i % 4, 0);
        for (std::int32_t i = 0; i < 40; ++i)
            add(3000 + i, 2, 300 + i % 4, 1000 + i % 4);
        // 200 entries make eight batches of 24; this sends the remaining 8, which would otherwise
        // never be registered.
        Predictor->Apply(schedule, 0.0);
        // Buses and metro trains are asked for by vehicle id: i = 99 gives 1099, i = 100 gives
        // 2000.
        for (std::int64_t i = 0; i < 160; ++i)
            Cars.push_back(i < 100 ? 1000 + i : 2000 + (i - 100));
        // An ordinary train has a separate actor id for each of its two cars, which brings the
        // list to 100 + 60 + 80 = 240.
        for (std::int32_t i = 0; i < 40; ++i)
            for (std::int32_t car = 0; car < 2; ++car)
                Cars.push_back(TransitPredictor::CarActorId(3000 + i, car));
    }
};

void BM_EveryCarPoseOf200Vehicles(benchmark::State& state)
{
    const Fleet fleet;
    // An error set before the loop keeps it from running, so a partly registered fleet yields no
    // timing.
    if (fleet.Predictor->VehicleCount() != 200)
        state.SkipWithError("the fleet did not register");
    // The quarter tick survives the steps of 4 below, so every pose is asked for between two whole
    // ticks.
    double tick = 1234567.25;
    std::array<float, 3> position{};
    float yaw = 0.0f;
    float pitch = 0.0f;
    for (auto _ : state) {
        for (const std::int64_t car : fleet.Cars)
            fleet.Predictor->TryGetPose(car, tick, position, yaw, pitch);
        benchmark::DoNotOptimize(position);
        tick += 4.0; // the next frame
    }
    state.counters["cars"] = static_cast<double>(fleet.Cars.size());
}
BENCHMARK(BM_EveryCarPoseOf200Vehicles)->Unit(benchmark::kMicrosecond);

void BM_CheckSnapshotOf128Entries(benchmark::State& state)
{
    const Fleet fleet;
    // What the server reports: every vehicle half a voxel from its predicted place, as after the
    // usual rounding and latency, so the comparisons neither log nor turn a vehicle stale.
    const std::int64_t tick = 1234567;
    std::vector<ActorState> snapshot;
    for (std::size_t i = 0; i < 128; ++i) {
        // Spreads the 128 picks evenly over the 240 cars (i = 1 gives 1, i = 2 gives 3, i = 127
        // gives 238), so all three kinds are compared and no car twice.
        const std::int64_t actor = fleet.Cars[i * fleet.Cars.size() / 128];
        std::int32_t car = 0;
        const TransitPredictor::Predicted* vehicle = fleet.Predictor->FindCar(actor, car);
        const auto pose = fleet.Predictor->PoseAt(*vehicle, car, tick);
        // At 256 units a voxel this is half a voxel in X and a quarter in Z, about 0.56 in all.
        snapshot.push_back(ActorState{actor, pose.Pos.X + 128, pose.Pos.Y, pose.Pos.Z - 64, 0, 0, 3});
    }
    double now = 0.0;
    // Only the clock advances. The tick stays the one the snapshot was made for, so the offsets do
    // not grow from one iteration to the next.
    for (auto _ : state) {
        double sum = 0.0;
        for (const ActorState& actor : snapshot)
            sum += fleet.Predictor->CheckSnapshot(actor, tick, now);
        benchmark::DoNotOptimize(sum);
        now += 0.05;
    }
    // Confirms after the loop that the offsets stayed small enough; a stale vehicle turns the
    // result into an error.
    if (fleet.Predictor->StaleCount() != 0)
        state.SkipWithError("a vehicle turned stale");
}
BENCHMARK(BM_CheckSnapshotOf128Entries)->Unit(benchmark::kMicrosecond);

} // namespace
