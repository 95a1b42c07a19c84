/*
 * Checks what is flushed and printed as the client closes, before probe results. Each test builds
 * its own state. The world tests hand a chunk source to BuildWorld, request chunks, then call
 * BeforeProbeResults with stdout captured. Offline the step prints nothing but writes pending
 * chunks to disk; online it prints clock, verification and prediction lines. The last test drives
 * a bare TransitClock backwards.
 */
#include "client/app/probes/ClosingLines.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/scene/TransitClock.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/TransitPredictor.hpp"
#include "client/world/VerifiedWorld.hpp"
#include "fixtures/DirectoryBytes.hpp"
#include "fixtures/StateDirectory.hpp"
#include "fixtures/TerrainChunk.hpp"

namespace Kestrelmoor::Client {
namespace {

// Must equal the --world-seed of the offline test, whose directory check also looks under "77".
constexpr std::uint64_t Seed = 77;

// The construction of one world over a temporary state directory, its chunks the fixture terrain.
struct ClosingFixture {
    explicit ClosingFixture(std::vector<std::string> args) : Options(ClientOptions::Parse(args)) {}

    // Each call makes a separate source with the disk cache enabled, so chunks requested from it
    // can reach the state directory. The resident cap, 16 << 20, is 16,777,216.
    std::shared_ptr<World::GeneratedChunkSource> Generated()
    {
        const Core::Worlds::GenChunkCacheOptions cache{
            .Enabled = true, .DiskCap = World::GeneratedChunkSource::DiskCapBytes, .ResidentCap = 16 << 20};
        return std::make_shared<World::GeneratedChunkSource>(
            Seed, 4, 256, 1 << 30, cache,
            [](const Core::Worlds::ChunkCoord& c) { return TestFixtures::MakeTerrainChunk(Seed, c); });
    }

    TestFixtures::StateDirectory Data;
    ClientOptions Options;
    AppClock Clock;
    AppState State;
    // Stays below the three members it is built from: members are constructed in declaration
    // order.
    WorldConstruction Construction{Options, Clock, State};
};

TEST(ClosingLinesTest, AnOfflineSeededWorldIsFlushedAtClosingAndCountsItsChunks)
{
    ClosingFixture f({"--world-seed", "77"});
    // No BuildWorld has run yet, so the suffix and the flush both have to accept a construction
    // without a built world.
    EXPECT_EQ(ClosingLines::CachedChunksSuffix(f.Construction.Current().get()), "");
    ClosingLines::FlushGenerationCache(f.Construction.Current().get());

    auto source = f.Generated();
    for (int i = 0; i < 3; ++i)
        source->TryGetChunk({i, 0, 0});
    f.Construction.BuildWorld(source, {8, 20, 8}, nullptr);
    const BuiltWorld* world = f.Construction.Current().get();
    // A few small chunks stay pending in memory: the cache writes them when enough have come or
    // they are old, or when it is closed. The closing step writes them while the world still
    // holds the cache.
    testing::internal::CaptureStdout();
    ClosingLines::BeforeProbeResults(false, f.State.TransitClock, f.Construction);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GT(source->DiskCache()->GetStats().OnDiskBytes, 0);
    // The directory may hold more than the cache counts, hence at least rather than equal. The
    // cast avoids comparing signed with unsigned.
    EXPECT_GE(TestFixtures::DirectoryBytes(f.Data.Root() / "77" / "gencache"),
              static_cast<std::uintmax_t>(source->DiskCache()->GetStats().OnDiskBytes));
    // Offline: no verified world, no predictor, no clock log.
    EXPECT_EQ(out, "");
    // Building the world may load chunks beyond the three requested, so the suffix is compared
    // with the source's own count.
    ASSERT_GE(source->CachedChunkCount(), 3);
    EXPECT_EQ(ClosingLines::CachedChunksSuffix(world), fmt::format(" ({} chunks cached)", source->CachedChunkCount()));
}

TEST(ClosingLinesTest, AnOnlineWorldReportsItsVerificationAndPrediction)
{
    ClosingFixture f({"--connect", "127.0.0.1:1"});
    auto verified = std::make_shared<World::VerifiedWorld>(f.Generated(), 4);
    f.Construction.BuildWorld(verified, {8, 20, 8}, nullptr);
    for (int i = 0; i < 5; ++i)
        verified->TryGetChunk({i, 0, 0});
    // Exactly five pending checks show that building the world queued none itself; these five
    // become the "5 checked" below.
    EXPECT_EQ(verified->DrainPendingChecks(64).size(), 5u);
    ASSERT_NE(f.Construction.Predictor(), nullptr);

    testing::internal::CaptureStdout();
    ClosingLines::BeforeProbeResults(true, f.State.TransitClock, f.Construction);
    const std::string out = testing::internal::GetCapturedStdout();
    // Comparing the whole text fixes the order of the three reports as well as their wording.
    EXPECT_EQ(out, "[clocklog] SUMMARY backSteps=0 worstBackStep=0.000t (0.0ms) interpBackSteps=0 "
                   "worstInterpBackStep=0.000t\n"
                   "[client] chunk verification: 5 checked, 0 corrected\n"
                   "[client] transit prediction: 0 vehicles, divergence no comparisons yet\n");
    // The memory line's count is only for a generated source standing alone.
    EXPECT_EQ(ClosingLines::CachedChunksSuffix(f.Construction.Current().get()), "");
    EXPECT_EQ(ClosingLines::TransitPrediction(nullptr), std::nullopt);
}

TEST(ClosingLinesTest, TheClockSummaryGivesTheWorstBackStepsInTicksAndMilliseconds)
{
    // A clock read at a falling time steps back; so does its follower.
    Scene::TransitClock clock;
    // The clock runs at 240 ticks a second. The first observation, at 10.0, is the baseline; 9.5
    // then lies 0.5 s back, or -120 ticks, and 9.4 another 0.1 s, or about -24. That makes two
    // back steps, the worst being -120 ticks, or -500 ms.
    clock.Anchor(100000, 10.0);
    clock.ObserveStep(10.0);
    clock.ObserveStep(9.5);
    clock.ObserveStep(9.4);
    ASSERT_EQ(clock.BackwardSteps(), 2);
    EXPECT_EQ(ClosingLines::ClockSummary(clock),
              fmt::format("SUMMARY backSteps=2 worstBackStep={:.3f}t ({:.1f}ms) interpBackSteps={} "
                          "worstInterpBackStep={:.3f}t",
                          clock.MinBackwardStep(), clock.MinBackwardStep() / 240.0 * 1000.0,
                          clock.FollowBackwardSteps(), clock.FollowMinBackwardStep()));
    EXPECT_EQ(clock.MinBackwardStep(), -120.0);
    EXPECT_NE(ClosingLines::ClockSummary(clock).find("worstBackStep=-120.000t (-500.0ms)"), std::string::npos);
}

} // namespace
} // namespace Kestrelmoor::Client
