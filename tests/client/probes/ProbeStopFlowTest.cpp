/*
 * Drives ProbeStopFlow with clicks, touches, keys, typed characters and the scripted stop, and
 * checks what a stop leaves behind: the report in memory, the text file, the lines on stderr, the
 * host's code 4 and one pending screenshot. The flow and ProbeStatus share the panel's state,
 * which goes from closed to armed to writing, so a test may open the panel by a click or by
 * calling Status directly. The handlers return true when they took the input and false when the
 * game may have it. Tests capture stderr before the input that causes the stop, because the stop
 * writes there at once.
 */
#include "client/probes/ProbeStopFlow.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "client/probes/ProbeStatus.hpp"
#include "client/ui/HudBatch.hpp"
#include "fixtures/FakeProbeHost.hpp"
#include "fixtures/TempDirectory.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

using TestFixtures::FakeProbeHost;

std::string ReadText(const std::filesystem::path& path)
{
    // Binary mode keeps the \r\n pairs as they are on disk, which the expectations on line ends
    // need. A file that can't be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A begun smoke run whose artefacts go to a temporary directory, at 1920 × 1080.
struct StopFixture : testing::Test {
    static constexpr int W = 1920;
    static constexpr int H = 1080;

    TestFixtures::TempDirectory Dir;
    FakeProbeHost Host;
    ProbeStatus Status;
    // The flow gets this through a callback, so a test can change it after Flow is built and the
    // next scripted check sees the new value.
    std::optional<std::string> StopTest;
    // Built from Host and Status, so it has to stay declared after them: members are initialised
    // in the order of declaration.
    ProbeStopFlow Flow{Host, Status, [this] { return StopTest; }};

    StopFixture()
    {
        Host.ProbeOptions.ScreenshotPath = (Dir.Path() / "s.bmp").string();
        // Regions are 1024 voxels wide and floored: 12.25 falls in region 0, and -2049 / 1024 =
        // -2.001 falls in region -3.
        Host.Feet = {12.25f, 40.0f, -2049.0f};
        // 36000 ticks make an hour and 600 a minute, so this is 13:07 on the world clock. SimTicks
        // is a separate count that the report carries as it is.
        Host.ClockTicks = 36000 * 13 + 600 * 7;
        Host.SimTicks = 99;
        // The sink drops the status lines to keep the test output quiet. It is set before Begin,
        // and the report still finds two lines in its recent log.
        Status.SetLineSink([](std::string_view, void*) {}, nullptr);
        Status.Begin("PROBE: SMOKE RENDER RUN", "PASS WHEN: 600 FRAMES RENDERED", 1, 2.0, 30.0);
        Status.SetStep(1, "RENDERING FRAMES");
        // Begin was given 2.0 as its start time, so a stop now reports 9.0 - 2.0 = 7 s elapsed.
        Host.Clock = 9.0;
    }

    std::string Report() const { return ReadText(Dir.Path() / "probe-feedback.txt"); }
    // The centre of a rectangle.
    static std::pair<float, float> Centre(const ProbeRect& r) { return {r.X + r.W / 2.0f, r.Y + r.H / 2.0f}; }
    // Clicks the middle of the rectangle and returns whether the flow took the click.
    bool Click(const ProbeRect& r)
    {
        const auto [x, y] = Centre(r);
        return Flow.OnMouseDown(W, H, x, y);
    }
};

// The first press opens the panel and leaves the host's code alone; the second one, with no reason
// chosen, makes the stop.
TEST_F(StopFixture, TwoPressesOfTheButtonAbortUnspecifiedViaMouse)
{
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Click(ProbeStatus::AbortRect(W)));
    EXPECT_TRUE(Flow.FeedbackOpen());
    EXPECT_EQ(Host.Code, 0);
    EXPECT_TRUE(Click(ProbeStatus::AbortRect(W)));
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(Host.Code, 4);
    EXPECT_TRUE(Flow.Aborted());
    EXPECT_FALSE(Flow.FeedbackOpen());
    // The optional is dereferenced on the next line, so an empty one must end the test here.
    ASSERT_TRUE(Flow.LastReport());
    const ProbeStopReport& report = *Flow.LastReport();
    EXPECT_EQ(report.Reason, "UNSPECIFIED");
    EXPECT_EQ(report.Feedback, "UNSPECIFIED");
    EXPECT_EQ(report.FeedbackText, "");
    EXPECT_EQ(report.Source, "mouse");
    EXPECT_EQ(report.ProbeName, "PROBE: SMOKE RENDER RUN");
    EXPECT_EQ(report.StageName, "RENDERING FRAMES");
    EXPECT_DOUBLE_EQ(report.ElapsedTotalSeconds, 7.0);
    EXPECT_EQ(report.RegionX, 0);
    EXPECT_EQ(report.RegionZ, -3);
    EXPECT_EQ(report.WorldTime, "13:07");
    EXPECT_EQ(report.SimTimeTicks, 99);
    EXPECT_FALSE(report.Riding);
    EXPECT_EQ(report.RecentLog.size(), 2u);
    EXPECT_EQ(std::filesystem::path(report.ScreenshotFile),
              std::filesystem::absolute(Dir.Path() / "probe-feedback.bmp"));

    const std::string text = Report();
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // check.
    EXPECT_EQ(text.rfind("PROBE FEEDBACK: UNSPECIFIED\r\n", 0), 0u);
    EXPECT_EQ(text.find("user note"), std::string::npos);
    EXPECT_NE(text.find("stopped via    : mouse\r\n"), std::string::npos);
    // The console lines end in a bare \n, unlike the file's \r\n, and the feedback line is
    // repeated below the abort line.
    EXPECT_NE(err.find("[probe] ABORT - user flagged no-progress via mouse at step 1/1 ('RENDERING FRAMES') after 7 s\n"
                       "PROBE FEEDBACK: UNSPECIFIED\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[probe] feedback written to " + (Dir.Path() / "probe-feedback.txt").string()),
              std::string::npos);

    // The next frame takes the screenshot, once; nothing more reaches the panel.
    EXPECT_TRUE(Flow.StopShotPending());
    // Taking the shot hands over its path and clears the pending flag, so a second take gives
    // nothing.
    EXPECT_EQ(Flow.TakeStopShot(), Dir.Path() / "probe-feedback.bmp");
    EXPECT_FALSE(Flow.StopShotPending());
    EXPECT_EQ(Flow.TakeStopShot(), std::nullopt);
    EXPECT_FALSE(Click(ProbeStatus::AbortRect(W)));
}

// The abort button outranks a reason already picked: reason 4 is on record, yet the report says
// UNSPECIFIED.
TEST_F(StopFixture, PressingAgainAfterChoosingAReasonClearsIt)
{
    testing::internal::CaptureStderr();
    Click(ProbeStatus::AbortRect(W));
    EXPECT_TRUE(Click(ProbeStatus::ReasonRect(W, H, 4)));
    EXPECT_EQ(Status.FeedbackState, ProbeStatus::FeedbackWriting);
    EXPECT_EQ(Status.ReasonIndex, 4);
    // A click elsewhere while the panel is open is taken and does nothing.
    EXPECT_TRUE(Flow.OnMouseDown(W, H, 5.0f, 5.0f));
    EXPECT_FALSE(Flow.Aborted());
    Click(ProbeStatus::AbortRect(W));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Flow.LastReport()->Reason, "UNSPECIFIED");
    EXPECT_EQ(Host.Code, 4);
}

// While the panel is closed the flow leaves input alone, even a click where a reason button would
// be and the key that would pick it, and the state stays closed.
TEST_F(StopFixture, ClicksOutsideTheButtonWhileClosedReachTheGame)
{
    EXPECT_FALSE(Flow.OnMouseDown(W, H, 100.0f, 100.0f));
    const auto [x, y] = Centre(ProbeStatus::ReasonRect(W, H, 1));
    EXPECT_FALSE(Flow.OnMouseDown(W, H, x, y));
    EXPECT_FALSE(Flow.OnKey('1', false));
    EXPECT_FALSE(Flow.OnCharacter(U'a'));
    EXPECT_EQ(Status.FeedbackState, ProbeStatus::FeedbackClosed);
}

// The reason and the note are joined with " | " in Feedback. The note buffer is emptied by the
// stop, so the text survives in the report alone.
TEST_F(StopFixture, SubmitByMouseKeepsTheReasonAndTheNote)
{
    testing::internal::CaptureStderr();
    Click(ProbeStatus::AbortRect(W));
    Click(ProbeStatus::ReasonRect(W, H, 5));
    for (const char32_t c : std::u32string(U"ok \u00E9"))
        Flow.OnCharacter(c);
    EXPECT_TRUE(Click(ProbeStatus::SubmitRect(W, H)));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Flow.LastReport()->Source, "touch-submit");
    EXPECT_EQ(Flow.LastReport()->Feedback, "VISUAL GLITCH | ok \u00E9");
    EXPECT_EQ(Flow.NoteInput(), "");
}

// Walks the keyboard path from armed to writing to submitted. The second argument of OnKey tells
// whether Control is held: Enter without it adds a line to the note, Enter with it submits.
TEST_F(StopFixture, KeyboardPicksWritesAndSubmitsWithControlEnter)
{
    Status.PressAbortButton();
    EXPECT_TRUE(Flow.OnKey('9', false)); // not a reason key, but taken while open
    EXPECT_EQ(Status.FeedbackState, ProbeStatus::FeedbackArmed);
    EXPECT_TRUE(Flow.OnCharacter(U'x')); // no typing while choosing
    EXPECT_TRUE(Flow.OnKey('2', false));
    EXPECT_EQ(Status.ReasonIndex, 2);
    // A digit key arrives twice, as a key and then as a character. The character that follows the
    // pick is taken but dropped, or each note would begin with the reason's number.
    EXPECT_TRUE(Flow.OnCharacter(U'2')); // the picking digit's own character is not typed
    for (const char32_t c : std::u32string(U"one"))
        Flow.OnCharacter(c);
    Flow.OnCharacter(U'\t'); // below U+0020: ignored
    Flow.OnKey(ProbeStopFlow::KeyEnter, false);
    for (const char32_t c : std::u32string(U"tw\u00F6\U0001F600"))
        Flow.OnCharacter(c);
    EXPECT_EQ(Flow.NoteInput(), "one\ntw\u00F6\U0001F600");
    // Backspace must remove a whole UTF-8 sequence: cutting one byte would leave the note as
    // invalid text.
    Flow.OnKey(ProbeStopFlow::KeyBackspace, false); // the whole 4-byte character
    EXPECT_EQ(Flow.NoteInput(), "one\ntw\u00F6");
    Flow.OnKey(ProbeStopFlow::KeyBackspace, false); // the whole 2-byte character
    EXPECT_EQ(Flow.NoteInput(), "one\ntw");
    Flow.OnCharacter(U'o');
    Flow.OnKey(ProbeStopFlow::KeyEnter, false);
    Flow.OnCharacter(U'2'); // a digit typed later is
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Flow.OnKey(ProbeStopFlow::KeyKeypadEnter, true));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(Flow.Aborted());
    EXPECT_EQ(Flow.LastReport()->Source, "keyboard");
    // The report keeps the note's plain \n, while the text file puts each note line on its own,
    // indented by four spaces and ended with \r\n.
    EXPECT_EQ(Flow.LastReport()->Feedback, "WRONG PLACE | one\ntwo\n2");
    EXPECT_NE(Report().find("user note      :\r\n    one\r\n    two\r\n    2\r\n"), std::string::npos);
}

// The limit also holds for line breaks. Of 700 typed characters 600 stay and Enter is refused; a
// backspace makes it 599, so the next Enter fits and brings it back to 600.
TEST_F(StopFixture, TheNoteStopsAtSixHundredCharacters)
{
    Status.PressAbortButton();
    Status.PickReason(6);
    for (int i = 0; i < 700; ++i)
        Flow.OnCharacter(U'a');
    EXPECT_EQ(Flow.NoteInput().size(), 600u);
    Flow.OnKey(ProbeStopFlow::KeyEnter, false);
    EXPECT_EQ(Flow.NoteInput().size(), 600u);
    Flow.OnKey(ProbeStopFlow::KeyBackspace, false);
    Flow.OnKey(ProbeStopFlow::KeyEnter, false);
    EXPECT_EQ(Flow.NoteInput().back(), '\n');
    EXPECT_EQ(Flow.NoteInput().size(), 600u);
}

// Escape is a stop and not a way to close the panel: it throws away reason 1 and the note "z" but
// still sets code 4.
TEST_F(StopFixture, EscapeAbortsAndClearsReasonAndNote)
{
    Status.PressAbortButton();
    Status.PickReason(1);
    Flow.OnCharacter(U'z');
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Flow.OnKey(ProbeStopFlow::KeyEscape, false));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Flow.LastReport()->Source, "keyboard-escape");
    EXPECT_EQ(Flow.LastReport()->Feedback, "UNSPECIFIED");
    EXPECT_EQ(Flow.NoteInput(), "");
    EXPECT_EQ(Host.Code, 4);
}

// With no keyboard there is no way to type a note, so the tap on a reason skips the writing state
// and stops the run with source "touch".
TEST_F(StopFixture, WithoutAKeyboardATappedReasonAbortsAtOnce)
{
    Host.Keyboard = false;
    EXPECT_TRUE(Flow.OnTouch(W, H, Centre(ProbeStatus::AbortRect(W)).first, Centre(ProbeStatus::AbortRect(W)).second));
    EXPECT_EQ(Status.FeedbackState, ProbeStatus::FeedbackArmed);
    testing::internal::CaptureStderr();
    const auto [x, y] = Centre(ProbeStatus::ReasonRect(W, H, 3));
    EXPECT_TRUE(Flow.OnTouch(W, H, x, y));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(Flow.Aborted());
    EXPECT_EQ(Flow.LastReport()->Source, "touch");
    EXPECT_EQ(Flow.LastReport()->Feedback, "TARGET MISSING");
    EXPECT_EQ(Flow.LastReport()->FeedbackText, "");
}

// A touch beside the buttons is passed on even while the panel is open, whereas OnMouseDown takes
// such a click. The source "touch-submit" is the same one a mouse click on the submit button
// gives.
TEST_F(StopFixture, TouchesSubmitOrPressTheButton)
{
    Status.PressAbortButton();
    Status.PickReason(2);
    EXPECT_FALSE(Flow.OnTouch(W, H, 5.0f, 5.0f)); // not on a button: the game may have it
    testing::internal::CaptureStderr();
    const auto [x, y] = Centre(ProbeStatus::SubmitRect(W, H));
    EXPECT_TRUE(Flow.OnTouch(W, H, x, y));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Flow.LastReport()->Source, "touch-submit");
    EXPECT_EQ(Flow.LastReport()->Feedback, "WRONG PLACE");
}

TEST_F(StopFixture, TheScriptedStopWaitsForItsSecondsThenStopsOnce)
{
    Flow.MaybeScriptedProbeStop(100.0); // unset
    StopTest = "soon";
    Flow.MaybeScriptedProbeStop(100.0); // not a number
    // The spaces are trimmed and the comma is skipped as a digit separator, so this reads as 10.5.
    // With Begin at 2 s the stop is due at 12.5 s.
    StopTest = " 1,0.5 ";
    Flow.MaybeScriptedProbeStop(12.4); // 10.4 s after Begin at 2 s
    EXPECT_FALSE(Flow.ScriptedStopDone());
    testing::internal::CaptureStderr();
    Flow.MaybeScriptedProbeStop(12.5);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(Flow.ScriptedStopDone());
    EXPECT_EQ(Host.Code, 4);
    const ProbeStopReport& report = *Flow.LastReport();
    EXPECT_EQ(report.Source, "scripted-test");
    EXPECT_EQ(report.Reason, "WRONG PLACE");
    EXPECT_EQ(report.FeedbackText, ProbeStopFlow::ScriptedNote);
    EXPECT_EQ(Status.FeedbackState, ProbeStatus::FeedbackClosed);
    EXPECT_NE(Report().find("    line three: submitting now via the scripted Ctrl+Enter path.\r\n"), std::string::npos);
    // The code is reset by hand so that a second stop would show up as a 4.
    Host.Code = 0;
    Flow.MaybeScriptedProbeStop(50.0);
    EXPECT_EQ(Host.Code, 0);
}

// The parent directory doesn't exist, so the report can't be opened for writing. The warning
// replaces the "feedback written" line, while code 4 and the pending screenshot stay as in a
// normal stop.
TEST_F(StopFixture, AFailedWriteIsReportedAndTheStopGoesOn)
{
    Host.ProbeOptions.ScreenshotPath = (Dir.Path() / "missing" / "s.bmp").string();
    testing::internal::CaptureStderr();
    Status.PressAbortButton();
    Flow.OnKey(ProbeStopFlow::KeyEscape, false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[probe] WARNING - failed to write " + (Dir.Path() / "missing" / "probe-feedback.txt").string() +
                       ": "),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("feedback written"), std::string::npos);
    EXPECT_EQ(Host.Code, 4);
    EXPECT_TRUE(Flow.StopShotPending());
}

TEST(ProbeStopFlowTest, TheArtefactDirectoryFollowsTheScreenshotThenTheRideLog)
{
    const std::filesystem::path current = std::filesystem::current_path();
    struct Case {
        std::optional<std::string> Screenshot;
        std::optional<std::string> RideLog;
        std::filesystem::path Expected;
    };
    // An empty screenshot path counts as not set and falls through to the ride log. A relative
    // directory comes back as given and is not made absolute.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, current}, {"out/shots/s.bmp", "logs/ride.txt", "out/shots"},
        {"s.bmp", "logs/ride.txt", current}, // a bare file name: the current directory, not the ride log's
        {"", "logs/ride.txt", "logs"},         {std::nullopt, "ride.txt", current},
    };
    for (const Case& c : cases) {
        ClientOptions options;
        options.ScreenshotPath = c.Screenshot;
        options.RideLog = c.RideLog;
        EXPECT_EQ(ProbeStopFlow::ProbeArtifactDir(options), c.Expected) << c.Screenshot.value_or("-");
    }
}

// The main row's key codes equal the ASCII digits, so '1' stands for the key here; a neighbour on
// either side, '0' or '7', picks nothing.
TEST(ProbeStopFlowTest, ReasonKeysAreTheMainRowDigitsOneToSix)
{
    EXPECT_EQ(ProbeStopFlow::ReasonFromKey('1'), 1);
    EXPECT_EQ(ProbeStopFlow::ReasonFromKey('6'), 6);
    EXPECT_EQ(ProbeStopFlow::ReasonFromKey('0'), std::nullopt);
    EXPECT_EQ(ProbeStopFlow::ReasonFromKey('7'), std::nullopt);
    EXPECT_EQ(ProbeStopFlow::ReasonFromKey(321), std::nullopt); // keypad 1
}

TEST_F(StopFixture, TheNotePanelShowsTheLastRowsOfTheWrappedNoteWithTheCaret)
{
    struct Batch : HudBatch {};
    Status.PressAbortButton();
    Status.PickReason(2);
    Batch empty;
    Flow.DrawFeedbackPanel(empty, W, H);
    // The baseline: the panel with reason 2 chosen and an empty note, where the text field holds
    // one caret line.
    const std::size_t withCaretOnly = empty.VertexCount();
    // 40 rounds make 80 characters, well below the limit of 600, so no input is refused and the
    // note ends in an empty line for the caret.
    for (int i = 0; i < 40; ++i) {
        Flow.OnCharacter(U'w');
        Flow.OnKey(ProbeStopFlow::KeyEnter, false);
    }
    Batch full;
    Flow.DrawFeedbackPanel(full, W, H);
    // The rows that fit replace the one caret line: 6 vertices a glyph ("w" on each shown row
    // but the last, which holds the caret alone).
    const auto rows = static_cast<std::size_t>(ProbeStatus::TextFieldRows(W, H));
    // If five rows fit, four of them show a "w" and the count grows by 4 * 6 = 24 vertices. The
    // panel's other parts cancel out because both batches draw them alike.
    EXPECT_EQ(full.VertexCount(), withCaretOnly + (rows - 1) * 6);
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
