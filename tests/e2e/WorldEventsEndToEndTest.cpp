// The client joined to the loopback test server, which scripts world events right after the
// welcome: chat lines, a forced teleport, a god grant and its revocation, an implausible and a
// plausible time change, the logo switch and the details of an NPC. The lines, toasts and state
// they leave are read when the smoke run closes the window.
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptFile.hpp"
#include "TestServer.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
#include "client/app/joining/JoinedServers.hpp"
#include "client/menu/MenuLogo.hpp"
#include "client/state/UtcDateTime.hpp"
#include "protocol/Messages/ChunkCheckMsg.hpp"
#include "fixtures/DirectoryBytes.hpp"
#include "fixtures/ScopedEnv.hpp"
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

// Gives the served server a script (before it starts); false with the parse error reported.
bool Script(TestFixtures::ServedTestServer& served, std::string_view text)
{
    auto script = TestServer::ParseScript(text);
    if (const auto* error = std::get_if<TestServer::ScriptError>(&script)) {
        ADD_FAILURE() << "script line " << error->Line << ": " << error->Message;
        return false;
    }
    served.Server().SetScript(std::get<std::vector<TestServer::ScriptedMessage>>(std::move(script)));
    return true;
}

struct EventsSeen {
    std::vector<std::string> Chat;
    std::vector<bool> System;
    std::vector<std::string> Toasts;
    float FeetX = 0, FeetZ = 0;
    std::int32_t FlyMode = -1;
    bool Grant = true;
    bool LogoForced = true;
    bool CardOpen = false;
};

TEST(WorldEventsEndToEndTest, ScriptedEventsReachTheChatToastsAndPlayer)
{
    TestFixtures::StateDirectory data;
    TestFixtures::ServedTestServer served(EventsServer());
    ASSERT_TRUE(Script(served, EventsScript));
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
            seen.Grant = app.Boot().Events().GodGranted();
            seen.LogoForced = app.Menu().Logo.ForcedVisible.has_value();
            seen.CardOpen = app.Boot().Talk().TalkUi().CardOpen();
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
    // A scripted run has no title menu, so no sign for the logo switch to force.
    EXPECT_FALSE(seen.LogoForced);
    EXPECT_TRUE(seen.CardOpen);
    EXPECT_NE(out.find("[time] ignored implausible TimeChangeMsg (1000 -> 100000 over 150 ms)"), std::string::npos)
        << out;
    EXPECT_NE(out.find("[logo] admin world logo OFF ignored - no title menu yet\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("[logo] admin forced world logo"), std::string::npos) << out;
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

// Joined from the title menu, the server switches the world logo off and on again: the menu's
// sign follows each switch, and the server played both.
TEST(WorldEventsEndToEndTest, TheServersLogoSwitchForcesTheTitleSignOffAndOnAgain)
{
    TestFixtures::StateDirectory data;
    TestFixtures::ServedTestServer served(EventsServer());
    ASSERT_TRUE(Script(served, "1500 LogoVisibilityMsg Visible=False\n3000 LogoVisibilityMsg Visible=True\n"));
    served.Start();

    bool played = false, sawOff = false, sawOnAfterOff = false, placedWhenOff = false;
    int framesAfter = 0;
    testing::internal::CaptureStdout();
    const std::vector<std::string> args = {
        "--connect", served.Address(), "--no-pregen", "--window-size", "320,200", "--view-distance", "8"};
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Render.push_back([&](double) {
            const MenuLogo& logo = app.Menu().Logo;
            // PLAY, once the title menu shows its sign over the backdrop.
            if (!played && app.State().WorldBuilt && app.Menu().Phase() == MenuPhase::Title && logo.Placed) {
                played = true;
                app.MenuBeginConnect();
            }
            if (logo.ForcedVisible == false && !sawOff) {
                sawOff = true;
                placedWhenOff = logo.Placed;
            }
            if (sawOff && logo.ForcedVisible == true)
                sawOnAfterOff = true;
            if ((sawOnAfterOff && ++framesAfter > 3) || app.ClockSeconds() > 240.0)
                app.Window().Close();
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    served.Stop();

    ASSERT_EQ(code, 0) << out;
    ASSERT_TRUE(played) << out;
    EXPECT_EQ(served.Server().ScriptPlayed, 2u);
    EXPECT_TRUE(sawOff) << out;
    EXPECT_TRUE(placedWhenOff);
    EXPECT_TRUE(sawOnAfterOff) << out;
    const auto off = out.find("[logo] admin forced world logo OFF\n");
    const auto on = out.find("[logo] admin forced world logo ON\n");
    ASSERT_NE(off, std::string::npos) << out;
    ASSERT_NE(on, std::string::npos) << out;
    EXPECT_LT(off, on);
    EXPECT_EQ(out.find("ignored - no title menu yet"), std::string::npos) << out;
}

// At the close of a joined run with the clock log on, the log holds the clock summary, the chunk
// verification and the transit prediction, in that order before the memory line; the server
// receives the chunk checks, full batches too. The server welcomes a second time to its
// seed meanwhile: the rebuilt world keeps its generation cache, and the cache is on disk at the end.
TEST(WorldEventsEndToEndTest, AJoinedRunEndsWithTheSummaryLinesAndKeepsItsCacheAcrossAReWelcome)
{
    TestFixtures::StateDirectory data;
    TestFixtures::ScopedEnv clockLog("KESTRELMOOR_CLOCKLOG", "1");
    // The switches are read once per process (CTest runs each case alone).
    ASSERT_TRUE(AppEnvironment::Process().ClockLog) << "the environment was read before this test set its switch";
    TestFixtures::ServedTestServer served(EventsServer(), std::chrono::milliseconds(500));
    ASSERT_TRUE(Script(served, "1000 WelcomeMsg Seed=4242 ActorId=1 SpawnX=8 SpawnY=40 SpawnZ=8\n"));
    served.Start();

    testing::internal::CaptureStdout();
    const std::vector<std::string> args = {"--connect",     served.Address(), "--smoke",         "150",
                                           "--window-size", "320,200",        "--view-distance", "8"};
    const int code = ClientMain::Run(args, {});
    const std::string out = testing::internal::GetCapturedStdout();
    served.Stop();
    ASSERT_EQ(code, 0) << out;

    const std::regex summary(R"(\[clocklog\] SUMMARY backSteps=\d+ worstBackStep=-?\d+\.\d{3}t \(-?\d+\.\dms\) )"
                             R"(interpBackSteps=\d+ worstInterpBackStep=-?\d+\.\d{3}t\n)");
    const std::regex verification(R"(\[client\] chunk verification: (\d+) checked, (\d+) corrected\n)");
    const std::regex prediction(R"(\[client\] transit prediction: \d+ vehicles, divergence [^\n]+\n)");
    const std::regex memory(R"(\[client\] GC memory at exit: \d+\.\d MB\n)");
    std::smatch s, v, p, m;
    ASSERT_TRUE(std::regex_search(out, s, summary)) << out;
    ASSERT_TRUE(std::regex_search(out, v, verification)) << out;
    ASSERT_TRUE(std::regex_search(out, p, prediction)) << out;
    ASSERT_TRUE(std::regex_search(out, m, memory)) << out;
    EXPECT_LT(s.position(), v.position());
    EXPECT_LT(v.position(), p.position());
    EXPECT_LT(p.position(), m.position());

    // The server's side: it received checks. The line counts those of the world built on the
    // second welcome, the server those of both worlds (and not the last ones still under way when
    // the connection closes), so neither count bounds the other.
    std::size_t received = 0;
    for (const auto& check : served.Server().ReceivedOf<Protocol::Messages::ChunkCheckMsg>())
        received += check.Entries.size();
    EXPECT_GT(received, 0u) << out;
    EXPECT_GT(std::stoul(v[1].str()), 0u) << out;
    EXPECT_EQ(v[2].str(), "0");

    // The second welcome rebuilt the world over the open cache.
    EXPECT_EQ(served.Server().ScriptPlayed, 1u);
    EXPECT_NE(out.find("[world] same-seed handoff (4242)"), std::string::npos) << out;
    EXPECT_EQ(out.find("[gencache] disabled"), std::string::npos) << out;
    EXPECT_GT(TestFixtures::DirectoryBytes(data.Root() / "4242" / "gencache"), 0u);
}

} // namespace
} // namespace Kestrelmoor::Client
