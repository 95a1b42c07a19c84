/*
 * Checks how settings are read from environment variables, with a lookup function standing in for
 * the process environment, so no test changes anything outside itself. ReadFrom turns a map into
 * such a lookup and gets the whole settings record from one call of Read. DataDir, CacheHome and
 * ProbeStopTest are given a lookup directly and return a single value. The tests keep two kinds of
 * reading apart: switches compare exact texts, while numbers are parsed and may have spaces around
 * them.
 */
#include "client/config/AppEnvironment.hpp"

#include <map>
#include <optional>
#include <vector>
#include <string>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

// A missing name gives nullopt and a present one gives its text as it is, so the reader can tell
// an unset variable from a set one. The lambda refers to the caller's map, which lives through the
// call.
AppEnvironment ReadFrom(const std::map<std::string, std::string>& variables)
{
    return AppEnvironment::Read([&](std::string_view name) -> std::optional<std::string> {
        // The map is searched by std::string, so the view is copied into one first.
        const auto it = variables.find(std::string(name));
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
}

TEST(AppEnvironmentTest, ReadsFlagsAndLocaleFreeNumbersWithDefaults)
{
    // With nothing set, reading must give the same record as building one by default.
    EXPECT_EQ(ReadFrom({}), AppEnvironment{});

    // Fast travel is on unless its text is "0", the reverse of flags such as the clock log, which
    // are off unless the text is "1".
    const AppEnvironment set = ReadFrom({{"KESTRELMOOR_WOOSH_NEAR_MAX", " 1500.5 "},
                                         {"KESTRELMOOR_CLOCKLOG", "1"},
                                         {"KESTRELMOOR_CLOCKSTALL", "2.5"},
                                         {"KESTRELMOOR_AUTOBOARD_DEADLINE", "90"},
                                         {"KESTRELMOOR_CAMPROBE", "1"},
                                         {"KESTRELMOOR_FASTTRAVEL", "0"},
                                         {"KESTRELMOOR_ABOUT_PROBE", ""},
                                         {"KESTRELMOOR_MENU_PROBE", "flow"},
                                         {"KESTRELMOOR_MENU_SHOT", "x"}});
    EXPECT_EQ(set.WooshNearMax, 1500.5f);
    EXPECT_TRUE(set.ClockLog);
    EXPECT_EQ(set.ClockStallSeconds, 2.5);
    EXPECT_EQ(set.AutoBoardDeadlineSeconds, 90.0);
    EXPECT_TRUE(set.CamProbe);
    EXPECT_FALSE(set.FastTravelAllowed);
    EXPECT_EQ(set.AboutProbe, "");
    EXPECT_EQ(set.MenuProbe, "flow");
    EXPECT_EQ(set.MenuShot, "x");

    // A decimal comma is not a number here whatever the user's locale; "true" is not "1"; a
    // deadline that is not positive keeps the default.
    const AppEnvironment odd = ReadFrom({{"KESTRELMOOR_WOOSH_NEAR_MAX", "1500,5"},
                                         {"KESTRELMOOR_CLOCKLOG", "true"},
                                         {"KESTRELMOOR_CLOCKSTALL", "soon"},
                                         {"KESTRELMOOR_AUTOBOARD_DEADLINE", "-3"},
                                         {"KESTRELMOOR_FASTTRAVEL", "no"}});
    // Values that cannot be used leave the defaults of 2000, 0 and 600 in place. "no" is not "0",
    // so fast travel stays allowed.
    EXPECT_EQ(odd.WooshNearMax, 2000.0f);
    EXPECT_FALSE(odd.ClockLog);
    EXPECT_EQ(odd.ClockStallSeconds, 0.0);
    EXPECT_EQ(odd.AutoBoardDeadlineSeconds, 600.0);
    EXPECT_TRUE(odd.FastTravelAllowed);
}

TEST(AppEnvironmentTest, OnlyExactTextsSwitchTheGenerationCache)
{
    // Only "0" turns the cache off, an empty value included; only "1" turns verify mode on.
    EXPECT_FALSE(ReadFrom({{"KESTRELMOOR_GENCACHE", "0"}}).GenCacheEnabled);
    // The text is neither trimmed nor parsed as a number: "00" and " 0" would both be zero as
    // numbers, yet they leave the cache on.
    for (const char* value : {"", "00", " 0", "1", "false"})
        EXPECT_TRUE(ReadFrom({{"KESTRELMOOR_GENCACHE", value}}).GenCacheEnabled) << "'" << value << "'";
    EXPECT_TRUE(ReadFrom({{"KESTRELMOOR_GENCACHE_VERIFY", "1"}}).GenCacheVerify);
    for (const char* value : {"", "true", " 1", "01", "yes"})
        EXPECT_FALSE(ReadFrom({{"KESTRELMOOR_GENCACHE_VERIFY", value}}).GenCacheVerify) << "'" << value << "'";

    // The switches reach the cache through its options record, with the caller's caps.
    const auto options =
        ReadFrom({{"KESTRELMOOR_GENCACHE", "0"}, {"KESTRELMOOR_GENCACHE_VERIFY", "1"}}).GenCacheOptions(8ll << 30, 5);
    // The cap is written 8ll << 30, which is 8 GiB; the same shift on a plain int would overflow.
    EXPECT_EQ(options, (Core::Worlds::GenChunkCacheOptions{
                           .Enabled = false, .Verify = true, .DiskCap = 8ll << 30, .ResidentCap = 5}));
    EXPECT_EQ(AppEnvironment{}.GenCacheOptions(0, 0).ToString(),
              "GenChunkCacheOptions { Enabled = True, Verify = False, DiskCap = 0, ResidentCap = 0 }");
}

TEST(AppEnvironmentTest, TheFrameLogIsOnOnlyForExactlyOne)
{
    EXPECT_FALSE(ReadFrom({}).FrameLog);
    EXPECT_TRUE(ReadFrom({{"KESTRELMOOR_FRAMELOG", "1"}}).FrameLog);
    for (const char* value : {"true", "", " 1", "01", "0"})
        EXPECT_FALSE(ReadFrom({{"KESTRELMOOR_FRAMELOG", value}}).FrameLog) << '"' << value << '"';
}

TEST(AppEnvironmentTest, TheTracedRailRouteIsTakenRaw)
{
    EXPECT_EQ(ReadFrom({}).ProfileDebug, std::nullopt);
    EXPECT_EQ(ReadFrom({{"KESTRELMOOR_PROFILE_DEBUG", "12,-3,2"}}).ProfileDebug, "12,-3,2");
    // The leading space survives, since this value is handed on without trimming or parsing.
    EXPECT_EQ(ReadFrom({{"KESTRELMOOR_PROFILE_DEBUG", " 12,-3,2"}}).ProfileDebug, " 12,-3,2");
}

TEST(AppEnvironmentTest, PostProcessingTimingIsPerStageForOneAndWholeForTwo)
{
    using Mode = Rendering::FxTimingMode;
    EXPECT_EQ(ReadFrom({}).FxTiming, Mode::Off);
    EXPECT_EQ(ReadFrom({{"KESFX_TIMING", "1"}}).FxTiming, Mode::Stages);
    EXPECT_EQ(ReadFrom({{"KESFX_TIMING", "2"}}).FxTiming, Mode::Total);
    // The match is exact here too, so " 1" and "2 " leave timing off.
    for (const char* value : {"", "0", "3", " 1", "2 ", "yes"})
        EXPECT_EQ(ReadFrom({{"KESFX_TIMING", value}}).FxTiming, Mode::Off) << '"' << value << '"';
}

TEST(AppEnvironmentTest, TheDataDirectoryIsReadAnewOnEveryCall)
{
    std::map<std::string, std::string> variables;
    int reads = 0;
    // The map is held by reference, so later changes to it show at the next call, and each lookup
    // is counted.
    const AppEnvironment::Lookup lookup = [&](std::string_view name) -> std::optional<std::string> {
        ++reads;
        const auto it = variables.find(std::string(name));
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(AppEnvironment::DataDir(lookup), std::nullopt);
    variables["KESTRELMOOR_DATA_DIR"] = "/srv/a";
    EXPECT_EQ(AppEnvironment::DataDir(lookup), "/srv/a");
    variables["KESTRELMOOR_DATA_DIR"] = "";
    EXPECT_EQ(AppEnvironment::DataDir(lookup), "");
    // Three calls made three lookups, so DataDir reads once per call and keeps nothing. The count
    // is checked before Read below, which does lookups of its own.
    EXPECT_EQ(reads, 3);
    // The start-up snapshot does not hold it.
    variables["KESTRELMOOR_DATA_DIR"] = "/srv/b";
    EXPECT_EQ(AppEnvironment::Read(lookup), AppEnvironment{});
}

TEST(AppEnvironmentTest, TheCacheHomeIsTheXdgFolderElseTheHomeCache)
{
    struct Case {
        std::map<std::string, std::string> Variables;
        std::optional<std::string> Expected;
    };
    // The XDG folder is used when it is an absolute path; "relative/cache" is passed over and
    // .cache under HOME takes its place. When neither variable gives a folder, the result is
    // nullopt rather than a guess.
    const Case cases[] = {
        {{{"XDG_CACHE_HOME", "/var/cache/me"}, {"HOME", "/home/me"}}, "/var/cache/me"},
        {{{"XDG_CACHE_HOME", ""}, {"HOME", "/home/me"}}, "/home/me/.cache"},
        {{{"XDG_CACHE_HOME", "relative/cache"}, {"HOME", "/home/me"}}, "/home/me/.cache"},
        {{{"HOME", "/home/me"}}, "/home/me/.cache"},
        {{{"HOME", ""}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        const AppEnvironment::Lookup lookup = [&](std::string_view name) -> std::optional<std::string> {
            const auto it = c.Variables.find(std::string(name));
            return it == c.Variables.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        EXPECT_EQ(AppEnvironment::CacheHome(lookup), c.Expected) << c.Variables.size();
    }
}

} // namespace
} // namespace Kestrelmoor::Client

namespace Kestrelmoor::Client {
namespace {

TEST(AppEnvironmentProbeTest, SecondsAcceptSignsExponentsAndThousandsSeparators)
{
    // Commas between digits are dropped before the decimal point, so "1,234,567.5" is 1234567.5.
    // After the point, or at either end, a comma makes the text no number. Signs are accepted, so
    // -4 is a valid result here; being above 0 is a rule of the deadline, not of the parser.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"30", 30.0},         {" 12.5 ", 12.5},      {"+1e2", 100.0},
        {"-4", -4.0},         {"1,200", 1200.0},     {"1,234,567.5", 1234567.5},
        {"", std::nullopt},   {"ten", std::nullopt}, {"1.5,0", std::nullopt},
        {",5", std::nullopt}, {"5,", std::nullopt}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AppEnvironment::ParseSeconds(text), expected) << text;
    // The deadline takes the same numbers; one not above 0 keeps 600 s.
    EXPECT_EQ(ReadFrom({{"KESTRELMOOR_AUTOBOARD_DEADLINE", "1,500"}}).AutoBoardDeadlineSeconds, 1500.0);
    EXPECT_EQ(ReadFrom({{"KESTRELMOOR_AUTOBOARD_DEADLINE", "0"}}).AutoBoardDeadlineSeconds, 600.0);
    EXPECT_EQ(ReadFrom({{"KESTRELMOOR_AUTOBOARD_DEADLINE", "-3"}}).AutoBoardDeadlineSeconds, 600.0);
    // The scripted stop's variable is read as it is at each call.
    std::optional<std::string> value;
    // The lambda refers to value, so the "5" set below shows at the next call without building a
    // new lookup.
    const AppEnvironment::Lookup lookup = [&](std::string_view name) {
        return name == "KESTRELMOOR_PROBE_STOP_TEST" ? value : std::nullopt;
    };
    EXPECT_EQ(AppEnvironment::ProbeStopTest(lookup), std::nullopt);
    value = "5";
    EXPECT_EQ(AppEnvironment::ProbeStopTest(lookup), "5");
}

} // namespace
} // namespace Kestrelmoor::Client
