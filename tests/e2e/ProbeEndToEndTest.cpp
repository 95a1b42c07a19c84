// Probe runs of the real client in this process on the virtual display: a seeded smoke run whose
// status panel is stopped by the scripted stop, by two clicks on "NOT PROGRESSING", and by the
// keyboard in the panel opened at start. Each run must end by itself with exit code 4, the report
// and the UI-free screenshot in the artefact directory. Input goes in through xdotool like a
// player's; every wait is for a condition checked once a frame, never for wall-clock time.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
#include "fixtures/ScopedEnv.hpp"
#include "fixtures/ServedTestServer.hpp"
#include "fixtures/StateDirectory.hpp"
#include "fixtures/TempDirectory.hpp"
#include "protocol/Messages/TeleportRequestMsg.hpp"

namespace Kestrelmoor::Client {
namespace {

constexpr int KeyLeftControl = 341;
// A frame budget well beyond any of these runs; a run that stops progressing ends there.
constexpr int FrameBudget = 500;

struct ProbeStep {
    std::string Name;
    std::string Xdotool;
    std::function<bool(GameApp&)> Done;
};

struct ProbeRun {
    int ExitCode = -1;
    std::vector<std::string> Reached;
    std::string Err;
};

// The seeded smoke run of the probe tests, with its artefacts in `dir`, driven by the steps.
ProbeRun RunProbe(const std::filesystem::path& dir, const std::vector<std::string>& extra, std::vector<ProbeStep> steps)
{
    std::vector<std::string> args = {
        "--smoke",       "600",     "--world-seed", "7",   "--view-distance", "10",
        "--window-size", "640,360", "--fx",         "off", "--screenshot",    (dir / "s.bmp").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    ProbeRun run;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    run.ExitCode = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Render.push_back([&, index = std::size_t{0}, sent = false, frames = 0](double) mutable {
            if (++frames > FrameBudget) {
                ADD_FAILURE() << "the run did not end within " << FrameBudget << " frames";
                app.Window().Close();
                return;
            }
            if (index >= steps.size())
                return; // the probe ends the run by itself
            ProbeStep& step = steps[index];
            if (!sent) {
                sent = true;
                if (!step.Xdotool.empty() &&
                    std::system(("xdotool " + step.Xdotool + " >/dev/null 2>&1").c_str()) != 0) {
                    ADD_FAILURE() << "xdotool " << step.Xdotool << " failed";
                    app.Window().Close();
                    return;
                }
            }
            if (step.Done(app)) {
                run.Reached.push_back(step.Name);
                ++index;
                sent = false;
            }
        });
    });
    testing::internal::GetCapturedStdout();
    run.Err = testing::internal::GetCapturedStderr();
    return run;
}

std::vector<std::string> NamesOf(const std::vector<ProbeStep>& steps)
{
    std::vector<std::string> names;
    for (const ProbeStep& step : steps)
        names.push_back(step.Name);
    return names;
}

// Pixels of the right end of "NOT PROGRESSING" (beside the reason panel at 640 × 360) whose red
// stands out from green and blue the way the button's fill does.
int RedButtonPixels(const std::filesystem::path& bmp)
{
    int width = 0, height = 0, channels = 0;
    stbi_uc* data = stbi_load(bmp.string().c_str(), &width, &height, &channels, 3);
    if (data == nullptr || width != 640 || height != 360) {
        stbi_image_free(data);
        return -1;
    }
    int red = 0;
    for (int y = 122; y < 150; ++y)
        for (int x = 570; x < 622; ++x) {
            const stbi_uc* p = data + (y * width + x) * 3;
            if (p[0] > p[1] + 30 && p[0] > p[2] + 30)
                ++red;
        }
    stbi_image_free(data);
    return red;
}

// The world is there and the panel has begun: the first 20 frames with the world built.
std::function<bool(GameApp&)> WorldShown()
{
    return [frames = 0](GameApp& app) mutable {
        if (app.State().WorldBuilt && app.Probes().Status().Active())
            ++frames;
        return frames >= 20;
    };
}

void ExpectStopArtefacts(const std::filesystem::path& dir, const ProbeRun& run)
{
    EXPECT_TRUE(std::filesystem::exists(dir / "probe-feedback.txt")) << run.Err;
    EXPECT_NE(run.Err.find("[probe] UI-free stop screenshot saved: " + (dir / "probe-feedback.bmp").string()),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(RedButtonPixels(dir / "probe-feedback.bmp"), 0) << "the stop screenshot shows the panel";
}

TEST(ProbeEndToEndTest, TheScriptedStopEndsTheRunWithTheReportAndAPanelFreeScreenshot)
{
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    TestFixtures::ScopedEnv stop("KESTRELMOOR_PROBE_STOP_TEST", "5");
    const ProbeRun run = RunProbe(dir.Path(), {}, {});
    EXPECT_EQ(run.ExitCode, 4) << run.Err;
    EXPECT_NE(
        run.Err.find("[probe] ABORT - user flagged no-progress via scripted-test at step 1/1 ('RENDERING FRAMES')"),
        std::string::npos)
        << run.Err;
    ExpectStopArtefacts(dir.Path(), run);
    const std::string text = TestFixtures::StateDirectory::Read(dir.Path() / "probe-feedback.txt");
    EXPECT_EQ(
        text.rfind("PROBE FEEDBACK: WRONG PLACE | line one: the harness stopped me here to prove the box.\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("user note      :\r\n"
                        "    line one: the harness stopped me here to prove the box.\r\n"
                        "    line two: this message spans several lines"),
              std::string::npos);
    EXPECT_NE(text.find("    line three: submitting now via the scripted Ctrl+Enter path.\r\n"), std::string::npos);
    EXPECT_NE(text.find("stopped via    : scripted-test\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"Reason\": \"WRONG PLACE\""), std::string::npos);
}

TEST(ProbeEndToEndTest, TwoClicksOnNotProgressingStopTheRunUnspecifiedViaMouse)
{
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    std::vector<ProbeStep> steps = {
        {"the world is shown under the panel", "", WorldShown()},
        // The right end of the button, clear of the reason buttons that overlap it at 640 × 360.
        {"the first click arms the panel",
         "search --sync --name '^Kestrelmoor$' windowfocus --sync mousemove --sync --window %1 600 135 click 1",
         [](GameApp& app) {
             if (app.Probes().Status().FeedbackState != Probes::ProbeStatus::FeedbackArmed)
                 return false;
             app.Probes().RequestProbeShot();
             return true;
         }},
        {"a screenshot shows the reason panel and the button", "",
         [&](GameApp&) { return std::filesystem::exists(dir.Path() / "s.bmp"); }},
        {"the second click aborts", "click 1", [](GameApp& app) { return app.Probes().Stop().Aborted(); }},
    };
    const std::vector<std::string> names = NamesOf(steps);
    const ProbeRun run = RunProbe(dir.Path(), {}, std::move(steps));
    EXPECT_EQ(run.Reached, names);
    EXPECT_EQ(run.ExitCode, 4) << run.Err;
    EXPECT_GT(RedButtonPixels(dir.Path() / "s.bmp"), 100) << "the screenshot with the HUD lacks the button";
    ExpectStopArtefacts(dir.Path(), run);
    const std::string text = TestFixtures::StateDirectory::Read(dir.Path() / "probe-feedback.txt");
    EXPECT_EQ(text.rfind("PROBE FEEDBACK: UNSPECIFIED\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("stopped via    : mouse\r\n"), std::string::npos);
    EXPECT_EQ(text.find("user note"), std::string::npos);
}

TEST(ProbeEndToEndTest, TheKeyboardPicksAReasonWritesANoteAndSendsItWithControlEnter)
{
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    std::vector<ProbeStep> steps = {
        {"the panel is open at start", "",
         [shown = WorldShown()](GameApp& app) mutable {
             return shown(app) && app.Probes().Status().FeedbackState == Probes::ProbeStatus::FeedbackArmed;
         }},
        {"key 2 picks WRONG PLACE", "search --sync --name '^Kestrelmoor$' windowfocus --sync key 2",
         [](GameApp& app) { return app.Probes().Status().ReasonIndex == 2; }},
        {"typed characters make the note", "type 'stuck at the fence'",
         [](GameApp& app) { return app.Probes().Stop().NoteInput() == "stuck at the fence"; }},
        {"Control is held", "keydown ctrl", [](GameApp& app) { return app.Window().IsKeyDown(KeyLeftControl); }},
        // The window closes one frame later; the virtual display goes with the test, Control with it.
        {"Enter with Control sends it", "key Return", [](GameApp& app) { return app.Probes().Stop().Aborted(); }},
    };
    const std::vector<std::string> names = NamesOf(steps);
    const ProbeRun run = RunProbe(dir.Path(), {"--open-probe-panel"}, std::move(steps));
    EXPECT_EQ(run.Reached, names);
    EXPECT_EQ(run.ExitCode, 4) << run.Err;
    ExpectStopArtefacts(dir.Path(), run);
    const std::string text = TestFixtures::StateDirectory::Read(dir.Path() / "probe-feedback.txt");
    EXPECT_EQ(text.rfind("PROBE FEEDBACK: WRONG PLACE | stuck at the fence\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("stopped via    : keyboard\r\n"), std::string::npos);
    EXPECT_NE(text.find("user note      :\r\n    stuck at the fence\r\n"), std::string::npos);
}

// The swim probe joined to the loopback server, which puts the player 1,100 voxels inland of the
// east coast of seed 7's island (no spawn of any seed has deep water within the probe's reach, so
// the run goes online, where the server chooses the spawn). The probe finds the coast, asks the
// server for the drop point and places the player there, waits for the chunks, drops it into the
// sea and judges the sink. The coast's water is 10 voxels deep and the player sinks at 3 voxels a
// second, so it rests on the sea floor when the sink is judged five seconds later: the stage fails
// with a velocity of 0, on standard error, exit code 3.
TEST(ProbeEndToEndTest, TheSwimProbeFindsTheCoastDropsThePlayerIntoTheSeaAndJudgesTheSink)
{
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    TestServer::TestServerConfig config;
    config.Seed = 7;
    config.SpawnX = 2200;
    config.SpawnY = 40;
    config.SpawnZ = 8;
    TestFixtures::ServedTestServer served(config);
    served.Start();
    const std::vector<std::string> args = {"--connect",
                                           served.Address(),
                                           "--swim-probe",
                                           "--view-distance",
                                           "10",
                                           "--window-size",
                                           "640,360",
                                           "--fx",
                                           "off",
                                           "--screenshot",
                                           (dir.Path() / "s.bmp").string()};
    bool swam = false;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Render.push_back([&](double) { swam = swam || app.State().Player.Swimming; });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    served.Stop();

    EXPECT_NE(out.find("[swimprobe] site: entry (3302,9) water Y 0, shore (3297,1,9)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[probe] step 3/5: DROPPED IN - VERIFYING BUOYANT SLOW SINK (NO INPUT)"), std::string::npos)
        << out;
    // The drop point, 12 voxels above the surface, in 1/256 voxels with the teleport code.
    const auto requests = served.Server().ReceivedOf<Protocol::Messages::TeleportRequestMsg>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].X, 3301 * 256 + 128);
    EXPECT_EQ(requests[0].Y, 13 * 256);
    EXPECT_EQ(requests[0].Z, 8 * 256 + 128);
    EXPECT_EQ(requests[0].Code, 8);
    EXPECT_TRUE(swam);
    EXPECT_EQ(err.find("never entered swim mode"), std::string::npos) << err;
    EXPECT_NE(err.find("[swimprobe] FAIL - sink velocity 0.00 vox/s, expected a gentle buoyant sink near -3\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(code, 3);
}

} // namespace
} // namespace Kestrelmoor::Client
