#include "client/app/TravelPrefetch.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/world/ChunkPrefetcher.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "fixtures/StateDirectory.hpp"
#include "fixtures/WaitUntil.hpp"

namespace Kestrelmoor::Client {
namespace {

using Core::Worlds::ChunkCoord;
using Core::Worlds::VoxelCoord;

// Travel prefetch over a world whose generator records what it was asked for, with scripted
// routes, vehicle pose, renderer radius and approach corridor.
struct PrefetchFixture {
    explicit PrefetchFixture(std::vector<std::string> args = {}) : Options(ClientOptions::Parse(args))
    {
        Travel.UseRoutes([this](const BuiltWorld&) {
            return [this](std::int64_t, std::int64_t, std::int64_t radius) {
                {
                    std::unique_lock lock(Mutex);
                    ++RouteQueries;
                    LastRadius = radius;
                    Changed.notify_all();
                    Changed.wait(lock, [this] { return !HoldRoutes; });
                }
                return Routes;
            };
        });
        Travel.UseVehiclePose([this](std::int64_t, double, glm::vec3& position) {
            if (!PoseKnown)
                return false;
            position = Pose;
            return true;
        });
        Travel.UseHorizontalRadius([this] { return Radius; });
        Travel.UseApproachCorridor([this](std::int64_t, double, std::vector<std::array<float, 3>>& points) {
            points = Approach;
            return !Approach.empty();
        });
        Travel.UseSink([this](std::string_view tag, std::string_view text) {
            std::lock_guard lock(Mutex);
            Lines.push_back("[" + std::string(tag) + "] " + std::string(text));
        });
        Build();
    }
    // The scan and the prefetch thread call back into the members below: both end before those go.
    ~PrefetchFixture()
    {
        Travel.JoinCorridorScan();
        Construction.Dispose();
    }
    PrefetchFixture(const PrefetchFixture&) = delete;
    PrefetchFixture& operator=(const PrefetchFixture&) = delete;

    void Build()
    {
        const Core::Worlds::GenChunkCacheOptions noDisk{.Enabled = false, .DiskCap = 0, .ResidentCap = 0};
        Construction.BuildWorld(
            std::make_shared<World::GeneratedChunkSource>(7, 4, 256, 1ll << 30, noDisk,
                                                          [this](const ChunkCoord& at) {
                                                              {
                                                                  std::lock_guard lock(Mutex);
                                                                  Generated.insert(at);
                                                              }
                                                              return std::make_shared<Core::Voxels::Chunk32>(at);
                                                          }),
            {0.0f, 40.0f, 0.0f}, nullptr);
    }

    World::IChunkSource& Source() { return *Construction.Current()->Source; }
    World::ChunkPrefetcher& Prefetcher() { return *Construction.Prefetcher(); }

    // Waits until the prefetcher has generated the chunk (the guard only stops a hang).
    testing::AssertionResult WaitGenerated(const ChunkCoord& chunk)
    {
        return TestFixtures::WaitUntil(
            [&] {
                std::lock_guard lock(Mutex);
                return Generated.contains(chunk);
            },
            "the prefetcher to generate chunk " + chunk.ToString());
    }
    std::vector<std::string> LinesWith(const std::string& part)
    {
        std::lock_guard lock(Mutex);
        std::vector<std::string> found;
        for (const std::string& line : Lines)
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        return found;
    }

    TestFixtures::StateDirectory Data;
    ClientOptions Options;
    AppClock Clock;
    AppState State;
    // What the generator, routes and pose callbacks read stands above the world, so that it
    // outlives the prefetcher's workers, which the world joins when it goes.
    std::mutex Mutex;
    std::condition_variable Changed;
    std::set<ChunkCoord> Generated;
    std::vector<std::string> Lines;
    bool HoldRoutes = false;
    int RouteQueries = 0;
    std::int64_t LastRadius = 0;
    std::vector<TravelPrefetch::Route> Routes;
    bool PoseKnown = true;
    glm::vec3 Pose{0.0f};
    std::optional<std::int32_t> Radius = 8;
    std::vector<std::array<float, 3>> Approach;

    WorldConstruction Construction{Options, Clock, State};
    TravelPrefetch Travel{Options, State, Construction};
};

TravelPrefetch::Route TravelLine(std::vector<VoxelCoord> points, bool closed = false)
{
    return {std::make_shared<const std::vector<VoxelCoord>>(std::move(points)), closed};
}

// A straight route along x at height 40 and the given z, with a waypoint every 64 voxels (a route's
// walk ahead takes a bounded number of steps per waypoint).
TravelPrefetch::Route AlongX(std::int64_t fromX, std::int64_t toX, std::int64_t z)
{
    std::vector<VoxelCoord> points;
    for (std::int64_t x = fromX; x <= toX; x += 64)
        points.push_back({x, 40, z});
    return TravelLine(std::move(points));
}

// The chunk x of the farthest point ahead along a route on the x axis.
std::int32_t FarthestX(const World::ChunkSet& chunks)
{
    std::int32_t farthest = -1000;
    for (const ChunkCoord& chunk : chunks)
        farthest = std::max(farthest, chunk.X);
    return farthest;
}

TEST(TravelPrefetchTest, RideAheadReachesFurtherWithSpeedAlongTheNearestRoute)
{
    PrefetchFixture f;
    f.Routes = {AlongX(0, 4032, 300), AlongX(0, 4032, 0)};
    f.State.RiddenVehicleId = 5;
    // No speed before the second sample: 1000 voxels from x 100 to 1100 (chunk 34).
    f.Pose = {100.0f, 40.0f, 5.0f};
    f.Travel.RideAheadPrefetch(true, 10.0);
    EXPECT_TRUE(f.Prefetcher().RideAhead());
    EXPECT_EQ(f.Travel.RideModeHold(), 60);
    EXPECT_EQ(FarthestX(f.Travel.RideAheadChunks()), 34);
    for (const ChunkCoord& chunk : f.Travel.RideAheadChunks())
        EXPECT_EQ(chunk.Z, 0) << "the route at z 0 is the nearer";
    EXPECT_TRUE(f.WaitGenerated({34, 1, 0})) << "the chunks ahead were queued";
    // 80 voxels in a second: 2000 voxels, from 180 to 2180 (chunk 68); 100 and more: 2048.
    f.Pose = {180.0f, 40.0f, 5.0f};
    f.Travel.RideAheadPrefetch(true, 11.0);
    EXPECT_EQ(FarthestX(f.Travel.RideAheadChunks()), 2180 / 32);
    f.Pose = {480.0f, 40.0f, 5.0f};
    f.Travel.RideAheadPrefetch(true, 12.0);
    EXPECT_EQ(FarthestX(f.Travel.RideAheadChunks()), (480 + 2048) / 32);
    // Riding back the other way walks against the route's order.
    f.Pose = {400.0f, 40.0f, 5.0f};
    f.Travel.RideAheadPrefetch(true, 13.0);
    EXPECT_EQ(FarthestX(f.Travel.RideAheadChunks()), 400 / 32);
    EXPECT_TRUE(f.Travel.RideAheadChunks().contains({0, 1, 0}));
    // An unknown pose changes nothing.
    f.PoseKnown = false;
    f.Travel.RideAheadPrefetch(true, 14.0);
    EXPECT_EQ(f.Travel.RideModeHold(), 60);
}

TEST(TravelPrefetchTest, RideModeOutlivesALostRouteOrRideBySixtySteps)
{
    for (const bool stillRiding : {true, false}) {
        PrefetchFixture f;
        f.Routes = {TravelLine({{0, 40, 0}, {4000, 40, 0}})};
        f.State.RiddenVehicleId = 5;
        f.Pose = {100.0f, 40.0f, 5.0f};
        f.Travel.RideAheadPrefetch(true, 1.0);
        ASSERT_TRUE(f.Prefetcher().RideAhead());
        // The vehicle leaves every route (more than 64 voxels away), or the ride ends.
        f.Pose = {100.0f, 40.0f, 200.0f};
        for (int step = 1; step < 60; ++step) {
            f.Travel.RideAheadPrefetch(stillRiding, 1.0 + step / 60.0);
            ASSERT_TRUE(f.Prefetcher().RideAhead()) << step;
        }
        EXPECT_EQ(f.Travel.RideModeHold(), 1);
        f.Travel.RideAheadPrefetch(stillRiding, 2.0);
        EXPECT_FALSE(f.Prefetcher().RideAhead()) << stillRiding;
        EXPECT_FALSE(f.Travel.RideAheadSampleValid());
        f.Travel.RideAheadPrefetch(stillRiding, 2.1);
        EXPECT_EQ(f.Travel.RideModeHold(), 0) << "never below 0";
    }
}

TEST(TravelPrefetchTest, ArrivalScansOnceASecondWithinSixtySecondsOfTheDock)
{
    PrefetchFixture f({"--connect", "127.0.0.1:9"});
    ASSERT_NE(f.Construction.Predictor(), nullptr);
    f.State.TransitClock.Anchor(1000, 0.0);
    f.State.RiddenVehicleId = 9;
    // The stop at (1000, 40, 64) and two points back along the track.
    f.Approach = {{1000.0f, 40.0f, 64.0f}, {952.0f, 40.0f, 64.0f}, {300.0f, 40.0f, 64.0f}};
    f.Travel.ArrivalPrefetchTick(true, 61.0, 5.0);
    EXPECT_FALSE(f.Travel.ArrivalPrefetchActive()) << "61 s away";
    EXPECT_TRUE(f.LinesWith("arrival").empty());

    f.Travel.ArrivalPrefetchTick(true, 60.0, 5.0);
    EXPECT_TRUE(f.Travel.ArrivalPrefetchActive());
    EXPECT_EQ(f.Prefetcher().ProtectRadius(), 72);
    EXPECT_EQ(f.Prefetcher().ProtectCentre(), (ChunkCoord{31, 1, 2}));
    // 9 × 4 × 9 around the stop; the second point's column lies inside that box, the third's
    // (chunk 9) adds three.
    ASSERT_EQ(f.LinesWith("arrival").size(), 1u);
    EXPECT_EQ(f.LinesWith("arrival")[0], "[fasttravel] arrival prefetch: 327 chunks queued (dock in 60s at 1000,64)");
    EXPECT_TRUE(f.WaitGenerated({9, 2, 2}));
    EXPECT_TRUE(f.WaitGenerated({35, 3, 6}));

    // Within the second no scan runs; after it the next one queues only what is not yet ready.
    f.Travel.ArrivalPrefetchTick(true, 59.5, 5.5);
    EXPECT_EQ(f.LinesWith("arrival").size(), 1u);
    f.Travel.ArrivalPrefetchTick(true, 59.0, 6.0);
    EXPECT_LE(f.LinesWith("arrival").size(), 2u);

    // Past the window, the protection ends.
    f.Travel.ArrivalPrefetchTick(true, -1.0, 6.5);
    EXPECT_FALSE(f.Travel.ArrivalPrefetchActive());
    EXPECT_EQ(f.Prefetcher().ProtectRadius(), 0);

    // Without a synced clock nothing runs.
    PrefetchFixture unsynced({"--connect", "127.0.0.1:9"});
    unsynced.Approach = f.Approach;
    unsynced.Travel.ArrivalPrefetchTick(true, 30.0, 5.0);
    EXPECT_FALSE(unsynced.Travel.ArrivalPrefetchActive());
}

TEST(TravelPrefetchTest, TheColdFractionIsTheShareOfChunksAheadNotYetReady)
{
    PrefetchFixture f;
    f.State.WorldBuilt = true;
    const glm::vec3 at{16.0f, 40.0f, 16.0f};
    // Along +x every 256 voxels: 25 samples in 25 chunks.
    EXPECT_EQ(f.Travel.CorridorColdFraction(at, {1.0f, 0.0f, 0.0f}), 1.0) << "none ready";
    for (int s = 0; s <= 6144; s += 256)
        f.Source().TryGetChunk({(16 + s) / 32, 1, 0});
    EXPECT_EQ(f.Travel.CorridorColdFraction(at, {3.0f, 7.0f, 0.0f}), 0.0) << "all ready; the rise is ignored";
    EXPECT_EQ(f.Travel.CorridorColdFraction(at, {0.0f, 1.0f, 0.0f}), 0.0) << "no horizontal direction";
    // Along +z only the first chunk is ready.
    EXPECT_DOUBLE_EQ(f.Travel.CorridorColdFraction(at, {0.0f, 0.0f, 2.0f}), 24.0 / 25.0);
    f.State.WorldBuilt = false;
    EXPECT_EQ(f.Travel.CorridorColdFraction(at, {0.0f, 0.0f, 1.0f}), 0.0) << "no world";
}

TEST(TravelPrefetchTest, TheCorridorRescansOnlyAfter128VoxelsAndNotWhileRiding)
{
    PrefetchFixture f;
    // A bus loop around the player and a rail line through it.
    f.Routes = {TravelLine({{-200, 40, -200}, {200, 40, -200}, {200, 40, 200}, {-200, 40, 200}}, true),
                TravelLine({{-3000, 40, 0}, {3000, 40, 0}})};
    f.State.Player.Feet = {0.0f, 40.0f, 0.0f};
    f.Travel.CorridorPrefetchTick(false);
    f.Travel.JoinCorridorScan();
    EXPECT_EQ(f.RouteQueries, 1);
    // 8 chunks of renderer radius reach 512 voxels; keys stay fresh within 16 + 2 chunks.
    EXPECT_EQ(f.LastRadius, 512);
    EXPECT_EQ(f.Prefetcher().StaleRadius(), 18);
    ASSERT_EQ(f.LinesWith("[corridor]").size(), 1u);
    const std::string line = f.LinesWith("[corridor]")[0];
    EXPECT_EQ(line.rfind("[corridor] band ", 0), 0u) << line;
    EXPECT_NE(line.find(" chunks along nearby road/rail, "), std::string::npos) << line;
    EXPECT_NE(line.find(" queued for generation (reach 512v)"), std::string::npos) << line;
    EXPECT_TRUE(f.WaitGenerated({15, 1, 0}));
    EXPECT_TRUE(f.WaitGenerated({6, 1, 6}));
    EXPECT_TRUE(f.WaitGenerated({-7, 1, -7}));

    struct Case {
        float Distance;
        bool Riding;
        int Queries;
    };
    const Case cases[] = {{100.0f, false, 1}, {130.0f, true, 1}, {130.0f, false, 2}, {200.0f, false, 2}};
    for (const Case& c : cases) {
        f.State.Player.Feet = {c.Distance, 40.0f, 0.0f};
        f.Travel.CorridorPrefetchTick(c.Riding);
        f.Travel.JoinCorridorScan();
        EXPECT_EQ(f.RouteQueries, c.Queries) << c.Distance << (c.Riding ? " riding" : "");
    }
    // Without a renderer, nothing.
    f.Radius.reset();
    f.State.Player.Feet = {1000.0f, 40.0f, 0.0f};
    f.Travel.CorridorPrefetchTick(false);
    EXPECT_EQ(f.RouteQueries, 2);

    PrefetchFixture off({"--no-corridor"});
    off.Routes = f.Routes;
    off.Travel.CorridorPrefetchTick(false);
    off.Travel.JoinCorridorScan();
    EXPECT_EQ(off.RouteQueries, 0);
    EXPECT_FALSE(off.Travel.CorridorCentreValid());
}

// A world build while a corridor scan runs: the scan finishes with the old world it holds, the
// build resets only the centre, and no second scan starts until the first has ended.
TEST(TravelPrefetchConcurrencyTest, AWorldBuildDuringACorridorScanRacesWithNothing)
{
    PrefetchFixture f;
    f.Routes = {TravelLine({{-3000, 40, 0}, {3000, 40, 0}})};
    f.State.Player.Feet = {0.0f, 40.0f, 0.0f};
    {
        std::lock_guard lock(f.Mutex);
        f.HoldRoutes = true;
    }
    f.Travel.CorridorPrefetchTick(false);
    {
        std::unique_lock lock(f.Mutex);
        f.Changed.wait(lock, [&f] { return f.RouteQueries == 1; });
    }
    EXPECT_TRUE(f.Travel.CorridorScanInFlight());
    // The build replaces the source and the prefetcher the scan still reads.
    f.Build();
    f.State.Player.Feet = {10.0f, 40.0f, 0.0f};
    f.Travel.CorridorPrefetchTick(false);
    EXPECT_FALSE(f.Travel.CorridorCentreValid()) << "the new world dropped the centre";
    EXPECT_TRUE(f.Travel.CorridorScanInFlight());
    {
        std::lock_guard lock(f.Mutex);
        EXPECT_EQ(f.RouteQueries, 1) << "one scan at a time";
        f.HoldRoutes = false;
        f.Changed.notify_all();
    }
    ASSERT_TRUE(TestFixtures::WaitUntil([&] { return !f.Travel.CorridorScanInFlight(); }, "the corridor scan to end"));
    // The next tick scans the new world.
    f.Travel.CorridorPrefetchTick(false);
    f.Travel.JoinCorridorScan();
    EXPECT_EQ(f.RouteQueries, 2);
    EXPECT_TRUE(f.Travel.CorridorCentreValid());
    EXPECT_TRUE(f.WaitGenerated({15, 1, 0}));
}

} // namespace
} // namespace Kestrelmoor::Client
