// The title menu over its backdrop, run in this process on the virtual display: a start without a
// world seed in an empty data directory opens it over seed 1337's world and brings the invented
// buses (and trains, where the network routes them) to life; the same on every run. A warm launch
// (the seed's city already pregenerated) shows the boot curtain, which waits on the view gate and
// dissolves into the menu, leaving its pictures beside the screenshot path. The day and night
// pictures of the title menu are taken with F10 through xdotool.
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

#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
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

double MeanLuminance(const std::filesystem::path& bmp)
{
    std::string text;
    const std::string command = "convert '" + bmp.string() + "' -colorspace Gray -format '%[fx:255*mean]' info: 2>&1";
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[128];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            text += buffer;
        ::pclose(pipe);
    }
    std::istringstream in(text);
    double mean = -1.0;
    in >> mean;
    return mean;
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

} // namespace
} // namespace Kestrelmoor::Client
