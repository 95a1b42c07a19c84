// The title menu over its backdrop, run in this process on the virtual display: a start without a
// world seed in an empty data directory opens it over seed 1337's world and brings the invented
// buses (and trains, where the network routes them) to life; the same on every run. A warm launch
// (the seed's city already pregenerated) shows the boot curtain, which waits on the view gate and
// dissolves into the menu, leaving its pictures beside the screenshot path. The day and night
// pictures of the title menu are taken with F10 through xdotool. Keys typed through xdotool walk
// the pages, change a setting, join a loopback test server with PLAY and return from the game to
// the title menu.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestServer.hpp"
#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
#include "client/state/ClientSettingsStore.hpp"
#include "client/state/ServerSeedMemory.hpp"
#include "client/world/DevPatternWorld.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "fixtures/ServedTestServer.hpp"
#include "fixtures/SmallPregenWorld.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

// Seconds on the application clock after which a run that never got there ends.
constexpr double MenuRunBudgetSeconds = 120.0;

struct MenuRun {
    int ExitCode = -1;
    std::string Out;
    double FirstMenuFrameAt = -1.0;
    bool TransitApplied = false;
};

// Runs the client with `args` until `done` holds (checked every frame with a world) or the
// budget is spent, then closes the window as a user would.
MenuRun RunMenu(const std::vector<std::string>& args, const std::function<bool(GameApp&)>& done)
{
    MenuRun run;
    testing::internal::CaptureStdout();
    run.ExitCode = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Render.push_back([&app, &run, &done](double) {
            const double now = app.ClockSeconds();
            if (run.FirstMenuFrameAt < 0.0 && app.State().WorldBuilt && app.MenuOverlayVisible())
                run.FirstMenuFrameAt = now;
            run.TransitApplied = app.Backdrop().MenuTransitApplied;
            if ((app.State().WorldBuilt && done(app)) || now > MenuRunBudgetSeconds)
                app.Window().Close();
        });
    });
    run.Out = testing::internal::GetCapturedStdout();
    return run;
}

std::string TransitLine(const std::string& out)
{
    std::smatch match;
    const std::regex live(
        R"(\[menu\] backdrop transit live: (\d+) trains \+ (\d+) buses \(\d+ hulls\) predicted from seed 1337)");
    return std::regex_search(out, match, live) ? match[1].str() + " " + match[2].str() : "";
}

TEST(MenuEndToEndTest, AStartWithoutASeedOpensTheTitleMenuOverSeed1337AndItsTransitIsTheSameTwice)
{
    const std::vector<std::string> args = {"--no-pregen", "--window-size", "480,270", "--view-distance", "10"};
    std::vector<std::string> transit;
    for (int attempt = 0; attempt < 2; ++attempt) {
        TestFixtures::StateDirectory data;
        // Until the transit is live.
        const MenuRun run = RunMenu(args, [](GameApp& app) { return app.Backdrop().MenuTransitApplied; });
        ASSERT_EQ(run.ExitCode, 0) << run.Out;
        EXPECT_NE(run.Out.find("[menu] hero menu up - backdrop seed 1337 (spawn overlook - no pregen marker)\n"),
                  std::string::npos)
            << run.Out;
        EXPECT_NE(run.Out.find("[menu] backdrop time of day rolled: tick "), std::string::npos) << run.Out;
        // Neither warm nor pregenerated: no curtain, so nothing asks the view gate.
        EXPECT_EQ(run.Out.find("[bootreveal] "), std::string::npos) << run.Out;
        EXPECT_EQ(run.Out.find("[pregen] first start"), std::string::npos) << "--no-pregen";
        transit.push_back(TransitLine(run.Out));
        EXPECT_FALSE(transit.back().empty()) << run.Out;
        // The title menu made the player's identity.
        EXPECT_TRUE(std::filesystem::exists(data.Root() / "identity.json"));
        // Measured, not asserted: how long the start took to show the menu over the backdrop.
        std::fprintf(stderr, "[measure] first title-menu frame at %.2f s\n", run.FirstMenuFrameAt);
    }
    EXPECT_EQ(transit[0], transit[1]) << "the same trains and buses every run";
}

// The top-left pixel of a 32-bit BMP (bottom row first, BGRA) as red, green, blue.
std::array<int, 3> TopLeftPixel(const std::filesystem::path& bmp, int width, int height)
{
    std::ifstream file(bmp, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t at = 54u + static_cast<std::size_t>((height - 1) * width) * 4u;
    if (bytes.size() != 54u + static_cast<std::size_t>(width * height) * 4u)
        return {-1, -1, -1};
    return {static_cast<unsigned char>(bytes[at + 2]), static_cast<unsigned char>(bytes[at + 1]),
            static_cast<unsigned char>(bytes[at])};
}

TEST(MenuEndToEndTest, AWarmLaunchHidesTheMenuUnderTheCurtainUntilTheViewGateLetsItDissolve)
{
    TestFixtures::StateDirectory data;
    TestFixtures::MarkerOf(1337, 8, 8, 3000, {8, 80, 8}).Write();
    const std::filesystem::path shot = data.DataDir() / "boot.bmp";
    bool curtainSeen = false;
    bool hidingWhileUp = true;
    double dissolvedAt = -1.0;
    const MenuRun run = RunMenu(
        {"--window-size", "320,180", "--view-distance", "8", "--time-ticks", "432000", "--screenshot", shot.string()},
        [&](GameApp& app) {
            const BootReveal::Phase phase = app.Reveal().CurrentPhase();
            const double now = app.ClockSeconds();
            if (phase != BootReveal::Phase::None && phase != BootReveal::Phase::Dissolving) {
                curtainSeen = true;
                hidingWhileUp = hidingWhileUp && app.BootSplashHidingMenu();
            }
            if (curtainSeen && phase == BootReveal::Phase::None && dissolvedAt < 0.0)
                dissolvedAt = now;
            // Past the post-reveal report, five seconds after the dissolve.
            return dissolvedAt >= 0.0 && now > dissolvedAt + 5.5;
        });
    ASSERT_EQ(run.ExitCode, 0) << run.Out;
    EXPECT_TRUE(curtainSeen) << run.Out;
    EXPECT_TRUE(hidingWhileUp);
    ASSERT_GE(dissolvedAt, 0.0) << run.Out;
    EXPECT_NE(run.Out.find("[pregen] marker present for seed 1337 (center (8,8) r=3000) - skipping pregen\n"),
              std::string::npos)
        << run.Out;
    const std::vector<std::string> lines = {
        R"(\[bootreveal\] warm launch - logo fades in centered; menu warms behind the splash\n)",
        R"(\[bootreveal\] warm fade-in landed - centered hold, waiting on the queue-drain gate\n)",
        R"(\[bootreveal\] view gate armed: \d+ near \+ \d+ far frustum chunks \(mesh-queue promotion on\)\n)",
        R"(\[bootreveal\] backdrop view (ready after \d+\.\ds - revealing|not ready within 30s - revealing anyway) )"
        R"(\(\d+ view chunks still unready\)\n)",
        R"(\[bootreveal\] splash dissolved - hero menu live\n)",
        R"(\[bootreveal\] post-reveal in-view first-mesh count: \d+ \(of \d+ unready at reveal; target 0\); )"
        R"(vista tiles at reveal \d+, delta since (\+\d+|-\d+|0)\n)",
    };
    // Each line after the one before.
    auto from = run.Out.cbegin();
    for (const std::string& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(from, run.Out.cend(), match, std::regex(line))) << line << "\n" << run.Out;
        from = match[0].second;
    }
    // The curtain's pictures: the splash background in the corner while it covers the menu, the
    // backdrop's sky once it has gone.
    for (const char* tag : {"warmfade", "center", "reveal", "menu"})
        EXPECT_TRUE(std::filesystem::exists(data.DataDir() / (std::string("boot-") + tag + ".bmp"))) << tag;
    const std::array<int, 3> splash = TopLeftPixel(data.DataDir() / "boot-center.bmp", 320, 180);
    EXPECT_NEAR(splash[0], 5, 2);
    EXPECT_NEAR(splash[1], 9, 2);
    EXPECT_NEAR(splash[2], 19, 2);
    const std::array<int, 3> menu = TopLeftPixel(data.DataDir() / "boot-menu.bmp", 320, 180);
    EXPECT_GT(menu[0] + menu[1] + menu[2], 60) << "the sky over the backdrop";
}

// The F10 picture of the title menu once its transit is live, at a given world time.
std::filesystem::path TitleMenuShot(const TestFixtures::StateDirectory& data, const std::string& name,
                                    const std::string& ticks)
{
    const std::filesystem::path shot = data.DataDir() / name;
    bool pressed = false;
    const MenuRun run = RunMenu({"--no-pregen", "--window-size", "640,360", "--view-distance", "10", "--time-ticks",
                                 ticks, "--screenshot", shot.string()},
                                [&](GameApp& app) {
                                    if (!app.Backdrop().MenuTransitApplied || app.ClockSeconds() < 8.0)
                                        return false;
                                    if (!pressed)
                                        pressed = std::system("xdotool search --sync --name '^Kestrelmoor$' "
                                                              "windowfocus --sync key F10 >/dev/null 2>&1") == 0;
                                    return pressed && std::filesystem::exists(shot);
                                });
    EXPECT_EQ(run.ExitCode, 0) << run.Out;
    EXPECT_EQ(run.Out.find("[menu] backdrop time of day rolled"), std::string::npos) << "--time-ticks keeps the hour";
    EXPECT_TRUE(std::filesystem::exists(shot)) << run.Out;
    return shot;
}

// One number ImageMagick reports of a picture: `operations` on it, then the `format` of the result.
double PictureFigure(const std::filesystem::path& bmp, const std::string& operations, const std::string& format)
{
    std::string text;
    const std::string command = "convert '" + bmp.string() + "' " + operations + " -format '" + format + "' info: 2>&1";
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[128];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            text += buffer;
        ::pclose(pipe);
    }
    std::istringstream in(text);
    double figure = -1.0;
    in >> figure;
    return figure;
}

double MeanLuminance(const std::filesystem::path& bmp)
{
    return PictureFigure(bmp, "-colorspace Gray", "%[fx:255*mean]");
}

// The share of a box's pixels in the status line's red (strong red, little green and blue).
double RedShare(const std::filesystem::path& bmp, int x, int y, int w, int h)
{
    return PictureFigure(bmp,
                         "-crop " + std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                             std::to_string(y) + " -fx '(r>0.8 && g<0.6 && b<0.5)'",
                         "%[fx:mean]");
}

TEST(MenuEndToEndTest, TheTitleMenuByDayIsBrighterThanAtNight)
{
    TestFixtures::StateDirectory data;
    const std::filesystem::path day = TitleMenuShot(data, "menu-day.bmp", "432000");
    const std::filesystem::path night = TitleMenuShot(data, "menu-night.bmp", "0");
    const double dayLuminance = MeanLuminance(day);
    const double nightLuminance = MeanLuminance(night);
    EXPECT_GT(dayLuminance, 0.0);
    EXPECT_GT(dayLuminance, nightLuminance + 20.0) << day << " " << night;
}

bool SendKeys(const std::string& args)
{
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// One step of a scripted run: what to send when it begins, and what ends it (checked each frame).
struct MenuStep {
    std::string Name;
    std::string Keys;
    std::function<bool(GameApp&)> Done;
};

// A key the fixed step polls (its repeat fires once it is seen held): pressed, held until its
// repeat has fired, released and waited for, again and again until `goal` holds. A press held
// over a slow frame may fire twice; the goal, not a count of presses, ends the step.
std::function<bool(GameApp&)> TapUntil(std::string key, std::function<const KeyRepeat&(GameApp&)> repeat,
                                       std::function<bool(GameApp&)> goal)
{
    return [key, repeat, goal, stage = 0](GameApp& app) mutable {
        if (stage == 0) {
            if (goal(app))
                return true;
            if (!SendKeys("keydown " + key)) {
                ADD_FAILURE() << "keydown " << key;
                return true;
            }
            stage = 1;
        } else if (stage == 1 && repeat(app).Held) {
            SendKeys("keyup " + key);
            stage = 2;
        } else if (stage == 2 && !repeat(app).Held) {
            stage = 0;
        }
        return false;
    };
}

const KeyRepeat& DownRepeat(GameApp& app)
{
    return app.MenuControls().RepeatDown;
}

const KeyRepeat& RightRepeat(GameApp& app)
{
    return app.MenuControls().RepeatRight;
}

std::function<bool(GameApp&)> RowSelected(std::string id)
{
    return [id](GameApp& app) { return app.Menu().Model().SelectedId() == id; };
}

// Runs the steps in order from the frame callback with the pattern world's generator plugged in
// (it streams at once); returns the names of the steps reached. A run that stops progressing ends
// after `budgetSeconds` of the application clock.
std::vector<std::string> RunMenuSteps(const std::vector<std::string>& args, std::vector<MenuStep>& steps,
                                      std::string& out, double budgetSeconds = 150.0)
{
    std::vector<std::string> reached;
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Boot().UseGenerator([](std::uint64_t) -> World::GeneratedChunkSource::Generator {
            auto pattern = std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed);
            return [pattern](const Core::Worlds::ChunkCoord& c) { return pattern->TryGetChunk(c); };
        });
        app.Window().Render.push_back([&, index = std::size_t{0}, sent = false](double) mutable {
            if (index >= steps.size() || app.ClockSeconds() > budgetSeconds) {
                app.Window().Close();
                return;
            }
            MenuStep& step = steps[index];
            if (!sent) {
                sent = true;
                if (!step.Keys.empty() && !SendKeys(step.Keys)) {
                    ADD_FAILURE() << "xdotool " << step.Keys;
                    app.Window().Close();
                    return;
                }
            }
            if (step.Done(app)) {
                reached.push_back(step.Name);
                ++index;
                sent = false;
            }
        });
    });
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    return reached;
}

std::vector<std::string> StepNames(const std::vector<MenuStep>& steps)
{
    std::vector<std::string> names;
    for (const MenuStep& step : steps)
        names.push_back(step.Name);
    return names;
}

bool TitleMenuUp(GameApp& app)
{
    return app.State().WorldBuilt && app.Menu().Phase() == MenuPhase::Title &&
           app.Menu().Model().Screen == MenuScreen::Main;
}

TEST(MenuEndToEndTest, KeysWalkToTheOptionsFlipFastTravelInTheSettingsAndEscapeReturnsToTheMainPage)
{
    TestFixtures::StateDirectory data;
    const std::filesystem::path settings = data.Root() / "settings.json";
    std::vector<MenuStep> steps = {
        {"the title menu", "", TitleMenuUp},
        {"Down Down", "", TapUntil("Down", DownRepeat, RowSelected("options"))},
        {"Return opens the options", "key Return",
         [](GameApp& app) { return app.Menu().Model().Screen == MenuScreen::Options; }},
        {"Down Down", "", TapUntil("Down", DownRepeat, RowSelected("fast-travel"))},
        {"Right flips fast travel in the file", "",
         TapUntil("Right", RightRepeat,
                  [&](GameApp&) {
                      return std::filesystem::exists(settings) && ClientSettingsStore::Load(settings).FastTravel;
                  })},
        {"Escape returns to the main page", "key Escape",
         [](GameApp& app) { return app.Menu().Model().Screen == MenuScreen::Main; }},
    };
    std::string out;
    const std::vector<std::string> reached =
        RunMenuSteps({"--no-pregen", "--window-size", "480,270", "--view-distance", "10"}, steps, out);
    EXPECT_EQ(reached, StepNames(steps)) << out;
    EXPECT_TRUE(ClientSettingsStore::Load(settings).FastTravel);
}

TEST(MenuEndToEndTest, PlayJoinsTheServerEscapePausesAndReturnToMenuFadesBackWithTheServerRemembered)
{
    TestFixtures::StateDirectory data;
    TestServer::TestServerConfig config;
    config.Seed = 4242;
    config.SpawnX = 8;
    config.SpawnY = 40;
    config.SpawnZ = 8;
    TestFixtures::ServedTestServer served(config);
    served.Start();
    std::vector<MenuStep> steps = {
        {"the title menu", "", TitleMenuUp},
        {"Return (PLAY) reaches the game", "key Return",
         [](GameApp& app) { return app.Menu().Phase() == MenuPhase::InGame; }},
        {"Escape pauses", "key Escape", [](GameApp& app) { return app.Menu().Phase() == MenuPhase::Paused; }},
        {"to RETURN TO MENU", "", TapUntil("Down", DownRepeat, RowSelected("return-to-menu"))},
        {"Return fades back to the title menu", "key Return",
         [](GameApp& app) { return app.Menu().Phase() == MenuPhase::Title && !app.JoinFlightState().Fade().Active(); }},
    };
    std::string out;
    std::uint64_t backdropSeed = 0;
    steps.push_back({"the new backdrop", "", [&](GameApp& app) {
                         backdropSeed = app.Backdrop().MenuBackdropSeed;
                         return !app.Options().Online();
                     }});
    const std::vector<std::string> reached = RunMenuSteps(
        {"--connect", served.Address(), "--no-pregen", "--window-size", "480,270", "--view-distance", "10"}, steps,
        out);
    served.Stop();
    EXPECT_EQ(reached, StepNames(steps)) << out;
    EXPECT_NE(out.find("[menu] connecting to " + served.Address() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[menu] session active - handing over to the game\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[menu] returning to menu (user request) - fading out\n"), std::string::npos) << out;
    // The server just left is remembered, and its seed grows the new backdrop.
    const std::vector<ServerRecord> records = ServerSeedMemory::Load(data.Root() / "servers.json");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].HostPort, served.Address());
    EXPECT_EQ(records[0].Seed, 4242u);
    EXPECT_EQ(backdropSeed, 4242u);
}

TEST(MenuEndToEndTest, PlayToAPortNobodyAnswersShowsTheServerUnreachable)
{
    TestFixtures::StateDirectory data;
    // A port that was just free: nobody answers there.
    std::uint16_t port = 0;
    {
        TestServer::TestServer probe(TestServer::TestServerConfig{});
        port = probe.Port();
    }
    ASSERT_NE(port, 0);
    const std::filesystem::path shot = data.DataDir() / "unreachable.bmp";
    std::vector<MenuStep> steps = {
        {"the title menu", "", TitleMenuUp},
        {"Return (PLAY) connects", "key Return",
         [](GameApp& app) { return app.Menu().Phase() == MenuPhase::Connecting; }},
        {"the attempt fails", "",
         [](GameApp& app) {
             return app.Menu().Phase() == MenuPhase::Title &&
                    app.Menu().Model().Status == "CONNECTION FAILED - SERVER UNREACHABLE";
         }},
        {"F10 takes the picture", "key F10", [&](GameApp&) { return std::filesystem::exists(shot); }},
    };
    std::string out;
    const std::string address = "127.0.0.1:" + std::to_string(port);
    const std::vector<std::string> reached =
        RunMenuSteps({"--connect", address, "--no-pregen", "--window-size", "960,800", "--view-distance", "10",
                      "--screenshot", shot.string()},
                     steps, out);
    EXPECT_EQ(reached, StepNames(steps)) << out;
    EXPECT_NE(out.find("[menu] back to menu: CONNECTION FAILED - SERVER UNREACHABLE\n"), std::string::npos) << out;
    // The line is drawn in its red under the panel: 38 characters of scale 2, centred, 14 pixels
    // below the panel's bottom (the panel of six rows is 360 high and sits at 320 of 800).
    EXPECT_GT(RedShare(shot, 480 - 228, 694, 456, 14), 0.1) << shot;
}

} // namespace
} // namespace Kestrelmoor::Client
