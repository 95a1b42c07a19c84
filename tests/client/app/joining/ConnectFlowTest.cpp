/*
 * Runs the connect flow through connecting, failing, handing over to the game and returning to the
 * menu. ConnectRig joins a real menu, fade driver and flow to recording fakes for the shell,
 * connection, session boot, backdrop and renderers, which share the rig's time, client and call
 * list. A test sets the client's state by hand and calls Step, which lets the flow watch the
 * client and then moves the fade. Some work, such as leaving the game, waits until the screen is
 * black. The outcome is read from the menu, the options and the recorded calls.
 */
#include "client/app/joining/ConnectFlow.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppAudio.hpp"
#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/app/joining/JoinFlightDriver.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/frame/ActorForgetting.hpp"
#include "client/app/joining/SessionBoot.hpp"
#include "client/app/menu/AppMenu.hpp"
#include "client/app/menu/AppSettings.hpp"
#include "client/boot/ScreenFade.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "fixtures/SmallPregenWorld.hpp"
#include "fixtures/StateDirectory.hpp"
#include "fixtures/ScriptedShell.hpp"
#include "net/GameClient.hpp"

namespace Kestrelmoor::Client {
namespace {

// The connect flow between a real menu, join-flight driver and fade, with the network client's
// state set by hand and the shell's calls recorded; time is the rig's own.
struct ConnectRig {
    ConnectRig()
    {
        // The lambdas read the fields at each call, so a test moves time or makes the world
        // presentable by assigning to Now or Counts. They and the nested fakes point back at this
        // rig, which therefore has to stay where it was built.
        Flight.UseNow([this] { return Now; });
        Flight.UsePresentableCounts([this] { return Counts; });
        // Done here and not in an initializer, as Flow is built after Flight and from it.
        Flight.UseHandover(Flow);
        Menu.SetPhase(MenuPhase::Title);
    }

    // One fixed step's menu and fade share, in the shell's order.
    void Step(double now)
    {
        Now = now;
        // The flow goes first, so a fade that it starts is already under way when the driver has
        // its turn in the same step.
        Flow.MenuFixedStep(Sweeping);
        Flight.ScreenFadeFixedUpdate(now);
    }
    // Empties the list as it returns it, so each check sees the calls since the previous one.
    std::vector<std::string> TakeCalls() { return std::exchange(Calls, {}); }
    // PLAY to a server that has joined the client.
    void PlayJoined()
    {
        Menu.Model().HostText = "127.0.0.1:8783";
        // This creates Client, through RigBoot::StartWorldBoot, so the state can be set only
        // afterwards. The address must parse, or Client would still be null.
        Flow.MenuBeginConnect();
        Client->State = Net::GameClientState::Joined;
    }

    TestFixtures::StateDirectory Dir;
    ClientOptions Options;
    AppClock Clock;
    AppEnvironment Environment;
    AppState State;
    AppSettings Settings{false};
    AppAudio Audio{Settings};
    AppMenu Menu{Options, Settings, Audio, Environment};
    ToastQueue Toasts;
    WorldConstruction Construction{Options, Clock, State};
    JoinFlightDriver Flight{Options, Clock, Environment, State, Construction, nullptr, Toasts};
    std::unique_ptr<Net::GameClient> Client;
    double Now = 100.0;
    std::pair<std::int32_t, std::int32_t> Counts{0, 0};
    bool Sweeping = false;
    std::vector<std::string> Calls;
    // The shell's services and the connection as the rig records them.
    struct RigShell final : TestFixtures::ScriptedShell {
        explicit RigShell(ConnectRig& rig) : Rig(rig) {}
        double Now() const override { return Rig.Now; }
        void ReleaseMouse() override { Rig.Calls.push_back("release"); }
        // Writing into the rig's own Options lets the tests ask rig.Options whether the client is
        // online.
        void ReplaceOptions(const ClientOptions& options) override { Rig.Options = options; }
        ConnectRig& Rig;
    };
    struct RigLink final : TestFixtures::ScriptedLink {
        explicit RigLink(ConnectRig& rig) : Rig(rig) {}
        Net::GameClient* Client() override { return Rig.Client.get(); }
        ConnectRig& Rig;
    };
    // The fakes' constructors store the reference and touch nothing in the rig, which is still
    // being built at this point.
    RigShell Shell{*this};
    RigLink Link{*this};
    // The world boot's session, the backdrop and the renderers as the rig records them.
    struct RigBoot final : SessionBoot {
        explicit RigBoot(ConnectRig& rig) : Rig(rig) {}
        void StartWorldBoot() override
        {
            Rig.Calls.push_back("boot");
            Rig.Client = std::make_unique<Net::GameClient>("tester", Core::Uuid{});
            Rig.Client->State = Net::GameClientState::Connecting;
        }
        void CompleteWelcome(const Protocol::Messages::WelcomeMsg&) override { Rig.Calls.push_back("welcome"); }
        void EndClient() override
        {
            Rig.Calls.push_back("end");
            Rig.Client.reset();
        }
        ConnectRig& Rig;
    };
    struct RigBackdrop final : ConnectFlow::Backdrop {
        explicit RigBackdrop(ConnectRig& rig) : Rig(rig) {}
        bool SweepPending() const override { return Rig.Sweeping; }
        // Only recorded: Sweeping stays as the test left it.
        void MenuCancelTodSweep() override { Rig.Calls.push_back("cancel sweep"); }
        void RebuildBackdrop() override { Rig.Calls.push_back("backdrop"); }
        ConnectRig& Rig;
    };
    struct RigRenderers final : ActorForgetting {
        explicit RigRenderers(ConnectRig& rig) : Rig(rig) {}
        void ForgetActor(std::int64_t id) override { Rig.Calls.push_back("forget " + std::to_string(id)); }
        ConnectRig& Rig;
    };
    RigBoot Boot{*this};
    RigBackdrop Backdrop{*this};
    RigRenderers Renderers{*this};
    ConnectFlow Flow{Options, State, Menu, Flight, Shell, Link, Boot, Backdrop, Renderers};
};

TEST(ConnectFlowTest, AnAddressThatDoesNotParseStaysOnTheMainPage)
{
    // In turn: no text, blanks, a port without a host, port 0, one past 65535, and a port that is
    // no number.
    for (const std::string host : {"", "   ", ":8777", "host:0", "host:65536", "host:port"}) {
        ConnectRig rig;
        rig.Menu.Model().HostText = host;
        rig.Flow.MenuBeginConnect();
        EXPECT_EQ(rig.Menu.Model().Status, "INVALID SERVER ADDRESS (HOST[:PORT])") << host;
        EXPECT_EQ(rig.Menu.Phase(), MenuPhase::Title) << host;
        EXPECT_EQ(rig.Menu.Model().Screen, MenuScreen::Main) << host;
        EXPECT_TRUE(rig.TakeCalls().empty()) << host;
        EXPECT_FALSE(rig.Options.Online());
    }
}

TEST(ConnectFlowTest, EveryStateOfTheClientEndsTheAttemptAsItsTableSays)
{
    struct Case {
        Net::GameClientState State;
        std::optional<std::string> Reason;
        double QuietUntil; // seconds after the start at which nothing has happened yet
        double FailsAt;    // seconds after the start of the first step that fails (< 0: never)
        std::string Status;
    };
    // The limits are exclusive: a disconnected client is given until 0.5 s and a connecting one
    // until 12 s, and the attempt fails just after. Connected and Queued are still waiting after
    // 60 s. Rejected fails in the first step; its reason loses the control character and is put in
    // capitals, and a missing or empty one becomes UNKNOWN.
    const std::vector<Case> cases = {
        {Net::GameClientState::Disconnected, std::nullopt, 0.5, 0.5 + 1e-6, "CONNECTION FAILED - SERVER UNREACHABLE"},
        {Net::GameClientState::Connecting, std::nullopt, 12.0, 12.0 + 1e-6, "CONNECTION TIMED OUT"},
        {Net::GameClientState::Connected, std::nullopt, 60.0, -1.0, ""},
        {Net::GameClientState::Queued, std::nullopt, 60.0, -1.0, ""},
        {Net::GameClientState::Rejected, "server full\x07", 0.0, 0.0, "REJECTED: SERVER FULL"},
        {Net::GameClientState::Rejected, std::nullopt, 0.0, 0.0, "REJECTED: UNKNOWN"},
        {Net::GameClientState::Rejected, "", 0.0, 0.0, "REJECTED: UNKNOWN"},
    };
    for (const Case& c : cases) {
        ConnectRig rig;
        // The blanks around the address are trimmed and the letters keep their case.
        rig.Menu.Model().HostText = " Play.Example.org:9000 ";
        testing::internal::CaptureStdout();
        rig.Flow.MenuBeginConnect();
        ASSERT_EQ(rig.Menu.Phase(), MenuPhase::Connecting);
        EXPECT_EQ(rig.Menu.Model().Screen, MenuScreen::None);
        EXPECT_EQ(rig.Options.ConnectHost, "Play.Example.org");
        EXPECT_EQ(rig.Options.Port, 9000);
        EXPECT_EQ(rig.TakeCalls(), std::vector<std::string>{"boot"});
        rig.Client->State = c.State;
        rig.Client->RejectReason = c.Reason;
        // The last quiet moment is tried first. A rejection has none, so it goes straight to the
        // failing step.
        if (c.FailsAt > 0.0) {
            rig.Step(100.0 + c.QuietUntil);
            EXPECT_EQ(rig.Menu.Phase(), MenuPhase::Connecting) << c.Status;
        }
        if (c.FailsAt < 0.0) {
            rig.Step(100.0 + c.QuietUntil);
            EXPECT_EQ(rig.Menu.Phase(), MenuPhase::Connecting) << static_cast<int>(c.State);
            EXPECT_TRUE(rig.Client);
            // The capture must end before the next case, as gtest allows one stdout capture at a
            // time.
            testing::internal::GetCapturedStdout();
            continue;
        }
        rig.Step(100.0 + c.FailsAt);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rig.Menu.Phase(), MenuPhase::Title) << c.Status;
        EXPECT_EQ(rig.Menu.Model().Screen, MenuScreen::Main) << c.Status;
        EXPECT_EQ(rig.Menu.Model().Status, c.Status);
        EXPECT_FALSE(rig.Client) << c.Status;
        EXPECT_FALSE(rig.Options.Online()) << c.Status;
        // The sweep is cancelled before the client goes. There is no release or backdrop call
        // here, unlike in a return from the game.
        EXPECT_EQ(rig.TakeCalls(), (std::vector<std::string>{"cancel sweep", "end"})) << c.Status;
        EXPECT_NE(out.find("[menu] connecting to Play.Example.org:9000\n"), std::string::npos) << out;
        EXPECT_NE(out.find("[menu] back to menu: " + c.Status + "\n"), std::string::npos) << out;
    }
}

TEST(ConnectFlowTest, AJoinedClientHandsOverUnlessTheFadeHoldsItsWelcomeAndTheSweepHoldsTheWatch)
{
    ConnectRig rig;
    rig.PlayJoined();
    // A step of the time-of-day sweep watches nothing.
    rig.Sweeping = true;
    rig.Step(101.0);
    EXPECT_EQ(rig.Menu.Phase(), MenuPhase::Connecting);
    rig.Sweeping = false;
    testing::internal::CaptureStdout();
    rig.Step(101.1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rig.Menu.Phase(), MenuPhase::InGame);
    EXPECT_EQ(rig.Menu.Model().Screen, MenuScreen::None);
    EXPECT_NE(out.find("[menu] session active - handing over to the game\n"), std::string::npos) << out;
    EXPECT_TRUE(rig.Options.Online()) << "the game keeps its connection";
}

// Seed 5 pregenerated around a station at (1000, 40, 0), and a near limit of 100 voxels: a welcome
// at (1600, 60, 0) from the title menu is a far arrival that fades through black.
Protocol::Messages::WelcomeMsg FarWelcome(ConnectRig& rig)
{
    TestFixtures::MarkerOf(5, 0, 0, 3000, {1000, 40, 0}).Write();
    rig.Environment.WooshNearMax = 100.0f;
    Protocol::Messages::WelcomeMsg welcome;
    welcome.Seed = 5;
    // (1600, 60, 0) is about 600 voxels from the station, well past the limit of 100.
    welcome.SpawnX = 1600;
    welcome.SpawnY = 60;
    return welcome;
}

TEST(ConnectFlowTest, TheFarSpawnFadeHoldsTheHandOverAndAFailureClearsIt)
{
    ConnectRig rig;
    rig.PlayJoined();
    // Held at 100.0, so the step at 100.1 falls while the screen is still fading out.
    ASSERT_TRUE(rig.Flight.HoldForFade(FarWelcome(rig)));
    rig.Step(100.1);
    EXPECT_EQ(rig.Menu.Phase(), MenuPhase::Connecting) << "the welcome waits for black";
    rig.Flow.MenuConnectFailed("CONNECTION CANCELLED");
    EXPECT_FALSE(rig.Flight.HoldingWelcome());
    EXPECT_FALSE(rig.Flight.Fade().Active());
    EXPECT_EQ(rig.Flight.Purpose(), JoinFlightDriver::NoFade);
    // By 101.0 the fade would have reached black and completed the welcome, had it not been
    // cleared.
    rig.Step(101.0);
    EXPECT_EQ(rig.TakeCalls(), (std::vector<std::string>{"boot", "cancel sweep", "end"})) << "no welcome completed";
}

TEST(ConnectFlowTest, ReturningFadesOutOnceDropsTheOnlineStateAtBlackAndFadesInOverTheNewBackdrop)
{
    ConnectRig rig;
    rig.PlayJoined();
    rig.Step(100.1);
    ASSERT_EQ(rig.Menu.Phase(), MenuPhase::InGame);
    rig.State.Scene.GetOrAddActor(7, 0);
    rig.State.Scene.GetOrAddActor(9, 3);
    rig.State.RiddenVehicleId = 9;
    rig.State.RiddenLiftId = 4;
    rig.TakeCalls();

    testing::internal::CaptureStdout();
    // ReturnToMenu is called outside Step, so the time is set by hand; the fade out starts at
    // 110.0.
    rig.Now = 110.0;
    // No reason means the player asked; it is logged as a user request and leaves the status
    // empty.
    rig.Flow.ReturnToMenu(std::nullopt);
    rig.Flow.ReturnToMenu(std::string("again"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[menu] returning to menu (user request) - fading out\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("again"), std::string::npos) << "a second return is ignored";
    EXPECT_TRUE(rig.Flow.ReturnPending);
    EXPECT_EQ(rig.Flight.Purpose(), JoinFlightDriver::ReturnToMenuFade);

    // Out over 0.4 s (in single precision): still in the game just before, back at black.
    rig.Step(110.39);
    EXPECT_EQ(rig.Menu.Phase(), MenuPhase::InGame);
    EXPECT_TRUE(rig.TakeCalls().empty());
    rig.Step(110.41);
    EXPECT_EQ(rig.Menu.Phase(), MenuPhase::Title);
    EXPECT_EQ(rig.Menu.Model().Screen, MenuScreen::Main);
    EXPECT_EQ(rig.Menu.Model().Status, std::nullopt) << "a user's return shows no reason";
    EXPECT_FALSE(rig.Flow.ReturnPending);
    EXPECT_FALSE(rig.Options.Online());
    EXPECT_EQ(rig.State.RiddenVehicleId, 0);
    EXPECT_EQ(rig.State.RiddenLiftId, 0);
    EXPECT_TRUE(rig.State.Scene.Actors().empty());
    // The client ends before the actors are forgotten, and the new backdrop comes last, once the
    // old session is cleared away.
    EXPECT_EQ(rig.TakeCalls(),
              (std::vector<std::string>{"cancel sweep", "end", "forget 7", "forget 9", "release", "backdrop"}));
    // Black holds until the new backdrop is presentable, then fades in over 0.7 s.
    rig.Step(111.0);
    EXPECT_EQ(rig.Flight.Fade().CurrentState(), ScreenFade::HoldingBlack);
    // Enough for the driver to take the backdrop as presentable; with {0, 0} the black held.
    rig.Counts = {150, 0};
    rig.Step(111.1);
    EXPECT_EQ(rig.Flight.Fade().CurrentState(), ScreenFade::FadingIn);
    // 0.7 s after the step at 111.1 that began the fade in.
    rig.Step(111.8);
    EXPECT_FALSE(rig.Flight.Fade().Active());
    EXPECT_EQ(rig.Flight.Purpose(), JoinFlightDriver::NoFade);
}

TEST(ConnectFlowTest, ALostConnectionReturnsWithItsReasonKeptOnEveryPage)
{
    ConnectRig rig;
    rig.PlayJoined();
    rig.Step(100.1);
    // The connection is watched in the pause menu as well as in play.
    rig.Menu.SetPhase(MenuPhase::Paused);
    rig.Menu.Model().Show(MenuScreen::Pause);
    rig.Client->State = Net::GameClientState::Disconnected;
    testing::internal::CaptureStdout();
    rig.Step(120.0);
    // The client is still down in the middle of the fade; this step must not start a second
    // return. At 120.5 the 0.4 s are over.
    rig.Step(120.2);
    rig.Step(120.5);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "[menu] returning to menu (DISCONNECTED FROM SERVER) - fading out\n";
    ASSERT_NE(out.find(line), std::string::npos) << out;
    // First and last match being at the same place proves a single line.
    EXPECT_EQ(out.find(line), out.rfind(line)) << "once, however many steps see the client down";
    EXPECT_EQ(rig.Menu.Phase(), MenuPhase::Title);
    for (const MenuScreen page : {MenuScreen::Options, MenuScreen::About, MenuScreen::Main})
        rig.Menu.Model().Show(page);
    EXPECT_EQ(rig.Menu.Model().Status, "DISCONNECTED FROM SERVER");
    // The next attempt clears it.
    rig.Flow.MenuBeginConnect();
    // The address from PlayJoined is still in the menu, so this attempt gets past the parsing.
    EXPECT_EQ(rig.Menu.Model().Status, std::nullopt);
}

TEST(ConnectFlowTest, AReturnWhileTheScreenIsBlackRebuildsTheMenuAtOnce)
{
    ConnectRig rig;
    rig.PlayJoined();
    // A far spawn's fade reaches black and completes the welcome; the world is not presentable,
    // so black holds.
    ASSERT_TRUE(rig.Flight.HoldForFade(FarWelcome(rig)));
    // A single step is enough: the fade out began at 100.0 and is over by now, while Counts is
    // still {0, 0}.
    rig.Step(101.0);
    ASSERT_EQ(rig.Flight.Fade().CurrentState(), ScreenFade::HoldingBlack);
    ASSERT_EQ(rig.Menu.Phase(), MenuPhase::InGame);
    rig.TakeCalls();

    // With the screen black already there is nothing to fade out, so the whole return happens in
    // this call, without a step.
    rig.Flow.ReturnToMenu(std::string("DISCONNECTED FROM SERVER"));
    EXPECT_EQ(rig.Menu.Phase(), MenuPhase::Title);
    EXPECT_FALSE(rig.Flow.ReturnPending);
    EXPECT_EQ(rig.Menu.Model().Status, "DISCONNECTED FROM SERVER");
    // No forget calls, as this test adds no actors to the scene.
    EXPECT_EQ(rig.TakeCalls(), (std::vector<std::string>{"cancel sweep", "end", "release", "backdrop"}));
    EXPECT_EQ(rig.Flight.Fade().CurrentState(), ScreenFade::HoldingBlack) << "the black goes on over the rebuild";
}

} // namespace
} // namespace Kestrelmoor::Client
