/*
 * Pins down what ProbeStopReport writes and how it behaves as a value. Serialize is compared byte
 * for byte with a golden text: a feedback heading, a readable block, the recent log lines and the
 * same data as JSON. The JSON is then cut out, checked for member order and read back into an
 * equal report. FixtureReport feeds most of the tests, so a change to one of its values must go
 * together with a change to GoldenText. The remaining tests cover the lines that may be left out,
 * the transit summary, the region arithmetic and equality.
 */
#include "client/probes/ProbeStopReport.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "client/state/ClientJsonContext.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

// Fills the report with values that take different forms in the text and in the JSON, so that a
// mix-up of the two formats shows.
ProbeStopReport FixtureReport()
{
    ProbeStopReport r;
    r.Feedback = "WRONG PLACE | first\r\n\r\nthird";
    r.Reason = "WRONG PLACE";
    // The empty line in the middle must survive: the readable block shows it as four spaces and
    // nothing more.
    r.FeedbackText = "first\r\n\r\nthird";
    r.Source = "keyboard";
    r.ProbeName = "PROBE: SMOKE RENDER RUN";
    r.Goal = "PROBE: SMOKE RENDER RUN";
    r.SuccessCondition = "PASS WHEN: 600 FRAMES RENDERED";
    r.Detail = "12 VOX AWAY";
    r.StageIndex = 2;
    r.StageCount = 5;
    r.StageName = "WALKING";
    r.ElapsedInStageSeconds = 3.2;
    r.ElapsedTotalSeconds = 61.5;
    // A whole number loses its decimals in the budget text and in the JSON, which both show 300.
    // The player position keeps one decimal in the text, so y is 20.0 there and 20 in the JSON.
    r.BudgetSeconds = 300.0;
    r.PlayerX = -1.5;
    r.PlayerY = 20.0;
    r.PlayerZ = 2048.3;
    // The regions are plain fields here and are printed as given; they agree with RegionOf, since
    // -1.5 floors to -1 and 2048.3 / 1024 to 2.
    r.RegionX = -1;
    r.RegionZ = 2;
    r.WorldTime = "13:07";
    r.SimTimeTicks = 1234;
    r.Riding = true;
    // The text shows this id in hexadecimal as 0x1F, the JSON in decimal as 31.
    r.RidingVehicleId = 0x1F;
    r.RidingLiftId = 0;
    r.FastTravelPhase = "Off";
    r.ScreenshotFile = "/tmp/d/probe-feedback.bmp";
    r.RecentLog = {"[+0.0s] step 1/5: STARTING", "[+1.5s] step 2/5: WALKING"};
    return r;
}

const char* const GoldenText = "PROBE FEEDBACK: WRONG PLACE | first\r\n\r\nthird\r\n"
                               "\r\n"
                               "=== PROBE STOP REPORT ===\r\n"
                               "probe          : PROBE: SMOKE RENDER RUN\r\n"
                               "stage          : 2/5 \xE2\x80\x94 WALKING\r\n"
                               "goal           : PROBE: SMOKE RENDER RUN\r\n"
                               "success when   : PASS WHEN: 600 FRAMES RENDERED\r\n"
                               "live detail    : 12 VOX AWAY\r\n"
                               "elapsed        : 3.2s in stage / 61.5s total (budget 300s)\r\n"
                               "player pos     : (-1.5, 20.0, 2048.3)  region (-1, 2)\r\n"
                               "world time     : 13:07 (tick 1234)\r\n"
                               "transit        : RIDING vehicle 0x1F\r\n"
                               "stopped via    : keyboard\r\n"
                               "user note      :\r\n"
                               "    first\r\n"
                               "    \r\n"
                               "    third\r\n"
                               "screenshot     : /tmp/d/probe-feedback.bmp (UI hidden)\r\n"
                               "\r\n"
                               "--- last 2 probe log lines ---\r\n"
                               "[+0.0s] step 1/5: STARTING\r\n"
                               "[+1.5s] step 2/5: WALKING\r\n"
                               "\r\n"
                               "=== PROBE STOP CONTEXT (JSON) ===\r\n"
                               "{\r\n"
                               "  \"Feedback\": \"WRONG PLACE | first\\u000D\\u000A\\u000D\\u000Athird\",\r\n"
                               "  \"Reason\": \"WRONG PLACE\",\r\n"
                               "  \"FeedbackText\": \"first\\u000D\\u000A\\u000D\\u000Athird\",\r\n"
                               "  \"Source\": \"keyboard\",\r\n"
                               "  \"ProbeName\": \"PROBE: SMOKE RENDER RUN\",\r\n"
                               "  \"Goal\": \"PROBE: SMOKE RENDER RUN\",\r\n"
                               "  \"SuccessCondition\": \"PASS WHEN: 600 FRAMES RENDERED\",\r\n"
                               "  \"Detail\": \"12 VOX AWAY\",\r\n"
                               "  \"StageIndex\": 2,\r\n"
                               "  \"StageCount\": 5,\r\n"
                               "  \"StageName\": \"WALKING\",\r\n"
                               "  \"ElapsedInStageSeconds\": 3.2,\r\n"
                               "  \"ElapsedTotalSeconds\": 61.5,\r\n"
                               "  \"BudgetSeconds\": 300,\r\n"
                               "  \"PlayerX\": -1.5,\r\n"
                               "  \"PlayerY\": 20,\r\n"
                               "  \"PlayerZ\": 2048.3,\r\n"
                               "  \"RegionX\": -1,\r\n"
                               "  \"RegionZ\": 2,\r\n"
                               "  \"WorldTime\": \"13:07\",\r\n"
                               "  \"SimTimeTicks\": 1234,\r\n"
                               "  \"Riding\": true,\r\n"
                               "  \"RidingVehicleId\": 31,\r\n"
                               "  \"RidingLiftId\": 0,\r\n"
                               "  \"FastTravelPhase\": \"Off\",\r\n"
                               "  \"ScreenshotFile\": \"/tmp/d/probe-feedback.bmp\",\r\n"
                               "  \"RecentLog\": [\r\n"
                               "    \"[\\u002B0.0s] step 1/5: STARTING\",\r\n"
                               "    \"[\\u002B1.5s] step 2/5: WALKING\"\r\n"
                               "  ]\r\n"
                               "}\r\n";

// There is no tolerance for spacing, number format or line ends, so a deliberate change of format
// means editing the golden text too.
TEST(ProbeStopReportTest, SerializeMatchesTheGoldenTextByteForByte)
{
    EXPECT_EQ(FixtureReport().Serialize(), GoldenText);
}

// Goes from the text back to the data: the block after the marker must parse by itself, list its
// members in the expected order and give an equal report.
TEST(ProbeStopReportTest, TheJsonBlockReadsBackWithEveryPropertyInMemberOrder)
{
    const ProbeStopReport report = FixtureReport();
    const std::string text = report.Serialize();
    const std::string marker = "=== PROBE STOP CONTEXT (JSON) ===\r\n";
    const std::size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The JSON runs to the end of the text, with just a line break after it, which a parser skips
    // as white space. Text added after the block would break the parse.
    const std::string json = text.substr(at + marker.size());

    rapidjson::Document document;
    document.Parse(json.c_str());
    // The loop below walks the members of an object, so a failed parse has to stop the test first.
    ASSERT_FALSE(document.HasParseError());
    std::vector<std::string> names;
    // RapidJSON keeps members in the order of the text, so the names collected here show the order
    // in which they were written.
    for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it)
        names.emplace_back(it->name.GetString());
    const std::vector<std::string> expected = {"Feedback",
                                               "Reason",
                                               "FeedbackText",
                                               "Source",
                                               "ProbeName",
                                               "Goal",
                                               "SuccessCondition",
                                               "Detail",
                                               "StageIndex",
                                               "StageCount",
                                               "StageName",
                                               "ElapsedInStageSeconds",
                                               "ElapsedTotalSeconds",
                                               "BudgetSeconds",
                                               "PlayerX",
                                               "PlayerY",
                                               "PlayerZ",
                                               "RegionX",
                                               "RegionZ",
                                               "WorldTime",
                                               "SimTimeTicks",
                                               "Riding",
                                               "RidingVehicleId",
                                               "RidingLiftId",
                                               "FastTravelPhase",
                                               "ScreenshotFile",
                                               "RecentLog"};
    EXPECT_EQ(names, expected);
    // Equality covers the doubles as well: 3.2 and 2048.3 must be written with enough digits to
    // read back as the same value.
    EXPECT_EQ(ClientJsonContext::Deserialize<ProbeStopReport>(json), report);
}

// An empty detail, note or screenshot path drops its whole line, so no label is left without a
// value.
TEST(ProbeStopReportTest, OptionalLinesOnlyWhenThereIsSomethingToSay)
{
    ProbeStopReport report = FixtureReport();
    report.Detail.clear();
    report.FeedbackText.clear();
    report.ScreenshotFile.clear();
    // A budget of zero means there is none to show: the elapsed line ends after the total, without
    // the bracket.
    report.BudgetSeconds = 0.0;
    // The log heading stays even with no lines, with a count of 0 and one blank line before the
    // JSON block.
    report.RecentLog.clear();
    const std::string text = report.Serialize();
    EXPECT_EQ(text.find("live detail"), std::string::npos);
    EXPECT_EQ(text.find("user note"), std::string::npos);
    EXPECT_EQ(text.find("screenshot     :"), std::string::npos);
    EXPECT_NE(text.find("elapsed        : 3.2s in stage / 61.5s total\r\n"), std::string::npos);
    EXPECT_NE(text.find("--- last 0 probe log lines ---\r\n\r\n=== PROBE STOP CONTEXT"), std::string::npos);
    // No line ends in a bare line feed.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            // The text starts with the feedback heading, so a line feed is never at index 0 and i
            // - 1 can't wrap around.
            EXPECT_EQ(text[i - 1], '\r') << "at " << i;
        }
    }
}

// The order of precedence is vehicle, lift, then fast travel. The first case sets all three and
// still names the vehicle.
TEST(ProbeStopReportTest, TransitSummaryNamesTheRideThenTheFastTravelPhase)
{
    struct Case {
        std::uint64_t Vehicle;
        std::uint64_t Lift;
        std::string Phase;
        std::string Expected;
    };
    // Ids are printed in upper-case hexadecimal without padding, and the first one needs more than
    // 32 bits. An empty phase and "Off" both mean that no fast travel is under way.
    const std::vector<Case> cases = {
        {0xABCDEF0123ull, 7, "MapShown", "RIDING vehicle 0xABCDEF0123"},
        {0, 0x2A, "MapShown", "RIDING lift 0x2A"},
        {0, 0, "", "on foot"},
        {0, 0, "Off", "on foot"},
        {0, 0, "MapShown", "FAST-TRAVEL MapShown"},
        {0, 0, "FadeToWorld", "FAST-TRAVEL FadeToWorld"},
    };
    for (const Case& c : cases) {
        // Riding is left at its default of false, so the summary has to go by the ids and not by
        // that flag.
        ProbeStopReport report;
        report.RidingVehicleId = c.Vehicle;
        report.RidingLiftId = c.Lift;
        report.FastTravelPhase = c.Phase;
        EXPECT_EQ(report.TransitSummary(), c.Expected);
    }
}

// A region is 1024 voxels wide and includes its lower edge, so 1023.9 is in region 0 and 1024.0 in
// region 1. Flooring puts -0.5 in region -1, where truncation would fold it into region 0.
TEST(ProbeStopReportTest, RegionsFloorAndSaturate)
{
    EXPECT_EQ(ProbeStopReport::RegionOf(0.0), 0);
    EXPECT_EQ(ProbeStopReport::RegionOf(1023.9), 0);
    EXPECT_EQ(ProbeStopReport::RegionOf(1024.0), 1);
    EXPECT_EQ(ProbeStopReport::RegionOf(-0.5), -1);
    // 1e30 / 1024 doesn't fit a 32-bit integer, so the result is clamped to the nearest limit
    // instead of being cast.
    EXPECT_EQ(ProbeStopReport::RegionOf(1e30), 2147483647);
    // Written as a subtraction because 2147483648 is too large for an int literal, so the lowest
    // value can't be spelled directly as an int.
    EXPECT_EQ(ProbeStopReport::RegionOf(-1e30), -2147483647 - 1);
}

// Copies are independent and equality reaches into the log list: one more line in b makes the two
// differ and leaves a as it was.
TEST(ProbeStopReportTest, AValueRecordWithATextForm)
{
    const ProbeStopReport a = FixtureReport();
    ProbeStopReport b = a;
    EXPECT_EQ(a, b);
    b.RecentLog.push_back("more");
    EXPECT_NE(a, b);
    // On a default report empty strings print as nothing after the equals sign, a false flag as
    // "False" and an empty log as "[]".
    const std::string text = ProbeStopReport{}.ToString();
    EXPECT_EQ(text.rfind("ProbeStopReport { Feedback = , Reason = , ", 0), 0u) << text;
    EXPECT_NE(text.find("Riding = False"), std::string::npos);
    EXPECT_NE(text.find("RecentLog = [] }"), std::string::npos);
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
