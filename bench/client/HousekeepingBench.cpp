// Memory housekeeping with its three timers due (interior eviction, heap test, summary) over a
// world whose structures stage holds many zone cells and whose chunk cache is full, and the
// per-step costs of the travel prefetchers (ride-ahead along a route, the cold fraction ahead,
// an arrival scan).
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/ClientOptions.hpp"
#include "client/app/MemoryHousekeeping.hpp"
#include "client/app/TravelPrefetch.hpp"
#include "client/app/WorldConstruction.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "fixtures/StateDirectory.hpp"
#include "platform/BackgroundHeapRelease.hpp"
#include "platform/ProcessMemory.hpp"

namespace {

using namespace Kestrelmoor;
using Client::World::GeneratedChunkSource;

constexpr Core::Worlds::GenChunkCacheOptions NoDisk{.Enabled = false, .DiskCap = 0, .ResidentCap = 0};

// A composed world of seed 77 with the 30 x 30 zone cells around the origin planned and 4,000
// chunks in its memory cache.
std::shared_ptr<GeneratedChunkSource> PopulatedWorld()
{
    static const std::shared_ptr<GeneratedChunkSource> world = [] {
        auto composed = std::make_shared<GeneratedChunkSource>(77, 64, 256, 1ll << 40, NoDisk);
        for (int x = -15; x < 15; ++x)
            for (int z = -15; z < 15; ++z)
                composed->Parts().Structures->GetZoneEntry(x, z);
        for (int i = 0; i < 4000; ++i) {
            const Core::Worlds::ChunkCoord at{i % 64, 0, i / 64};
            composed->Cache().GetOrAdd(
                at, [](const Core::Worlds::ChunkCoord& c) { return std::make_shared<Core::Voxels::Chunk32>(c); });
        }
        return composed;
    }();
    return world;
}

void BM_HousekeepingAllTimersDue(benchmark::State& state)
{
    const auto world = PopulatedWorld();
    Platform::BackgroundHeapRelease release;
    Client::MemoryHousekeeping housekeeping(Client::MemoryHousekeeping::Memory{
        Platform::ProcessMemory::HeapBytesInUse, Platform::ProcessMemory::WorkingSetBytes,
        [&release] { release.Request(); }, [](std::string_view line) { benchmark::DoNotOptimize(line.data()); }});
    double now = 0.0;
    for (auto _ : state) {
        // A minute apart: eviction, heap test and summary are all due.
        now += 60.0;
        housekeeping.Housekeep(now, 60.0, {16.0f, 40.0f, 16.0f}, false, {20, 2ll << 30}, world.get(), nullptr);
    }
    state.counters["zones"] = static_cast<double>(world->Parts().Structures->CachedZones().size());
    state.counters["chunks"] = static_cast<double>(world->CachedChunkCount());
}
BENCHMARK(BM_HousekeepingAllTimersDue)->Unit(benchmark::kMicrosecond);

// The shell's world parts over an empty-chunk generator, with travel prefetch on a straight
// 4,000-voxel route with a waypoint every 64 voxels.
struct TravelWorld {
    TestFixtures::StateDirectory Data;
    Client::ClientOptions Options = Client::ClientOptions::Parse(std::vector<std::string>{"--connect", "127.0.0.1:9"});
    Client::AppClock Clock;
    Client::AppState State;
    Client::WorldConstruction Construction{Options, Clock, State};
    Client::TravelPrefetch Travel{Options, State, Construction};
    std::vector<Client::TravelPrefetch::Route> Routes;

    TravelWorld()
    {
        Construction.BuildWorld(
            std::make_shared<GeneratedChunkSource>(
                7, 8, 256, 1ll << 32, NoDisk,
                [](const Core::Worlds::ChunkCoord& at) { return std::make_shared<Core::Voxels::Chunk32>(at); }),
            {0.0f, 40.0f, 0.0f}, nullptr);
        auto points = std::make_shared<std::vector<Core::Worlds::VoxelCoord>>();
        for (std::int64_t x = 0; x <= 4032; x += 64)
            points->push_back({x, 40, 0});
        Routes = {{points, false}};
        Travel.UseRoutes([this](const Client::BuiltWorld&) {
            return [this](std::int64_t, std::int64_t, std::int64_t) { return Routes; };
        });
        Travel.UseSink([](std::string_view, std::string_view) {});
        State.RiddenVehicleId = 5;
        State.WorldBuilt = true;
        State.TransitClock.Anchor(1000, 0.0);
    }
};

void BM_RideAheadPrefetchStep(benchmark::State& state)
{
    TravelWorld w;
    float x = 100.0f;
    w.Travel.UseVehiclePose([&x](std::int64_t, double, glm::vec3& position) {
        position = {x, 40.0f, 4.0f};
        return true;
    });
    double now = 0.0;
    for (auto _ : state) {
        now += 1.0 / 60.0;
        x += 2.0f; // 120 voxels a second
        if (x > 1500.0f)
            x = 100.0f;
        w.Travel.RideAheadPrefetch(true, now);
    }
    state.counters["chunks"] = static_cast<double>(w.Travel.RideAheadChunks().size());
}
BENCHMARK(BM_RideAheadPrefetchStep)->Unit(benchmark::kMicrosecond);

void BM_CorridorColdFraction(benchmark::State& state)
{
    TravelWorld w;
    for (auto _ : state)
        benchmark::DoNotOptimize(w.Travel.CorridorColdFraction({100.0f, 40.0f, 4.0f}, {1.0f, 0.0f, 0.2f}));
}
BENCHMARK(BM_CorridorColdFraction)->Unit(benchmark::kMicrosecond);

// One arrival scan a call (each call a second after the last): 324 chunks around the stop and the
// columns of 42 points back along the approach.
void BM_ArrivalPrefetchScan(benchmark::State& state)
{
    TravelWorld w;
    std::vector<std::array<float, 3>> approach;
    for (int i = 0; i < 43; ++i)
        approach.push_back({2000.0f - 48.0f * static_cast<float>(i), 40.0f, 4.0f});
    w.Travel.UseApproachCorridor([&approach](std::int64_t, double, std::vector<std::array<float, 3>>& points) {
        points = approach;
        return true;
    });
    double now = 0.0;
    for (auto _ : state) {
        now += 1.0;
        w.Travel.ArrivalPrefetchTick(true, 30.0, now);
    }
}
BENCHMARK(BM_ArrivalPrefetchScan)->Unit(benchmark::kMicrosecond);

} // namespace
