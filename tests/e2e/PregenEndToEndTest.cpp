// First-start pregeneration in the real client on the virtual display, in a temporary data
// directory: the first start of a seed pregenerates until Escape (sent by xdotool like a player)
// skips it and the world starts; the next start resumes from the chunks already on disk; a marker
// that covers the spawn skips the pregeneration. Each run waits for conditions frame by frame.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
#include "client/state/PregenMarker.hpp"
#include "fixtures/SmallPregenWorld.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

// A guard against a run that stops progressing, on the application clock; no condition below
// waits for a time.
constexpr double PregenRunGuardSeconds = 400.0;

const std::vector<std::string> PregenArgs = {"--world-seed",    "4242", "--window-size", "320,200",
                                             "--view-distance", "6",    "--gen-workers", "2"};

bool SendEscape()
{
    return std::system("xdotool search --sync --name '^Kestrelmoor$' windowfocus --sync key Escape >/dev/null 2>&1") ==
           0;
}

// One start of the client: Escape once the runner has processed `escapeAfter` chunks (never with
// a negative count), then closes once the world is built. Returns the standard output.
std::string StartClient(std::int32_t escapeAfter, bool& worldStarted)
{
    worldStarted = false;
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(PregenArgs, [&](GameApp& app) {
        app.Window().Render.push_back([&app, &worldStarted, escapeAfter, sent = false](double) mutable {
            if (app.ClockSeconds() > PregenRunGuardSeconds) {
                ADD_FAILURE() << "the run stopped progressing";
                app.Window().Close();
                return;
            }
            const PregenRunner* runner = app.Pregen().Running();
            if (!sent && escapeAfter >= 0 && runner != nullptr && runner->Done() >= escapeAfter) {
                sent = true;
                EXPECT_TRUE(SendEscape());
            }
            if (app.State().WorldBuilt) {
                worldStarted = true;
                app.Window().Close();
            }
        });
    });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    return out;
}

bool Has(const std::string& out, const std::string& line)
{
    return out.find(line) != std::string::npos;
}

TEST(PregenEndToEndTest, FirstStartPregeneratesUntilEscapeTheNextResumesAndAMarkerSkips)
{
    TestFixtures::StateDirectory data;
    bool started = false;

    const std::string first = StartClient(200, started);
    EXPECT_TRUE(started);
    EXPECT_TRUE(Has(first, "[pregen] first start for seed 4242: pre-generating 2000 vox (500 m) around the spawn "
                           "station\n"))
        << first;
    EXPECT_TRUE(std::regex_search(first, std::regex(R"(\[pregen\] \d+ chunks on 2 workers\.\.\.\n)"))) << first;
    EXPECT_TRUE(Has(first, "[pregen] ESC pressed - skipping (chunks generated so far are kept)\n")) << first;
    EXPECT_TRUE(Has(first, "[pregen] skipped/incomplete - no marker; next launch resumes\n")) << first;
    EXPECT_FALSE(PregenMarker::TryRead(4242).has_value());

    const std::string second = StartClient(200, started);
    EXPECT_TRUE(started);
    std::smatch hits;
    ASSERT_TRUE(std::regex_search(second, hits, std::regex(R"(\[pregen\] \d+/\d+ chunks in .* hits=(\d+) )")))
        << second;
    EXPECT_GT(std::stoll(hits[1].str()), 0) << second;

    TestFixtures::MarkerOf(4242, 8, 8, 3000).Write();
    const std::string third = StartClient(-1, started);
    EXPECT_TRUE(started);
    EXPECT_TRUE(Has(third, "[pregen] marker present for seed 4242 (center (8,8) r=3000) - skipping pregen\n")) << third;
    EXPECT_FALSE(Has(third, "first start for seed"));
}

TEST(PregenEndToEndTest, TheSplashShowsWhileTheRunWorksAndItsShotIsSavedBesideTheScreenshotOnce)
{
    TestFixtures::StateDirectory data;
    const std::filesystem::path shot = data.DataDir() / "shots" / "run.bmp";
    std::filesystem::create_directories(shot.parent_path());
    std::vector<std::string> args = PregenArgs;
    args.insert(args.end(), {"--screenshot", shot.string(), "--pregen-radius", "200"});
    bool pregenerated = false;
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Render.push_back([&app, &pregenerated](double) {
            if (app.ClockSeconds() > PregenRunGuardSeconds) {
                ADD_FAILURE() << "the run stopped progressing";
                app.Window().Close();
                return;
            }
            pregenerated = pregenerated || app.Pregen().Running() != nullptr;
            if (app.State().WorldBuilt)
                app.Window().Close();
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0) << out;
    ASSERT_TRUE(pregenerated) << out;
    const std::filesystem::path pregenShot = data.DataDir() / "shots" / "run-pregen.bmp";
    ASSERT_TRUE(std::filesystem::exists(pregenShot)) << out;
    // A 320 x 200 BMP of the splash: 32-bit pixels, bottom row first, BGRA. Its top-left corner
    // is the splash background (0.02, 0.035, 0.075).
    std::ifstream file(pregenShot, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 54u + 320u * 200u * 4u);
    const std::size_t topLeft = 54u + (199u * 320u) * 4u;
    EXPECT_NEAR(static_cast<unsigned char>(bytes[topLeft + 2]), 5, 2);  // red
    EXPECT_NEAR(static_cast<unsigned char>(bytes[topLeft + 1]), 9, 2);  // green
    EXPECT_NEAR(static_cast<unsigned char>(bytes[topLeft + 0]), 19, 2); // blue
    // The progress text (cream and white) shows somewhere in the picture.
    int bright = 0;
    for (std::size_t i = 54; i + 3 < bytes.size(); i += 4)
        bright += static_cast<unsigned char>(bytes[i + 2]) > 200 ? 1 : 0;
    EXPECT_GT(bright, 100);
    // No screenshot of the final frame: this run is no smoke run.
    EXPECT_FALSE(std::filesystem::exists(shot));
}

} // namespace
} // namespace Kestrelmoor::Client
