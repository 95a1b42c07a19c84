/*
 * Checks how ProbeShell turns command-line options into a probe run and carries it from load to
 * close. BeginFor picks the run's texts, step count and time budget; OnLoad starts it,
 * FixedStepBegin does the work of each step, and OnClosing settles the exit code. The fixture
 * replaces window, connection and world with scripted objects and lends the shell its AppState and
 * exit code, so tests see the effects there. Tests that loop over cases reuse that state and must
 * reset what the previous case changed.
 */
#include "client/app/probes/ProbeShell.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/frame/FrameCaptures.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/scene/LiftWorld.hpp"
#include "fixtures/ScriptedShell.hpp"
#include "protocol/INetMessage.hpp"
#include "worldgen/generation/StandardWorld.hpp"

namespace Kestrelmoor::Client {
namespace {

ClientOptions Parsed(const std::vector<std::string>& args)
{
    return ClientOptions::Parse(args);
}

TEST(ProbeShellTest, TheFirstMatchingProbeOptionBeginsTheRun)
{
    struct Case {
        std::vector<std::string> Args;
        std::string Title;
        std::string PassWhen;
        std::int32_t Steps;
        double Budget;
        std::string FirstStep;
    };
    // Precedence belongs to BeginFor, not to the order of the arguments: --auto-board wins
    // although --smoke comes first, and --auto-lift wins over an earlier --auto-stairs. The smoke
    // budgets fit frames / 30 with a floor of 30: 600 frames would give 20 and get 30.0, 3000 give
    // 100.0. Auto-fly has a frame goal only when --smoke is also given.
    const std::vector<Case> cases = {
        {{"--smoke", "600", "--auto-board"},
         "PROBE: WALK-ON RIDE (RAIL/METRO) + RIDE CAPTURES",
         "PASS WHEN: WALKED ON + RODE + ALIGHTED WITHIN 450S",
         7,
         450.25,
         "CONNECTING / BUILDING WORLD"},
        {{"--auto-stairs", "ascend", "--auto-lift"},
         "PROBE: LIFT RIDE IN A TALL TOWER",
         "PASS WHEN: WALKED IN + RODE TO TOP + WALKED OUT WITHIN 300S",
         6,
         300.0,
         "CONNECTING / BUILDING WORLD"},
        {{"--auto-stairs", "ascend"},
         "PROBE: CORE STAIR ASCEND (STAIRS V3 DESCENT ENVELOPE)",
         "PASS WHEN: WALKED EVERY FLIGHT WITH 0 HEAD CONTACTS WITHIN 300S",
         5,
         300.0,
         "BUILDING WORLD"},
        {{"--auto-fly", "--smoke", "900"},
         "PROBE: AUTO-FLY STREAMING SOAK",
         "PASS WHEN: 900 FRAMES RENDERED",
         1,
         30.0,
         "FLYING FORWARD AT FLY+FAST"},
        {{"--auto-fly"},
         "PROBE: AUTO-FLY STREAMING SOAK",
         "RUNS UNTIL THE HARNESS STOPS IT (~16 MIN) - WATCHING MEMORY PLATEAU",
         1,
         1200.0,
         "FLYING FORWARD AT FLY+FAST"},
        {{"--smoke", "600"}, "PROBE: SMOKE RENDER RUN", "PASS WHEN: 600 FRAMES RENDERED", 1, 30.0, "RENDERING FRAMES"},
        {{"--smoke", "3000"},
         "PROBE: SMOKE RENDER RUN",
         "PASS WHEN: 3000 FRAMES RENDERED",
         1,
         100.0,
         "RENDERING FRAMES"},
    };
    for (const Case& c : cases) {
        // Every case passes the same 450.25, but only the board run takes it as its budget, shown
        // without the fraction as 450S. The other rows prove that their budgets don't depend on
        // it.
        const auto run = ProbeShell::BeginFor(Parsed(c.Args), 450.25);
        // Has to be an assertion that stops the test, since the next line dereferences the
        // optional.
        ASSERT_TRUE(run) << c.Args.front();
        EXPECT_EQ(*run, (ProbeShell::BeginArgs{c.Title, c.PassWhen, c.Steps, c.Budget, c.FirstStep}));
    }
    // An option that is no reason to begin a run gives an empty result, just like no options at
    // all.
    EXPECT_FALSE(ProbeShell::BeginFor(Parsed({"--spin-probe"}), 600.0));
    EXPECT_FALSE(ProbeShell::BeginFor(Parsed({}), 600.0));
}

struct ShellFixture : testing::Test {
    AppClock Clock;
    AppEnvironment Environment;
    AppState State;
    int ExitCode = 0;
    TestFixtures::ScriptedShell Shell;
    TestFixtures::ScriptedLink Link;
    TestFixtures::ScriptedWorld World;
    // Refers to the counter inside Shell, so it is declared after it.
    int& Closes = Shell.Closes;

    // The shell works on the fixture's own objects, which is how a test can change State or read
    // ExitCode around its calls. Callers keep the options in a named local that lives as long as
    // the shell.
    ProbeShell Make(const ClientOptions& options)
    {
        return ProbeShell(options, Clock, Environment, State, ExitCode, Shell, Link, World, {});
    }
};

TEST_F(ShellFixture, LoadBeginsTheRunAndOpensThePanelWhenAsked)
{
    const ClientOptions options = Parsed({"--smoke", "120", "--open-probe-panel"});
    ProbeShell shell = Make(options);
    testing::internal::CaptureStdout();
    shell.OnLoad();
    const std::string out = testing::internal::GetCapturedStdout();
    // Beginning the run prints a STARTING step first, and the first step named by BeginFor then
    // replaces it under the same number, 1/1.
    EXPECT_EQ(out, "[probe] step 1/1: STARTING\n[probe] step 1/1: RENDERING FRAMES\n");
    EXPECT_TRUE(shell.Status().Active());
    EXPECT_EQ(shell.Status().FeedbackState, Probes::ProbeStatus::FeedbackArmed);
    EXPECT_TRUE(shell.Stop().FeedbackOpen());
    // The meter's maximum comes from the --smoke count, so 17 reads as 17 of 120 frames.
    shell.UpdateMeter(17);
    EXPECT_EQ(shell.Status().MeterLabel(), "FRAMES");
    EXPECT_EQ(shell.Status().MeterValue(), 17.0);
    EXPECT_EQ(shell.Status().MeterMax(), 120.0);

    // Without a probe option nothing begins, and the panel never opens.
    const ClientOptions plain = Parsed({"--open-probe-panel"});
    ProbeShell idle = Make(plain);
    idle.OnLoad();
    EXPECT_FALSE(idle.Status().Active());
    EXPECT_EQ(idle.Status().FeedbackState, Probes::ProbeStatus::FeedbackClosed);
}

TEST_F(ShellFixture, AProbesMovementReplacesTheKeysAndItsHeldInputsAdd)
{
    const ClientOptions options;
    ProbeShell shell = Make(options);
    FixedStep::MoveInput keys;
    keys.Movement = {1.0f, 0.0f};
    keys.Sprint = true;
    // With no probe input set, the keys must come back unchanged, or ordinary play would be
    // affected.
    EXPECT_EQ(shell.Steer(keys), keys);
    shell.ProbeMoveInput = {0.0f, -1.0f};
    shell.ProbeDescendHeld = true;
    // The probe's movement replaces the keys' instead of being added: (1, 0) with (0, -1) gives
    // (0, -1), not (1, -1). Held inputs only switch things on, so Descend becomes true while the
    // player's Sprint survives and Jump stays false.
    const FixedStep::MoveInput steered = shell.Steer(keys);
    EXPECT_EQ(steered.Movement, (std::array<float, 2>{0.0f, -1.0f}));
    EXPECT_TRUE(steered.Descend);
    EXPECT_FALSE(steered.Jump);
    EXPECT_TRUE(steered.Sprint);
}

TEST_F(ShellFixture, TheWindowClosesOnceTheCloseTimeHasPassed)
{
    const ClientOptions options;
    ProbeShell shell = Make(options);
    // Until a close time is set, no step closes the window.
    shell.FixedStepBegin(5.0, true);
    EXPECT_EQ(Closes, 0);
    shell.ProbeCloseAt = 6.0;
    // The comparison is strict: a step at exactly 6.0 leaves the window open, and the one at 6.1
    // closes it.
    shell.FixedStepBegin(6.0, true);
    EXPECT_EQ(Closes, 0);
    shell.FixedStepBegin(6.1, true);
    EXPECT_EQ(Closes, 1);
    // Each step also passes its time on to the status, even though no probe run has begun here.
    EXPECT_EQ(shell.Status().Now(), 6.1);
}

TEST_F(ShellFixture, RunsThatReportAtCloseAndDidNotFinishExitThreeWhileTheCodeIsZero)
{
    struct Case {
        std::vector<std::string> Args;
        int CodeBefore;
        std::optional<bool> Passed; // the registered result, none when no probe registered one
        int CodeAfter;
    };
    // Code 3 is set only over a zero, so an earlier 4 stays. Board, lift and stairs runs count as
    // failed unless they finished; a smoke or roof run without a result leaves the code alone.
    const std::vector<Case> cases = {
        {{"--auto-board"}, 0, std::nullopt, 3},
        {{"--auto-board"}, 0, true, 0},
        {{"--auto-board"}, 0, false, 3},
        {{"--auto-lift"}, 0, std::nullopt, 3},
        {{"--auto-stairs"}, 0, std::nullopt, 3},
        {{"--auto-stairs"}, 4, std::nullopt, 4},
        // The stairs probe never walked, so the run fails although the board result passed.
        {{"--auto-board", "--auto-stairs"}, 0, true, 3},
        {{"--smoke", "10"}, 0, std::nullopt, 0},
        {{"--auto-roof"}, 0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        // The shell writes to this shared member, so every case has to set its starting value
        // again.
        ExitCode = c.CodeBefore;
        const ClientOptions options = Parsed(c.Args);
        ProbeShell shell = Make(options);
        int reported = 0;
        if (c.Passed)
            shell.AddClosingResult([&reported, passed = *c.Passed] {
                ++reported;
                return passed;
            });
        const FrameCaptures captures(options);
        shell.OnClosing(captures);
        EXPECT_EQ(ExitCode, c.CodeAfter) << c.Args.front();
        EXPECT_EQ(reported, c.Passed ? 1 : 0);
    }
}

TEST_F(ShellFixture, TheGotoTeleportIsMadeOnceJoinedWithAWorld)
{
    const ClientOptions options = Parsed({"--connect", "127.0.0.1", "--goto", "100.5,60,-20.25"});
    ProbeShell shell = Make(options);
    // A separate link lets the online shell join midway, while the first shell keeps the fixture's
    // link for the offline check at the end.
    TestFixtures::ScriptedLink link;
    bool& joined = link.IsJoined;
    const std::vector<std::string>& sent = link.Sent;
    link.Connected = true;
    ProbeShell online(options, Clock, Environment, State, ExitCode, Shell, link, World, {});
    // Connected but not yet joined, so this step must not teleport.
    online.FixedStepBegin(1.0, true);
    joined = true;
    online.FixedStepBegin(1.5, false); // no world yet
    EXPECT_FALSE(online.GotoAt());
    testing::internal::CaptureStdout();
    online.FixedStepBegin(2.0, true);
    // The teleport was made at 2.0. This later step must not repeat it, which the single output
    // line, the single sent message and GotoAt staying at 2.0 confirm.
    online.FixedStepBegin(2.5, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[client] --goto teleport to (101,60,-20) sent\n");
    EXPECT_EQ(online.GotoAt(), 2.0);
    ASSERT_EQ(sent.size(), 1u);
    // The message carries positions in 1/256 units: 100.5 * 256 = 25728, 60 * 256 = 15360 and
    // -20.25 * 256 = -5184. The printed line rounds to whole numbers, but the player's feet keep
    // the exact values.
    EXPECT_NE(sent[0].find("X = 25728, Y = 15360, Z = -5184, Code = 8"), std::string::npos) << sent[0];
    EXPECT_EQ(State.Player.Feet, glm::vec3(100.5f, 60.0f, -20.25f));
    EXPECT_EQ(State.Player.FlyMode, 1);
    // Offline the option does nothing.
    shell.FixedStepBegin(3.0, true);
    EXPECT_FALSE(shell.GotoAt());
}

TEST_F(ShellFixture, TheLiftProbeTicksOnlyOnlineWithoutAStartPoseTheStairsProbeAlsoOffline)
{
    const WorldGen::Generation::StandardWorld::Parts parts = WorldGen::Generation::StandardWorld::Compose(7);
    Scene::LiftWorld lifts(parts.Structures);
    State.TransitClock.Anchor(0, 0.0);
    struct Case {
        std::vector<std::string> Args;
        bool Placed; // the probe teleported the player to its start
    };
    const std::vector<Case> cases = {
        {{"--connect", "127.0.0.1", "--auto-lift"}, true},
        {{"--connect", "127.0.0.1", "--auto-lift", "--pose", "8,20,8,0,0"}, false},
        {{"--world-seed", "7", "--auto-lift"}, false},
        {{"--world-seed", "7", "--auto-stairs"}, true},
    };
    for (const Case& c : cases) {
        const ClientOptions options = Parsed(c.Args);
        // Joined in every case, even the offline ones, so that only the options decide whether a
        // probe ticks.
        Link.IsJoined = true;
        World.StructuresPart = parts.Structures;
        World.LiftsPart = &lifts;
        ProbeShell shell(options, Clock, Environment, State, ExitCode, Shell, Link, World, {});
        const glm::vec3 start{8.0f, 20.0f, 8.0f};
        // State outlives each case's shell; without this reset, a teleport from an earlier case
        // would look like one made by this case.
        State.Player.Feet = start;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        shell.FixedStepBegin(1.0, true);
        // The text isn't needed, but the capture has to be ended before the next case can begin
        // another.
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(State.Player.Feet != start, c.Placed) << c.Args.back() << err;
    }
}

TEST_F(ShellFixture, TheBoardProbeTicksOnlyOnlineWithoutAStartPoseAndTakesTheRideStateWhileItRuns)
{
    const WorldGen::Generation::StandardWorld::Parts parts = WorldGen::Generation::StandardWorld::Compose(7);
    State.TransitClock.Anchor(0, 0.0);
    State.WorldBuilt = true;
    struct Case {
        std::vector<std::string> Args;
        bool Runs; // the probe placed the player at a bus stop and takes the boarding
    };
    const std::vector<Case> cases = {
        {{"--connect", "127.0.0.1", "--auto-board", "bus"}, true},
        {{"--connect", "127.0.0.1", "--auto-board", "bus", "--pose", "8,20,8,0,0"}, false},
        {{"--world-seed", "7", "--auto-board", "bus"}, false},
    };
    for (const Case& c : cases) {
        const ClientOptions options = Parsed(c.Args);
        Link.IsJoined = true;
        World.StructuresPart = parts.Structures;
        World.BusPart = parts.BusNetwork;
        ProbeShell shell(options, Clock, Environment, State, ExitCode, Shell, Link, World, {});
        // As the application registers it.
        const FrameCaptures captures(options);
        // Captures the shell and the frame captures by reference; both are still alive when
        // OnClosing calls it.
        shell.AddClosingResult([&] { return shell.Board().ReportAtClose(captures.RideCaptures()); });
        // The previous case left 3 here. Starting from zero makes the check at the end prove that
        // this case set the code itself.
        ExitCode = 0;
        const glm::vec3 start{8.0f, 20.0f, 8.0f};
        State.Player.Feet = start;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        shell.FixedStepBegin(1.0, true);
        // Sent in all cases, but only a probe that is running takes the boarding; otherwise
        // Boarded stays false and the result says that no board event occurred.
        shell.OnRideBoarded();
        shell.OnClosing(captures);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(State.Player.Feet != start, c.Runs) << c.Args.back() << err;
        EXPECT_EQ(shell.Board().Boarded(), c.Runs) << c.Args.back();
        // The result at close, and exit code 3 for a run that did not pass.
        EXPECT_NE(out.find(c.Runs ? "[autoboard] result: FAIL - boarded but never alighted"
                                  : "[autoboard] result: FAIL - no board event occurred"),
                  std::string::npos)
            << out;
        EXPECT_EQ(ExitCode, 3);
    }
}

} // namespace
} // namespace Kestrelmoor::Client
