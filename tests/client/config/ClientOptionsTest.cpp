/*
 * Tests the client's command line: an argument list goes through Parse and comes out as an options
 * record or as an error. An accepted list is compared with a default record plus the changes its
 * case names, so touching another member by mistake fails as well. Errors are of two kinds: the
 * general refusal, which names the argument where parsing stopped, and the strict number errors,
 * which name the bad text. The later tests cover values computed from the record, its equality and
 * its printed form, and compare the README's option table with the parser's flag list in both
 * directions.
 */
#include "client/config/ClientOptions.hpp"

#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::Client {
namespace {

using Rendering::FxMode;

// The three escaped bytes are the UTF-8 form of the dash in the message. The text is compared in
// full, so a change of the parser's wording has to be made here as well.
std::string Refusal(const std::string& argument)
{
    return "Unknown or malformed client argument '" + argument +
           "' \xE2\x80\x94 refusing to run a misconfigured scripted session. See ClientOptions for the flag list.";
}

// RefusedAt decides how a case runs: when it is set, Parse must throw; when it is not, Expect is
// called. Accepted and Refused fill the members so that one of the two is in use.
struct ParseCase {
    std::vector<std::string> Args;
    // Turns the default record into the expected one; unused when the parse is refused.
    std::function<void(ClientOptions&)> Expect;
    // The argument the refusal names, when the arguments are refused.
    std::optional<std::string> RefusedAt;
};

ParseCase Accepted(std::vector<std::string> args, std::function<void(ClientOptions&)> expect)
{
    return {std::move(args), std::move(expect), std::nullopt};
}

// The null leaves Expect empty, and calling an empty std::function throws, so the loop has to look
// at RefusedAt first.
ParseCase Refused(std::vector<std::string> args, std::string at)
{
    return {std::move(args), nullptr, std::move(at)};
}

TEST(ClientOptionsTest, ParsesArgumentListsIntoRecordsOrRefusesThem)
{
    // The argument named by a refusal shows how far parsing got. In "--smoke -5" the value is an
    // integer but not above 0, so the option is named. In "--smoke 3.5" the text is no integer, so
    // it is left over as the next argument and is named itself.
    const std::vector<ParseCase> cases = {
        Accepted({}, [](ClientOptions&) {}),
        // Optional values: taken when acceptable, otherwise the next argument is an option itself.
        Accepted({"--smoke", "--touch"}, [](ClientOptions& e) { e.Smoke = e.Touch = true; }),
        Accepted({"--smoke", "300"},
                 [](ClientOptions& e) {
                     e.Smoke = true;
                     e.SmokeFrames = 300;
                 }),
        Accepted({"--smoke", " 42 "},
                 [](ClientOptions& e) {
                     // Spaces around an integer are ignored, and the next case shows that a
                     // leading plus sign is accepted.
                     e.Smoke = true;
                     e.SmokeFrames = 42;
                 }),
        Accepted({"--smoke", "+7"},
                 [](ClientOptions& e) {
                     e.Smoke = true;
                     e.SmokeFrames = 7;
                 }),
        Accepted({"--smoke"}, [](ClientOptions& e) { e.Smoke = true; }),
        Refused({"--smoke", "-5"}, "--smoke"),
        Refused({"--smoke", "0"}, "--smoke"),
        Refused({"--smoke", "3.5"}, "3.5"),
        Accepted({"--auto-board", "metro"},
                 [](ClientOptions& e) {
                     // "tram" below is not a known mode, so it is treated like 3.5 after --smoke:
                     // it becomes an argument of its own and is refused under its own name.
                     e.AutoBoard = true;
                     e.AutoBoardMode = "metro";
                 }),
        Accepted({"--auto-board"}, [](ClientOptions& e) { e.AutoBoard = true; }),
        Refused({"--auto-board", "tram"}, "tram"),
        Accepted({"--auto-stairs", "ascend"},
                 [](ClientOptions& e) {
                     e.AutoStairs = true;
                     e.AutoStairsMode = "ascend";
                 }),
        Accepted({"--auto-stairs", "--god"}, [](ClientOptions& e) { e.AutoStairs = e.God = true; }),
        // Lenient integers with clamps.
        Accepted({"--view-distance", "5"}, [](ClientOptions& e) { e.ViewDistance = 10; }),
        Accepted({"--view-distance", "99"}, [](ClientOptions& e) { e.ViewDistance = 32; }),
        Accepted({"--view-distance", "12", "--view-distance", "25"}, [](ClientOptions& e) { e.ViewDistance = 25; }),
        Refused({"--view-distance", "far"}, "--view-distance"),
        Refused({"--view-distance", "99999999999"}, "--view-distance"),
        Accepted({"--path-debug", "7"}, [](ClientOptions& e) { e.PathDebug = 2; }),
        Accepted({"--path-debug", "-3"}, [](ClientOptions& e) { e.PathDebug = 0; }),
        Accepted({"--time-ticks", "-9000000000"}, [](ClientOptions& e) { e.TimeTicks = -9000000000; }),
        Accepted({"--gen-workers", "0", "--vram-budget", "512", "--cpu-budget", "-1", "--minimap-zoom", "3",
                  "--map-zoom", "-2"},
                 [](ClientOptions& e) {
                     // A worker count of 0 and a budget of -1 are stored as given, not clamped
                     // like the view distance. ResolvedGenWorkers later turns the 0 into 1.
                     e.GenWorkers = 0;
                     e.VramBudgetMb = 512;
                     e.CpuBudgetMb = -1;
                     e.MinimapZoom = 3;
                     e.MapZoom = -2;
                 }),
        Accepted({"--stress-gen", "4", "--stress-frame-ms", "2.5e1"},
                 [](ClientOptions& e) {
                     // Exponents are accepted, so 2.5e1 is 25. A decimal comma and infinity are
                     // refused below, while 1e-400, too small for a double, becomes 0; that is the
                     // default, so the expected record has no change.
                     e.StressGen = 4;
                     e.StressFrameMs = 25.0;
                 }),
        Refused({"--stress-frame-ms", "2,5"}, "--stress-frame-ms"),
        Refused({"--stress-frame-ms", "inf"}, "--stress-frame-ms"),
        Accepted({"--stress-frame-ms", "1e-400"}, [](ClientOptions&) {}),
        Accepted({"--pregen-radius", "1500"}, [](ClientOptions& e) { e.PregenRadiusVoxels = 1500; }),
        Refused({"--pregen-radius", "0"}, "--pregen-radius"),
        // The memory budget lowers the view distance to its ceiling, never raises it.
        Accepted({"--memory-budget", "4", "--view-distance", "32"},
                 [](ClientOptions& e) {
                     // 4 GiB allows a view distance of 10. The budget stands before the view
                     // distance in this list and must still limit it, so lowering the value at the
                     // moment the budget is read would not be enough.
                     e.MemoryBudgetGiB = 4.0;
                     e.ViewDistance = 10;
                 }),
        Accepted({"--memory-budget", "8", "--view-distance", "32"},
                 [](ClientOptions& e) {
                     e.MemoryBudgetGiB = 8.0;
                     e.ViewDistance = 15;
                 }),
        Accepted({"--memory-budget", "16", "--view-distance", "12"},
                 [](ClientOptions& e) {
                     // 16 GiB allows 20, and the 12 asked for is already below that, so it stays.
                     e.MemoryBudgetGiB = 16.0;
                     e.ViewDistance = 12;
                 }),
        Refused({"--memory-budget", "0"}, "--memory-budget"),
        Refused({"--memory-budget", "-2"}, "--memory-budget"),
        Refused({"--memory-budget", "NaN"}, "--memory-budget"),
        // Window size: one side at a time keeps the other, clamped to at least 1.
        Accepted({"--height", "720", "--width", "1280"},
                 [](ClientOptions& e) {
                     e.WindowSize = std::pair{1280, 720};
                 }),
        Accepted({"--width", "0"},
                 [](ClientOptions& e) {
                     // A side that is not given comes from 1600 by 900, so the height is 900 here.
                     // The pair is width then height, whatever the order of the options.
                     e.WindowSize = std::pair{1, 900};
                 }),
        Accepted({"-h", "-4"},
                 [](ClientOptions& e) {
                     e.WindowSize = std::pair{1600, 1};
                 }),
        Accepted({"--window-size", "800,600", "-h", "700"},
                 [](ClientOptions& e) {
                     // The height alone is replaced and the width of the earlier option stays. A
                     // --window-size with a side below 1 is refused instead of being raised to 1,
                     // as the next two cases show.
                     e.WindowSize = std::pair{800, 700};
                 }),
        Refused({"--window-size", "0,0"}, "--window-size"),
        Refused({"--window-size", "640,-1"}, "--window-size"),
        // Connect: the port after the last colon; a port that cannot be a UDP port is refused.
        Accepted({"--connect", "example.org"}, [](ClientOptions& e) { e.ConnectHost = "example.org"; }),
        Accepted({"--connect", "example.org:9000"},
                 [](ClientOptions& e) {
                     // The part after the colon is a port when it is a number from 1 to 65535.
                     // "game" is no number, so the whole text becomes the host and the port keeps
                     // its default of 8777. ":9000" stays whole too, as no host stands before the
                     // colon. A number outside the range is refused, not taken as part of the
                     // host.
                     e.ConnectHost = "example.org";
                     e.Port = 9000;
                 }),
        Accepted({"--connect", "example.org:65535"},
                 [](ClientOptions& e) {
                     e.ConnectHost = "example.org";
                     e.Port = 65535;
                 }),
        Accepted({"--connect", "example.org:game"}, [](ClientOptions& e) { e.ConnectHost = "example.org:game"; }),
        Accepted({"--connect", ":9000"}, [](ClientOptions& e) { e.ConnectHost = ":9000"; }),
        Refused({"--connect", "example.org:0"}, "--connect"),
        Refused({"--connect", "example.org:65536"}, "--connect"),
        Refused({"--connect", "example.org:-80"}, "--connect"),
        Refused({"--connect", "example.org:99999999999"}, "--connect"),
        // Strict values.
        Accepted({"--world-seed", "18446744073709551615"},
                 [](ClientOptions& e) { e.WorldSeed = std::numeric_limits<std::uint64_t>::max(); }),
        Accepted({"--follow", "auto"}, [](ClientOptions& e) { e.FollowActorId = 0; }),
        Accepted({"--follow", "0x1F"}, [](ClientOptions& e) { e.FollowActorId = 31; }),
        Accepted({"--follow", "0XfF"}, [](ClientOptions& e) { e.FollowActorId = 255; }),
        Accepted({"--follow", "0"}, [](ClientOptions& e) { e.FollowActorId = 0; }),
        Accepted({"--pose", "1,2,3"},
                 [](ClientOptions& e) {
                     e.Pose = std::array<float, 5>{1, 2, 3, 0, 0};
                 }),
        Accepted({"--pose", "1.5,-2,3e2,0.25,-0.5"},
                 [](ClientOptions& e) {
                     e.Pose = std::array<float, 5>{1.5f, -2, 300, 0.25f, -0.5f};
                 }),
        // A component too small for single precision is zero, not beyond its range.
        Accepted({"--pose", "1e-50,2,-1e-60"},
                 [](ClientOptions& e) {
                     // The smallest float above zero is about 1.4e-45, so 1e-50 becomes 0. If
                     // -1e-60 comes out as minus zero, that still compares equal to 0.
                     e.Pose = std::array<float, 5>{0, 2, 0, 0, 0};
                 }),
        Accepted({"--goto", "10,64,-20"},
                 [](ClientOptions& e) {
                     e.Goto = std::array<float, 3>{10, 64, -20};
                 }),
        Accepted({"--waypoint", "100.5,-7"},
                 [](ClientOptions& e) {
                     e.Waypoint = std::array<float, 2>{100.5f, -7};
                 }),
        Accepted({"--capture-at-ticks", "100,200,-3"},
                 [](ClientOptions& e) {
                     e.CaptureAtTicks = {100, 200, -3};
                 }),
        // Post-processing level in any case; FXAA exactly on or off.
        Accepted({"--fx", "LOW"}, [](ClientOptions& e) { e.Fx = FxMode::Low; }),
        Accepted({"--fx", "off"}, [](ClientOptions& e) { e.Fx = FxMode::Off; }),
        Refused({"--fx", "medium"}, "--fx"),
        Accepted({"--fxaa", "off"}, [](ClientOptions& e) { e.Fxaa = false; }),
        Refused({"--fxaa", "ON"}, "--fxaa"),
        // Paths, names and flags.
        Accepted({"--screenshot", "out/s.bmp", "--ride-log", "ride.csv", "--name", "Ada"},
                 [](ClientOptions& e) {
                     // --name has to set NameExplicit along with the name itself; leaving out
                     // either one fails the comparison.
                     e.ScreenshotPath = "out/s.bmp";
                     e.RideLog = "ride.csv";
                     e.PlayerName = "Ada";
                     e.NameExplicit = true;
                 }),
        Accepted({"--wipe-cache", "--open-map", "--open-probe-panel", "--board-at-end", "--auto-lift", "--swim-probe",
                  "--auto-roof", "--auto-taxi", "--auto-fly", "--ssao", "--no-hud", "--print-doors", "--first-person",
                  "--spin-probe", "--hop-probe", "--no-occlusion", "--no-envelope-first", "--no-corridor",
                  "--no-pregen"},
                 [](ClientOptions& e) {
                     // --swim-probe sets AutoSwim, not a member named after it. Since the flags
                     // stand in one list, a flag that took the next one as its value would leave
                     // that member False and fail.
                     e.WipeCache = e.OpenMap = e.OpenProbePanel = e.BoardAtEnd = e.AutoLift = e.AutoSwim = true;
                     e.AutoRoof = e.AutoTaxi = e.AutoFly = e.Ssao = e.NoHud = e.PrintDoors = e.FirstPerson = true;
                     e.SpinProbe = e.HopProbe = e.NoOcclusion = e.NoEnvelopeFirst = e.NoCorridor = e.NoPregen = true;
                 }),
        // Unknown, empty, wrongly cased and value-less arguments.
        Refused({"--bogus"}, "--bogus"),
        Refused({""}, ""),
        Refused({"--God"}, "--God"),
        Refused({"--touch", "extra"}, "extra"),
        Refused({"--screenshot"}, "--screenshot"),
        Refused({"--god", "--connect"}, "--connect"),
    };

    for (const ParseCase& c : cases) {
        const std::string label = fmt::format("args [{}]", fmt::join(c.Args, " "));
        if (c.RefusedAt) {
            try {
                ClientOptions::Parse(c.Args);
                // ADD_FAILURE records the failure and lets the loop go on, so one run reports the
                // remaining cases too.
                ADD_FAILURE() << label << ": accepted, expected a refusal";
            } catch (const Core::ArgumentError& e) {
                EXPECT_EQ(std::string(e.what()), Refusal(*c.RefusedAt)) << label;
            }
            continue;
        }
        ClientOptions expected;
        c.Expect(expected);
        ClientOptions parsed;
        // An unexpected error ends the test here; parsed would still hold the defaults, and
        // comparing them would mislead.
        ASSERT_NO_THROW(parsed = ClientOptions::Parse(c.Args)) << label;
        EXPECT_EQ(parsed, expected) << label << "\n got      " << parsed.ToString() << "\n expected "
                                    << expected.ToString();
    }
}

// OutOfRange picks the expected error type: true for a well-formed number that does not fit its
// type, false for text that is no number or has the wrong count of parts.
struct StrictErrorCase {
    std::vector<std::string> Args;
    bool OutOfRange;
    // The quotes belong to the text searched for. The empty part of "1,,2" is thus looked up as
    // two quote marks; a search for an empty text would succeed in any message.
    std::string Names; // the text the message must name
};

TEST(ClientOptionsTest, MalformedStrictNumbersStopWithAnErrorNamingTheText)
{
    // The large values lie just past their types: 18446744073709551616 is 2^64,
    // 9223372036854775808 is 2^63 and 4294967296 is 2^32, while 1e39 is beyond a float's 3.4e38. A
    // wrong count of parts names the whole text, as '1,2' does; a bad part names just itself, as
    // 'x' does.
    const std::vector<StrictErrorCase> cases = {
        {{"--world-seed", "abc"}, false, "'abc'"},
        {{"--world-seed", "-1"}, true, "'-1'"},
        {{"--world-seed", "18446744073709551616"}, true, "'18446744073709551616'"},
        {{"--follow", "-1"}, true, "'-1'"},
        {{"--follow", "0xZZ"}, false, "'0xZZ'"},
        {{"--follow", "0x10000000000000000"}, true, "'0x10000000000000000'"},
        {{"--pose", "1,2"}, false, "'1,2'"},
        {{"--goto", "1,x,3"}, false, "'x'"},
        {{"--goto", "1,2,1e39"}, true, "'1e39'"},
        {{"--waypoint", "5"}, false, "'5'"},
        {{"--capture-at-ticks", "1,,2"}, false, "''"},
        {{"--capture-at-ticks", "9223372036854775808"}, true, "'9223372036854775808'"},
        {{"--window-size", "800"}, false, "'800'"},
        {{"--window-size", "800,4294967296"}, true, "'4294967296'"},
    };
    for (const StrictErrorCase& c : cases) {
        const std::string label = fmt::format("args [{}]", fmt::join(c.Args, " "));
        // Handlers are tried in order, so the more specific error stands first; behind a handler
        // for its base class it would not be reached.
        try {
            ClientOptions::Parse(c.Args);
            ADD_FAILURE() << label << ": accepted";
        } catch (const Core::ArgumentOutOfRangeError& e) {
            EXPECT_TRUE(c.OutOfRange) << label << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Names), std::string::npos) << label << ": " << e.what();
        } catch (const Core::ArgumentError& e) {
            EXPECT_FALSE(c.OutOfRange) << label << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Names), std::string::npos) << label << ": " << e.what();
            // The general refusal is an ArgumentError as well, so the type alone would not tell it
            // from a malformed number.
            EXPECT_EQ(std::string(e.what()).find("Unknown or malformed"), std::string::npos) << label;
        }
    }
}

TEST(ClientOptionsTest, ScriptedSessionFollowsTheAutomationAndCaptureOptions)
{
    // The stress options count as scripted when their value is above 0. --follow auto stores id 0
    // and still counts, because there it matters that the id is set, not what it is. --screenshot
    // alone does not make a session scripted, whereas --capture-at-ticks does.
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{}, false},
        {{"--screenshot", "a.bmp", "--world-seed", "5", "--god", "--fx", "low", "--no-hud", "--time-ticks", "9",
          "--connect", "h:1", "--memory-budget", "6", "--window-size", "10,10", "--minimap-zoom", "2"},
         false},
        {{"--stress-frame-ms", "0"}, false},
        {{"--stress-gen", "0"}, false},
        {{"--stress-frame-ms", "0.5"}, true},
        {{"--stress-gen", "1"}, true},
        {{"--smoke"}, true},
        {{"--auto-board"}, true},
        {{"--auto-lift"}, true},
        {{"--auto-stairs"}, true},
        {{"--swim-probe"}, true},
        {{"--auto-taxi"}, true},
        {{"--auto-roof"}, true},
        {{"--auto-fly"}, true},
        {{"--hop-probe"}, true},
        {{"--spin-probe"}, true},
        {{"--open-probe-panel"}, true},
        {{"--print-doors"}, true},
        {{"--open-map"}, true},
        {{"--follow", "auto"}, true},
        {{"--pose", "1,2,3"}, true},
        {{"--goto", "1,2,3"}, true},
        {{"--waypoint", "1,2"}, true},
        {{"--capture-at-ticks", "10"}, true},
        {{"--ride-log", "r.csv"}, true},
    };
    for (const auto& [args, scripted] : cases)
        EXPECT_EQ(ClientOptions::Parse(args).ScriptedSession(), scripted) << fmt::format("[{}]", fmt::join(args, " "));
}

TEST(ClientOptionsTest, ComputedBudgetWorkersAndOnline)
{
    ClientOptions o;
    EXPECT_FALSE(o.MemoryBudgetBytes().has_value());
    EXPECT_FALSE(o.Online());
    o.MemoryBudgetGiB = 4.0;
    EXPECT_EQ(o.MemoryBudgetBytes(), std::int64_t{4} << 30);
    o.MemoryBudgetGiB = 1.0000000001; // truncated toward zero
    // 1.0000000001 * 2^30 is about 1073741824.107, and the fraction is dropped.
    EXPECT_EQ(o.MemoryBudgetBytes(), std::int64_t{1073741824});
    // 1e30 GiB is far beyond 64 bits. Converting such a double straight to an integer is undefined
    // in C++, so the value has to be limited before the conversion.
    o.MemoryBudgetGiB = 1e30;
    EXPECT_EQ(o.MemoryBudgetBytes(), std::numeric_limits<std::int64_t>::max());
    o.ConnectHost = "";
    EXPECT_TRUE(o.Online());

    // {given workers, processor count, resolved}
    const std::vector<std::tuple<std::optional<std::int32_t>, std::int32_t, std::int32_t>> workers = {
        {std::nullopt, 2, 4},
        {std::nullopt, 8, 4},
        {std::nullopt, 12, 8},
        {std::nullopt, 64, 10},
        {0, 8, 1},
        {-3, 8, 1},
        {6, 8, 6},
        {20, 8, 8},
    };
    // Without a given count, the results stay between 4 and 10 and depend on the processors: 2
    // give 4, 12 give 8 and 64 give 10. A given count is held between 1 and the processor count,
    // so 20 on 8 processors becomes 8.
    for (const auto& [given, processors, resolved] : workers) {
        ClientOptions w;
        w.GenWorkers = given;
        EXPECT_EQ(w.ResolvedGenWorkers(processors), resolved) << processors;
    }
}

// Each change must give a value other than the default, or a correct comparison would fail. A new
// member of the record needs an entry here too, as nothing else ties this list to the members.
TEST(ClientOptionsTest, EveryStoredMemberTakesPartInEquality)
{
    using O = ClientOptions;
    // One change per stored member, in declaration order.
    const std::vector<std::function<void(O&)>> changes = {
        [](O& o) { o.Smoke = true; },
        [](O& o) { o.SmokeFrames = 7; },
        [](O& o) { o.ScreenshotPath = ""; },
        [](O& o) { o.WorldSeed = 0; },
        [](O& o) { o.Touch = true; },
        [](O& o) { o.God = true; },
        [](O& o) { o.WipeCache = true; },
        [](O& o) { o.PathDebug = 1; },
        [](O& o) { o.OpenMap = true; },
        [](O& o) { o.OpenProbePanel = true; },
        [](O& o) {
            // 1600 by 900 are also the sides assumed when one is left out, yet a size that is set
            // must differ from one that is not.
            o.WindowSize = std::pair{1600, 900};
        },
        [](O& o) { o.MinimapZoom = 0; },
        [](O& o) { o.MapZoom = 0; },
        [](O& o) { o.Pose = std::array<float, 5>{}; },
        [](O& o) { o.ViewDistance = 21; },
        [](O& o) { o.GenWorkers = 0; },
        [](O& o) { o.VramBudgetMb = 0; },
        [](O& o) { o.CpuBudgetMb = 0; },
        [](O& o) { o.MemoryBudgetGiB = 0.0; },
        [](O& o) { o.AutoBoard = true; },
        [](O& o) { o.BoardAtEnd = true; },
        [](O& o) { o.AutoBoardMode = "rail"; },
        [](O& o) { o.AutoLift = true; },
        [](O& o) { o.AutoStairs = true; },
        [](O& o) { o.AutoStairsMode = "ascend"; },
        [](O& o) { o.AutoSwim = true; },
        [](O& o) { o.AutoRoof = true; },
        [](O& o) { o.AutoTaxi = true; },
        [](O& o) { o.CaptureAtTicks = {0}; },
        [](O& o) { o.Goto = std::array<float, 3>{}; },
        [](O& o) { o.AutoFly = true; },
        [](O& o) { o.FollowActorId = 0; },
        [](O& o) { o.Waypoint = std::array<float, 2>{}; },
        [](O& o) { o.TimeTicks = 0; },
        [](O& o) { o.Fx = FxMode::Low; },
        [](O& o) { o.Fxaa = false; },
        [](O& o) { o.Ssao = true; },
        [](O& o) { o.NoHud = true; },
        [](O& o) { o.PrintDoors = true; },
        [](O& o) { o.FirstPerson = true; },
        [](O& o) { o.StressGen = -1; },
        [](O& o) { o.StressFrameMs = -0.5; },
        [](O& o) { o.SpinProbe = true; },
        [](O& o) { o.HopProbe = true; },
        [](O& o) { o.NoOcclusion = true; },
        [](O& o) { o.NoEnvelopeFirst = true; },
        [](O& o) { o.NoCorridor = true; },
        [](O& o) { o.RideLog = ""; },
        [](O& o) { o.NoPregen = true; },
        [](O& o) { o.PregenRadiusVoxels = 0; },
        [](O& o) { o.ConnectHost = ""; },
        [](O& o) { o.Port = 8778; },
        [](O& o) { o.PlayerName = "A"; },
        [](O& o) { o.NameExplicit = true; },
    };
    const O defaults;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        O changed;
        changes[i](changed);
        EXPECT_NE(changed, defaults) << "member #" << i + 1 << ": " << changed.ToString();
        EXPECT_FALSE(changed == defaults) << "member #" << i + 1;
        const O copy = changed;
        // Without this check, a comparison that called two records different whatever they held
        // would pass the two lines above.
        EXPECT_EQ(copy, changed) << "member #" << i + 1;
    }
}

TEST(ClientOptionsTest, PrintsEveryMemberInOrder)
{
    const ClientOptions defaults;
    // Members that are not set print nothing after the equals sign, and computed values stand
    // among the stored ones. The worker count depends on the machine, so it is filled in by
    // fmt::format, which is why the outer braces are doubled.
    EXPECT_EQ(defaults.ToString(),
              fmt::format("ClientOptions {{ Smoke = False, SmokeFrames = 120, ScreenshotPath = , WorldSeed = , "
                          "Touch = False, God = False, WipeCache = False, PathDebug = 0, OpenMap = False, "
                          "OpenProbePanel = False, WindowSize = , MinimapZoom = , MapZoom = , Pose = , "
                          "ViewDistance = 20, GenWorkers = , VramBudgetMb = , CpuBudgetMb = , MemoryBudgetGiB = , "
                          "MemoryBudgetBytes = , ResolvedGenWorkers = {}, AutoBoard = False, BoardAtEnd = False, "
                          "AutoBoardMode = , AutoLift = False, AutoStairs = False, AutoStairsMode = descend, "
                          "AutoSwim = False, AutoRoof = False, AutoTaxi = False, CaptureAtTicks = [], Goto = , "
                          "AutoFly = False, FollowActorId = , Waypoint = , TimeTicks = , Fx = Full, Fxaa = True, "
                          "Ssao = False, NoHud = False, PrintDoors = False, FirstPerson = False, StressGen = 0, "
                          "StressFrameMs = 0, SpinProbe = False, HopProbe = False, NoOcclusion = False, "
                          "NoEnvelopeFirst = False, NoCorridor = False, RideLog = , NoPregen = False, "
                          "PregenRadiusVoxels = , ScriptedSession = False, ConnectHost = , Port = 8777, "
                          "PlayerName = , NameExplicit = False, Online = False }}",
                          defaults.ResolvedGenWorkers()));

    const std::vector<std::string> args = {"--window-size",      "1280,720", "--pose",    "1,2,3,0.5",
                                           "--capture-at-ticks", "100,200",  "--fx",      "low",
                                           "--memory-budget",    "1.5",      "--connect", "h:9"};
    // Parts are searched for, so the machine's worker count does not matter here. 1.5 * 2^30 is
    // 1610612736, and the fifth pose value, which was not given, prints as 0.
    const std::string text = ClientOptions::Parse(args).ToString();
    for (const char* part : {"WindowSize = (1280, 720)", "Pose = (1, 2, 3, 0.5, 0)", "CaptureAtTicks = [100, 200]",
                             "Fx = Low", "MemoryBudgetGiB = 1.5", "MemoryBudgetBytes = 1610612736",
                             "ScriptedSession = True", "ConnectHost = h, Port = 9", "Online = True"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
}

// The README's option table: every row's names (a row may list several, like "`--width`, `-w`")
// with its "scripted" column.
std::map<std::string, bool> ReadmeOptionRows()
{
    // If the file cannot be opened, the loop ends at once and the map stays empty, which the
    // calling test asserts against.
    std::ifstream readme(KESTRELMOOR_README_PATH);
    std::map<std::string, bool> rows;
    for (std::string line; std::getline(readme, line);) {
        // With start position 0, rfind can match nowhere but at the beginning, so this tests a
        // prefix without searching the rest of the line.
        if (line.rfind("| `-", 0) != 0)
            continue;
        std::vector<std::string> cells;
        // The leading bar is dropped so that cells[0] holds the names; otherwise an empty cell
        // would come first and shift the columns by one.
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');)
            cells.push_back(cell);
        if (cells.size() < 4)
            continue;
        const bool scripted = cells[3].find("yes") != std::string::npos;
        // Walks the backticks in pairs. In " `--width`, `-w` " the first pair stands at 1 and 9,
        // so the 7 characters from 2 on are the name. A backtick without a partner ends the walk.
        for (std::size_t open = cells[0].find('`'); open != std::string::npos;) {
            const std::size_t close = cells[0].find('`', open + 1);
            if (close == std::string::npos)
                break;
            rows[cells[0].substr(open + 1, close - open - 1)] = scripted;
            open = cells[0].find('`', close + 1);
        }
    }
    return rows;
}

TEST(ClientOptionsTest, TheReadmeTableListsEveryOptionAndNothingElseWithWhetherItScripts)
{
    const std::map<std::string, bool> readme = ReadmeOptionRows();
    // Without this stop, an unreadable README would show up as a missing row for each option and
    // hide the cause.
    ASSERT_FALSE(readme.empty()) << KESTRELMOOR_README_PATH;
    std::map<std::string, bool> table;
    for (const ClientOptions::FlagInfo& flag : ClientOptions::Flags())
        table[std::string(flag.Name)] = flag.MakesScripted;
    for (const auto& [name, scripted] : table) {
        const auto row = readme.find(name);
        if (row == readme.end()) {
            ADD_FAILURE() << name << " has no row in the README";
            // The comparison below has to be skipped, since row is the end iterator here and must
            // not be dereferenced.
            continue;
        }
        EXPECT_EQ(row->second, scripted) << name << ": the README's scripted column";
    }
    // The other direction finds rows whose option the parser does not list.
    for (const auto& [name, scripted] : readme)
        EXPECT_TRUE(table.contains(name)) << name << " is in the README but not an option";
    // The flag marked scripted really scripts a run, one marked not does not.
    for (const ClientOptions::FlagInfo& flag : ClientOptions::Flags())
        if (flag.Name == "--ride-log" || flag.Name == "--screenshot") {
            // Both options take a free text as their value, so one argument serves for either.
            const std::vector<std::string> args = {std::string(flag.Name), "x.csv"};
            EXPECT_EQ(ClientOptions::Parse(args).ScriptedSession(), flag.MakesScripted) << flag.Name;
        }
}

} // namespace
} // namespace Kestrelmoor::Client
