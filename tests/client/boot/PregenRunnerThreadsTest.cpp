/*
 * Runs the background pre-generation of the spawn area against a small controllable world and
 * checks what it reports, logs and leaves on disk. Constructing the runner starts the work, so
 * output capture and the world's switches have to be set up before that. The tests then join the
 * run, usually after a cancel or an induced failure, and read the captured text. The marker file
 * is the central result: it may exist only after a complete run, because later launches skip the
 * work when they find it.
 */
#include "client/boot/PregenRunner.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/boot/SpawnPregen.hpp"
#include "client/state/ClientStateDir.hpp"
#include "client/state/PregenMarker.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "core/Voxels/Chunk32.hpp"
#include "fixtures/SmallPregenWorld.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using Core::Worlds::ChunkCoord;
using namespace std::chrono_literals;

using TestFixtures::HighGround;
using TestFixtures::SmallPregenWorld;
// The longest wait for a run to end; a run that outlasts it fails its test's assertion.
constexpr auto RunLimit = TestFixtures::PregenRunLimit;

// Used where a log also holds text that varies, such as the elapsed time, and so cannot be
// compared whole.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Takes the expected total from the planner itself, over level ground at HighGround, so the tests
// do not break when the shape of the plan changes.
std::size_t PlannedCount(std::int64_t cx, std::int64_t cz, std::int32_t radius)
{
    return SpawnPregen::PlanChunks([](std::int64_t, std::int64_t) { return HighGround; }, cx, cz, radius, HighGround)
        .size();
}

TEST(PregenRunnerThreadsTest, CompleteRunsWriteTheMarkerAndASecondRunFindsEveryChunkOnDisk)
{
    Simulation::RailStation station;
    station.Id = 5;
    // X is spawn 8 plus 500. The expected log line below spells out the height as 1530, so it has
    // to follow HighGround if that changes.
    station.Platform = {508, HighGround, 8};
    station.Name = "Margate";
    struct Case {
        const char* Name;
        std::optional<Simulation::RailStation> Station;
        std::string AnchorLine;
        std::int64_t CenterX;
    };
    const std::vector<Case> cases = {
        {"no station", std::nullopt,
         "[pregen] seed 77: no station within 8192 vox of spawn - centering on spawn (8,8)\n", 8},
        {"a station 500 off", station,
         "[pregen] seed 77: anchor station 'Margate' platform (508,1530,8), radius 1024 vox (256 m)\n", 508},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own state directory and world, while the two runs inside a case share
        // them. That sharing lets the second run find the chunks of the first.
        TestFixtures::StateDirectory dir;
        const auto world = std::make_shared<SmallPregenWorld>();
        world->Station = c.Station;
        const std::size_t planned = PlannedCount(c.CenterX, 8, 1024);
        for (int run = 0; run < 2; ++run) {
            testing::internal::CaptureStdout();
            // The arguments are the seed, the spawn X and Z, the radius and the worker count. The
            // radius of 500 is raised to 1024, as the log line and the marker show.
            PregenRunner runner(77, 8, 8, 500, 4, SmallPregenWorld::Factory(world));
            ASSERT_TRUE(runner.Join(RunLimit)) << TestFixtures::WaitedFor("the pregen run to end");
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_TRUE(runner.Finished());
            // The phase keeps its last value after the run, so completion has to be read from
            // Finished, not from the phase.
            EXPECT_EQ(runner.Phase(), "FLUSHING");
            EXPECT_EQ(runner.Total(), static_cast<std::int32_t>(planned));
            // Chunks found on disk count as done too, so the second run also reaches the total and
            // writes the marker without generating anything.
            EXPECT_EQ(runner.Done(), runner.Total());
            EXPECT_TRUE(Contains(out, c.AnchorLine)) << out;
            EXPECT_TRUE(Contains(out, "[pregen] " + std::to_string(planned) + " chunks on 4 workers...\n")) << out;
            EXPECT_TRUE(
                Contains(out, "[pregen] " + std::to_string(planned) + "/" + std::to_string(planned) + " chunks in "))
                << out;
            EXPECT_TRUE(Contains(out, "[pregen] marker written - subsequent launches skip pregen for seed 77\n"))
                << out;
            EXPECT_FALSE(Contains(out, "skipped/incomplete"));
        }
        // The first run generated each planned chunk once; the second found them all on disk.
        EXPECT_EQ(world->Generated, static_cast<std::int32_t>(planned));
        EXPECT_LE(world->MostConcurrent, 4);
        const std::optional<PregenMarker> marker = PregenMarker::TryRead(77);
        ASSERT_TRUE(marker.has_value());
        EXPECT_EQ(marker->GenVersion, 33);
        // The marker records the centre that was really used, which is the station's platform when
        // there is one and the spawn point otherwise.
        EXPECT_EQ(marker->CenterX, c.CenterX);
        EXPECT_EQ(marker->CenterZ, 8);
        EXPECT_EQ(marker->RadiusVoxels, 1024);
        EXPECT_EQ(marker->AnchorX, c.CenterX);
        EXPECT_EQ(marker->AnchorY, HighGround);
        EXPECT_EQ(marker->AnchorZ, 8);
        EXPECT_TRUE(std::filesystem::is_directory(ClientStateDir::ForSeed(77) / "gencache"));
    }
}

TEST(PregenRunnerThreadsTest, CancelBeforeTheLoopEndsSilentlyWithTheTotalUnknown)
{
    TestFixtures::StateDirectory dir;
    const auto world = std::make_shared<SmallPregenWorld>();
    // Holds the run inside the world factory, so the state before planning can be read without a
    // race.
    world->HoldFactory = true;
    testing::internal::CaptureStdout();
    PregenRunner runner(9, 8, 8, 2000, 2, SmallPregenWorld::Factory(world));
    // -1 means that the total is not known yet, which differs from a plan with no chunks.
    EXPECT_EQ(runner.Total(), -1);
    EXPECT_EQ(runner.Done(), 0);
    EXPECT_EQ(runner.Phase(), "COMPOSING WORLD");
    EXPECT_FALSE(runner.Finished());
    // A zero wait returns at once and reports that the run is still going.
    EXPECT_FALSE(runner.Join(0ms));
    // Cancel has to come before Release; the other way round, the run could reach the chunk loop
    // before it saw the request.
    runner.Cancel();
    world->Release();
    ASSERT_TRUE(runner.Join(RunLimit)) << TestFixtures::WaitedFor("the pregen run to end");
    // A run cancelled this early does not even log its anchor line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(runner.Finished());
    EXPECT_EQ(runner.Total(), -1);
    EXPECT_EQ(world->Generated, 0);
    EXPECT_FALSE(std::filesystem::exists(PregenMarker::PathFor(9)));
}

TEST(PregenRunnerThreadsTest, CancelDuringTheLoopFlushesSummarisesAndWritesNoMarker)
{
    TestFixtures::StateDirectory dir;
    const auto world = std::make_shared<SmallPregenWorld>();
    // Generation stalls after 40 chunks, which keeps the run in the middle of its loop until
    // Release.
    world->BlockFrom = 40;
    testing::internal::CaptureStdout();
    PregenRunner runner(9, 8, 8, 2000, 3, SmallPregenWorld::Factory(world));
    // Waiting for the 41st chunk guarantees that the plan exists and that a worker is inside the
    // loop, so the phase and total below are settled.
    ASSERT_TRUE(world->WaitGenerated(41));
    EXPECT_EQ(runner.Phase(), "PRE-GENERATING CITY");
    EXPECT_EQ(runner.Total(), static_cast<std::int32_t>(PlannedCount(8, 8, 2000)));
    // Again cancel first, so that the released workers see the request before they take another
    // chunk.
    runner.Cancel();
    world->Release();
    ASSERT_TRUE(runner.Join(RunLimit)) << TestFixtures::WaitedFor("the pregen run to end");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(runner.Finished());
    EXPECT_EQ(runner.Phase(), "FLUSHING");
    // 40 chunks were finished before the stall, and between one and three workers were held in a
    // chunk: 40 + 1 to 40 + 3.
    EXPECT_GE(runner.Done(), 41);
    EXPECT_LE(runner.Done(), 43); // the blocked chunks finish; no worker takes another
    EXPECT_TRUE(Contains(out, "[pregen] " + std::to_string(runner.Done()) + "/" + std::to_string(runner.Total()) +
                                  " chunks in "))
        << out;
    EXPECT_TRUE(Contains(out, "[pregen] skipped/incomplete - no marker; next launch resumes\n")) << out;
    EXPECT_FALSE(Contains(out, "marker written"));
    // Although the chunks were flushed, the absent marker makes the next launch run again and
    // carry on from what is on disk.
    EXPECT_FALSE(PregenMarker::TryRead(9).has_value());
    EXPECT_LE(world->MostConcurrent, 3);
}

TEST(PregenRunnerThreadsTest, FailuresAreReportedAndStillFinishWithoutAMarker)
{
    struct Case {
        const char* Name;
        bool FactoryThrows;
        std::int32_t ThrowAt;
        std::string Line;
    };
    // One failure comes from a worker thread in the middle of the loop, the other from the factory
    // before there is a plan; ThrowAt is -1 where no chunk is meant to fail. Both must reach the
    // same report, with the exception's type and message.
    for (const Case& c : {Case{"a failing worker", false, 10, "[pregen] failed: std::runtime_error: disk on fire"},
                          Case{"no world", true, -1, "[pregen] failed: std::logic_error: no world for this seed"}}) {
        SCOPED_TRACE(c.Name);
        TestFixtures::StateDirectory dir;
        const auto world = std::make_shared<SmallPregenWorld>();
        world->FactoryThrows = c.FactoryThrows;
        world->ThrowAt = c.ThrowAt;
        // Failures go to the error stream and progress to standard output, so both are captured.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        PregenRunner runner(9, 8, 8, 2000, 4, SmallPregenWorld::Factory(world));
        ASSERT_TRUE(runner.Join(RunLimit)) << TestFixtures::WaitedFor("the pregen run to end");
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // Finished must turn true after a failure as well, or a caller that polls it would wait
        // for ever.
        EXPECT_TRUE(runner.Finished());
        EXPECT_TRUE(Contains(err, c.Line)) << err;
        EXPECT_FALSE(Contains(out, "marker written"));
        EXPECT_FALSE(PregenMarker::TryRead(9).has_value());
    }
}

TEST(PregenRunnerThreadsTest, WithoutADiskCacheNothingIsGenerated)
{
    TestFixtures::StateDirectory dir;
    const auto world = std::make_shared<SmallPregenWorld>();
    world->DiskCache = false;
    testing::internal::CaptureStdout();
    // A worker count of 0 is raised to 1, as the check on Workers shows.
    PregenRunner runner(9, 8, 8, 2000, 0, SmallPregenWorld::Factory(world));
    ASSERT_TRUE(runner.Join(RunLimit)) << TestFixtures::WaitedFor("the pregen run to end");
    // The whole output is this one line: without a disk cache the run stops before it plans, so
    // the total stays unknown and no marker appears.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[pregen] disk gen-cache disabled (KESTRELMOOR_GENCACHE=0) - skipping\n");
    EXPECT_EQ(runner.Workers(), 1);
    EXPECT_EQ(runner.Total(), -1);
    EXPECT_EQ(world->Generated, 0);
    EXPECT_FALSE(std::filesystem::exists(PregenMarker::PathFor(9)));
}

} // namespace
} // namespace Kestrelmoor::Client
