// Runs the real client executable on the virtual display with a temporary data directory and
// checks exit codes, log lines, written files and the screenshot; the last test runs the main
// routine in this process to raise an error inside the update callback.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// epoxy first: it must come before any GL header, and GLFW includes the system one.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include "TestServer.hpp"
#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
#include "client/app/frame/HudComposer.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/vehicles/RideLog.hpp"
#include "client/input/KeyBindings.hpp"
#include "client/world/DevPatternWorld.hpp"
#include "core/LittleEndian.hpp"
#include "fixtures/DirectoryBytes.hpp"
#include "fixtures/ServedTestServer.hpp"
#include "fixtures/StateDirectory.hpp"
#include "fixtures/TempDirectory.hpp"
#include "fixtures/TerrainChunk.hpp"
#include "protocol/MessageTypes.hpp"
#include "protocol/Messages/ActorSnapshotMsg.hpp"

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
    std::string command =
        "cd " + Quote(dir.string()) +
        " && env -u KESTRELMOOR_FRAMELOG -u KESFX_TIMING KESTRELMOOR_DATA_DIR=" + Quote(dir.string()) + " " + env +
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
    // The default window; without the effects chain and at the smallest view distance, which only
    // change what the picture shows.
    const RunResult run =
        RunClient(dir.Path(), {"--smoke", "30", "--fx", "off", "--view-distance", "10", "--screenshot", "out/s.bmp"});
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

TEST(ClientEndToEndTest, ARideLoggedSmokeRunWritesTheHeaderAndARowPerFrameAndNoDivergenceFileOffline)
{
    TestFixtures::TempDirectory dir;
    const RunResult run = RunClient(
        dir.Path(), {"--ride-log", "rl.csv", "--world-seed", "5", "--smoke", "60", "--window-size", "320,200"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    std::istringstream text(ReadText(dir.Path() / "rl.csv"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "frame,t,dtMs,updAgeMs,offset,target,errTicks,beacons,stale,riding,hx,hy,hz,relJitterVox,"
                        "attachGapVox,ex,ey,ez,gcPauseMsDelta,gen0,gen1,gen2,fps");
    // Frames 1 to 59 are drawn; frame 60 ends the run before its row.
    ASSERT_EQ(lines.size(), 60u);
    double previousT = -1.0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> columns;
        std::istringstream row(lines[i]);
        for (std::string column; std::getline(row, column, ',');)
            columns.push_back(column);
        ASSERT_EQ(columns.size(), 23u) << lines[i];
        EXPECT_EQ(columns[0], std::to_string(i - 1));
        const double t = std::stod(columns[1]);
        EXPECT_GT(t, previousT) << lines[i];
        previousT = t;
        // Offline: no predictor, no ride, no seating step.
        EXPECT_EQ(columns[8], "-1") << lines[i];
        EXPECT_EQ(columns[9], "0") << lines[i];
        EXPECT_EQ(columns[3], "-1.00") << lines[i];
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "rl.div.csv"));
}

// The ride log belongs to the frame, not to the world: a world built anew in the middle of the
// run (here a pattern world of another seed after 15 frames) leaves the file open, and the rows
// go on from where they were, under the one header.
TEST(ClientEndToEndTest, TheRideLogsRowsGoOnAcrossAWorldRebuild)
{
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    const std::filesystem::path rideLog = dir.Path() / "rl.csv";
    const std::vector<std::string> args = {
        "--ride-log",    rideLog.string(), "--smoke",      "40",
        "--window-size", "320,200",        "--screenshot", (dir.Path() / "s.bmp").string()};
    std::shared_ptr<const BuiltWorld> first;
    bool rebuilt = false;
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Render.push_back([&app, &first, &rebuilt, frames = 0](double) mutable {
            if (!app.State().WorldBuilt || ++frames != 15)
                return;
            first = app.Construction().Current();
            app.Construction().BuildWorld(std::make_shared<World::DevPatternWorld>(77), {32.0f, 40.0f, 32.0f}, nullptr);
            rebuilt = app.Construction().Current() != first;
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0) << out;
    ASSERT_NE(first, nullptr) << out;
    EXPECT_TRUE(rebuilt);
    std::istringstream text(ReadText(rideLog));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], RideLog::Header);
    // Frames 1 to 39 are drawn, before and after the rebuild alike.
    ASSERT_EQ(lines.size(), 40u);
    double previousT = -1.0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t comma = lines[i].find(',');
        ASSERT_NE(comma, std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].substr(0, comma), std::to_string(i - 1)) << lines[i];
        const double t = std::stod(lines[i].substr(comma + 1));
        EXPECT_GT(t, previousT) << lines[i];
        previousT = t;
    }
}

// A master budget of 16 GiB shares itself out at load, each share on its line, in this order.
TEST(ClientEndToEndTest, AMasterMemoryBudgetLogsItsSplitAndEachShare)
{
    TestFixtures::TempDirectory dir;
    const RunResult run = RunClient(dir.Path(), {"--memory-budget", "16", "--smoke", "2", "--window-size", "320,200"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const std::string lines =
        "[budget] master --memory-budget 16384 MB \xE2\x86\x92 cpu 4587 / vram 2621 / interiors 1966 / gen-resident "
        "819 MB, view-distance \xE2\x89\xA4 20 (effective 20); vram charged at par for the host-RAM driver mirror\n"
        "[budget] VRAM residency 2621 MB (--memory-budget 0.16 share; also its host-RAM mirror cost)\n"
        "[budget] CPU retention 4587 MB (--memory-budget 0.28 share, floor 768 MB)\n"
        "[budget] interiors 1966 MB (0.12 share, floor 512 MB), gen-resident 819 MB (0.05 share, floor 192 MB)\n";
    EXPECT_NE(run.Out.find(lines), std::string::npos) << run.Out;
    EXPECT_EQ(CountOf(run.Out, "[budget] "), 4) << run.Out;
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

// A pose that turns the camera north (+z) and 10 degrees down; in the pattern world the eye stays
// at the spawn, (8, 20, 8), a dozen voxels above the ground.
const std::string LookNorth = "0,0,0,180,10";
// A street of the seed-7 city seen from above, looking north and down (x, y, z, yaw, pitch): the
// top rows of its picture are the towers of the city centre, the right edge from SeededFacadeTop
// down the brick facade of the block beside the street; the rows from SeededPavementRow down are
// the flat pavement in front of a row of street trees, on which the noon sun throws their shadows.
// The city's buildings now stand between the eye and the horizon, so this pose no longer shows the
// far vista (whose tiles the far-vista renderer's own tests cover); its glass towers would pass for
// sky where the vista's ground once showed.
const std::string SeededPose = "0.5,56,0.5,180,20";
constexpr int SeededSkyRows = 20;
constexpr int SeededFacadeTop = 160;
constexpr int SeededPavementRow = 155;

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
    // The camera at the player, looking north and a little down; the sky model's own colours, not
    // tone-mapped and graded by the post-processing chain.
    const RunResult noon = RunClient(dir.Path(), {"--smoke", "10", "--screenshot", "noon.bmp", "--time-ticks", "432000",
                                                  "--pose", LookNorth, "--fx", "off", "--no-hud"});
    // A day before midnight wraps to the same midnight sky.
    const RunResult midnight = RunClient(dir.Path(), {"--smoke", "10", "--screenshot", "midnight.bmp", "--time-ticks",
                                                      "-864000", "--pose", LookNorth, "--fx", "off", "--no-hud"});
    for (const RunResult* run : {&noon, &midnight}) {
        ASSERT_EQ(run->ExitCode, 0) << run->Out << run->Err;
        EXPECT_NE(run->Out.find("[client] screenshot saved: "), std::string::npos) << run->Out;
    }

    // The top rows are sky (the pattern world's circling vehicles reach up to about the tenth row
    // of a hundred); the bottom fifth lies below the horizon, on the ground of the world the run
    // streams, which the noon sun lights and the night does not.
    const Rgb noonSky = BandMean(dir.Path() / "noon.bmp", 0, 24);
    const Rgb noonLow = BandMean(dir.Path() / "noon.bmp", 720, 900);
    const Rgb nightSky = BandMean(dir.Path() / "midnight.bmp", 0, 24);
    const Rgb nightLow = BandMean(dir.Path() / "midnight.bmp", 720, 900);
    // Noon: bright, blue over red.
    EXPECT_GT(noonSky.Luminance(), 120.0);
    EXPECT_GT(noonSky.B, noonSky.R + 20.0);
    // The pattern world's sunlit grass and asphalt below, not the sky's blue.
    EXPECT_GT(noonLow.G, noonLow.B);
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

// A scripted run shows the statistics block from the start: its dark box (0.45 black, from x = 8)
// darkens what lies beside the screen's left edge to 55 %; with --no-hud the strip inside the box's
// place is as bright as the strip left of it. Both strips lie below the compass's "M MAP" and left
// of the block's text.
TEST(ClientEndToEndTest, NoHudLeavesOutTheHudThatTheScreenshotOtherwiseShows)
{
    TestFixtures::TempDirectory dir;
    const std::vector<std::string> common = {"--smoke", "10",  "--window-size", "480,270",
                                             "--fx",    "off", "--time-ticks",  "432000"};
    std::vector<std::string> withHud = common;
    withHud.insert(withHud.end(), {"--screenshot", "hud.bmp"});
    std::vector<std::string> without = common;
    without.insert(without.end(), {"--no-hud", "--screenshot", "bare.bmp"});
    const RunResult a = RunClient(dir.Path(), withHud);
    const RunResult b = RunClient(dir.Path(), without);
    ASSERT_EQ(a.ExitCode, 0) << a.Out << a.Err;
    ASSERT_EQ(b.ExitCode, 0) << b.Out << b.Err;
    const auto ratio = [&](const char* name) {
        const double outside = BoxMean(dir.Path() / name, 0, 40, 7, 180).Luminance();
        const double inside = BoxMean(dir.Path() / name, 9, 40, 4, 180).Luminance();
        EXPECT_GT(outside, 20.0) << name;
        return inside / std::max(outside, 1.0);
    };
    EXPECT_NEAR(ratio("hud.bmp"), 0.55, 0.12);
    EXPECT_NEAR(ratio("bare.bmp"), 1.0, 0.12);
}

// ImageMagick's count of pixels that differ by more than fuzzPercent % between the rows from
// fromTop down of two pictures.
long DifferingPixels(const std::filesystem::path& a, const std::filesystem::path& b, int fromTop, int fuzzPercent)
{
    const std::string crop =
        " -crop 480x" + std::to_string(270 - fromTop) + "+0+" + std::to_string(fromTop) + " +repage";
    const std::string text =
        Capture("compare -metric AE -fuzz " + std::to_string(fuzzPercent) + "% \\( " + Quote(a.string()) + crop +
                " \\) \\( " + Quote(b.string()) + crop + " \\) null: 2>&1");
    return std::stol(text);
}

// Two runs with the same options in the same directory, screenshots first.bmp and second.bmp;
// each must end well, quietly, having drawn every chunk near the eye.
std::pair<RunResult, RunResult> RunTwice(const std::filesystem::path& dir, const std::vector<std::string>& common)
{
    std::vector<std::string> first = common, second = common;
    first.insert(first.end(), {"--screenshot", "first.bmp"});
    second.insert(second.end(), {"--screenshot", "second.bmp"});
    std::pair<RunResult, RunResult> runs{RunClient(dir, first), RunClient(dir, second)};
    for (const RunResult* run : {&runs.first, &runs.second}) {
        EXPECT_NE(run->Out.find("[chunks] every chunk within 4 of the eye drawn at frame "), std::string::npos)
            << run->Out;
        EXPECT_EQ(run->Err, "");
    }
    return runs;
}

TEST(ClientEndToEndTest, AnOfflineSmokeRunDrawsTheWorldsTerrainUnderTheSkyAndTheSamePictureAgain)
{
    TestFixtures::TempDirectory dir;
    // The sky and chunk passes as they draw, without the post-processing chain.
    const std::vector<std::string> common = {"--smoke", "240",     "--window-size", "480,270", "--view-distance", "10",
                                             "--pose",  LookNorth, "--fx",          "off",     "--no-hud"};
    const auto [one, two] = RunTwice(dir.Path(), common);
    for (const RunResult* run : {&one, &two})
        ASSERT_EQ(run->ExitCode, 0) << run->Out << run->Err;
    const auto shot = dir.Path() / "first.bmp";
    // Sky at the top: bright and blue. Below the horizon the pattern world's ground: green grass
    // blocks and grey asphalt, not the sky's darkening blue (which is what a frame without the
    // chunk passes shows there).
    // The second run, with every chunk built again, shows the same: both pictures are checked.
    for (const char* name : {"first.bmp", "second.bmp"}) {
        const Rgb sky = BoxMean(dir.Path() / name, 0, 0, 480, 40);
        EXPECT_GT(sky.B, sky.R + 20.0) << name;
        const Rgb ground = BoxMean(dir.Path() / name, 0, 200, 480, 70);
        EXPECT_GT(ground.G, ground.B + 5.0) << name << ": " << ground.R << " " << ground.G << " " << ground.B;
        EXPECT_LT(ground.B, sky.B - 40.0) << name;
    }
    // And the same ground pixel by pixel, but for what moves with time. The clouds drift with the
    // clock, and the sun with the scene's clock, which counts the steps of each run: the shading
    // and the shadow edges may shift a little, so only larger changes count. The pattern world's
    // person and three vehicles move with the clock as well, and how far they have come by the
    // last frame depends on how fast the machine renders: a vehicle passing near the eye takes a
    // large share of the ground with its shadow (a fifth of it seen on a loaded machine). Up to a
    // third may differ; without the ground's chunks most of it turns to sky.
    EXPECT_LE(DifferingPixels(shot, dir.Path() / "second.bmp", 120, 10), 480 * 150 / 3);
}

// The pixels of one of our screenshots (uncompressed 32-bit bottom-up BMP), top row first.
struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<Rgb> Pixels;

    const Rgb& At(int x, int y) const { return Pixels[Index(x, y, Width)]; }
    // Row-major index of (x, y) in a grid `width` wide.
    static std::size_t Index(int x, int y, int width)
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }

    static Picture Read(const std::filesystem::path& path)
    {
        const std::string bytes = ReadText(path);
        Picture picture;
        if (bytes.size() < 54)
            return picture;
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const auto width = static_cast<std::int32_t>(Core::LittleEndian::ReadU32(data + 18));
        const auto height = static_cast<std::int32_t>(Core::LittleEndian::ReadU32(data + 22));
        const std::uint32_t offset = Core::LittleEndian::ReadU32(data + 10);
        if (width <= 0 || height <= 0 || bytes.size() < offset + 4 * Index(0, height, width))
            return picture;
        picture.Width = width;
        picture.Height = height;
        picture.Pixels.resize(Index(0, height, width));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = data + offset + 4 * Index(x, height - 1 - y, width); // blue, green, red
                picture.Pixels[Index(x, y, width)] = {double(p[2]), double(p[1]), double(p[0])};
            }
        return picture;
    }
};

// Pixels whose colour differs by more than `tolerance` (0..255, any channel) between two pictures of
// the same size, within the rows from fromRow down.
// Pixels of `a` at and below `fromRow` that have no pixel within `radius` of the same place in `b`
// (rows below `fromRow` only) whose channels all lie within `tolerance`. An edge that moved by a
// pixel or two (a shadow under a sun that moved on) matches its neighbour; a surface that is
// missing or different does not.
long CountDiffering(const Picture& a, const Picture& b, int fromRow, double tolerance, int radius)
{
    const auto near = [tolerance](const Rgb& p, const Rgb& q) {
        return std::abs(p.R - q.R) <= tolerance && std::abs(p.G - q.G) <= tolerance && std::abs(p.B - q.B) <= tolerance;
    };
    long count = 0;
    for (int y = fromRow; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x) {
            bool matched = false;
            for (int v = std::max(fromRow, y - radius); v <= std::min(a.Height - 1, y + radius) && !matched; ++v)
                for (int u = std::max(0, x - radius); u <= std::min(a.Width - 1, x + radius) && !matched; ++u)
                    matched = near(a.At(x, y), b.At(u, v));
            if (!matched)
                ++count;
        }
    return count;
}

// The sun's shadow on the ground, found without knowing where it falls: the picture below
// `fromRow` is cut into cells of 4 x 4 pixels; a cell of nearly one colour is one surface. A
// shadow edge is a pair of such cells at most two cells apart whose colours have the same hue and
// saturation (the same material under the same light colours) while the darker one has between
// 30 % and 80 % of the brighter one's luminance. Returns how many such pairs the picture has.
int CountShadowEdges(const Picture& picture, int fromRow)
{
    constexpr int Cell = 4;
    struct Surface {
        bool Uniform = false;
        Rgb Mean;
    };
    const int columns = picture.Width / Cell;
    const int rows = (picture.Height - fromRow) / Cell;
    std::vector<Surface> cells(Picture::Index(0, rows, columns));
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < columns; ++cx) {
            Rgb sum;
            for (int y = 0; y < Cell; ++y)
                for (int x = 0; x < Cell; ++x) {
                    const Rgb& p = picture.At(cx * Cell + x, fromRow + cy * Cell + y);
                    sum.R += p.R;
                    sum.G += p.G;
                    sum.B += p.B;
                }
            Surface& cell = cells[Picture::Index(cx, cy, columns)];
            cell.Mean = {sum.R / (Cell * Cell), sum.G / (Cell * Cell), sum.B / (Cell * Cell)};
            cell.Uniform = true;
            for (int y = 0; y < Cell; ++y)
                for (int x = 0; x < Cell; ++x) {
                    const Rgb& p = picture.At(cx * Cell + x, fromRow + cy * Cell + y);
                    if (std::abs(p.R - cell.Mean.R) > 6 || std::abs(p.G - cell.Mean.G) > 6 ||
                        std::abs(p.B - cell.Mean.B) > 6)
                        cell.Uniform = false;
                }
        }
    const auto chroma = [](const Rgb& c) {
        const double sum = std::max(c.R + c.G + c.B, 1.0);
        return std::pair{c.R / sum, c.G / sum};
    };
    int edges = 0;
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < columns; ++cx) {
            const Surface& a = cells[Picture::Index(cx, cy, columns)];
            if (!a.Uniform || a.Mean.Luminance() < 20.0)
                continue;
            for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{2, 0}, std::pair{0, 1}, std::pair{0, 2}}) {
                if (cx + dx >= columns || cy + dy >= rows)
                    continue;
                const Surface& b = cells[Picture::Index(cx + dx, cy + dy, columns)];
                if (!b.Uniform || b.Mean.Luminance() < 8.0)
                    continue;
                const Rgb& lit = a.Mean.Luminance() >= b.Mean.Luminance() ? a.Mean : b.Mean;
                const Rgb& dark = &lit == &a.Mean ? b.Mean : a.Mean;
                const double ratio = dark.Luminance() / lit.Luminance();
                const auto [litR, litG] = chroma(lit);
                const auto [darkR, darkG] = chroma(dark);
                if (ratio >= 0.3 && ratio <= 0.8 && std::abs(litR - darkR) < 0.04 && std::abs(litG - darkG) < 0.04)
                    ++edges;
            }
        }
    return edges;
}

// A seeded world seen from a fixed pose at noon: the generated city street between its buildings,
// with the sun's shadows on the ground, and the same picture from a second run that reads the
// chunks back from the generation cache the first one wrote.
TEST(ClientEndToEndTest, ASeededRunFromAFixedPoseShowsGroundBuildingsAndShadowAndTheSamePictureTwice)
{
    TestFixtures::TempDirectory dir;
    const std::vector<std::string> common = {"--world-seed",    "7",   "--pose",        SeededPose,
                                             "--smoke",         "360", "--window-size", "480,270",
                                             "--view-distance", "8",   "--no-hud"};
    const auto [one, two] = RunTwice(dir.Path(), common);
    for (const RunResult* run : {&one, &two}) {
        ASSERT_EQ(run->ExitCode, 0) << run->Out << run->Err;
        // The once-a-second scheduler line of a smoke run.
        EXPECT_NE(run->Out.find("[sched] q "), std::string::npos) << run->Out;
        EXPECT_NE(run->Out.find("[budget] VRAM residency "), std::string::npos) << run->Out;
        // An offline world's source is the generated one: the exit line counts its chunks.
        const std::regex exitLine(R"(\[client\] GC memory at exit: \d+\.\d MB \([1-9]\d* chunks cached\)\n)");
        EXPECT_TRUE(std::regex_search(run->Out, exitLine)) << run->Out;
    }
    // The first run filled the seed's generation cache, which the second one read back.
    EXPECT_GT(TestFixtures::DirectoryBytes(dir.Path() / "data-client" / "7" / "gencache"), 0u);
    const Picture a = Picture::Read(dir.Path() / "first.bmp");
    const Picture b = Picture::Read(dir.Path() / "second.bmp");
    ASSERT_EQ(a.Width, 480);
    ASSERT_EQ(a.Height, 270);
    ASSERT_EQ(b.Width, 480);
    ASSERT_EQ(b.Height, 270);

    // The city's buildings stand in the view: its towers fill the top rows, where without them the
    // sky would show (bright, blue over red), and the red brick facade of the block beside the street
    // fills the right edge from the middle down.
    for (int y = 0; y < SeededSkyRows; ++y) {
        Rgb row;
        for (int x = 0; x < a.Width; ++x) {
            row.R += a.At(x, y).R / a.Width;
            row.G += a.At(x, y).G / a.Width;
            row.B += a.At(x, y).B / a.Width;
        }
        EXPECT_LT(row.B, row.R + 20.0) << "row " << y << " shows the sky, not the towers";
    }
    Rgb facade;
    constexpr int FacadeColumns = 40, FacadeRows = 100;
    for (int y = SeededFacadeTop; y < SeededFacadeTop + FacadeRows; ++y)
        for (int x = a.Width - FacadeColumns; x < a.Width; ++x) {
            facade.R += a.At(x, y).R / (FacadeColumns * FacadeRows);
            facade.G += a.At(x, y).G / (FacadeColumns * FacadeRows);
            facade.B += a.At(x, y).B / (FacadeColumns * FacadeRows);
        }
    EXPECT_GT(facade.R, facade.G + 30.0) << "the brick facade beside the street";
    EXPECT_GT(facade.R, facade.B + 30.0);
    // Ground below: most of the lower half is not the sky's colour.
    long skyLike = 0;
    for (int y = a.Height / 2; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x) {
            const Rgb& p = a.At(x, y);
            if (p.B > p.R + 20.0 && p.Luminance() > 100.0)
                ++skyLike;
        }
    EXPECT_LT(skyLike, a.Width * (a.Height / 2) / 10);
    // The sun's shadows on the pavement (a frame without the shadow map shows none there).
    EXPECT_GE(CountShadowEdges(a, SeededPavementRow), 8);

    // The second run: the same ground; the sky's clouds drift with the clock, so only the rows
    // below the horizon are compared. The world clock runs with the fixed steps, and the first run
    // takes longer (it generates what the second reads back), longer still on a busy machine: the
    // sun moves on between the two shots, shifting the ground's shading by a few levels and the
    // shadow edges by a pixel or two (seen on open ground: ~300 pixels past 24 levels pixel by
    // pixel, under 12 with a neighbour one pixel away allowed, 4 with two; among the towers of a
    // loaded machine up to ~200 with two). A chunk missing or built differently is a patch of many
    // pixels with no match nearby.
    EXPECT_LE(CountDiffering(a, b, a.Height / 2, 24.0, 2), a.Width * (a.Height / 2) / 100);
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
    // Frames of at least 100 ms: 60 of them last 6 s or more, however fast the machine draws. The
    // smallest view distance keeps the run's meshing short; the report's rows do not depend on it.
    const std::vector<std::string> args = {"--stress-frame-ms", "100",     "--smoke",         "60",
                                           "--window-size",     "320,200", "--view-distance", "10"};
    const RunResult run = RunClient(dir.Path(), args, "KESTRELMOOR_FRAMELOG=1");
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    // Every section the frame runs has its row; those whose passes do not exist yet print none.
    for (const char* line :
         {"[framelog] === window ", "[framelog]   CYCLE      mean ", "[framelog]   inRender   mean ",
          "[framelog]   top        mean ", "[framelog]   camera     mean ", "[framelog]   worldUpd   mean ",
          "[framelog]   lights     mean ", "[framelog]   shadow     mean ", "[framelog]   sky        mean ",
          "[framelog]   opaque     mean ", "[framelog]   actors     mean ", "[framelog]   vehicles   mean ",
          "[framelog]   water      mean ", "[framelog]   transp     mean ", "[framelog]   hud        mean ",
          "[framelog]   unmarked   mean ", "[framelog]   (render-side mean sum = ", "[framelog]   outside    mean ",
          "[framelog]   update     mean "})
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;
    for (const char* absent : {"[framelog]   vista"})
        EXPECT_EQ(run.Out.find(absent), std::string::npos) << absent << "\n" << run.Out;

    // Without the variable nothing is measured or printed.
    const RunResult quiet = RunClient(dir.Path(), args, "KESTRELMOOR_FRAMELOG=true");
    ASSERT_EQ(quiet.ExitCode, 0);
    EXPECT_EQ(quiet.Out.find("[framelog]"), std::string::npos) << quiet.Out;
}

TEST(ClientEndToEndTest, TimingThePostChainPrintsItsLineEveryThirtyFramesAndNothingWithEffectsOff)
{
    TestFixtures::TempDirectory dir;
    // A small window and the smallest view distance: the line names the frame's size, whatever it is.
    const std::vector<std::string> args = {"--smoke", "90", "--window-size", "320,180", "--view-distance", "10"};
    const RunResult timed = RunClient(dir.Path(), args, "KESFX_TIMING=2");
    ASSERT_EQ(timed.ExitCode, 0) << timed.Out << timed.Err;
    // The 90th frame ends the run before it is drawn: lines after the 30th and the 60th.
    const std::regex line(R"(\[KESFX_TIMING 320x180\] post-total=(\d+\.\d{3})ms  TOTAL=(\d+\.\d{3})ms)");
    int lines = 0;
    std::istringstream in(timed.Out);
    for (std::string text; std::getline(in, text);) {
        if (text.find("KESFX_TIMING") == std::string::npos)
            continue;
        std::smatch match;
        EXPECT_TRUE(std::regex_match(text, match, line)) << text;
        if (match.size() == 3) {
            EXPECT_EQ(match[1].str(), match[2].str()) << text;
        }
        ++lines;
    }
    EXPECT_EQ(lines, 2) << timed.Out;

    std::vector<std::string> withoutEffects = args;
    withoutEffects.insert(withoutEffects.end(), {"--fx", "off"});
    const RunResult off = RunClient(dir.Path(), withoutEffects, "KESFX_TIMING=2");
    ASSERT_EQ(off.ExitCode, 0) << off.Out << off.Err;
    EXPECT_EQ(off.Out.find("KESFX_TIMING"), std::string::npos) << off.Out;
}

// The mean colour of the bluest of the eight 40 x 20 boxes along the top of a 320 x 180 picture:
// open sky, wherever the pattern world's circling vehicles (which reach the top rows at this size)
// and drifting clouds stand at the moment of the screenshot, which depends on the machine's speed.
Rgb ClearestSky(const std::filesystem::path& bmp)
{
    Rgb clearest;
    bool first = true;
    for (int x = 0; x < 320; x += 40) {
        const Rgb box = BoxMean(bmp, x, 0, 40, 20);
        if (first || box.B - box.R > clearest.B - clearest.R)
            clearest = box;
        first = false;
    }
    return clearest;
}

TEST(ClientEndToEndTest, TheEffectsLevelChangesThePictureAndTheScreenshotShowsTheFinishedFrame)
{
    TestFixtures::TempDirectory dir;
    std::map<std::string, Rgb> sky;
    std::map<std::string, Rgb> ground;
    for (const char* level : {"off", "low", "full"}) {
        const std::string shot = std::string(level) + ".bmp";
        const RunResult run = RunClient(dir.Path(), {"--smoke", "30", "--window-size", "320,180", "--pose", LookNorth,
                                                     "--fx", level, "--no-hud", "--screenshot", shot});
        ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        sky[level] = ClearestSky(dir.Path() / shot);
        ground[level] = BoxMean(dir.Path() / shot, 0, 140, 320, 40);
    }
    // The filmic curve lifts the darker channels: the tone-mapped sky is brighter in red than the
    // sky drawn straight to the window, and still blue over the green ground.
    for (const char* level : {"low", "full"}) {
        EXPECT_GT(sky[level].R, sky["off"].R + 10.0) << level;
        EXPECT_GT(ground[level].G, ground[level].B) << level;
        EXPECT_GT(sky[level].B, sky[level].R) << level;
    }
    // Full darkens the corners with the grade's vignette, which Low leaves out.
    // (The bottom right: the pattern world's walking person passes through the bottom left.)
    const Rgb lowCorner = BoxMean(dir.Path() / "low.bmp", 296, 160, 24, 20);
    const Rgb fullCorner = BoxMean(dir.Path() / "full.bmp", 296, 160, 24, 20);
    EXPECT_LT(fullCorner.Luminance(), lowCorner.Luminance() * 0.99);
}

int g_lastGlfwError = 0;

TEST(ClientEndToEndTest, ErrorInTheUpdateCallbackExitsTwoAfterDisposal)
{
    TestFixtures::StateDirectory data;
    const std::vector<std::string> args = {"--window-size", "320,200", "--no-pregen"};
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
    // Without a world seed the title menu opens over its backdrop; it is not pregenerated.
    const std::vector<std::string> args = {"--no-pregen"};
    const int code = ClientMain::Run(args, [&onFrame](GameApp& app) {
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
    // Pumped half a second longer at the end for what was still on its way when the client closed.
    TestFixtures::ServedTestServer served(config, std::chrono::milliseconds(500));
    TestServer::TestServer& server = served.Server();
    served.Start();

    AppState atClose;
    std::int32_t stepsAtClose = 0;
    std::int32_t sequenceAtClose = 0;
    testing::internal::CaptureStdout();
    // What is counted are the fixed steps and the intents sent, not the chunks in view: the smallest
    // view distance keeps the meshing of the run short.
    const std::vector<std::string> args = {"--connect",     served.Address(), "--smoke",         "90",
                                           "--window-size", "320,200",        "--view-distance", "10"};
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Boot().UseGenerator([](std::uint64_t seed) {
            return [seed](const Core::Worlds::ChunkCoord& c) { return TestFixtures::MakeTerrainChunk(seed, c); };
        });
        app.Window().Closing.push_back([&] {
            atClose = app.State();
            stepsAtClose = app.Steps().StepCount();
            sequenceAtClose = app.Steps().MovementSequence();
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    served.Stop();

    ASSERT_EQ(code, 0) << out;
    EXPECT_TRUE(atClose.WorldBuilt);
    EXPECT_EQ(atClose.WorldSeed, 4242);
    EXPECT_NE(out.find("[identity] joining as '"), std::string::npos) << out;
    ASSERT_GT(stepsAtClose, 0);
    EXPECT_EQ(sequenceAtClose, stepsAtClose / 3);
    const auto intents = server.ReceivedOf<Protocol::Messages::MoveIntentMsg>();
    ASSERT_FALSE(intents.empty());
    // Movement is sequenced, not reliable: what arrives is in order and numbered from 1 up to the
    // client's last number, but a loaded machine may drop datagrams on loopback too (a receiver that
    // does not drain its socket in time), so gaps are allowed.
    for (std::size_t i = 0; i < intents.size(); ++i) {
        EXPECT_GE(intents[i].Seq, 1);
        EXPECT_LE(intents[i].Seq, sequenceAtClose);
        if (i > 0) {
            EXPECT_GT(intents[i].Seq, intents[i - 1].Seq);
        }
    }
    EXPECT_LE(static_cast<std::int32_t>(intents.size()), sequenceAtClose);
    EXPECT_EQ(server.ReceivedCounts[static_cast<std::uint8_t>(Protocol::MessageId::MoveIntent)],
              static_cast<int>(intents.size()));
}

// The welcome's map border shows as a translucent red wall: joined to the loopback server with a
// border of half-extent 1000 round (-4480, 260), in the open country west of the city (whose towers
// would hide the wall), and the spawn 100 voxels from its north side, the player (the camera looking
// north at the start) sees the wall above the ground; spawned 500 voxels from every side there is
// none.
TEST(ClientEndToEndTest, ANearBorderSideStandsAsARedWallAndAFarOneDoesNot)
{
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    const auto shoot = [&](std::int64_t spawnZ, const std::string& name) {
        TestServer::TestServerConfig config;
        config.Seed = 4242;
        // Open country west of the city, where no building stands between the eye and the wall.
        config.SpawnX = -4480;
        config.SpawnY = 40;
        config.SpawnZ = spawnZ;
        config.BorderCentreX = -4480;
        config.BorderCentreZ = 260;
        config.BorderRadius = 1000;
        TestFixtures::ServedTestServer served(config);
        served.Start();
        const std::vector<std::string> args = {"--connect",
                                               served.Address(),
                                               "--smoke",
                                               "60",
                                               "--window-size",
                                               "320,200",
                                               "--fx",
                                               "off",
                                               "--no-hud",
                                               "--screenshot",
                                               (dir.Path() / name).string()};
        testing::internal::CaptureStdout();
        const int code = ClientMain::Run(args, [](GameApp&) {});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 0) << out;
    };
    shoot(-640, "near.bmp");
    shoot(-240, "far.bmp");
    // A band above the street, where the wall stands against the sky.
    const Rgb near = BoxMean(dir.Path() / "near.bmp", 0, 15, 320, 40);
    const Rgb far = BoxMean(dir.Path() / "far.bmp", 0, 15, 320, 40);
    const auto redness = [](const Rgb& c) { return c.R - std::max(c.G, c.B); };
    EXPECT_GT(near.R, near.G + 20.0) << near.R << " " << near.G << " " << near.B;
    EXPECT_GT(near.R, near.B + 20.0) << near.R << " " << near.G << " " << near.B;
    EXPECT_GT(redness(near), redness(far) + 20.0) << near.R << " " << far.R << " " << far.G << " " << far.B;
}

// A seeded city on the open map, from a pose beside its central station: the tiles (streets,
// parks, water), the bus loops, the station's square and label, the legend and the scale bar.
TEST(ClientEndToEndTest, TheOpenMapOfASeededCityShowsItsTilesTransitLegendAndScaleBar)
{
    TestFixtures::TempDirectory dir;
    // The map's tiles are drawn from the world's plan, whatever the view distance: the smallest keeps
    // the chunks built behind the open map few.
    const RunResult run =
        RunClient(dir.Path(), {"--world-seed", "42", "--open-map", "--pose", "528,120,-2100,0,-30", "--smoke", "150",
                               "--window-size", "960,540", "--view-distance", "10", "--screenshot", "map.bmp"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const Picture shot = Picture::Read(dir.Path() / "map.bmp");
    ASSERT_EQ(shot.Width, 960);
    ASSERT_EQ(shot.Height, 540);
    const auto near = [](const Rgb& c, double r, double g, double b, double tolerance) {
        return std::abs(c.R - r) <= tolerance && std::abs(c.G - g) <= tolerance && std::abs(c.B - b) <= tolerance;
    };
    // The legend's WATER swatch.
    const Rgb& water = shot.At(18, 540 - 27);
    EXPECT_TRUE(near(water, 0x2E, 0x7B, 0xD6, 2)) << water.R << " " << water.G << " " << water.B;
    // Above the legend bar: bus lines, the rail station's square, parks and streets of the tiles.
    long bus = 0, rail = 0, park = 0, street = 0;
    for (int y = 60; y < 540 - 40; ++y)
        for (int x = 0; x < 960; ++x) {
            const Rgb& c = shot.At(x, y);
            bus += near(c, 0.45 * 255, 0.95 * 255, 0.5 * 255, 20) ? 1 : 0;
            rail += near(c, 255, 0.8 * 255, 0.25 * 255, 12) ? 1 : 0;
            park += c.G > c.R + 40 && c.G > c.B + 40 ? 1 : 0;
            street += c.R < 90 && std::abs(c.R - c.G) < 8 && std::abs(c.G - c.B) < 12 ? 1 : 0;
        }
    EXPECT_GT(bus, 200) << "bus lines";
    EXPECT_GT(rail, 80) << "the station square";
    EXPECT_GT(park, 2000) << "parks";
    EXPECT_GT(street, 20000) << "streets";
    // The scale bar of zoom 1 (200 m, 200 pixels) ends 12 pixels from the right edge, 56 above the bottom.
    const Rgb& bar = shot.At(960 - 12 - 100, 540 - 34 - 22 + 1);
    EXPECT_GT(bar.Luminance(), 200.0);
}

// A seeded city from a fixed pose facing south: the minimap's disc at the bottom right with the
// white player arrow at its centre pointing down the screen, and the dark dial of the world clock
// left of it.
TEST(ClientEndToEndTest, ASeededCityRunShowsTheMinimapAndTheClockAtTheBottomRight)
{
    TestFixtures::TempDirectory dir;
    const RunResult run =
        RunClient(dir.Path(), {"--world-seed", "7", "--pose", SeededPose, "--smoke", "90", "--window-size", "480,270",
                               "--view-distance", "6", "--fx", "off", "--screenshot", "minimap.bmp"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const Picture shot = Picture::Read(dir.Path() / "minimap.bmp");
    ASSERT_EQ(shot.Width, 480);
    ASSERT_EQ(shot.Height, 270);
    // The disc's centre is 136 pixels from the right edge and 142 from the bottom (its scale label
    // keeps a band under it); the arrow's white body covers it and reaches 9 pixels south, while 6
    // pixels north lies behind the arrow.
    for (const auto& [x, y] : {std::pair{480 - 136, 270 - 142}, std::pair{480 - 136, 270 - 142 + 6}}) {
        const Rgb& arrow = shot.At(x, y);
        EXPECT_GT(arrow.R, 235.0) << x << "," << y;
        EXPECT_GT(arrow.G, 235.0) << x << "," << y;
        EXPECT_GT(arrow.B, 235.0) << x << "," << y;
    }
    EXPECT_LT(shot.At(480 - 136, 270 - 142 - 8).Luminance(), 235.0);
    // The clock's dial: 0.42 of the panel wide, 14 pixels left of it, its centre level with the disc's.
    const int dialX = static_cast<int>(480 - 256 - 14 - 0.42 * 240 / 2);
    EXPECT_LT(shot.At(dialX - 25, 270 - 142).Luminance(), 60.0);
}

// A smoke run whose server name does not resolve never gets a world. Its criterion (N frames
// rendered) is not met: after the smoke run's 20 s it says why in one line and ends with the
// probe-failure code, leaving no screenshot.
TEST(ClientEndToEndTest, ASmokeRunToAnUnresolvableHostFailsWithTheResolversCause)
{
    TestFixtures::TempDirectory dir;
    const RunResult run = RunClient(dir.Path(), {"--connect", "nohost.invalid", "--smoke", "60", "--window-size",
                                                 "320,200", "--screenshot", "s.bmp"});
    EXPECT_EQ(run.ExitCode, 3) << run.Out << run.Err;
    EXPECT_EQ(CountOf(run.Err, "[smoke] "), 1) << run.Err;
    EXPECT_NE(run.Err.find("[smoke] FAIL - no world within 20 s, 0 of 60 frames rendered: the host name "
                           "'nohost.invalid' could not be resolved (UnknownHost)\n"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Out.find("[smoke]"), std::string::npos) << run.Out;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "s.bmp"));
}

// Online in a street of seed 42 with a taxi standing 14 voxels ahead of the player: the fixed
// step's taxi search finds it, the HUD's prompt offers to hail it, and a screenshot (at the
// default window size) shows the prompt over the street.
TEST(ClientEndToEndTest, ATaxiStandingAheadShowsTheHailPromptOverTheStreet)
{
    constexpr std::int64_t TaxiId = 0x0B08000000000017;
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    TestServer::TestServerConfig config;
    config.Seed = 42;
    config.SpawnX = 528;
    config.SpawnY = 10;
    config.SpawnZ = -2200;
    TestFixtures::ServedTestServer served(config, std::chrono::milliseconds(300));
    // Ten snapshots a second for ten minutes: the taxi stands on the asphalt north of the spawn.
    std::vector<TestServer::ScriptedMessage> script;
    for (std::int32_t i = 0; i < 6000; ++i) {
        auto snapshot = std::make_shared<Protocol::Messages::ActorSnapshotMsg>();
        snapshot->Tick = 24 * i;
        Protocol::Messages::ActorState taxi;
        taxi.ActorId = TaxiId;
        taxi.X = config.SpawnX * 256 + 128;
        taxi.Y = 9 * 256;
        taxi.Z = (config.SpawnZ - 14) * 256 + 128;
        taxi.Kind = 8;
        snapshot->Actors.push_back(taxi);
        script.push_back({std::chrono::milliseconds(100 * i), snapshot});
    }
    served.Server().SetScript(std::move(script));
    served.Start();

    const std::filesystem::path shot = dir.Path() / "taxi.bmp";
    std::vector<HudComposition::Prompt> shown;
    bool taxiNear = false;
    testing::internal::CaptureStdout();
    // The smoke run's frames only bound the run: once the prompt has shown for a few frames the
    // screenshot key takes the picture, and the window closes a few frames later.
    const std::vector<std::string> args = {"--connect", served.Address(), "--smoke",    "3000", "--view-distance",
                                           "10",        "--screenshot",   shot.string()};
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Render.push_back([&app, &shown, &taxiNear, frames = 0](double) mutable {
            if (!app.State().WorldBuilt)
                return;
            const std::vector<HudComposition::Prompt>& prompts = app.Hud().Prompts();
            if (frames == 0 && (prompts.empty() || prompts.front().Action != "HAIL TAXI"))
                return;
            ++frames;
            if (frames == 5) {
                shown = prompts;
                taxiNear = app.State().Scene.Find(TaxiId) != nullptr;
                app.Input().OnKeyDown(KeyBindings::KeyF10);
            }
            if (frames == 8)
                app.Window().Close();
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    served.Stop();
    ASSERT_EQ(code, 0) << out;
    EXPECT_TRUE(taxiNear) << out;
    EXPECT_EQ(shown, (std::vector<HudComposition::Prompt>{{"E", "HAIL TAXI"}})) << out;

    // "E — HAIL TAXI" in the prompts' pale blue (0.75, 0.95, 1) on its dark box, centred 44
    // pixels above the bottom edge of the 1600 x 900 window.
    const Picture picture = Picture::Read(shot);
    ASSERT_EQ(picture.Width, 1600);
    ASSERT_EQ(picture.Height, 900);
    int prompt = 0;
    int elsewhere = 0;
    for (int y = 900 - 52; y < 900 - 22; ++y)
        for (int x = 0; x < 1600; ++x) {
            const Rgb& p = picture.At(x, y);
            const bool pale = std::abs(p.R - 191.0) < 20.0 && std::abs(p.G - 242.0) < 20.0 && p.B > 235.0;
            if (!pale)
                continue;
            (x >= 800 - 120 && x < 800 + 120 ? prompt : elsewhere) += 1;
        }
    // 13 characters at scale 2.5: a few hundred lit pixels, all inside the prompt's box.
    EXPECT_GT(prompt, 200) << prompt;
    EXPECT_LT(elsewhere, prompt / 10) << elsewhere;
}

} // namespace
} // namespace Kestrelmoor::Client
