/*
 * Checks the status panel that shows a probe's progress: its step log, its text lines, the states
 * of its abort button, its layout and its drawing. Begin opens the panel; before it, steps are
 * ignored and nothing is drawn. Time comes from the caller through SetNow or Lines, and log times
 * and elapsed time are counted from the start given to Begin. The layout functions are static and
 * work from the framebuffer size alone, so they are tested without a panel.
 */
#include "client/probes/ProbeStatus.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

// A panel whose "[probe] step" lines are collected instead of printed.
struct RecordingStatus {
    ProbeStatus Status;
    std::vector<std::string> Printed;

    RecordingStatus()
    {
        // The sink is a plain function with a context pointer, so the lambda captures nothing and
        // gets the recorder through self. That pointer is this object's address, so a recorder
        // must not be copied or moved once built.
        Status.SetLineSink(
            [](std::string_view line, void* self) { static_cast<RecordingStatus*>(self)->Printed.emplace_back(line); },
            this);
    }
};

TEST(ProbeStatusTest, StepsAreIgnoredBeforeBeginAndRepeatsAreNoOps)
{
    RecordingStatus r;
    ProbeStatus& s = r.Status;
    s.SetStep(3, "EARLY");
    EXPECT_FALSE(s.Active());
    EXPECT_EQ(s.StepIndex(), 0);
    EXPECT_TRUE(s.StepLog().empty());
    EXPECT_TRUE(r.Printed.empty());

    s.Begin("PROBE: T", "PASS WHEN: X", 4, 10.0, 60.0);
    EXPECT_TRUE(s.Active());
    EXPECT_EQ(s.StepIndex(), 1);
    EXPECT_EQ(s.StepName(), "STARTING");
    s.SetNow(12.0);
    s.SetStep(2, "WALKING");
    s.SetNow(13.0);
    // The same step with the same name leaves the start time at 12.0 and prints nothing.
    s.SetStep(2, "WALKING");
    EXPECT_EQ(s.StepStartedAt(), 12.0);
    s.SetNow(14.5);
    // A new name under the same number counts as a new step, with its own start time and log
    // entry.
    s.SetStep(2, "RIDING");
    EXPECT_EQ(s.StepStartedAt(), 14.5);
    const std::vector<std::string> expected = {"[probe] step 1/4: STARTING", "[probe] step 2/4: WALKING",
                                               "[probe] step 2/4: RIDING"};
    EXPECT_EQ(r.Printed, expected);
    ASSERT_EQ(s.StepLog().size(), 3u);
    EXPECT_EQ(s.StepLog()[1].Text, "step 2/4: WALKING");
    EXPECT_EQ(s.StepLog()[1].At, 12.0);
    // Times are relative to the start at 10.0, so 12.0 shows as +2.0s. The newest entries are
    // taken, listed oldest first.
    EXPECT_EQ(s.RecentLog(2), (std::vector<std::string>{"[+2.0s] step 2/4: WALKING", "[+4.5s] step 2/4: RIDING"}));
    // Asking for more entries than there are returns them all.
    EXPECT_EQ(s.RecentLog(99).size(), 3u);
    EXPECT_TRUE(s.RecentLog(0).empty());
}

TEST(ProbeStatusTest, TheLogKeepsTheNewestSixtyFour)
{
    RecordingStatus r;
    ProbeStatus& s = r.Status;
    s.Begin("T", "P", 1, 0.0, 1.0);
    for (int i = 0; i < 70; ++i)
        s.Log("entry " + std::to_string(i));
    ASSERT_EQ(s.StepLog().size(), 64u);
    // Begin logs its own STARTING step, so 71 entries were made. The seven oldest are dropped:
    // that step and entries 0 to 5.
    EXPECT_EQ(s.StepLog().front().Text, "entry 6");
    EXPECT_EQ(s.StepLog().back().Text, "entry 69");
}

TEST(ProbeStatusTest, LinesShowDetailMeterAndElapsedAgainstBudget)
{
    RecordingStatus r;
    ProbeStatus& s = r.Status;
    s.Begin("PROBE: SMOKE RENDER RUN", "PASS WHEN: 600 FRAMES RENDERED", 1, 2.0, 30.0);
    s.SetStep(1, "RENDERING FRAMES");
    // 14.6 - 2.0 = 12.6 seconds is rounded to 13. Without a detail or a meter, their lines are
    // left out, not shown empty.
    EXPECT_EQ(s.Lines(14.6), (std::vector<std::string>{"PROBE: SMOKE RENDER RUN", "STEP 1/1: RENDERING FRAMES",
                                                       "PASS WHEN: 600 FRAMES RENDERED", "ELAPSED 13S / BUDGET 30S"}));
    // Building the lines also moves the panel's clock.
    EXPECT_EQ(s.Now(), 14.6);
    s.SetDetail("Q 12");
    s.SetMeter("FRAMES", 1234567.5, 2000000.0);
    const std::vector<std::string> lines = s.Lines(3.0);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "Q 12");
    // The half is rounded up before the digits are grouped; the meter follows the detail and
    // precedes the pass condition.
    EXPECT_EQ(lines[3], "FRAMES 1,234,568/2,000,000");
    EXPECT_EQ(lines[5], "ELAPSED 1S / BUDGET 30S");
}

TEST(ProbeStatusTest, GroupedWholeNumbers)
{
    // Rounding comes before grouping, so 999.5 gains a fourth digit and a separator.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"}, {999.4, "999"}, {999.5, "1,000"}, {-1234.0, "-1,234"}, {1e9, "1,000,000,000"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(GroupedWhole(value), text) << value;
    EXPECT_EQ(WholeNumber(2.5), "3");
    // A small negative value rounds to a plain 0 without a minus sign.
    EXPECT_EQ(WholeNumber(-0.4), "0");
    EXPECT_EQ(WholeNumber(1234.4), "1234");
}

TEST(ProbeStatusTest, AbortButtonAndReasonChoiceMoveThroughTheirStates)
{
    ProbeStatus s;
    EXPECT_EQ(s.FeedbackLine(), "UNSPECIFIED");
    s.PickReason(3); // closed: nothing
    EXPECT_EQ(s.FeedbackState, ProbeStatus::FeedbackClosed);
    EXPECT_EQ(s.ReasonIndex, 0);

    // The first press only arms the button and returns false; true is the caller's signal that the
    // abort is confirmed.
    EXPECT_FALSE(s.PressAbortButton());
    EXPECT_EQ(s.FeedbackState, ProbeStatus::FeedbackArmed);
    // A reason is accepted only while armed, and picking one moves on to writing the note.
    s.PickReason(2);
    EXPECT_EQ(s.FeedbackState, ProbeStatus::FeedbackWriting);
    s.PickReason(5); // writing: nothing
    EXPECT_EQ(s.ReasonIndex, 2);
    s.Note = "abc";
    EXPECT_EQ(s.FeedbackLine(), "WRONG PLACE | abc");

    EXPECT_TRUE(s.PressAbortButton()); // the second press confirms and clears
    EXPECT_EQ(s.FeedbackState, ProbeStatus::FeedbackClosed);
    EXPECT_EQ(s.ReasonIndex, 0);
    EXPECT_EQ(s.Note, "");
    EXPECT_EQ(s.FeedbackLine(), "UNSPECIFIED");

    EXPECT_FALSE(s.PressAbortButton());
    EXPECT_TRUE(s.PressAbortButton()); // armed, no reason: confirms too
}

TEST(ProbeStatusTest, PanelGeometryAtFullHd)
{
    // The last argument is the feedback state: 1 for the reason list, 2 for the note. Both panels
    // are centred, here with (1920 - 492) / 2 = 714 and (1080 - 508) / 2 = 286.
    EXPECT_EQ(ProbeStatus::PanelRect(1920, 1080, 1), (ProbeRect{714.0f, 286.0f, 492.0f, 508.0f}));
    const ProbeRect note = ProbeStatus::PanelRect(1920, 1080, 2);
    EXPECT_FLOAT_EQ(note.W, 1267.2f);
    EXPECT_FLOAT_EQ(note.H, 426.0f);
    EXPECT_FLOAT_EQ(note.X, (1920.0f - 1267.2f) / 2.0f);
    EXPECT_FLOAT_EQ(note.Y, 327.0f);
    EXPECT_EQ(ProbeStatus::ReasonRect(1920, 1080, 1), (ProbeRect{730.0f, 334.0f, 460.0f, 64.0f}));
    // Buttons are 64 high and 76 apart, which leaves gaps of 12: the sixth starts at 334 + 5 * 76
    // = 714.
    EXPECT_EQ(ProbeStatus::ReasonRect(1920, 1080, 6), (ProbeRect{730.0f, 714.0f, 460.0f, 64.0f}));
    // Corners belong to the button, and the numbers returned start at 1.
    EXPECT_EQ(ProbeStatus::HitReasonButton(1920, 1080, 730.0f, 334.0f), 1);
    EXPECT_EQ(ProbeStatus::HitReasonButton(1920, 1080, 1190.0f, 474.0f), 2);           // bottom-right corner of 2
    EXPECT_EQ(ProbeStatus::HitReasonButton(1920, 1080, 800.0f, 400.0f), std::nullopt); // the gap below 1
    const ProbeRect submit = ProbeStatus::SubmitRect(1920, 1080);
    EXPECT_FLOAT_EQ(submit.Y, 327.0f + 426.0f - 104.0f);
    EXPECT_FLOAT_EQ(submit.W, 460.0f);
    const ProbeRect field = ProbeStatus::TextFieldRect(1920, 1080);
    EXPECT_FLOAT_EQ(field.Y, 401.0f);
    EXPECT_FLOAT_EQ(field.H, submit.Y - 12.0f - 401.0f);
    // Two insets come off the panel width: (1267.2 - 32 - 16) / 12 = 101.6, cut to 101 columns.
    EXPECT_EQ(ProbeStatus::TextFieldColumns(1920, 1080, 12.0f), static_cast<int>((note.W - 32.0f - 16.0f) / 12.0f));
    EXPECT_EQ(ProbeStatus::TextFieldRows(1920, 1080), static_cast<int>(field.H / 22.0f));
}

TEST(ProbeStatusTest, SmallFramebuffersKeepTheMinimumsAndPushThePanelAgainstTheFarEdge)
{
    // 220 wide: w = max(200, 172) = 200; the spare 20 pixels leave no 24-pixel margins.
    const ProbeRect p = ProbeStatus::PanelRect(220, 150, 1);
    // The panel is 160 high in a framebuffer of 150, so it is set against the bottom edge at 150 -
    // 160 = -10 and its top is cut off.
    EXPECT_EQ(p, (ProbeRect{20.0f, -10.0f, 200.0f, 160.0f}));
    // The note panel is 0.66 W wide there; its field keeps 40 pixels, the rows at least one.
    EXPECT_FLOAT_EQ(ProbeStatus::TextFieldRect(220, 150).W, 0.66f * 220.0f - 32.0f);
    EXPECT_EQ(ProbeStatus::TextFieldRect(10, 10).W, 40.0f);
    EXPECT_EQ(ProbeStatus::TextFieldRows(10, 10), 1);
    // The smallest field of 40 less 16 of padding leaves 24 pixels, so an advance counted as 1
    // gives 24 columns.
    EXPECT_EQ(ProbeStatus::TextFieldColumns(10, 10, 0.0f), 24); // an advance below 1 counts as 1
}

TEST(ProbeStatusTest, TheAbortButtonIncludesItsEdges)
{
    // The button keeps 16 pixels from the right edge: 1600 - 260 - 16 = 1324.
    EXPECT_EQ(ProbeStatus::AbortRect(1600), (ProbeRect{1324.0f, 162.0f, 260.0f, 34.0f}));
    const std::vector<std::tuple<float, float, bool>> cases = {{1324.0f, 162.0f, true},  {1584.0f, 196.0f, true},
                                                               {1323.9f, 174.0f, false}, {1584.1f, 174.0f, false},
                                                               {1400.0f, 161.9f, false}, {1400.0f, 196.1f, false}};
    for (const auto& [x, y, inside] : cases)
        EXPECT_EQ(ProbeStatus::InAbortRect(1600, x, y), inside) << x << ", " << y;
}

TEST(ProbeStatusTest, TruncationsSaturate)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ProbeStatus::SaturatingTruncate(5.9), 5);
    EXPECT_EQ(ProbeStatus::SaturatingTruncate(-3.7), -3);
    // One past the largest 32-bit integer. Converting such a value, or a NaN, directly is
    // undefined in C++, so the limits have to be applied before the cast.
    EXPECT_EQ(ProbeStatus::SaturatingTruncate(2147483648.0), 2147483647);
    EXPECT_EQ(ProbeStatus::SaturatingTruncate(1e300), 2147483647);
    EXPECT_EQ(ProbeStatus::SaturatingTruncate(nan), 0);
    // A NaN advance gives a NaN quotient: 0 columns, then the minimum of one.
    EXPECT_EQ(ProbeStatus::TextFieldColumns(1920, 1080, std::numeric_limits<float>::quiet_NaN()), 1);
}

TEST(ProbeStatusTest, DrawsNothingBeforeBeginThenThePanelRightAligned)
{
    ProbeStatus s;
    struct Batch : HudBatch {};
    Batch hud;
    s.Draw(hud, 1600, 0.0);
    EXPECT_EQ(hud.VertexCount(), 0u);

    s.SetLineSink([](std::string_view, void*) {}, nullptr);
    s.Begin("ABCDEFGHIJ", "P", 1, 0.0, 30.0); // the widest line: "ELAPSED 0S / BUDGET 30S", 23 characters
    s.Draw(hud, 1600, 0.0);
    const auto v = hud.Vertices();
    // A quad drawn as two triangles takes six vertices. ASSERT stops the test here, so the reads
    // below cannot run past an empty batch.
    ASSERT_GE(hud.VertexCount(), 6u);
    // The backing quad's first vertex at (x - 8, 36) with x = W - 23 * 12 - 24.
    EXPECT_FLOAT_EQ(v[0], 1600.0f - 276.0f - 24.0f - 8.0f);
    EXPECT_FLOAT_EQ(v[1], 36.0f);
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
