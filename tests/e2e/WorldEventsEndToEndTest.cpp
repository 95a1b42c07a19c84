// The client joined to the loopback test server, which scripts world events right after the
// welcome: chat lines, a forced teleport, a god grant and its revocation, an implausible and a
// plausible time change, the logo switch and the details of an NPC. The lines, toasts and state
// they leave are read when the smoke run closes the window.
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptFile.hpp"
#include "TestServer.hpp"
#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
#include "client/app/JoinedServers.hpp"
#include "client/state/UtcDateTime.hpp"
#include "fixtures/ServedTestServer.hpp"
#include "fixtures/SmallPregenWorld.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

constexpr const char* EventsScript = R"(0 ChatMsg ActorId=0 Sender=server Text="the fair opens at noon"
0 ChatMsg ActorId=77 Channel=0 Sender=ada Text="hi all"
0 ForceTeleportMsg X=120 Y=70 Z=-40
0 GodGrantMsg Granted=True
0 GodGrantMsg Granted=False
0 TimeChangeMsg FromTick=1000 ToTick=100000 DurationMs=150
0 LogoVisibilityMsg Visible=False
0 NpcDetailsMsg ActorId=77 Name=Ada Line1="a baker" Greeting="Morning!" Ambient=False
)";

// Seed 4242, spawning at (8, 40, 8).
TestServer::TestServerConfig EventsServer()
{
    TestServer::TestServerConfig config;
    config.Seed = 4242;
    config.SpawnX = 8;
    config.SpawnY = 40;
    config.SpawnZ = 8;
    return config;
}

struct EventsSeen {
    std::vector<std::string> Chat;
    std::vector<bool> System;
    std::vector<std::string> Toasts;
    float FeetX = 0, FeetZ = 0;
    std::int32_t FlyMode = -1;
    bool Grant = true;
    bool LogoForced = false;
    bool LogoVisible = true;
    bool CardOpen = false;
};

TEST(WorldEventsEndToEndTest, ScriptedEventsReachTheChatToastsAndPlayer)
{
    TestFixtures::StateDirectory data;
    TestFixtures::ServedTestServer served(EventsServer());
    auto script = TestServer::ParseScript(EventsScript);
    ASSERT_TRUE(std::holds_alternative<std::vector<TestServer::ScriptedMessage>>(script))
        << std::get<TestServer::ScriptError>(script).Message;
    served.Server().SetScript(std::get<std::vector<TestServer::ScriptedMessage>>(std::move(script)));
    served.Start();

    EventsSeen seen;
    testing::internal::CaptureStdout();
    const std::vector<std::string> args = {"--connect", served.Address(),  "--smoke", "60",   "--window-size",
                                           "320,200",   "--view-distance", "10",      "--god"};
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        // Toasts are gathered every frame: on a busy machine the run lasts longer than a toast.
        app.Window().Render.push_back([&app, &seen](double) {
            for (const auto& toast : app.Toasts().Shown())
                seen.Toasts.push_back(toast.Text);
        });
        app.Window().Closing.push_back([&app, &seen] {
            const AppState& state = app.State();
            for (const auto& line : state.Chat.Lines()) {
                seen.Chat.push_back(line.Text);
                seen.System.push_back(line.System);
            }
            seen.FeetX = state.Player.Feet.x;
            seen.FeetZ = state.Player.Feet.z;
            seen.FlyMode = state.Player.FlyMode;
            seen.Grant = state.ServerGodGrant;
            seen.LogoForced = state.LogoForced;
            seen.LogoVisible = state.LogoVisible;
            seen.CardOpen = state.Talk.CardOpen();
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    served.Stop();

    ASSERT_EQ(code, 0) << out;
    ASSERT_EQ(seen.Chat.size(), 2u) << out;
    EXPECT_EQ(seen.Chat[0], "the fair opens at noon");
    EXPECT_TRUE(seen.System[0]);
    EXPECT_EQ(seen.Chat[1], "hi all");
    EXPECT_FALSE(seen.System[1]);
    const auto hasToast = [&](const std::string& text) {
        for (const auto& t : seen.Toasts)
            if (t == text)
                return true;
        return false;
    };
    EXPECT_TRUE(hasToast("TELEPORTED TO (120,-40)")) << out;
    EXPECT_TRUE(hasToast("GOD MODE REVOKED BY SERVER")) << out;
    // The player moved where the server said (walking from there at most a little).
    EXPECT_NEAR(seen.FeetX, 120.0f, 4.0f);
    EXPECT_NEAR(seen.FeetZ, -40.0f, 4.0f);
    // The revocation dropped the --god level.
    EXPECT_EQ(seen.FlyMode, 0);
    EXPECT_FALSE(seen.Grant);
    EXPECT_TRUE(seen.LogoForced);
    EXPECT_FALSE(seen.LogoVisible);
    EXPECT_TRUE(seen.CardOpen);
    EXPECT_NE(out.find("[time] ignored implausible TimeChangeMsg (1000 -> 100000 over 150 ms)"), std::string::npos)
        << out;
    EXPECT_NE(out.find("[logo] admin forced world logo OFF"), std::string::npos) << out;
}

// A run that is not scripted opens the title menu, and PLAY joins a server whose spawn lies inside
// the city pregenerated for its seed: the camera flies from the overlook of the pregeneration's
// station down to the player once the world is drawn, and the half-way capture is saved beside
// the --screenshot path.
TEST(WorldEventsEndToEndTest, AGentleJoinFlightFliesFromTheStationOverlookToThePlayer)
{
    TestFixtures::StateDirectory data;
    TestFixtures::ServedTestServer served(EventsServer());
    served.Start();
    // The server was joined before, and its city pregenerated around a station 200 voxels east:
    // no pregeneration runs, and the marker covers the spawn.
    JoinedServers::Remember(data.Root() / "servers.json", JoinedServers::ServerKey("127.0.0.1", served.Server().Port()),
                            4242, 8, 40, 8, UtcDateTime::Now());
    TestFixtures::MarkerOf(4242, 0, 0, 3000, {208, 40, 8}).Write();
    const std::filesystem::path shot = data.DataDir() / "shots" / "flight.bmp";

    bool played = false, armed = false, launched = false, landed = false, midFlight = false;
    int framesAfter = 0;
    testing::internal::CaptureStdout();
    const std::vector<std::string> args = {"--connect", served.Address(), "--window-size", "320,200", "--view-distance",
                                           "10",        "--screenshot",   shot.string()};
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Render.push_back([&](double) {
            // PLAY, once the title menu shows over its backdrop.
            if (!played && app.State().WorldBuilt && app.Menu().Phase() == MenuPhase::Title) {
                played = true;
                app.MenuBeginConnect();
            }
            const JoinFlightDriver& flight = app.JoinFlightState();
            armed = armed || flight.FlightExists();
            launched = launched || flight.Launched();
            midFlight = midFlight || flight.MidFlightReached();
            if (armed && !flight.FlightExists())
                landed = true;
            // A few frames after landing, so the half-way capture has been written; the frame
            // bound only ends a run that never arms or lands.
            if ((landed && ++framesAfter > 3) || app.ClockSeconds() > 240.0)
                app.Window().Close();
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    served.Stop();

    ASSERT_EQ(code, 0) << out;
    ASSERT_TRUE(played) << out;
    EXPECT_NE(out.find("[menu] session active - handing over to the game (join woosh armed)"), std::string::npos)
        << out;
    ASSERT_TRUE(armed) << out;
    EXPECT_NE(out.find("[woosh] gentle flight armed ("), std::string::npos) << out;
    EXPECT_TRUE(launched) << out;
    EXPECT_NE(out.find("[woosh] launching ("), std::string::npos) << out;
    EXPECT_TRUE(midFlight) << out;
    EXPECT_TRUE(landed) << out;
    EXPECT_NE(out.find("mid-flight capture saved: "), std::string::npos) << out;
}

} // namespace
} // namespace Kestrelmoor::Client
