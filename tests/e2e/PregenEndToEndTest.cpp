// First-start pregeneration in the real client on the virtual display, in a temporary data
// directory: the first start of a seed pregenerates until Escape (sent by xdotool like a player)
// skips it and the world starts; the next start resumes from the chunks already on disk; a marker
// that covers the spawn skips the pregeneration. Each run waits for conditions frame by frame.
#include <cstdlib>
#include <functional>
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

} // namespace
} // namespace Kestrelmoor::Client
