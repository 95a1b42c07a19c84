/*
 * Runs three probes against a fake front end: one shoots the title menu, one walks from the menu
 * into the world and back, one opens the about page. A test sets the fake's state or scripts it
 * over simulated time, ticks the probe, then checks the recorded shots, activations, printed
 * lines, exit code and window closes. Time is a plain number that the tests move, so a run of 430
 * seconds needs no waiting. In scripted runs the probe's own actions stamp ConnectAt and ReturnAt,
 * and the scripts play the following states relative to those stamps.
 */
#include "client/probes/FrontEndProbes.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/map/WorldClockMath.hpp"
#include "client/menu/MenuModel.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

// A front end whose state the test sets; the actions are recorded, and a script run before each
// tick plays the server's and the shell's part after a connect or a return.
class FakeFrontEnd final : public FrontEndView {
public:
    // The page and row as they were when the probe activated them, before the activation could
    // switch the page.
    struct Activation {
        MenuScreen Screen = MenuScreen::None;
        std::string Id;
    };

    double Now() const override { return Time; }
    std::int32_t MenuState() const override { return Phase; }
    void SetMenuState(std::int32_t state) override { Phase = state; }
    bool BackdropReady() const override { return Ready; }
    std::int32_t Hulls() const override { return HullCount; }
    bool HasChunkRenderer() const override { return Renderer; }
    std::int32_t Meshed() const override { return MeshedChunks; }
    std::int32_t PredictedVehicles() const override { return Vehicles; }
    std::int64_t WorldClockTicks() const override { return ClockTicks; }
    std::int32_t FadeState() const override { return Fade; }
    std::int32_t FadePurpose() const override { return Purpose; }
    bool JoinFlightRuns() const override { return Flight; }
    bool JoinFlightBegun() const override { return FlightBegun; }
    bool SweepRunning() const override { return Sweep; }
    MenuModel& Menu() override { return Model; }
    void Activate() override
    {
        // Copied before any Show below, which may change the selection. With no row selected the
        // id is recorded as empty.
        const std::string id = Model.SelectedId().value_or("");
        Activations.push_back({Model.Screen, id});
        // Just three rows have an effect here. Others, such as view-distance on the graphics page,
        // are recorded and change nothing.
        if (Model.Screen == MenuScreen::Main && id == "about")
            Model.Show(MenuScreen::About);
        if (Model.Screen == MenuScreen::Main && id == "connect")
            Model.Show(MenuScreen::Connect);
        // Leaves the page and the phase alone. PlayReturn takes this time as its zero and plays
        // the rest.
        if (Model.Screen == MenuScreen::Pause && id == "return-to-menu")
            ReturnAt = Time;
    }
    void BeginConnect() override
    {
        // The host text is copied now, so a test sees what the probe had entered at the moment of
        // connecting.
        ConnectedTo = Model.HostText;
        ConnectAt = Time;
        // Phase 2 holds until a script changes it, so a connect without a script would stay here.
        Phase = 2;
    }
    std::optional<std::string> ConnectTarget() const override { return Target; }
    bool AudioIsOpenAl() const override { return OpenAl; }
    std::int32_t CreditLineCount() const override { return 37; }
    bool SaveScreenshot(const std::filesystem::path& path) override
    {
        // A failed save returns before recording, so Shots and ShotTimes hold successful saves
        // only and stay the same length.
        if (!SavesWork)
            return false;
        Shots.push_back(path.string());
        ShotTimes.push_back(Time);
        return true;
    }
    void SetExitCode(int code) override { ExitCode = code; }
    // Counted rather than flagged, so a test can catch a second close. Run also stops on the first
    // one.
    void CloseWindow() override { ++Closes; }

    // Makes the backdrop presentable.
    void Presentable()
    {
        Ready = true;
        HullCount = 6;
        Renderer = true;
        // Exactly the threshold, so one mesh fewer is already not presentable.
        MeshedChunks = PresentableMeshes;
    }

    // Ticks `tick` every 50 ms from the current time until the window closes or `until`.
    void Run(const std::function<void()>& tick, double until)
    {
        // The script goes first so that the tick sees the state for the same moment. Time moves on
        // after the tick, even after the one that closes the window, so it ends one step past the
        // close. It is not reset, so a second call continues where the first stopped. Repeatedly
        // adding 0.05 also gathers rounding error, which is why time checks on such runs need a
        // tolerance.
        while (Closes == 0 && Time <= until) {
            if (Script)
                Script(*this);
            tick();
            Time += 0.05;
        }
    }

    double Time = 0.0;
    // The tests treat 1 as the title menu, 2 as connecting and 3 as in the world.
    std::int32_t Phase = 0;
    bool Ready = false;
    std::int32_t HullCount = 0;
    bool Renderer = false;
    std::int32_t MeshedChunks = 0;
    std::int32_t Vehicles = 0;
    std::int64_t ClockTicks = 0;
    // The fade scripts step this through 1, 2 and 3 and then back to 0, where no fade runs.
    std::int32_t Fade = 0;
    // The scripts set 1 for the fade into the world and 2 for the fade back to the menu. It keeps
    // its value once the fade is over.
    std::int32_t Purpose = 0;
    bool Flight = false;
    bool FlightBegun = false;
    bool Sweep = false;
    MenuModel Model;
    std::optional<std::string> Target;
    bool OpenAl = false;
    bool SavesWork = true;

    std::vector<Activation> Activations;
    std::optional<std::string> ConnectedTo;
    // Empty until the probe connects, and never cleared afterwards. Scripts must therefore test
    // ReturnAt first.
    std::optional<double> ConnectAt;
    std::optional<double> ReturnAt;
    std::vector<std::string> Shots;
    std::vector<double> ShotTimes;
    int ExitCode = 0;
    int Closes = 0;
    std::function<void(FakeFrontEnd&)> Script;
};

// ---- Menu shot ------------------------------------------------------------------------------

class MenuShotRun : public testing::Test {
protected:
    // The default path lets the test framework build the fixture without arguments.
    explicit MenuShotRun(std::optional<std::filesystem::path> path = std::filesystem::path("shots/menu.bmp"))
        : Probe(std::move(path))
    {
        Probe.UseLineSink([this](std::string_view text) { Lines.emplace_back(text); });
    }
    void Tick() { Probe.Tick(Front); }

    FakeFrontEnd Front;
    MenuShotProbe Probe;
    std::vector<std::string> Lines;
};

TEST_F(MenuShotRun, APresentableTitleMenuIsShotWithTheWorldClockAndTheWindowCloses)
{
    Front.Phase = 1;
    Front.Presentable();
    // Three whole days must drop out of the printed time: 7 hours and 5 * 600 ticks leave 07:05.
    Front.ClockTicks = 3 * WorldClockMath::TicksPerDay + 7 * WorldClockMath::TicksPerHour + 5 * 600;
    Front.Time = 12.0;
    Tick();
    EXPECT_EQ(Front.Shots, std::vector<std::string>{"shots/menu.bmp"});
    EXPECT_EQ(Lines, std::vector<std::string>{"hero menu captured at 07:05 -> shots/menu.bmp - closing"});
    EXPECT_EQ(Front.Closes, 1);
    EXPECT_EQ(Front.ExitCode, 0);
    EXPECT_TRUE(Probe.Done());
    // Done: later frames do nothing, the budget included.
    Front.Time = 500.0;
    Tick();
    EXPECT_EQ(Front.Shots.size(), 1u);
    EXPECT_EQ(Front.Closes, 1);
    EXPECT_EQ(Front.ExitCode, 0);
}

TEST_F(MenuShotRun, EachMissingPartOfPresentableHoldsTheShotUntil180Seconds)
{
    struct Case {
        const char* Name;
        std::function<void(FakeFrontEnd&)> Spoil;
    };
    const std::vector<Case> cases = {
        {"backdrop not built", [](FakeFrontEnd& f) { f.Ready = false; }},
        {"no hulls", [](FakeFrontEnd& f) { f.HullCount = 0; }},
        {"no chunk renderer", [](FakeFrontEnd& f) { f.Renderer = false; }},
        {"one mesh short", [](FakeFrontEnd& f) { f.MeshedChunks = PresentableMeshes - 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh front end and probe for each case, since a probe is done after its shot and
        // would ignore the next case.
        FakeFrontEnd front;
        MenuShotProbe probe(std::filesystem::path("m.bmp"));
        probe.UseLineSink([](std::string_view) {});
        front.Phase = 1;
        front.Presentable();
        // Applied after Presentable, so exactly one part is missing and a held shot can be blamed
        // on it.
        c.Spoil(front);
        EXPECT_FALSE(BackdropPresentable(front));
        front.Time = 179.9;
        probe.Tick(front);
        EXPECT_TRUE(front.Shots.empty());
        front.Time = 180.0;
        probe.Tick(front);
        EXPECT_EQ(front.Shots.size(), 1u);
        EXPECT_EQ(front.Closes, 1);
        EXPECT_EQ(front.ExitCode, 0);
    }
}

TEST_F(MenuShotRun, OnlyTheTitleMenuIsShot)
{
    Front.Presentable();
    // At 200 s the backdrop is presentable and the 180 s wait is over as well, so the phase alone
    // holds the shot back. Phase 1 is left out on purpose.
    for (const std::int32_t phase : {0, 2, 3, 4}) {
        Front.Phase = phase;
        Front.Time = 200.0;
        Tick();
    }
    EXPECT_TRUE(Front.Shots.empty());
    EXPECT_EQ(Front.Closes, 0);
}

TEST_F(MenuShotRun, AMenuThatNeverShowsFailsAtTheBudgetAndOneThatShowsLateIsShot)
{
    // Never shown: the budget still ends the run.
    Front.Time = 420.0;
    Tick();
    EXPECT_EQ(Front.Closes, 0);
    Front.Time = 420.05;
    Tick();
    EXPECT_EQ(Lines, std::vector<std::string>{"FAIL: hero menu not presentable within 420s"});
    EXPECT_EQ(Front.ExitCode, 3);
    EXPECT_EQ(Front.Closes, 1);
    EXPECT_TRUE(Front.Shots.empty());

    // Shown at 300 s: shot at once (past 180 s), exit code untouched.
    FakeFrontEnd late;
    MenuShotProbe probe(std::filesystem::path("late.bmp"));
    probe.UseLineSink([](std::string_view) {});
    // The backdrop of this front end is never made presentable. The 180 s count from time zero,
    // not from when the menu appears, so the shot at 300 needs no further wait.
    late.Time = 299.0;
    probe.Tick(late);
    late.Phase = 1;
    late.Time = 300.0;
    probe.Tick(late);
    EXPECT_EQ(late.Shots, std::vector<std::string>{"late.bmp"});
    EXPECT_EQ(late.ExitCode, 0);
}

TEST_F(MenuShotRun, AShotThatCannotBeSavedFails)
{
    Front.Phase = 1;
    Front.Presentable();
    Front.SavesWork = false;
    // One failed save ends the run with exit code 3 at once, without waiting for the budget.
    Tick();
    EXPECT_EQ(Lines, std::vector<std::string>{"FAIL: hero menu not saved to shots/menu.bmp"});
    EXPECT_EQ(Front.ExitCode, 3);
    EXPECT_EQ(Front.Closes, 1);
}

TEST(MenuShotOff, AProbeWithoutAPathDoesNothing)
{
    FakeFrontEnd front;
    MenuShotProbe probe(std::nullopt);
    front.Phase = 1;
    front.Presentable();
    // The three times would each set off an active probe: the presentable menu at 1, the end of
    // the wait at 200 and the budget at 500.
    for (const double at : {1.0, 200.0, 500.0}) {
        front.Time = at;
        probe.Tick(front);
    }
    EXPECT_TRUE(front.Shots.empty());
    EXPECT_EQ(front.Closes, 0);
    EXPECT_EQ(front.ExitCode, 0);
}

// ---- Menu flow ------------------------------------------------------------------------------

// The server's and the shell's part: the way into the world after the connect, then the return
// fade after RETURN TO MENU, with the backdrop rebuilt a second after the screen is black.
using WayIn = std::function<void(FakeFrontEnd&, double sinceConnect)>;

void FadeWayIn(FakeFrontEnd& f, double t)
{
    f.Purpose = 1;
    f.Fade = t < 1.0 ? 1 : t < 2.0 ? 2 : t < 3.0 ? 3 : 0;
    f.Phase = t < 2.0 ? 2 : 3;
}

// The phase is 3 from the start, so being in the world does not yet mean the way in is over. The
// flight runs without having begun for 1.5 s, then begun for 2.5 s, which gives the two expected
// shots their separate moments.
void FlightWayIn(FakeFrontEnd& f, double t)
{
    f.Phase = 3;
    f.Flight = t < 4.0;
    f.FlightBegun = t >= 1.5 && t < 4.0;
}

// No fade, flight or sweep is ever set, so no shot is expected between the connect page and the
// world.
void DirectWayIn(FakeFrontEnd& f, double t)
{
    f.Phase = t < 1.0 ? 2 : 3;
}

// The sweep lasts 2.5 s and the world follows half a second later. With 0.9 s between shots, a
// third would still fit at 1.8 s, so the expected two show that the probe stops counting there.
void SweepWayIn(FakeFrontEnd& f, double t)
{
    f.Sweep = t < 2.5;
    f.Phase = t < 3.0 ? 2 : 3;
}

void PlayReturn(FakeFrontEnd& f)
{
    if (!f.ReturnAt)
        return;
    // Fade 1 lasts to 0.4 s, fade 2 to 1.5 s and fade 3 to 2.2 s. The phase stays as it was until
    // 1.5 s and then turns to 1, while the backdrop is not ready before 2.5 s. The title menu is
    // thus back for a full second without a presentable backdrop. Hulls and meshes keep their
    // earlier values, so Ready alone makes that difference.
    const double t = f.Time - *f.ReturnAt;
    f.Purpose = 2;
    f.Fade = t < 0.4 ? 1 : t < 1.5 ? 2 : t < 2.2 ? 3 : 0;
    if (t >= 1.5) {
        f.Phase = 1;
        f.Ready = t >= 2.5;
    } else {
        f.Ready = false;
    }
}

class MenuFlowRun : public testing::Test {
protected:
    MenuFlowRun() : Probe(std::filesystem::path("d"))
    {
        Probe.UseLineSink([this](std::string_view text) { Lines.emplace_back(text); });
        // The run starts at a presentable title menu on its main page. Tests that need another
        // start change it before playing.
        Front.Phase = 1;
        Front.Presentable();
        Front.Model.Show(MenuScreen::Main);
    }

    // The default end lies beyond the 420 s budget, so a stuck probe fails by its own rule before
    // the loop gives up.
    void Play(WayIn way, double until = 430.0)
    {
        Front.Script = [way](FakeFrontEnd& f) {
            // ConnectAt is still set during the return, so testing it first would keep playing the
            // way in and hold the phase at 3.
            if (f.ReturnAt)
                PlayReturn(f);
            else if (f.ConnectAt)
                way(f, f.Time - *f.ConnectAt);
        };
        Front.Run([this] { Probe.Tick(Front); }, until);
    }

    std::vector<std::string> ShotNames() const
    {
        std::vector<std::string> names;
        for (const std::string& shot : Front.Shots)
            names.push_back(std::filesystem::path(shot).stem().string());
        return names;
    }

    FakeFrontEnd Front;
    MenuFlowProbe Probe;
    std::vector<std::string> Lines;
};

TEST_F(MenuFlowRun, EachWayIntoTheWorldGivesItsScreenshotsAndThePass)
{
    struct Case {
        const char* Name;
        WayIn Way;
        std::vector<std::string> WayShots;
    };
    const std::vector<Case> cases = {
        {"far spawn: fade", FadeWayIn, {"menu-4-fadeblack"}},
        {"near spawn: join flight", FlightWayIn, {"menu-4-hold", "menu-4-woosh"}},
        {"direct entry", DirectWayIn, {}},
        {"time-of-day sweep", SweepWayIn, {"menu-4-todsweep-a", "menu-4-todsweep-b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeFrontEnd front;
        MenuFlowProbe probe(std::filesystem::path("d"));
        std::vector<std::string> lines;
        probe.UseLineSink([&](std::string_view text) { lines.emplace_back(text); });
        front.Phase = 1;
        front.Presentable();
        front.Model.Show(MenuScreen::Main);
        front.Script = [&c](FakeFrontEnd& f) {
            if (f.ReturnAt)
                PlayReturn(f);
            else if (f.ConnectAt)
                c.Way(f, f.Time - *f.ConnectAt);
        };
        front.Run([&] { probe.Tick(front); }, 430.0);

        std::vector<std::string> expected = {"menu-1-hero", "menu-2-options", "menu-3-connect"};
        // The shots of the way in belong between the connect page and the world, and the
        // comparison covers their order too.
        expected.insert(expected.end(), c.WayShots.begin(), c.WayShots.end());
        for (const char* name : {"menu-5-ingame", "menu-6-pause", "menu-7-fadeblack", "menu-8-returned"})
            expected.emplace_back(name);
        std::vector<std::string> names;
        for (const std::string& shot : front.Shots)
            names.push_back(std::filesystem::path(shot).stem().string());
        EXPECT_EQ(names, expected);
        EXPECT_EQ(front.Shots.front(), (std::filesystem::path("d") / "menu-1-hero.bmp").string());
        EXPECT_EQ(probe.MenuProbeStage(), MenuFlowProbe::Finished);
        EXPECT_EQ(front.ExitCode, 0);
        EXPECT_EQ(front.Closes, 1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "hero menu up: 6 backdrop hulls, 150 meshes, predictor 0 vehicles");
        EXPECT_EQ(lines.back(), "MENU PROBE PASS - full flow verified "
                                "(menu/options/connect/woosh-or-fade/in-game/pause/fade-return)");
        // Every shot is announced.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.rfind("capture: ", 0) == 0; }),
                  static_cast<std::ptrdiff_t>(front.Shots.size()));
    }
}

TEST_F(MenuFlowRun, TheSweepShotsAreTakenNineTenthsOfASecondApart)
{
    Play(SweepWayIn);
    const auto a = std::find(Front.Shots.begin(), Front.Shots.end(), "d/menu-4-todsweep-a.bmp");
    ASSERT_NE(a, Front.Shots.end());
    const std::size_t index = static_cast<std::size_t>(a - Front.Shots.begin());
    // Shots fall on ticks, so the second may come up to one 50 ms step late. The extra 0.001
    // absorbs rounding in the summed time.
    EXPECT_NEAR(Front.ShotTimes[index + 1] - Front.ShotTimes[index], MenuFlowProbe::SweepShotGap, 0.051);
    EXPECT_EQ(Probe.SweepShots(), 2);
}

TEST_F(MenuFlowRun, TheProbeWalksTheMenuAndConnectsToTheDefaultTarget)
{
    Play(DirectWayIn);
    ASSERT_EQ(Front.Activations.size(), 3u);
    // The graphics page's first row, the connect row of the main page, the pause page's return.
    EXPECT_EQ(Front.Activations[0].Screen, MenuScreen::Graphics);
    EXPECT_EQ(Front.Activations[0].Id, "view-distance");
    EXPECT_EQ(Front.Activations[1].Screen, MenuScreen::Main);
    EXPECT_EQ(Front.Activations[1].Id, "connect");
    EXPECT_EQ(Front.Activations[2].Screen, MenuScreen::Pause);
    EXPECT_EQ(Front.Activations[2].Id, "return-to-menu");
    // Target is unset here, so the probe falls back to its own default.
    EXPECT_EQ(Front.ConnectedTo, "127.0.0.1:8783");
}

TEST_F(MenuFlowRun, TheTargetVariableNamesTheServer)
{
    Front.Target = "10.0.0.5:9000";
    Play(DirectWayIn);
    EXPECT_EQ(Front.ConnectedTo, "10.0.0.5:9000");
}

TEST_F(MenuFlowRun, AConnectThatFallsBackToTheTitleMenuFailsAtOnce)
{
    // For the first second the phase stays at the 2 set by BeginConnect. Then it drops back to 1,
    // and the menu's status text must appear in the failure line.
    Play([](FakeFrontEnd& f, double t) {
        if (t >= 1.0) {
            f.Phase = 1;
            f.Model.Status = "CONNECTION FAILED - SERVER UNREACHABLE";
        }
    });
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.back(), "FAIL: connect bounced (CONNECTION FAILED - SERVER UNREACHABLE)");
    EXPECT_EQ(Front.ExitCode, 3);
    EXPECT_EQ(Front.Closes, 1);
    EXPECT_EQ(Probe.MenuProbeStage(), MenuFlowProbe::Finished);
    EXPECT_EQ(ShotNames().back(), "menu-3-connect");
}

TEST_F(MenuFlowRun, TheBudgetFailsNamingTheStageNotCompleted)
{
    struct Case {
        const char* Name;
        std::function<void(FakeFrontEnd&)> Setup;
        WayIn Way;
        std::string Line;
    };
    const std::vector<Case> cases = {
        {"the title menu never shows", [](FakeFrontEnd& f) { f.Phase = 0; }, DirectWayIn,
         "FAIL: step 0 not reached within 420s budget"},
        {"the connection never gets in", [](FakeFrontEnd&) {}, [](FakeFrontEnd& f, double) { f.Phase = 2; },
         "FAIL: step 3 not reached within 420s budget"},
        {"the fade never lifts", [](FakeFrontEnd&) {},
         [](FakeFrontEnd& f, double t) {
             f.Phase = 3;
             f.Purpose = 1;
             f.Fade = t < 1.0 ? 2 : 3;
         },
         "FAIL: step 4 not reached within 420s budget"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeFrontEnd front;
        MenuFlowProbe probe(std::filesystem::path("d"));
        std::vector<std::string> lines;
        probe.UseLineSink([&](std::string_view text) { lines.emplace_back(text); });
        front.Phase = 1;
        front.Presentable();
        front.Model.Show(MenuScreen::Main);
        // Runs after the normal start state is set, so a case can override it.
        c.Setup(front);
        front.Script = [&c](FakeFrontEnd& f) {
            if (f.ConnectAt)
                c.Way(f, f.Time - *f.ConnectAt);
        };
        front.Run([&] { probe.Tick(front); }, 430.0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.Line);
        EXPECT_EQ(front.ExitCode, 3);
        EXPECT_EQ(front.Closes, 1);
        EXPECT_GT(front.Time, FrontEndBudgetSeconds);
        // The first tick past 420 comes at most 0.05 later and Run adds one more step after the
        // close, so the time ends near 420.1.
        EXPECT_LT(front.Time, FrontEndBudgetSeconds + 0.2);
    }
}

TEST_F(MenuFlowRun, AMenuThatShowsLateStillPassesWithinTheBudget)
{
    Front.Phase = 0;
    Front.Ready = false;
    Front.Script = [](FakeFrontEnd& f) {
        // The phase test makes this happen once. Without it, each later tick would put the phase
        // back to the menu if it were 0 and the scripts below could not be relied on alone.
        if (f.Time >= 200.0 && f.Phase == 0) {
            f.Phase = 1;
            f.Presentable();
        }
        if (f.ReturnAt)
            PlayReturn(f);
        else if (f.ConnectAt)
            DirectWayIn(f, f.Time - *f.ConnectAt);
    };
    Front.Run([this] { Probe.Tick(Front); }, 430.0);
    EXPECT_EQ(Probe.MenuProbeStage(), MenuFlowProbe::Finished);
    EXPECT_EQ(Front.ExitCode, 0);
    EXPECT_GE(Front.ShotTimes.front(), 200.0);
}

TEST_F(MenuFlowRun, TheHeroShotWaitsForThePresentableBackdropUntil180Seconds)
{
    Front.HullCount = 0;
    Front.Run([this] { Probe.Tick(Front); }, 179.9);
    EXPECT_TRUE(Front.Shots.empty());
    // Continues from just past 179.9 and ends shortly after the wait runs out, before the next
    // shot is due.
    Front.Run([this] { Probe.Tick(Front); }, 180.1);
    EXPECT_EQ(ShotNames(), std::vector<std::string>{"menu-1-hero"});
    EXPECT_EQ(Lines.front(), "hero menu up: 0 backdrop hulls, 150 meshes, predictor 0 vehicles");
}

// ---- About ----------------------------------------------------------------------------------

class AboutRun : public testing::Test {
protected:
    AboutRun() : Probe(std::filesystem::path("a"))
    {
        Probe.UseLineSink([this](std::string_view text) { Lines.emplace_back(text); });
    }
    // Sets the clock to an exact moment and ticks once, so the edges of the waits can be tested
    // without 50 ms steps.
    void At(double time)
    {
        Front.Time = time;
        Probe.Tick(Front);
    }

    FakeFrontEnd Front;
    AboutProbe Probe;
    std::vector<std::string> Lines;
};

TEST_F(AboutRun, TheStagesOpenTheAboutPageShootItSoakAndPass)
{
    At(1.0);
    EXPECT_EQ(Probe.AboutProbeStage(), 0);
    Front.Phase = 1;
    // Starting on another page checks that the probe goes to the main page itself before it
    // activates the about row. The backdrop is never made presentable here, and the probe does not
    // wait for it.
    Front.Model.Show(MenuScreen::Options);
    At(5.0);
    EXPECT_EQ(Probe.AboutProbeStage(), 1);
    // The waits count from the previous stage: the menu is seen at 5, the page opens 3 s later at
    // 8, the shot follows at 9 and the 100 s soak ends at 109.
    At(7.9);
    EXPECT_TRUE(Lines.empty());
    At(8.0);
    EXPECT_EQ(Front.Model.Screen, MenuScreen::About);
    ASSERT_EQ(Front.Activations.size(), 1u);
    EXPECT_EQ(Front.Activations[0].Screen, MenuScreen::Main);
    EXPECT_EQ(Front.Activations[0].Id, "about");
    At(9.0);
    EXPECT_EQ(Front.Shots, std::vector<std::string>{(std::filesystem::path("a") / "about-credits.bmp").string()});
    EXPECT_EQ(Front.Model.Screen, MenuScreen::Main);
    At(108.9);
    EXPECT_EQ(Front.Closes, 0);
    At(109.0);
    EXPECT_EQ(Lines, (std::vector<std::string>{
                         "about screen open (screen=About, audio SILENT backend, credit lines=37)",
                         "capture: a/about-credits.bmp",
                         "audio soak: watching backdrop transit for 100s",
                         "ABOUT PROBE PASS - credits screen rendered from the sound manifest + audio hooks soaked "
                         "(see [audio] lines)",
                     }));
    EXPECT_EQ(Probe.AboutProbeStage(), AboutProbe::Finished);
    EXPECT_EQ(Front.Closes, 1);
    EXPECT_EQ(Front.ExitCode, 0);
}

TEST_F(AboutRun, TheAudioLineNamesTheBackEnd)
{
    Front.OpenAl = true;
    Front.Phase = 1;
    At(0.0);
    At(3.0);
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0], "about screen open (screen=About, audio OpenAL, credit lines=37)");
}

TEST_F(AboutRun, TheBudgetFailsNamingTheStage)
{
    struct Case {
        const char* Name;
        double MenuAt;
        std::string Line;
    };
    // In the second case the menu shows at 330, so the soak would end near 330 + 3 + 1 + 100 =
    // 434, past the budget. The probe is then still in step 3. In the first case 1000 lies beyond
    // the end of the run.
    const std::vector<Case> cases = {
        {"the title menu never shows", 1000.0, "FAIL: step 0 not reached within 420s budget"},
        {"the soak runs past the budget", 330.0, "FAIL: step 3 not reached within 420s budget"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeFrontEnd front;
        AboutProbe probe(std::filesystem::path("a"));
        std::vector<std::string> lines;
        probe.UseLineSink([&](std::string_view text) { lines.emplace_back(text); });
        front.Script = [&c](FakeFrontEnd& f) {
            if (f.Time >= c.MenuAt)
                f.Phase = 1;
        };
        front.Run([&] { probe.Tick(front); }, 430.0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.Line);
        EXPECT_EQ(front.ExitCode, 3);
        EXPECT_EQ(front.Closes, 1);
        // Failure also moves the stage to Finished, so the step that was not reached can be read
        // only from the printed line.
        EXPECT_EQ(probe.AboutProbeStage(), AboutProbe::Finished);
    }
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
