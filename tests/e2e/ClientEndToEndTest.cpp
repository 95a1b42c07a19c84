// Runs the real client executable on the virtual display with a temporary data directory and
// checks exit codes, log lines, written files and the screenshot; the last test runs the main
// routine in this process to raise an error inside the update callback.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include "TestServer.hpp"
#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
#include "core/LittleEndian.hpp"
#include "fixtures/StateDirectory.hpp"
#include "fixtures/TempDirectory.hpp"
#include "fixtures/TerrainChunk.hpp"
#include "protocol/MessageTypes.hpp"

namespace Kestrelmoor::Client {
namespace {

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct RunResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Starts the client in `dir` with KESTRELMOOR_DATA_DIR = dir and the given extra environment.
RunResult RunClient(const std::filesystem::path& dir, const std::vector<std::string>& args, const std::string& env = "")
{
    std::string command = "cd " + Quote(dir.string()) +
                          " && env -u KESTRELMOOR_FRAMELOG KESTRELMOOR_DATA_DIR=" + Quote(dir.string()) + " " + env +
                          " " + Quote(KESTRELMOOR_CLIENT_EXE);
    for (const std::string& arg : args)
        command += " " + Quote(arg);
    command += " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    RunResult result;
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Out = ReadText(dir / "stdout.txt");
    result.Err = ReadText(dir / "stderr.txt");
    return result;
}

std::string Refusal(const std::string& argument)
{
    return "Unknown or malformed client argument '" + argument +
           "' \xE2\x80\x94 refusing to run a misconfigured scripted session. See ClientOptions for the flag list.";
}

// Output of a shell command.
std::string Capture(const std::string& command)
{
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    ::pclose(pipe);
    return out;
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(ClientEndToEndTest, RefusedArgumentsExitTwoBeforeAnyWindowOrStateFile)
{
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "Kestrelmoor::Core::ArgumentError: " + Refusal("--bogus")},
        {{"--smoke", "--view-distance", "far"}, "Kestrelmoor::Core::ArgumentError: " + Refusal("--view-distance")},
        {{"--connect", "example.org:70000"}, "Kestrelmoor::Core::ArgumentError: " + Refusal("--connect")},
        {{"--follow", "-1"}, "Kestrelmoor::Core::ArgumentOutOfRangeError: '-1'"},
    };
    for (const Case& c : cases) {
        TestFixtures::TempDirectory dir;
        const RunResult run = RunClient(dir.Path(), c.Args);
        EXPECT_EQ(run.ExitCode, 2) << c.Args.front();
        EXPECT_EQ(run.Err.rfind(c.Message, 0), 0u) << run.Err;
        // The stack trace follows the message.
        EXPECT_NE(run.Err.find("\n  at "), std::string::npos) << run.Err;
        // The load callback never ran, so no window was opened.
        EXPECT_EQ(run.Out, "");
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "data-client"));
    }
}

TEST(ClientEndToEndTest, SmokeRunSavesTheFinalFrameAsABmpOfTheWindowSize)
{
    TestFixtures::TempDirectory dir;
    const RunResult run = RunClient(dir.Path(), {"--smoke", "30", "--screenshot", "out/s.bmp"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("[client] screenshot saved: out/s.bmp\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("[frametime] HEAVY-FILL: no frames captured\n[frametime] IDLE      : no frames captured\n"),
              std::string::npos)
        << run.Out;
    EXPECT_EQ(run.Err, "");

    const auto bmp = dir.Path() / "out" / "s.bmp";
    ASSERT_TRUE(std::filesystem::exists(bmp));
    const std::string bytes = ReadText(bmp);
    ASSERT_GE(bytes.size(), 54u);
    const auto* header = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(Core::LittleEndian::ReadU32(header + 2), bytes.size());
    // An independent reader: ImageMagick sees a 1600 × 900 picture (its content: the sky test below).
    const std::string seen = Capture("identify -format '%m %w %h' " + Quote(bmp.string()) + " 2>&1");
    EXPECT_EQ(seen, "BMP3 1600 900");
}

TEST(ClientEndToEndTest, WipeCacheRemovesThePerSeedCachesAndThenStartsNormally)
{
    TestFixtures::TempDirectory dir;
    const auto root = dir.Path() / "data-client";
    std::filesystem::create_directories(root / "1337" / "regions");
    std::filesystem::create_directories(root / "notes");
    std::ofstream(root / "settings.json") << "{}";

    const RunResult run = RunClient(dir.Path(), {"--wipe-cache", "--smoke", "2", "--window-size", "320,200"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const std::string removed = "[wipe-cache] removed " + (root / "1337").string() + "\n";
    const std::string done =
        "[wipe-cache] done \xE2\x80\x94 1 per-seed cache dir(s) wiped; identity/settings/servers kept. "
        "Next launch is a cold first start.\n";
    EXPECT_EQ(run.Out.rfind(removed + done, 0), 0u) << run.Out;
    // The client then runs as without the option.
    EXPECT_NE(run.Out.find("[client] GC memory at start: "), std::string::npos) << run.Out;
    EXPECT_FALSE(std::filesystem::exists(root / "1337"));
    EXPECT_TRUE(std::filesystem::exists(root / "notes"));
    EXPECT_TRUE(std::filesystem::exists(root / "settings.json"));

    // Without a state directory there is nothing to wipe.
    TestFixtures::TempDirectory empty;
    const RunResult fresh = RunClient(empty.Path(), {"--wipe-cache", "--smoke", "2", "--window-size", "320,200"});
    ASSERT_EQ(fresh.ExitCode, 0) << fresh.Out << fresh.Err;
    EXPECT_EQ(fresh.Out.rfind("[wipe-cache] nothing to wipe \xE2\x80\x94 " + (empty.Path() / "data-client").string() +
                                  " does not exist\n",
                              0),
              0u)
        << fresh.Out;
}

struct Rgb {
    double R = 0, G = 0, B = 0;
    double Luminance() const { return 0.2126 * R + 0.7152 * G + 0.0722 * B; }
};

// Mean colour (0..255) of the rows from fromTop to toTop of a 1600 × 900 picture, read by ImageMagick.
Rgb BandMean(const std::filesystem::path& bmp, int fromTop, int toTop)
{
    const std::string text = Capture(
        "convert " + Quote(bmp.string()) + " -crop 1600x" + std::to_string(toTop - fromTop) + "+0+" +
        std::to_string(fromTop) + " +repage -format '%[fx:255*mean.r] %[fx:255*mean.g] %[fx:255*mean.b]' info: 2>&1");
    Rgb mean;
    std::istringstream in(text);
    in >> mean.R >> mean.G >> mean.B;
    EXPECT_FALSE(in.fail()) << text;
    return mean;
}

TEST(ClientEndToEndTest, SmokeScreenshotsAtNoonAndMidnightShowDifferentSkies)
{
    TestFixtures::TempDirectory dir;
    const RunResult noon =
        RunClient(dir.Path(), {"--smoke", "10", "--screenshot", "noon.bmp", "--time-ticks", "432000"});
    // A day before midnight wraps to the same midnight sky.
    const RunResult midnight =
        RunClient(dir.Path(), {"--smoke", "10", "--screenshot", "midnight.bmp", "--time-ticks", "-864000"});
    for (const RunResult* run : {&noon, &midnight}) {
        ASSERT_EQ(run->ExitCode, 0) << run->Out << run->Err;
        EXPECT_NE(run->Out.find("[client] screenshot saved: "), std::string::npos) << run->Out;
    }

    // The top third is sky; the bottom fifth lies below the horizon, on the ground of the world
    // the run streams, which the noon sun lights and the night does not.
    const Rgb noonSky = BandMean(dir.Path() / "noon.bmp", 0, 300);
    const Rgb noonLow = BandMean(dir.Path() / "noon.bmp", 720, 900);
    const Rgb nightSky = BandMean(dir.Path() / "midnight.bmp", 0, 300);
    const Rgb nightLow = BandMean(dir.Path() / "midnight.bmp", 720, 900);
    // Noon: bright, blue over red.
    EXPECT_GT(noonSky.Luminance(), 120.0);
    EXPECT_GT(noonSky.B, noonSky.R + 20.0);
    EXPECT_LT(noonLow.Luminance(), noonSky.Luminance() - 10.0);
    // Midnight: dark and blue-tinted.
    EXPECT_LT(nightSky.Luminance(), 30.0);
    EXPECT_GT(nightSky.B, nightSky.R);
    EXPECT_LT(nightLow.Luminance(), noonLow.Luminance() - 10.0);
    EXPECT_GT(noonSky.Luminance(), 4.0 * nightSky.Luminance());
}

// Mean colour (0..255) of a box of a picture, read by ImageMagick.
Rgb BoxMean(const std::filesystem::path& bmp, int x, int y, int width, int height)
{
    const std::string text =
        Capture("convert " + Quote(bmp.string()) + " -crop " + std::to_string(width) + "x" + std::to_string(height) +
                "+" + std::to_string(x) + "+" + std::to_string(y) +
                " +repage -format '%[fx:255*mean.r] %[fx:255*mean.g] %[fx:255*mean.b]' info: 2>&1");
    Rgb mean;
    std::istringstream in(text);
    in >> mean.R >> mean.G >> mean.B;
    EXPECT_FALSE(in.fail()) << text;
    return mean;
}

// ImageMagick's count of pixels that differ by more than 2 % between the rows from fromTop down of
// two pictures.
long DifferingPixels(const std::filesystem::path& a, const std::filesystem::path& b, int fromTop)
{
    const std::string crop =
        " -crop 480x" + std::to_string(270 - fromTop) + "+0+" + std::to_string(fromTop) + " +repage";
    const std::string text = Capture("compare -metric AE -fuzz 2% \\( " + Quote(a.string()) + crop + " \\) \\( " +
                                     Quote(b.string()) + crop + " \\) null: 2>&1");
    return std::stol(text);
}

TEST(ClientEndToEndTest, AnOfflineSmokeRunDrawsTheWorldsTerrainUnderTheSkyAndTheSamePictureAgain)
{
    TestFixtures::TempDirectory dir;
    const std::vector<std::string> common = {"--smoke", "240", "--window-size", "480,270", "--view-distance", "10"};
    std::vector<std::string> first = common, second = common;
    first.insert(first.end(), {"--screenshot", "first.bmp"});
    second.insert(second.end(), {"--screenshot", "second.bmp"});
    const RunResult one = RunClient(dir.Path(), first);
    const RunResult two = RunClient(dir.Path(), second);
    for (const RunResult* run : {&one, &two}) {
        ASSERT_EQ(run->ExitCode, 0) << run->Out << run->Err;
        EXPECT_NE(run->Out.find("[chunks] every chunk within 4 of the eye drawn at frame "), std::string::npos)
            << run->Out;
        EXPECT_EQ(run->Err, "");
    }
    const auto shot = dir.Path() / "first.bmp";
    // Sky at the top: bright and blue. Below the horizon the pattern world's ground: green grass
    // blocks and grey asphalt, not the sky's darkening blue (which is what a frame without the
    // chunk passes shows there).
    const Rgb sky = BoxMean(shot, 0, 0, 480, 40);
    EXPECT_GT(sky.B, sky.R + 20.0);
    const Rgb ground = BoxMean(shot, 0, 200, 480, 70);
    EXPECT_GT(ground.G, ground.B + 5.0) << ground.R << " " << ground.G << " " << ground.B;
    EXPECT_LT(ground.B, sky.B - 40.0);
    // The second run, with every chunk built again, shows the same ground (the clouds above drift
    // with the clock).
    EXPECT_LE(DifferingPixels(shot, dir.Path() / "second.bmp", 120), 480 * 150 / 100);
}

// The frame of the "[chunks] every chunk within 4 of the eye drawn at frame F" line, or -1.
int NearRingFrame(const std::string& out)
{
    const std::string line = "[chunks] every chunk within 4 of the eye drawn at frame ";
    const auto at = out.find(line);
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + line.size());
}

// Bytes of region files under a generation cache directory.
std::uintmax_t CachedBytes(const std::filesystem::path& gencache)
{
    std::uintmax_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(gencache, error))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return bytes;
}

TEST(ClientEndToEndTest, ASeedWorldsSmokeRunShowsItsStreetUnderTheSkyAndTheSameFromAWarmCache)
{
    TestFixtures::TempDirectory dir;
    // Frames of at least 10 ms, so the run lasts long enough for the nearest chunks to be
    // generated, meshed and faded in before the final screenshot.
    const std::vector<std::string> common = {"--world-seed", "7",       "--smoke",       "500", "--stress-frame-ms",
                                             "10",           "--window-size", "480,270", "--view-distance", "10"};
    std::vector<std::string> cold = common, warm = common;
    cold.insert(cold.end(), {"--screenshot", "cold.bmp"});
    warm.insert(warm.end(), {"--screenshot", "warm.bmp"});

    const RunResult first = RunClient(dir.Path(), cold);
    // The first run filled the seed's generation cache; the second reads its chunks from there.
    const auto gencache = dir.Path() / "data-client" / "7" / "gencache";
    EXPECT_GT(CachedBytes(gencache), 0u) << gencache;
    const RunResult second = RunClient(dir.Path(), warm);
    for (const RunResult* run : {&first, &second}) {
        ASSERT_EQ(run->ExitCode, 0) << run->Out << run->Err;
        const int drawn = NearRingFrame(run->Out);
        EXPECT_GE(drawn, 1) << run->Out;
        EXPECT_LT(drawn, 499) << "the screenshot came before the nearest chunks were drawn\n" << run->Out;
        EXPECT_NE(run->Out.find("[budget] VRAM residency "), std::string::npos) << run->Out;
        EXPECT_EQ(run->Err, "");
    }

    const auto shot = dir.Path() / "cold.bmp";
    // Sky at the top: bright and blue.
    const Rgb sky = BoxMean(shot, 0, 0, 480, 40);
    EXPECT_GT(sky.B, sky.R + 20.0) << sky.R << " " << sky.G << " " << sky.B;
    // Below the horizon the street in front of the camera: grey asphalt and pavement, darker than
    // the sky and without its blue; a frame without the chunk passes shows the sky's darkening
    // blue there.
    const Rgb ground = BoxMean(shot, 0, 200, 480, 70);
    EXPECT_LT(ground.B, sky.B - 40.0) << ground.R << " " << ground.G << " " << ground.B;
    EXPECT_LT(ground.B - ground.R, 0.25 * (sky.B - sky.R)) << ground.R << " " << ground.G << " " << ground.B;
    // The warm run shows the same picture below the clouds.
    EXPECT_LE(DifferingPixels(shot, dir.Path() / "warm.bmp", 120), 480 * 150 / 100);
}

TEST(ClientEndToEndTest, WatchdogReportsAStalledRenderPhase)
{
    TestFixtures::TempDirectory dir;
    const RunResult run =
        RunClient(dir.Path(), {"--stress-frame-ms", "2500", "--smoke", "5", "--window-size", "320,200"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("[watchdog] main thread stalled "), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find(" ms in phase 'render'"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("[watchdog] main-thread phase 'render' took "), std::string::npos) << run.Out;
    // One stall line per stalled frame, not one per check.
    EXPECT_LE(CountOf(run.Out, "main thread stalled"), 5) << run.Out;
}

TEST(ClientEndToEndTest, FrameLogPrintsTheReportAfterFiveSeconds)
{
    TestFixtures::TempDirectory dir;
    // 20 ms frames: 300 frames last about 6 s.
    const RunResult run =
        RunClient(dir.Path(), {"--stress-frame-ms", "20", "--smoke", "300", "--window-size", "320,200"},
                  "KESTRELMOOR_FRAMELOG=1");
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    for (const char* line :
         {"[framelog] === window ", "[framelog]   CYCLE      mean ", "[framelog]   inRender   mean ",
          "[framelog]   top        mean ", "[framelog]   hud        mean ", "[framelog]   unmarked   mean ",
          "[framelog]   (render-side mean sum = ", "[framelog]   outside    mean ", "[framelog]   update     mean "})
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;

    // Without the variable nothing is measured or printed.
    const RunResult quiet =
        RunClient(dir.Path(), {"--stress-frame-ms", "20", "--smoke", "300", "--window-size", "320,200"},
                  "KESTRELMOOR_FRAMELOG=true");
    ASSERT_EQ(quiet.ExitCode, 0);
    EXPECT_EQ(quiet.Out.find("[framelog]"), std::string::npos) << quiet.Out;
}

int g_lastGlfwError = 0;

TEST(ClientEndToEndTest, ErrorInTheUpdateCallbackExitsTwoAfterDisposal)
{
    const std::vector<std::string> args = {"--window-size", "320,200"};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [](GameApp& app) {
        app.Window().Update.push_back([](double) { throw std::runtime_error("update failed on purpose"); });
    });
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 2);
    EXPECT_EQ(err.rfind("std::runtime_error: update failed on purpose\n  at ", 0), 0u) << err;
    EXPECT_NE(out.find("[client] GC memory at start"), std::string::npos) << out;
    // The window was disposed: GLFW has been shut down (a query reports it is not initialised).
    glfwSetErrorCallback([](int error, const char*) { g_lastGlfwError = error; });
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
    EXPECT_EQ(g_lastGlfwError, GLFW_NOT_INITIALIZED);
}

const char* SavedSettings = "// written by hand\n{\"ViewDistance\": 24, \"WindowW\": 1024, \"WindowH\": 768,}";

// A normal (not scripted) run in this process: the window opens, `onFrame` runs every frame with
// the frame number until it returns true, then the window closes as the user would close it.
int RunInteractive(const std::function<bool(GameApp&, int)>& onFrame)
{
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run({}, [&onFrame](GameApp& app) {
        app.Window().Render.push_back([&app, &onFrame, frame = 0](double) mutable {
            if (onFrame(app, frame++))
                app.Window().Close();
        });
    });
    testing::internal::GetCapturedStdout();
    return code;
}

TEST(ClientEndToEndTest, ClosingANormalRunSavesTheChangedWindowSize)
{
    TestFixtures::StateDirectory dir;
    const auto path = dir.Root() / "settings.json";
    TestFixtures::StateDirectory::Write(path, SavedSettings);

    // Closed at the saved size: the file is not rewritten.
    std::pair<int, int> opened;
    EXPECT_EQ(RunInteractive([&opened](GameApp& app, int) {
                  opened = app.Window().Size();
                  return true;
              }),
              0);
    EXPECT_EQ(opened, (std::pair{1024, 768})); // the saved size, not the default 1600 × 900
    EXPECT_EQ(TestFixtures::StateDirectory::Read(path), SavedSettings);

    // Resized, then closed: the new size is saved, the rest of the settings kept.
    EXPECT_EQ(RunInteractive([](GameApp& app, int frame) {
                  if (frame == 0)
                      glfwSetWindowSize(glfwGetCurrentContext(), 900, 700);
                  return app.Window().Size() == std::pair{900, 700} || frame > 2000;
              }),
              0);
    const std::string saved = TestFixtures::StateDirectory::Read(path);
    EXPECT_NE(saved.find("\"WindowW\": 900,\n  \"WindowH\": 700,"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"ViewDistance\": 24,"), std::string::npos) << saved;
    EXPECT_FALSE(std::filesystem::exists(dir.Root() / "settings.json.tmp"));
}

TEST(ClientEndToEndTest, AScriptedRunReadsTheSettingsButNeverSavesThem)
{
    TestFixtures::StateDirectory dir;
    const auto path = dir.Root() / "settings.json";
    TestFixtures::StateDirectory::Write(path, SavedSettings);
    const RunResult run = RunClient(dir.DataDir(), {"--smoke", "3", "--screenshot", "s.bmp"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    // The window kept the default size although the settings hold another, and the file is untouched.
    EXPECT_EQ(Capture("identify -format '%w %h' " + Quote((dir.DataDir() / "s.bmp").string()) + " 2>&1"), "1600 900");
    EXPECT_EQ(TestFixtures::StateDirectory::Read(path), SavedSettings);

    // It does read them: an unreadable file is reported, and left as it is.
    TestFixtures::StateDirectory::Write(path, "{\"ViewDistance\": \"24\"}");
    const RunResult bad = RunClient(dir.DataDir(), {"--smoke", "3"});
    ASSERT_EQ(bad.ExitCode, 0) << bad.Out << bad.Err;
    EXPECT_EQ(bad.Out.rfind("[settings] unreadable " + path.string() + " (", 0), 0u) << bad.Out;
    EXPECT_EQ(TestFixtures::StateDirectory::Read(path), "{\"ViewDistance\": \"24\"}");
}

TEST(ClientEndToEndTest, TheApplicationsServerKeyIsTheConnectHostAndPortLowerCased)
{
    TestFixtures::StateDirectory dir;
    ClientOptions options;
    options.ConnectHost = "Play.Example.ORG";
    options.Port = 9000;
    GameApp app(options);
    EXPECT_EQ(app.ServerKey(), "play.example.org:9000");
    EXPECT_EQ(app.Settings(), ClientSettings::Default());
    app.Dispose();
}

} // namespace
} // namespace Kestrelmoor::Client

namespace Kestrelmoor::Client {
namespace {

// Without a display the start ends with one line that says what to do, and exit code 2.
TEST(ClientEndToEndTest, WithoutADisplayTheStartEndsWithOneClearLine)
{
    TestFixtures::TempDirectory dir;
    const RunResult run = RunClient(dir.Path(), {"--smoke", "5"}, "DISPLAY=");
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Err.rfind("no display: ", 0), 0U) << run.Err;
    EXPECT_EQ(CountOf(run.Err, "\n"), 1) << run.Err;
    EXPECT_NE(run.Err.find("DISPLAY"), std::string::npos);
    EXPECT_NE(run.Err.find("scripts/with-display.sh"), std::string::npos);
    EXPECT_EQ(run.Err.find(" at "), std::string::npos) << "no stack trace: " << run.Err;
    EXPECT_EQ(run.Out, "");
}

// The real main routine against the loopback test server on another thread: the client joins,
// the welcome's seed builds the world (the fixture terrain stands in for the world generation
// here), and the movement intents the server counts are one per three fixed steps with a world.
TEST(ClientEndToEndTest, AJoinedSmokeRunSendsAMovementIntentEveryThirdFixedStep)
{
    TestFixtures::StateDirectory data;
    TestServer::TestServerConfig config;
    config.Seed = 4242;
    config.SpawnX = 8;
    config.SpawnY = 40;
    config.SpawnZ = 8;
    TestServer::TestServer server(config);
    std::atomic<bool> done{false};
    std::thread serving([&] {
        while (!done.load())
            server.Pump(std::chrono::milliseconds(2));
        // What was still on its way when the client closed.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < until)
            server.Pump(std::chrono::milliseconds(2));
    });

    AppState atClose;
    testing::internal::CaptureStdout();
    const std::vector<std::string> args = {
        "--connect", "127.0.0.1:" + std::to_string(server.Port()), "--smoke", "90", "--window-size", "320,200"};
    const int code = ClientMain::Run(args, [&atClose](GameApp& app) {
        app.Boot().UseGenerator([](std::uint64_t seed) {
            return [seed](const Core::Worlds::ChunkCoord& c) { return TestFixtures::MakeTerrainChunk(seed, c); };
        });
        app.Window().Closing.push_back([&app, &atClose] { atClose = app.State(); });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    done = true;
    serving.join();

    ASSERT_EQ(code, 0) << out;
    EXPECT_TRUE(atClose.WorldBuilt);
    EXPECT_EQ(atClose.WorldSeed, 4242);
    EXPECT_NE(out.find("[identity] joining as '"), std::string::npos) << out;
    ASSERT_GT(atClose.FixedStepCounter, 0);
    EXPECT_EQ(atClose.MovementSequence, atClose.FixedStepCounter / 3);
    const auto intents = server.ReceivedOf<Protocol::Messages::MoveIntentMsg>();
    ASSERT_FALSE(intents.empty());
    // Movement is sequenced: what arrives is in order and numbered from 1 (nothing is lost on
    // loopback, but what the last frames sent may still sit in the transport when the client
    // closes: at most 15 fixed steps a frame, so 5 intents a frame, over the last two frames).
    for (std::size_t i = 0; i < intents.size(); ++i)
        EXPECT_EQ(intents[i].Seq, static_cast<std::int32_t>(i + 1));
    EXPECT_LE(static_cast<std::int32_t>(intents.size()), atClose.MovementSequence);
    EXPECT_GE(static_cast<std::int32_t>(intents.size()), atClose.MovementSequence - 10);
    EXPECT_EQ(server.ReceivedCounts[static_cast<std::uint8_t>(Protocol::MessageId::MoveIntent)],
              static_cast<int>(intents.size()));
}

} // namespace
} // namespace Kestrelmoor::Client
