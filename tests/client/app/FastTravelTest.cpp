/*
 * Runs fast travel against a scripted host that plays the map, the ride, the streaming and the
 * log. Step feeds the gate's answer through Tick, and Frame lets Update act on it, moving through
 * fade to map, map shown, fade to world and off; so a change of the gate shows in the phase only
 * after a following Frame. The host records what is opened, closed, suspended and purged, and the
 * tests compare those records with the travel state. Later tests put the real gate in and check
 * the measured ride, the log lines and the drawn overlay.
 */
#include "client/app/FastTravel.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppState.hpp"
#include "client/app/memory/FastTravelPurge.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/state/ClientSettings.hpp"
#include "client/ui/HudBatch.hpp"
#include "fixtures/ScriptedShell.hpp"

namespace Kestrelmoor::Client {
namespace {

using Phase = FastTravelPhase;

// Fast travel with a scripted gate and map: what it opens, closes, purges and logs.
struct FastTravelFixture : FastTravelHost {
    AppState State;
    TestFixtures::ScriptedShell Shell;
    bool IsEnabled = true;
    bool HasMap = true;
    // Changed by OpenMap and CloseMap, and also directly by tests that play the user's map key;
    // the counters then stay still, which tells the two apart.
    bool IsMapOpen = false;
    bool GateAnswer = false;
    bool ArrivalActive = false;
    int GateCalls = 0;
    int Opens = 0;
    int Closes = 0;
    int Flushes = 0;
    std::vector<bool> Suspends;
    std::vector<bool> Purges; // compact or not
    std::vector<double> ArrivalDocks;
    std::vector<std::string> Lines;
    // Shared clock of Step and Frame, in seconds; purges and log lines are spaced by it.
    double Now = 10.0;
    // The ride: where the vehicle is, and what the predictor says (none: unavailable).
    glm::vec3 Vehicle{0.0f};
    bool PoseKnown = true;
    // Answers both ClockSynced and RiddenMotion, so prediction is either fully there or fully
    // absent.
    bool Predicted = false;
    FastTravel::TrainMotion Motion;
    bool ScriptedGate = true;

    // Gets the fixture itself as its host, together with the state and shell above, which
    // therefore have to be declared first.
    FastTravel Travel{State, *this, Shell};

    bool Enabled() const override { return IsEnabled; }
    bool MapExists() const override { return HasMap; }
    bool MapOpen() const override { return IsMapOpen; }
    void OpenMap() override
    {
        ++Opens;
        IsMapOpen = true;
    }
    void CloseMap() override
    {
        ++Closes;
        IsMapOpen = false;
    }
    bool VehiclePose(std::int64_t, double, glm::vec3& position) const override
    {
        // Written even when the pose is unknown, so the code under test has to go by the return
        // value.
        position = Vehicle;
        return PoseKnown;
    }
    bool ClockSynced() const override { return Predicted; }
    bool PredictorPresent() const override { return true; }
    bool RiddenMotion(std::int64_t, double, TrainMotion& motion) const override
    {
        motion = Motion;
        return Predicted;
    }
    // These figures come back in the expected log lines: backlog 3, frame 16.7 ms, 12 dequeued, 11
    // done and 4 ms of reading.
    Pipeline Streaming() const override { return Pipeline{3, 16.7, 12.0, 11.0, 4.0}; }
    double ColdFraction(const glm::vec3&, const glm::vec3&) override { return 0.6; }
    // Keeps only the dock time; a call without a prediction shows up as -1.
    void ArrivalPrefetch(bool, double dock, double) override { ArrivalDocks.push_back(dock); }
    bool ArrivalPrefetchActive() const override { return ArrivalActive; }
    void Suspend(bool suspended) override { Suspends.push_back(suspended); }
    void FlushPrefetch() override { ++Flushes; }
    void Purge(bool compact) override { Purges.push_back(compact); }
    void Log(std::string_view text) override { Lines.emplace_back(text); }

    FastTravelFixture()
    {
        State.WorldBuilt = true;
        State.RiddenVehicleId = 5;
        // Replaces the real gate and counts the calls, so a test can tell a gate that said no from
        // one that was not asked.
        Travel.UseGate([this](const FastTravel::GateInput& input) {
            ++GateCalls;
            (void)input;
            return GateAnswer;
        });
    }

    const FastTravelState& Ft() const { return State.FastTravel; }
    // One fixed step with the gate's answer.
    void Step(bool gate)
    {
        GateAnswer = gate;
        Travel.Tick(true, Now);
        // Advances after the tick, so the first tick of a test sees exactly 10.0; Frame below
        // advances before its update.
        Now += 1.0 / 60.0;
    }
    // One frame of 0.15 s: a quarter of a full fade.
    void Frame(double seconds = 0.15)
    {
        Now += seconds;
        Travel.Update(static_cast<float>(seconds), Now);
    }
    // Compares only the start, because the rest of a line holds figures that differ from test to
    // test.
    bool HasLine(std::string_view start) const
    {
        for (const std::string& line : Lines)
            if (line.starts_with(start))
                return true;
        return false;
    }
};

TEST(FastTravelTest, AnEpisodeFadesToTheMapPurgesAndFadesBack)
{
    FastTravelFixture f;
    f.Step(true);
    EXPECT_TRUE(f.HasLine("gate ENTER - riding "));
    // The first frame only changes the phase; the black begins to grow with the next one.
    f.Frame();
    EXPECT_EQ(f.Ft().TravelPhase, Phase::FadeToMap);
    // Generation is suspended and the prefetch flushed on entry, before any black is seen.
    ASSERT_EQ(f.Suspends, std::vector<bool>{true});
    EXPECT_EQ(f.Flushes, 1);
    EXPECT_TRUE(f.HasLine("engaged - 3D terrain gen/meshing suspended, map fallback showing"));
    for (const float fade : {0.25f, 0.5f, 0.75f}) {
        f.Frame();
        EXPECT_FLOAT_EQ(f.Ft().TravelFade, fade);
        EXPECT_EQ(f.Opens, 0);
    }
    // The fourth quarter makes the screen fully black, and only then does the map open, so the
    // switch is hidden.
    f.Frame();
    EXPECT_EQ(f.Ft().TravelPhase, Phase::MapShown);
    EXPECT_EQ(f.Opens, 1);
    EXPECT_EQ(f.Shell.MouseReleases, 1);
    EXPECT_TRUE(f.Ft().FastTravelOpenedMap);
    EXPECT_TRUE(f.Purges.empty());

    // The map is revealed; the first purge compacts, later ones every 5 s do not.
    f.Frame();
    EXPECT_FLOAT_EQ(f.Ft().TravelFade, 0.75f);
    EXPECT_EQ(f.Purges, std::vector<bool>{true});
    for (int i = 0; i < 32; ++i)
        f.Frame();
    EXPECT_EQ(f.Purges, std::vector<bool>{true}); // 4.8 s later
    // These two frames make 5.1 s since the first purge; after one of them it is 4.95 s, still too
    // early.
    f.Frame();
    f.Frame();
    EXPECT_EQ(f.Purges, (std::vector<bool>{true, false}));
    EXPECT_FLOAT_EQ(f.Ft().TravelFade, 0.0f);

    // The gate lets go: black again, the map closes, then the black fades over the world.
    f.Step(false);
    EXPECT_TRUE(f.HasLine("gate EXIT - riding "));
    // Generation resumes as soon as the gate lets go, while the map is still up, so the world can
    // fill in behind the fade.
    f.Frame();
    EXPECT_EQ(f.Ft().TravelPhase, Phase::FadeToWorld);
    EXPECT_FALSE(f.Ft().FastTravelActive);
    EXPECT_EQ(f.Suspends, (std::vector<bool>{true, false}));
    EXPECT_TRUE(f.HasLine("released - 3D terrain gen/meshing resumed"));
    // Cleared on release so that the first purge of the next episode compacts again.
    EXPECT_FALSE(f.Ft().FastTravelPurged);
    for (int i = 0; i < 4; ++i)
        f.Frame();
    // The phase is already off at full black; the remaining fade runs down in that phase, as the
    // last frame shows.
    EXPECT_EQ(f.Ft().TravelPhase, Phase::Off);
    EXPECT_EQ(f.Closes, 1);
    EXPECT_FALSE(f.IsMapOpen);
    EXPECT_FLOAT_EQ(f.Ft().TravelFade, 1.0f);
    f.Frame();
    EXPECT_FLOAT_EQ(f.Ft().TravelFade, 0.75f);
}

TEST(FastTravelTest, ClosingTheMapDismissesUntilTheGateSwitchesOffAndOn)
{
    FastTravelFixture f;
    f.Step(true);
    // One frame to enter and four quarters of fade reach the shown map.
    for (int i = 0; i < 5; ++i)
        f.Frame();
    ASSERT_EQ(f.Ft().TravelPhase, Phase::MapShown);
    // Closes the map without CloseMap, so the travel code has to notice it by asking the host.
    f.IsMapOpen = false; // the map key
    f.Frame();
    EXPECT_EQ(f.Ft().TravelPhase, Phase::Off);
    EXPECT_TRUE(f.Ft().FastTravelDismissed);
    EXPECT_FALSE(f.Ft().FastTravelOpenedMap);
    EXPECT_FALSE(f.Ft().FastTravelActive);
    // The gate keeps saying yes, but the dismissal must hold for as long as it does.
    for (int i = 0; i < 10; ++i) {
        f.Step(true);
        f.Frame();
        EXPECT_EQ(f.Ft().TravelPhase, Phase::Off);
    }
    EXPECT_EQ(f.Opens, 1);
    // A single tick with the gate off lifts the dismissal; no frame is needed for it.
    f.Step(false);
    EXPECT_FALSE(f.Ft().FastTravelDismissed);
    f.Step(true);
    f.Frame();
    EXPECT_EQ(f.Ft().TravelPhase, Phase::FadeToMap);
}

TEST(FastTravelTest, AMapTheUserOpenedNeedsNoFadeAndStaysOpen)
{
    FastTravelFixture f;
    // Open before the episode starts, so the travel code must not count the map as its own and
    // must not close it at the end.
    f.IsMapOpen = true;
    f.Step(true);
    f.Frame();
    f.Frame();
    EXPECT_EQ(f.Ft().TravelPhase, Phase::MapShown);
    EXPECT_FLOAT_EQ(f.Ft().TravelFade, 0.0f);
    EXPECT_FALSE(f.Ft().FastTravelOpenedMap);
    EXPECT_TRUE(f.Ft().FastTravelActive);
    f.Step(false);
    f.Frame();
    // The phase is still passed through, but without black, so it lasts a single frame.
    EXPECT_EQ(f.Ft().TravelPhase, Phase::FadeToWorld);
    f.Frame();
    EXPECT_EQ(f.Ft().TravelPhase, Phase::Off);
    EXPECT_FLOAT_EQ(f.Ft().TravelFade, 0.0f);
    EXPECT_TRUE(f.IsMapOpen);
    EXPECT_EQ(f.Opens + f.Closes, 0);
}

TEST(FastTravelTest, AGateThatLetsGoDuringTheFadeReversesItFromWhereItIs)
{
    FastTravelFixture f;
    f.Step(true);
    f.Frame();
    f.Frame();
    f.Frame();
    // One frame to enter and two quarters of fade.
    ASSERT_FLOAT_EQ(f.Ft().TravelFade, 0.5f);
    f.Step(false);
    f.Frame();
    EXPECT_EQ(f.Ft().TravelPhase, Phase::FadeToWorld);
    f.Frame();
    EXPECT_EQ(f.Ft().TravelPhase, Phase::Off);
    // Turning round takes two frames that leave the black at 0.5; it then falls by a quarter each
    // frame, with no jump to full black.
    EXPECT_FLOAT_EQ(f.Ft().TravelFade, 0.5f);
    f.Frame();
    EXPECT_FLOAT_EQ(f.Ft().TravelFade, 0.25f);
    f.Frame();
    EXPECT_FLOAT_EQ(f.Ft().TravelFade, 0.0f);
    EXPECT_EQ(f.Opens, 0);
    EXPECT_TRUE(f.Purges.empty());
}

TEST(FastTravelTest, WithoutPermissionOrMapTheGateIsNotFedAndNothingHappens)
{
    // Each case takes away one of the three conditions and leaves the other two in place.
    struct Case {
        const char* Name;
        const char* Variable;
        bool MapExists;
        bool WorldBuilt;
    };
    const Case cases[] = {
        {"KESTRELMOOR_FASTTRAVEL=0", "0", true, true},
        {"no map overlay", "1", false, true},
        {"no world", "1", true, false},
    };
    for (const Case& c : cases) {
        FastTravelFixture f;
        const AppEnvironment environment =
            AppEnvironment::Read([&c](std::string_view name) -> std::optional<std::string> {
                return name == "KESTRELMOOR_FASTTRAVEL" ? std::optional<std::string>(c.Variable) : std::nullopt;
            });
        ClientSettings settings;
        // The setting is on in each case, so in the first one it is the variable alone that
        // forbids travel.
        settings.FastTravel = true;
        f.IsEnabled = FastTravelPurge::Enabled(environment, settings);
        f.HasMap = c.MapExists;
        f.State.WorldBuilt = c.WorldBuilt;
        for (int i = 0; i < 30; ++i) {
            f.Step(true);
            f.Frame();
            EXPECT_EQ(f.Ft().TravelPhase, Phase::Off) << c.Name;
        }
        // Zero calls is stronger than a phase that stays off: the gate did not even get an input.
        EXPECT_EQ(f.GateCalls, 0) << c.Name;
        EXPECT_TRUE(f.ArrivalDocks.empty()) << c.Name;
        EXPECT_TRUE(f.Suspends.empty()) << c.Name;
    }
}

TEST(FastTravelTest, NoPurgeRunsWhileArrivalPrefetchGathersTheNextStop)
{
    FastTravelFixture f;
    f.ArrivalActive = true;
    f.Step(true);
    // Nine seconds, longer than the 5 s between purges, so the purge is held back and not merely
    // waiting for its time.
    for (int i = 0; i < 60; ++i)
        f.Frame();
    EXPECT_EQ(f.Ft().TravelPhase, Phase::MapShown);
    EXPECT_TRUE(f.Purges.empty());
    f.ArrivalActive = false;
    f.Frame();
    // The held-back purge comes on the next frame and still counts as the first, so it compacts.
    EXPECT_EQ(f.Purges, std::vector<bool>{true});
}

TEST(FastTravelTest, AWorldBuildReturnsToOffAndTheNextEpisodeCompactsAgain)
{
    FastTravelFixture f;
    f.Step(true);
    // One frame to enter, four to fade and one to purge.
    for (int i = 0; i < 6; ++i)
        f.Frame();
    ASSERT_TRUE(f.Ft().FastTravelPurged);
    f.State.FastTravel.ResetForWorld();
    EXPECT_EQ(f.Ft().TravelPhase, Phase::Off);
    EXPECT_FLOAT_EQ(f.Ft().TravelFade, 0.0f);
    EXPECT_FALSE(f.Ft().FastTravelActive);
    EXPECT_FALSE(f.Ft().FastTravelOpenedMap);
    // The reset touches only the travel state, so the host's map has to be shut by hand or the
    // next episode would take it for one the user opened.
    f.IsMapOpen = false;
    // No new Step is needed: the gate's last answer is still yes, so six frames run the episode
    // again up to its purge.
    for (int i = 0; i < 6; ++i)
        f.Frame();
    EXPECT_EQ(f.Purges, (std::vector<bool>{true, true}));
}

// The tick with the real gate: the measured ride, the predictor's dock time and the lines.
TEST(FastTravelTest, TheTickMeasuresTheRideAndFeedsTheGate)
{
    FastTravelFixture f;
    // An empty function brings back the built-in gate.
    f.Travel.UseGate({});
    f.Predicted = true;
    // The last value is in ticks: 240 * 40 at 240 a second puts the dock 40 s away.
    f.Motion = {150.0f, true, 240 * 40};
    f.Vehicle = {0.0f, 50.0f, 0.0f};
    f.Step(false); // first sample: no speed yet
    EXPECT_TRUE(f.Ft().RideSampleValid);
    EXPECT_FLOAT_EQ(f.Ft().RideSpeed, 0.0f);
    f.Vehicle = {3.0f, 50.0f, 4.0f};
    f.Step(false);
    // The step from (0, 0) to (3, 4) is 5 units in 1/60 s, which makes 300 a second.
    EXPECT_NEAR(f.Ft().RideSpeed, 300.0f, 0.01f);
    EXPECT_DOUBLE_EQ(f.Ft().CorridorCold, 0.6);
    ASSERT_EQ(f.ArrivalDocks.size(), 2u);
    EXPECT_DOUBLE_EQ(f.ArrivalDocks.back(), 40.0);
    // A fast, accelerating predicted ride into cold country engages at once.
    EXPECT_TRUE(f.Travel.GateOn());
    ASSERT_FALSE(f.Lines.empty());
    // No frame runs in this part, so the line reports phase Off and no black. The speed is the
    // predictor's 150, not the measured 300.
    EXPECT_EQ(f.Lines.front(), "approach: dock in 40.0s speed 150 vox/s phase Off black 0.00 suspended False "
                               "gateMissing 3 deq/s 12 done/s 11 frame 16.7ms");
    EXPECT_EQ(f.Lines.back(), "gate ENTER - riding speed 150 vox/s, accel True, corridor cold 0.60, dock in 40.0s, "
                              "gate backlog 3, frame 16.7 ms, deq/s 12 done/s 11 ioRead 4 ms");
    // The approach line once a second.
    const std::size_t lines = f.Lines.size();
    // Half a second of steps, less than the spacing of the approach line.
    for (int i = 0; i < 30; ++i)
        f.Step(false);
    EXPECT_EQ(f.Lines.size(), lines);
    // A dock 20 s away disengages at once.
    f.Motion = {150.0f, false, 240 * 20};
    for (int i = 0; i < 40; ++i)
        f.Step(false);
    EXPECT_FALSE(f.Travel.GateOn());
    EXPECT_TRUE(f.HasLine("gate EXIT - riding speed 150 vox/s, accel False, corridor cold 0.60, dock in 20.0s, "));

    // Without a prediction the probe line, at most every 5 s; a lost pose clears the sample.
    FastTravelFixture g;
    g.Travel.UseGate({});
    // 600 steps cover just under 10 s, so the probe line is due at 0 and 5 s and the third is not
    // reached.
    for (int i = 0; i < 600; ++i)
        g.Step(false);
    int probes = 0;
    for (const std::string& line : g.Lines)
        probes += line == "ridden-motion probe unavailable (synced False, predictor True) - predictive entry/exit "
                          "cannot fire on this ride";
    EXPECT_EQ(probes, 2);
    // -1 stands for no known dock time.
    EXPECT_DOUBLE_EQ(g.ArrivalDocks.back(), -1.0);
    g.PoseKnown = false;
    g.Step(false);
    EXPECT_FALSE(g.Ft().RideSampleValid);
    // Without a position there is no corridor to measure, so the old 0.6 must not linger.
    EXPECT_DOUBLE_EQ(g.Ft().CorridorCold, 0.0);
}

TEST(FastTravelTest, TheOverlayShowsTheBannerOnlyOverTheMapAndTheBlackWhileFading)
{
    struct Case {
        bool Active;
        bool MapOpen;
        float Fade;
        std::size_t Quads; // the banner's panel and the black; text adds its own
        bool Banner;
    };
    // The banner needs both an active episode and an open map; the black depends on the fade
    // alone.
    const Case cases[] = {
        {false, false, 0.0f, 0, false},
        {true, true, 0.0f, 1, true},
        {true, false, 0.5f, 1, false},
        {true, true, 0.5f, 2, true},
    };
    for (const Case& c : cases) {
        FastTravelState state;
        state.FastTravelActive = c.Active;
        state.TravelFade = c.Fade;
        HudBatch hud;
        FastTravel::DrawOverlay(hud, 1280, 720, state, c.MapOpen, 1.0);
        const auto vertices = hud.Vertices();
        if (!c.Banner) {
            // Six vertices to a quad, so 0.5 of black without a banner gives exactly 6.
            EXPECT_EQ(hud.VertexCount(), c.Quads * 6);
            continue;
        }
        // With the banner the count is only a lower bound, because its text adds vertices of its
        // own.
        EXPECT_GT(hud.VertexCount(), c.Quads * 6);
        // The panel first: (640 - 198, 60), black at 0.72.
        EXPECT_FLOAT_EQ(vertices[0], 442.0f);
        EXPECT_FLOAT_EQ(vertices[1], 60.0f);
        // A vertex is eight floats with the opacity last, hence index 7 here and last * 8 + 7
        // below.
        EXPECT_FLOAT_EQ(vertices[7], 0.72f);
        if (c.Fade > 0.0f) {
            // The black last, over everything, at the fade.
            const std::size_t last = hud.VertexCount() - 1;
            EXPECT_FLOAT_EQ(vertices[last * 8 + 7], c.Fade);
        }
    }
}

} // namespace
} // namespace Kestrelmoor::Client
