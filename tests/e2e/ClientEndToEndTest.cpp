// Runs the real client executable on the virtual display with a temporary data directory and
// checks exit codes, log lines, written files and the screenshot; the last test runs the main
// routine in this process to raise an error inside the update callback.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <glm/vec3.hpp>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
#include "client/rendering/SkyMath.hpp"
#include "core/LittleEndian.hpp"
#include "fixtures/TempDirectory.hpp"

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
    std::string command = "cd " + Quote(dir.string()) + " && env -u KESTRELMOOR_FRAMELOG KESTRELMOOR_DATA_DIR=" +
                          Quote(dir.string()) + " " + env + " " + Quote(KESTRELMOOR_CLIENT_EXE);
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
    // An independent reader: ImageMagick sees a 1600 × 900 picture (its content: the horizon test below).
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
    const std::string done = "[wipe-cache] done \xE2\x80\x94 1 per-seed cache dir(s) wiped; identity/settings/servers kept. "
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

// The distinct colours (blue, green, red) of a 32-bit BMP file's pixels.
std::set<std::array<int, 3>> Colours(const std::filesystem::path& bmp)
{
    const std::string bytes = ReadText(bmp);
    std::set<std::array<int, 3>> colours;
    for (std::size_t at = 54; at + 4 <= bytes.size(); at += 4) {
        const auto* pixel = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
        colours.insert({pixel[0], pixel[1], pixel[2]});
    }
    return colours;
}

TEST(ClientEndToEndTest, BeforeAWorldExistsTheFrameIsTheHorizonColourOfTheWorldClock)
{
    TestFixtures::TempDirectory dir;
    const RunResult noon = RunClient(dir.Path(), {"--smoke", "10", "--screenshot", "noon.bmp", "--time-ticks", "432000"});
    // A day before midnight wraps to the same midnight colour.
    const RunResult midnight =
        RunClient(dir.Path(), {"--smoke", "10", "--screenshot", "midnight.bmp", "--time-ticks", "-864000"});
    for (const RunResult* run : {&noon, &midnight}) {
        ASSERT_EQ(run->ExitCode, 0) << run->Out << run->Err;
        EXPECT_NE(run->Out.find("[client] screenshot saved: "), std::string::npos) << run->Out;
    }

    // Only the clear runs until a world is built: every pixel holds the horizon colour.
    for (const auto& [file, ticks] : {std::pair{"noon.bmp", std::int64_t{432000}}, std::pair{"midnight.bmp", std::int64_t{0}}}) {
        const glm::vec3 horizon = Rendering::SkyMath::HorizonColor(Rendering::SkyMath::DayFraction(ticks));
        const auto colours = Colours(dir.Path() / file);
        ASSERT_EQ(colours.size(), 1u) << file;
        const std::array<int, 3> bgr = *colours.begin();
        EXPECT_NEAR(bgr[0], horizon.b * 255.0f, 1.0f) << file;
        EXPECT_NEAR(bgr[1], horizon.g * 255.0f, 1.0f) << file;
        EXPECT_NEAR(bgr[2], horizon.r * 255.0f, 1.0f) << file;
    }
    EXPECT_NE(Colours(dir.Path() / "noon.bmp"), Colours(dir.Path() / "midnight.bmp"));
}

TEST(ClientEndToEndTest, WatchdogReportsAStalledRenderPhase)
{
    TestFixtures::TempDirectory dir;
    const RunResult run = RunClient(dir.Path(), {"--stress-frame-ms", "2500", "--smoke", "5", "--window-size", "320,200"});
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
    const RunResult run = RunClient(dir.Path(), {"--stress-frame-ms", "20", "--smoke", "300", "--window-size", "320,200"},
                                    "KESTRELMOOR_FRAMELOG=1");
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    for (const char* line : {"[framelog] === window ", "[framelog]   CYCLE      mean ", "[framelog]   inRender   mean ",
                             "[framelog]   top        mean ", "[framelog]   hud        mean ",
                             "[framelog]   unmarked   mean ", "[framelog]   (render-side mean sum = ",
                             "[framelog]   outside    mean ", "[framelog]   update     mean "})
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;

    // Without the variable nothing is measured or printed.
    const RunResult quiet = RunClient(dir.Path(), {"--stress-frame-ms", "20", "--smoke", "300", "--window-size", "320,200"},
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

} // namespace
} // namespace Kestrelmoor::Client
