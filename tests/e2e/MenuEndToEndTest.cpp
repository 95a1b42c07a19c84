// The title menu over its backdrop, run in this process on the virtual display: a start without a
// world seed in an empty data directory opens it over seed 1337's world, arms the view gate and
// brings the invented buses (and trains, where the network routes them) to life; the same on every
// run. The day and night pictures of the title menu are taken with F10 through xdotool.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

// Seconds on the application clock after which a run that never got there ends.
constexpr double MenuRunBudgetSeconds = 120.0;

struct MenuRun {
    int ExitCode = -1;
    std::string Out;
    double FirstMenuFrameAt = -1.0;
    std::optional<double> GateReadyAt;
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
            run.GateReadyAt = app.Backdrop().GateReadyAt();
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
        // Until the transit is live and the gate has drained (or a minute has passed).
        const MenuRun run = RunMenu(args, [](GameApp& app) {
            return app.Backdrop().MenuTransitApplied &&
                   (app.Backdrop().GateReadyAt().has_value() || app.ClockSeconds() > 60.0);
        });
        ASSERT_EQ(run.ExitCode, 0) << run.Out;
        EXPECT_NE(run.Out.find("[menu] hero menu up - backdrop seed 1337 (spawn overlook - no pregen marker)\n"),
                  std::string::npos)
            << run.Out;
        EXPECT_NE(run.Out.find("[menu] backdrop time of day rolled: tick "), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("[bootreveal] view gate armed: "), std::string::npos) << run.Out;
        EXPECT_EQ(run.Out.find("[pregen] first start"), std::string::npos) << "--no-pregen";
        transit.push_back(TransitLine(run.Out));
        EXPECT_FALSE(transit.back().empty()) << run.Out;
        // The title menu made the player's identity.
        EXPECT_TRUE(std::filesystem::exists(data.Root() / "identity.json"));
        // Measured, not asserted: how long the start took to show the menu over the backdrop and
        // until the view gate drained.
        std::fprintf(stderr, "[measure] first title-menu frame at %.2f s; view gate drained %s\n", run.FirstMenuFrameAt,
                     run.GateReadyAt ? (std::to_string(*run.GateReadyAt) + " s").c_str() : "not within the run");
    }
    EXPECT_EQ(transit[0], transit[1]) << "the same trains and buses every run";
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
