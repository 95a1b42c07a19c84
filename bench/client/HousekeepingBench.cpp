// Memory housekeeping with its three timers due (interior eviction, heap test, summary) over a
// world whose structures stage holds many zone cells and whose chunk cache is full; the per-step
// costs of the travel prefetchers (ride-ahead along a route, the cold fraction ahead, an arrival
// scan); and how long the arrival box of a fast-travel stop takes to mesh, cold and generated
// ahead.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/app/memory/MemoryHousekeeping.hpp"
#include "client/app/TravelPrefetch.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/rendering/ChunkMeshWorkers.hpp"
#include "client/world/WorkPriority.hpp"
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

namespace {

// The arrival box of a fast-travel stop (9 × 4 × 9 chunks around the chunk at the ground) in a
// seeded city 10,000 voxels from the origin, meshed by two "ChunkMesher" threads from the composed world
// until every completion is back: cold (the box and its neighbours generated on demand, a new
// place each run) and generated ahead (as arrival prefetch leaves it: only the meshing).
void MeshArrivalBox(benchmark::State& state, bool generatedAhead)
{
    using Core::Worlds::ChunkCoord;
    std::int64_t place = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Seed 77's city 10,000 voxels west of the origin, a new place 1,500 voxels apart each run.
        auto source = std::make_shared<GeneratedChunkSource>(77, 40, 256, 1ll << 33, NoDisk);
        const std::int64_t x = -10000;
        const std::int64_t z = 1500 * (place++ % 3);
        const std::int64_t ground = source->Outdoor()->GroundHeight(x, z);
        const ChunkCoord centre = Core::Worlds::VoxelCoord(x, ground, z).ToChunk();
        std::vector<ChunkCoord> box;
        for (std::int32_t i = -4; i <= 4; ++i)
            for (std::int32_t j = -1; j <= 2; ++j)
                for (std::int32_t k = -4; k <= 4; ++k)
                    box.push_back({centre.X + i, centre.Y + j, centre.Z + k});
        if (generatedAhead) {
            std::vector<std::thread> threads;
            for (std::int32_t t = 0; t < 2; ++t)
                threads.emplace_back([&, t] {
                    for (std::int32_t i = -5 + t; i <= 5; i += 2)
                        for (std::int32_t j = -2; j <= 3; ++j)
                            for (std::int32_t k = -5; k <= 5; ++k)
                                source->TryGetChunk({centre.X + i, centre.Y + j, centre.Z + k});
                });
            for (std::thread& thread : threads)
                thread.join();
        }
        Client::Rendering::ChunkMeshWorkers::Scheduler scheduler(
            [](const ChunkCoord& c, const Client::World::WorkFocus& f) {
                return Client::World::WorkPriority::ChunkPriority(c, f);
            },
            [](const ChunkCoord&, const Client::World::WorkFocus&) { return false; },
            [](const ChunkCoord& a, const ChunkCoord& b) { return ChunkCoord::Compare(a, b); });
        state.ResumeTiming();
        Client::Rendering::ChunkMeshWorkers workers(scheduler, source, 2);
        for (const ChunkCoord& c : box)
            scheduler.TryEnqueue(c);
        std::size_t done = 0;
        Client::Rendering::ChunkMeshWorkers::Completion completion;
        while (done < box.size()) {
            if (workers.TryTake(completion))
                ++done;
            else
                std::this_thread::yield();
        }
        workers.Join();
        state.PauseTiming();
        source.reset();
        state.ResumeTiming();
    }
}

void BM_ArrivalBoxGeneratedAhead(benchmark::State& state)
{
    MeshArrivalBox(state, true);
}
BENCHMARK(BM_ArrivalBoxGeneratedAhead)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArrivalBoxCold(benchmark::State& state)
{
    MeshArrivalBox(state, false);
}
BENCHMARK(BM_ArrivalBoxCold)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
