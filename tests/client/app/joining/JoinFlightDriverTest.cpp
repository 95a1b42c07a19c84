/*
 * Drives the join flight from the welcome to the landing with a hand-set clock and hand-set counts
 * of presentable world pieces. HoldForFade() classifies the welcome and must come before
 * MaybeBeginJoinFlight(), which arms a flight; frames then hold the camera, launch once enough is
 * presentable, and drop the flight at its end. A far spawn from the menu takes the other path,
 * where the welcome is kept until the screen is black. The last test adds a background corridor
 * sampler, held behind a gate, to show that launching does not wait for it.
 */
#include "client/app/joining/JoinFlightDriver.hpp"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/app/frame/FrameCamera.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/input/KeyBindings.hpp"
#include "fixtures/SmallPregenWorld.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

Protocol::Messages::WelcomeMsg FlightWelcome(std::int64_t x)
{
    Protocol::Messages::WelcomeMsg w;
    w.Seed = 5;
    w.SpawnX = x;
    w.SpawnY = 60;
    w.SpawnZ = 0;
    return w;
}

// Seed 5 pregenerated over a disc of radius 3000 around (0, 0), around a station at (1000, 40, 0);
// a spawn at (1600, 60, 0) is covered, and the overlook stands at (904, 96, 0).
struct FlightFixture {
    // The driver already exists when this body runs, so the near limit set here takes effect
    // through the environment it was given. The lambdas capture this, so a fixture must stay where
    // it was built.
    explicit FlightFixture(MenuPhase phase = MenuPhase::None, float nearMax = 2000.0f)
    {
        TestFixtures::MarkerOf(5, 0, 0, 3000, {1000, 40, 0}).Write();
        Environment.WooshNearMax = nearMax;
        Driver.UseNow([this] { return Now; });
        Driver.UsePresentableCounts([this] { return Counts; });
        Session.Phase = phase;
        Driver.UseHandover(Session);
        // The player stands one voxel above the welcome's height of 60. The launch rebuilds the
        // flight's end from this player, not from the welcome.
        State.Player.TeleportTo({1600.0f, 61.0f, 0.0f});
    }

    // Declared first, so the directory exists before the other members and is removed after them.
    // The members below follow their dependencies too, as they are initialised in the order of
    // declaration.
    TestFixtures::StateDirectory Dir;
    ClientOptions Options = ClientOptions::Parse(std::vector<std::string>{"--connect", "127.0.0.1:1"});
    AppClock Clock;
    AppEnvironment Environment;
    AppState State;
    ToastQueue Toasts;
    WorldConstruction Construction{Options, Clock, State};
    // The null argument is the prefetcher, which these tests do without.
    JoinFlightDriver Driver{Options, Clock, Environment, State, Construction, nullptr, Toasts};
    FrameCamera Camera{false, false};
    double Now = 10.0;
    // Meshed chunks, then vista tiles. The driver reads them through a lambda, so a test changes
    // them between frames.
    std::pair<std::int32_t, std::int32_t> Counts{0, 0};
    // A joined session in a fixed menu phase that records the welcomes it completes and its entries
    // into the game; no return to the menu is asked for.
    struct JoinedSession final : JoinFlightDriver::Handover {
        MenuPhase Phase = MenuPhase::None;
        std::vector<std::int64_t> Completed;
        int EnteredGame = 0;
        MenuPhase MenuPhaseNow() const override { return Phase; }
        void CompleteWelcome(const Protocol::Messages::WelcomeMsg& w) override { Completed.push_back(w.SpawnX); }
        bool SessionJoined() override { return true; }
        void EnterGame() override { ++EnteredGame; }
        bool ReturnAwaitsBlack() const override { return false; }
        void ReturnToMenuNow() override {}
    } Session;
};

TEST(JoinFlightDriverTest, AGentleFlightWaitsLaunchesFliesAndLands)
{
    FlightFixture f;
    testing::internal::CaptureStdout();
    // False means the welcome is not held back, but the call has still classified it, which the
    // next line needs.
    EXPECT_FALSE(f.Driver.HoldForFade(FlightWelcome(1600)));
    f.Driver.MaybeBeginJoinFlight(FlightWelcome(1600));
    ASSERT_TRUE(f.Driver.FlightExists());
    // Without a prefetcher there is no destination list, and an empty one counts as ready.
    EXPECT_TRUE(f.Driver.DestinationChunks().empty());
    EXPECT_EQ(f.Driver.FlightDestinationReadyFraction(), 1.0f);
    EXPECT_EQ(f.Driver.Flight()->Start().Eye, glm::vec3(904.0f, 96.0f, 0.0f));

    // 149 meshed chunks and 59 vista tiles are not presentable: the camera holds the start pose.
    f.Counts = {149, 59};
    // Five seconds after arming at 10.0, well before the limit of 25 seconds that would snap the
    // camera.
    f.Now = 15.0;
    f.Camera.BeginFrame(f.Now, 0.016f, false, std::nullopt, std::nullopt, f.State.Player, f.State.Camera);
    f.Driver.OnFrame(f.Now, 1.0f, f.Camera);
    EXPECT_FALSE(f.Driver.Launched());
    ASSERT_TRUE(f.Camera.EyeOverride);
    EXPECT_EQ(*f.Camera.EyeOverride, glm::vec3(904.0f, 96.0f, 0.0f));

    // 150 meshed chunks are enough without a single vista tile. At 16.5 the flight has been held
    // for 6.5 seconds, the figure expected in the log.
    f.Counts = {150, 0};
    f.Now = 16.5;
    f.Driver.OnFrame(f.Now, 1.0f, f.Camera);
    ASSERT_TRUE(f.Driver.Launched());
    // A copy, because the driver drops its flight on landing. It is taken after the launch, since
    // the flight's end has changed by then.
    const JoinFlight flight = *f.Driver.Flight();
    // The end is rebuilt from the player's camera: the body centre, the boom behind it.
    EXPECT_EQ(flight.End().Target, f.State.Player.BodyCenter());
    const float duration = flight.Duration();
    EXPECT_GE(duration, 3.5f);
    EXPECT_LE(duration, 9.0f);

    // Flight time counts from the launch at 16.5, not from the arming at 10.0. Mid-flight is
    // reached at exactly half the duration, where the capture is requested too.
    f.Now = 16.5 + duration * 0.4;
    f.Driver.OnFrame(f.Now, 1.0f, f.Camera);
    EXPECT_FALSE(f.Driver.MidFlightReached());
    f.Now = 16.5 + duration * 0.5;
    f.Driver.OnFrame(f.Now, 1.0f, f.Camera);
    EXPECT_TRUE(f.Driver.MidFlightReached());
    EXPECT_TRUE(f.State.MidFlightCaptureRequested);
    // The camera gets the flight's own sample for the elapsed time, unsmoothed, so the two are
    // equal to the bit.
    EXPECT_EQ(*f.Camera.EyeOverride, flight.Sample(duration * 0.5).Eye);
    // The frame that reaches the full duration already ends the flight; no further frame is
    // needed.
    f.Now = 16.5 + duration;
    f.Driver.OnFrame(f.Now, 1.0f, f.Camera);
    EXPECT_FALSE(f.Driver.FlightExists());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[woosh] gentle flight armed (904,96,0) -> ("), std::string::npos) << out;
    EXPECT_NE(out.find("s after ready (ESC skips)"), std::string::npos) << out;
    EXPECT_NE(out.find("[woosh] launching (150 meshed, 0 vista tiles, dest 100% gen-ready, held 6.5s, arc lift "),
              std::string::npos)
        << out;
}

TEST(JoinFlightDriverTest, NothingPresentableFor25SecondsSnapsAndEscapeSkips)
{
    {
        // In a block of its own, so that its state directory is gone before the second fixture
        // makes another.
        FlightFixture f;
        testing::internal::CaptureStdout();
        f.Driver.MaybeBeginJoinFlight(FlightWelcome(1600)); // not classified: nothing armed
        EXPECT_FALSE(f.Driver.FlightExists());
        f.Driver.HoldForFade(FlightWelcome(1600));
        f.Driver.MaybeBeginJoinFlight(FlightWelcome(1600));
        // Armed at 10.0 with a limit of 25 seconds: 34.9 is still waiting, 35.0 snaps.
        f.Now = 34.9;
        f.Driver.OnFrame(f.Now, 1.0f, f.Camera);
        EXPECT_TRUE(f.Driver.FlightExists());
        f.Now = 35.0;
        f.Driver.OnFrame(f.Now, 1.0f, f.Camera);
        EXPECT_FALSE(f.Driver.FlightExists());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("[woosh] world not presentable after 25s (0 meshed, 0 vista) - snapping"), std::string::npos)
            << out;
        EXPECT_FALSE(f.Driver.OnKeyDown(KeyBindings::KeyEscape)) << "no flight, the key goes on";
    }
    FlightFixture f;
    testing::internal::CaptureStdout();
    f.Driver.HoldForFade(FlightWelcome(1600));
    f.Driver.MaybeBeginJoinFlight(FlightWelcome(1600));
    // Ends the capture and throws the text away; this half checks keys and the toast, not the log.
    testing::internal::GetCapturedStdout();
    // Enter is passed on while a flight is armed; Escape is taken and drops the flight, even
    // before it has launched.
    EXPECT_FALSE(f.Driver.OnKeyDown(KeyBindings::KeyEnter));
    EXPECT_TRUE(f.Driver.OnKeyDown(KeyBindings::KeyEscape));
    EXPECT_FALSE(f.Driver.FlightExists());
    // Asserted, because the next line would index an empty list otherwise.
    ASSERT_EQ(f.Toasts.Shown().size(), 1u);
    EXPECT_EQ(f.Toasts.Shown()[0].Text, "CAMERA FLIGHT SKIPPED");
}

TEST(JoinFlightDriverTest, AFarSpawnFromTheMenuIsCompletedUnderTheCurtain)
{
    // Near maximum 500: the covered spawn 697 voxels from the overlook fades from the title menu.
    FlightFixture f(MenuPhase::Connecting, 500.0f);
    testing::internal::CaptureStdout();
    // True tells the caller to leave the welcome with the driver, which completes it through the
    // handover later.
    ASSERT_TRUE(f.Driver.HoldForFade(FlightWelcome(1600)));
    EXPECT_TRUE(f.Driver.HoldingWelcome());
    EXPECT_EQ(f.Driver.Purpose(), JoinFlightDriver::JoinFade);
    // The world counts as presentable from here on, so it is the menu's phase that keeps the
    // screen black below.
    f.Counts = {150, 0};
    // The fade began at 10.0 and takes half a second to reach black. At 10.49 the old picture
    // still shows, so the welcome must not be completed yet.
    for (const double t : {10.2, 10.49})
        f.Driver.ScreenFadeFixedUpdate(t);
    EXPECT_TRUE(f.Session.Completed.empty());
    f.Driver.ScreenFadeFixedUpdate(10.5);
    // Completing the welcome and entering the game both happen in the update that reaches black,
    // where the change of scene cannot be seen.
    EXPECT_EQ(f.Session.Completed, std::vector<std::int64_t>{1600});
    EXPECT_EQ(f.Session.EnteredGame, 1);
    EXPECT_FALSE(f.Driver.HoldingWelcome());
    // Still connecting by the menu's word: black holds until the menu lets go (here, the limit).
    f.Driver.ScreenFadeFixedUpdate(11.0);
    EXPECT_EQ(f.Driver.FadeAlpha(11.0), 1.0f);
    // The limit has passed by 36.0, which lets the picture return; the update at 37.0 finds the
    // fade over.
    f.Driver.ScreenFadeFixedUpdate(36.0);
    f.Driver.ScreenFadeFixedUpdate(37.0);
    EXPECT_EQ(f.Driver.Purpose(), JoinFlightDriver::NoFade);
    // The long hold must not complete the welcome a second time.
    EXPECT_EQ(f.Session.Completed.size(), 1u);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[woosh] far spawn - fading through black (world builds and streams under the curtain)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[menu] session active - handing over under the curtain"), std::string::npos) << out;

    // Outside the menu the same spawn is placed directly: nothing is held.
    FlightFixture direct(MenuPhase::None, 500.0f);
    EXPECT_FALSE(direct.Driver.HoldForFade(FlightWelcome(1600)));
    direct.Driver.MaybeBeginJoinFlight(FlightWelcome(1600));
    EXPECT_FALSE(direct.Driver.FlightExists());
}

// A corridor sampler that waits until it is released, then answers or fails.
class GatedCorridor {
public:
    // Runs on the corridor task and blocks until Open(). Afterwards it either throws or returns
    // the ground heights with entry 16 replaced by the tower, so the input needs at least 17
    // entries. The predicate makes the order harmless: if Open() came first, the wait returns at
    // once.
    std::vector<float> Sample(const std::vector<float>& ground)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
        if (m_fail)
            throw std::runtime_error("zone plan unavailable");
        std::vector<float> heights = ground;
        heights[16] = m_tower;
        return heights;
    }
    // Sets the three values under one lock, so a woken sampler cannot see the gate open with an
    // old outcome. The lock is released before notifying, so that the woken thread can take it
    // straight away. The gate is not closed again.
    void Open(bool fail, float tower)
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
            m_fail = fail;
            m_tower = tower;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_fail = false;
    float m_tower = 0.0f;
};

TEST(JoinFlightDriverThreadsTest, TheCorridorTaskIsTakenOnceAtLaunchFinishedFailedOrLate)
{
    struct Case {
        const char* Name;
        bool Finish;
        bool Fail;
        float Tower;
        const char* Line;
        // A negative lift means that the arc must keep the lift it had from the terrain alone.
        float Lift;
    };
    // A tower of 900 asks for more than the cap, so the lift ends at exactly the maximum. The
    // other two cases launch all the same and fall back to the terrain.
    const Case cases[] = {
        {"a tower demanding more than the cap", true, false, 900.0f, "[woosh] corridor tower demands ",
         JoinFlight::MaxArcLiftVoxels},
        {"a failed sampling", true, true, 0.0f,
         "[woosh] structure corridor sampling failed (zone plan unavailable) - terrain-only arc", -1.0f},
        {"not finished in time", false, false, 0.0f,
         "[woosh] structure corridor not sampled in time - terrain-only arc (best effort)", -1.0f},
    };
    for (const Case& c : cases) {
        FlightFixture f;
        // The sampler refers to this gate, which is destroyed before the fixture. The task
        // therefore has to be let through and the driver disposed of before the round ends.
        GatedCorridor gate;
        f.Driver.UseCorridorSampler([&gate](const glm::vec3&, const glm::vec3&, const std::vector<float>& ground) {
            return gate.Sample(ground);
        });
        testing::internal::CaptureStdout();
        f.Driver.HoldForFade(FlightWelcome(1600));
        f.Driver.MaybeBeginJoinFlight(FlightWelcome(1600));
        // Read while the gate is still closed, so no structure can have influenced it.
        const float terrainLift = f.Driver.Flight()->ArcLiftVoxels();
        if (c.Finish) {
            // Opened before waiting: the other way round, the wait would be for a task that is
            // itself waiting for the gate.
            gate.Open(c.Fail, c.Tower);
            // The task is never waited for by the frame; the test waits for its end here.
            f.Driver.WaitForCorridor();
        }
        f.Counts = {150, 0};
        // One frame is enough to launch, whether the corridor is finished, failed or still
        // blocked.
        f.Driver.OnFrame(f.Now + 1.0, 1.0f, f.Camera);
        ASSERT_TRUE(f.Driver.Launched()) << c.Name;
        if (c.Lift >= 0.0f) {
            // The tower in the driver's heights shows that the sampled corridor was adopted, not
            // just a higher arc chosen.
            EXPECT_EQ(f.Driver.FlightHeights()[16], c.Tower) << c.Name;
            EXPECT_EQ(f.Driver.Flight()->ArcLiftVoxels(), c.Lift) << c.Name;
        } else {
            EXPECT_EQ(f.Driver.Flight()->ArcLiftVoxels(), terrainLift) << c.Name;
        }
        // The late task is still blocked here. Without this it would wait forever, as nothing else
        // opens the gate.
        if (!c.Finish)
            gate.Open(false, 0.0f);
        f.Driver.Dispose();
        // Taken after Dispose(), so that lines printed up to the end of the driver's work are
        // included.
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.Line), std::string::npos) << c.Name << "\n" << out;
        if (c.Lift >= 0.0f) {
            EXPECT_NE(out.find("[woosh] structure-aware arc: lift "), std::string::npos) << out;
        }
    }
}

} // namespace
} // namespace Kestrelmoor::Client
