/*
 * Exercises the decision to pregenerate the world on a first start, and the run that follows. A
 * plan (seed and spawn column) comes from the options or the remembered servers; a marker on disk
 * then decides whether a run is needed, and a started run is polled, cancelled by key and finally
 * dropped. The tests put state files in a fixture directory and replace the real world with a
 * small one that can be held still, so that a run can be inspected midway. That target must be set
 * before the run begins.
 */
#include "client/app/joining/FirstStartPregen.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/state/ClientStateDir.hpp"
#include "client/state/PregenMarker.hpp"
#include "client/state/ServerRecord.hpp"
#include "client/state/ServerSeedMemory.hpp"
#include "fixtures/SmallPregenWorld.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using Plan = FirstStartPregen::Plan;
using TestFixtures::SmallPregenWorld;

constexpr std::int32_t KeyEscape = 256;
constexpr std::int32_t KeyW = 87;

ServerRecord PregenRecord(const std::string& hostPort, std::uint64_t seed, std::int64_t x, std::int64_t z,
                          std::int64_t unixSeconds)
{
    ServerRecord r;
    r.HostPort = hostPort;
    r.Seed = seed;
    r.SpawnX = x;
    r.SpawnY = 70;
    r.SpawnZ = z;
    r.LastJoinedUtc = UtcDateTime::FromUnixSeconds(unixSeconds);
    return r;
}

// Members are destroyed in reverse order, so the options outlive the object built from them.
struct Started {
    ClientOptions Options;
    std::unique_ptr<FirstStartPregen> Pregen;
};

Started Make(const std::vector<std::string>& args)
{
    Started s{ClientOptions::Parse(args), nullptr};
    s.Pregen = std::make_unique<FirstStartPregen>(s.Options, AppEnvironment::Process());
    return s;
}

TEST(FirstStartPregenTest, PlanComesFromTheOptionsOrTheRememberedServers)
{
    TestFixtures::StateDirectory dir;
    // The two join times are 7200 seconds apart, 10:00 and 12:00, which makes beta the server
    // joined last although it is listed second.
    ServerSeedMemory::Save(ClientStateDir::Root() / "servers.json",
                           {PregenRecord("alpha.example:8777", 41, -300, 900, 1765792800),
                            PregenRecord("beta.example:9000", 42, 5, 6, 1765800000)});
    struct Case {
        std::vector<std::string> Args;
        std::optional<Plan> Expected;
        std::string Log;
    };
    // An explicit seed wins over the memory and takes the default spawn (8, 8), yet --no-pregen
    // and --smoke still cancel the plan. A host is matched without regard to case and may omit the
    // port, so ALPHA.example finds alpha.example:8777. An unknown host falls back to the server
    // joined last.
    const std::vector<Case> cases = {
        // The title menu's backdrop: the server joined last.
        {{}, Plan{42, 5, 6}, "[pregen] seed memory: beta.example:9000 -> seed 42 (last joined 2025-12-15 12:00:00Z)\n"},
        {{"--world-seed", "99"}, Plan{99, 8, 8}, ""},
        {{"--world-seed", "99", "--no-pregen"}, std::nullopt, ""},
        {{"--world-seed", "99", "--smoke", "10"}, std::nullopt, ""},
        {{"--connect", "ALPHA.example"},
         Plan{41, -300, 900},
         "[pregen] seed memory: alpha.example:8777 -> seed 41 (last joined 2025-12-15 10:00:00Z)\n"},
        {{"--connect", "gamma.example"},
         Plan{42, 5, 6},
         "[pregen] seed memory: beta.example:9000 -> seed 42 (last joined 2025-12-15 12:00:00Z)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.empty() ? "no options" : c.Args.front() + " " + c.Args.back());
        const Started s = Make(c.Args);
        // Googletest allows one stdout capture at a time, so it is closed again within the same
        // round. An empty expected log means that nothing may be printed.
        testing::internal::CaptureStdout();
        EXPECT_EQ(s.Pregen->ResolvePlan(), c.Expected);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.Log);
    }
    // Nobody remembered: seed 1337 at the default spawn.
    TestFixtures::StateDirectory empty;
    // alpha.example is remembered in the first directory, which still exists here; the default
    // plan shows that the newer directory is the one in use.
    EXPECT_EQ(Make({"--connect", "alpha.example"}).Pregen->ResolvePlan(), (Plan{1337, 8, 8}));
    EXPECT_EQ(Make({}).Pregen->ResolvePlan(), (Plan{1337, 8, 8}));
}

TEST(FirstStartPregenTest, ACoveringMarkerSkipsAndAStaleOneIsDiscarded)
{
    TestFixtures::StateDirectory dir;
    // The planned spawn (8, 8) is 492 voxels from the centre (500, 8), inside the radius of 1024.
    // That is enough to skip, even though a default run would span 2000 voxels.
    PregenMarker marker = TestFixtures::MarkerOf(99, 500, 8, 1024);
    marker.Write();
    Started s = Make({"--world-seed", "99"});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(s.Pregen->TryBeginPregen());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[pregen] marker present for seed 99 (center (500,8) r=1024) - skipping pregen\n");
    EXPECT_EQ(s.Pregen->Running(), nullptr);
    EXPECT_TRUE(s.Pregen->WarmStart());

    // Written by another generator version: the seed's cache goes, and the start pregenerates.
    marker.GenVersion = 32;
    // The same object is asked again below, so the second answer depends on the marker being read
    // from disk anew.
    marker.Write();
    const auto world = std::make_shared<SmallPregenWorld>();
    // Holding the factory keeps the run from ending before Running() is checked. It has to be set
    // before TryBeginPregen() starts the run.
    world->HoldFactory = true;
    s.Pregen->UseTarget(SmallPregenWorld::Factory(world));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s.Pregen->TryBeginPregen());
    EXPECT_FALSE(s.Pregen->WarmStart());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[pregen] seed 99 cache was gen v32 (now v33) - discarded, will re-pregenerate the city\n"
                       "[pregen] first start for seed 99: pre-generating 2000 vox (500 m) around the spawn station\n"),
              std::string::npos)
        << out;
    ASSERT_NE(s.Pregen->Running(), nullptr);
    EXPECT_EQ(s.Pregen->Running()->Seed(), 99u);
    // Released before closing, so that closing cannot be left waiting for a held factory.
    world->Release();
    s.Pregen->OnClosing();
}

TEST(FirstStartPregenTest, EscapeSkipsOtherKeysAreTakenAndTheFinishedRunnerIsDroppedOnce)
{
    TestFixtures::StateDirectory dir;
    const auto world = std::make_shared<SmallPregenWorld>();
    // Generation stops after five chunks, so WaitGenerated(5) returns while the run is still
    // unfinished. The checks on polling and keys below rely on that.
    world->BlockFrom = 5;
    Started s = Make({"--world-seed", "99", "--pregen-radius", "300", "--gen-workers", "2"});
    s.Pregen->UseTarget(SmallPregenWorld::Factory(world));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(s.Pregen->TryBeginPregen());
    ASSERT_TRUE(world->WaitGenerated(5));
    EXPECT_FALSE(s.Pregen->PollFinished());
    EXPECT_TRUE(s.Pregen->OnKeyDown(KeyW)); // ignored, but taken
    EXPECT_FALSE(s.Pregen->Running()->CancelRequested());
    EXPECT_TRUE(s.Pregen->OnKeyDown(KeyEscape));
    EXPECT_TRUE(s.Pregen->Running()->CancelRequested());
    // Taken while the blocked workers hold the run open: once released, it may end before the
    // next line, and Running() then says so with null.
    PregenRunner* runner = const_cast<PregenRunner*>(s.Pregen->Running());
    // The cancel request came first, so the workers wake into a cancelled run and it ends
    // incomplete, without a marker.
    world->Release();
    ASSERT_TRUE(runner->Join(TestFixtures::PregenRunLimit)) << TestFixtures::WaitedFor("the pregen run to end");
    // Read after the join, when the run has printed its last lines.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[pregen] first start for seed 99: pre-generating 300 vox (75 m) around the spawn station\n"),
              std::string::npos);
    EXPECT_NE(out.find("[pregen] ESC pressed - skipping (chunks generated so far are kept)\n"), std::string::npos);
    EXPECT_NE(out.find("[pregen] skipped/incomplete - no marker; next launch resumes\n"), std::string::npos);
    EXPECT_NE(out.find("chunks on 2 workers..."), std::string::npos);
    EXPECT_EQ(s.Pregen->Running(), nullptr);
    // PollFinished() drops the runner, so its figures are copied beforehand, the phase into a
    // string of its own. The pointer must not be used after that call.
    const std::int64_t done = runner->Done();
    const std::int64_t total = runner->Total();
    const std::string phase(runner->Phase());
    // The end of a run is reported once; the second poll finds no runner and answers false.
    EXPECT_TRUE(s.Pregen->PollFinished());
    EXPECT_FALSE(s.Pregen->PollFinished());
    // The boot curtain fades the run's last progress out.
    const PregenScreen::Progress& last = s.Pregen->LastProgress();
    EXPECT_EQ(last.Seed, 99u);
    EXPECT_EQ(last.Done, done);
    EXPECT_EQ(last.Total, total);
    EXPECT_EQ(last.Label, phase);
    EXPECT_GT(last.ElapsedSeconds, 0.0);
    // Without a runner keys go on to the rest of the shell.
    EXPECT_FALSE(s.Pregen->OnKeyDown(KeyEscape));
}

} // namespace
} // namespace Kestrelmoor::Client
