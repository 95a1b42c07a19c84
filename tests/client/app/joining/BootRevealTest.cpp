/*
 * Drives the boot splash's reveal frame by frame with made-up times and a fake backdrop, and
 * compares phases, looks, captures and log lines. After pregeneration the phases run
 * ProgressFading, LogoGliding, CentredHold, Dissolving, None; a warm launch fades the logo in
 * already centred and joins at the hold. The hold ends when the backdrop says its view is ready,
 * or 30 seconds after the start. Once the phase is None again, AfterRevealDue hands out the menu
 * shot and the report.
 */
#include "client/app/joining/BootReveal.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/ui/PregenSplash.hpp"

namespace Kestrelmoor::Client {
namespace {

using RevealPhase = BootReveal::Phase;
using Core::Worlds::ChunkCoord;

// A backdrop whose view gate says ready from a chosen poll on, with three in-view chunks unready
// at the reveal, one of which has a mesh by the report.
struct Backdrop final : BootReveal::Backdrop {
    std::int32_t ReadyFromPoll = -1; // never ready while negative
    std::int32_t Polls = 0;
    std::int32_t Restores = 0;
    mutable std::int32_t Snapshots = 0;
    std::int32_t Tiles = 40;
    std::vector<ChunkCoord> Meshed;

    // Polls is counted only when ReadyFromPoll is not negative, as && stops early. With
    // ReadyFromPoll 3 the counts 0, 1 and 2 answer no; the fourth call, at 3, answers yes and
    // leaves Polls at 4.
    bool ViewReady() override { return ReadyFromPoll >= 0 && Polls++ >= ReadyFromPoll; }
    void RestoreGateBias() override { ++Restores; }
    std::vector<ChunkCoord> SnapshotUnready() const override
    {
        ++Snapshots;
        return {{1, 2, 3}, {4, 2, 3}, {7, 2, 3}};
    }
    std::int32_t FarTilesReady() const override { return Tiles; }
    bool HasMesh(const ChunkCoord& c) const override
    {
        return std::find(Meshed.begin(), Meshed.end(), c) != Meshed.end();
    }
};

// One frame every `step` seconds from `now` until the phase is `until` or `limit` frames have run;
// the captures seen on the way, in order.
struct RevealRun {
    double Now = 100.0;
    std::vector<std::string> Captures;
    std::optional<BootReveal::Look> Last;
};

void RunUntil(BootReveal& reveal, RevealRun& run, double step, const std::function<bool()>& done, int limit = 100000)
{
    // done is asked before each frame, so Last is the look of the frame that made it true. Running
    // out of frames is not reported here; the caller's next checks have to show it.
    for (int frame = 0; frame < limit && !done(); ++frame) {
        run.Last = reveal.Frame(run.Now);
        if (run.Last && run.Last->Capture)
            run.Captures.push_back(*run.Last->Capture);
        // Now is moved on after the frame, so the last frame's time is Now - step. Several tests
        // rely on that.
        run.Now += step;
    }
}

PregenScreen::Progress Summary()
{
    return {42, 900, 1000, "MESHING", 12.5};
}

TEST(BootRevealTest, AfterPregenerationTheProgressFadesTheLogoGlidesHoldsAndDissolvesOnceTheViewIsReady)
{
    Backdrop backdrop;
    backdrop.ReadyFromPoll = 3;
    BootReveal reveal(false, backdrop);
    testing::internal::CaptureStdout();
    reveal.BeginAfterPregen(Summary());
    EXPECT_EQ(reveal.CurrentPhase(), RevealPhase::ProgressFading);
    EXPECT_EQ(reveal.LastPregen().Label, "MESHING");
    RevealRun run;
    // The first frame starts the reveal at 0: the logo at its splash height, the progress whole.
    std::optional<BootReveal::Look> look = reveal.Frame(run.Now);
    // The frame above left run.Now as it was, so RunUntil's first frame repeats the same time and
    // advances the reveal by nothing.
    ASSERT_TRUE(look);
    EXPECT_FLOAT_EQ(look->Overlay, 1.0f);
    EXPECT_FLOAT_EQ(look->ProgressAlpha, 1.0f);
    EXPECT_FLOAT_EQ(look->LogoHeight, 0.32f);
    EXPECT_FLOAT_EQ(look->LogoAlpha, 1.0f);
    EXPECT_FLOAT_EQ(look->ThrobberAlpha, 0.0f);
    EXPECT_TRUE(reveal.HidingMenu());

    const double step = 1.0 / 60.0;
    RunUntil(reveal, run, step, [&] { return reveal.CurrentPhase() == RevealPhase::LogoGliding; });
    // The progress fade lasts 0.4 s; the glide then takes 0.9 s, so the hold starts at 1.3.
    EXPECT_NEAR(reveal.RevealTime(), 0.4, step);
    // Half-way through the glide the logo is between its two heights.
    RunUntil(reveal, run, step, [&] { return reveal.RevealTime() >= 0.85; });
    ASSERT_TRUE(run.Last);
    EXPECT_NEAR(run.Last->LogoHeight, PregenSplash::LogoYFrac(reveal.RevealTime() - step - 0.4), 0.02);
    EXPECT_GT(run.Last->LogoHeight, 0.32f);
    EXPECT_LT(run.Last->LogoHeight, 0.5f);
    EXPECT_FLOAT_EQ(run.Last->ProgressAlpha, 0.0f);
    RunUntil(reveal, run, step, [&] { return reveal.CurrentPhase() == RevealPhase::CentredHold; });
    // The gate is not asked during the hold's first half second.
    RunUntil(reveal, run, step, [&] { return backdrop.Polls > 0; });
    // The hold starts at 1.3 and waits 0.5 more before the first poll, with one frame of slack.
    EXPECT_GE(reveal.RevealTime(), 1.3 + 0.5 - step);
    ASSERT_TRUE(run.Last);
    EXPECT_FLOAT_EQ(run.Last->LogoHeight, 0.5f);
    // The fourth poll is ready: the dissolve begins, the promotion goes and the unready chunks are kept.
    RunUntil(reveal, run, step, [&] { return reveal.CurrentPhase() == RevealPhase::Dissolving; });
    EXPECT_EQ(backdrop.Polls, 4);
    EXPECT_EQ(backdrop.Restores, 1);
    EXPECT_EQ(backdrop.Snapshots, 1);
    EXPECT_EQ(reveal.UnreadyAtReveal().size(), 3u);
    EXPECT_FALSE(reveal.HidingMenu());
    RunUntil(reveal, run, step, [&] { return reveal.CurrentPhase() == RevealPhase::None; });
    EXPECT_FALSE(run.Last) << "the frame that ends the dissolve draws nothing";
    EXPECT_FALSE(reveal.Frame(run.Now));
    EXPECT_EQ(backdrop.Polls, 4) << "no poll after the reveal";
    EXPECT_EQ(backdrop.Restores, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    // The third and fourth pieces are one log line, split around the seconds that vary.
    const std::vector<std::string> lines = {
        "[bootreveal] generation done - HUD fades, logo holds; menu composes behind the splash\n",
        "[bootreveal] progress HUD gone - logo gliding to center\n",
        "[bootreveal] backdrop view ready after ",
        "s - revealing (3 view chunks still unready)\n",
        "[bootreveal] splash dissolved - hero menu live\n",
    };
    std::size_t at = 0;
    // Each search starts after the last match, so the pieces must appear in this order.
    for (const std::string& line : lines) {
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found + line.size();
    }
}

TEST(BootRevealTest, ALongFrameMovesTheRevealByFiftyMillisecondsAndTheClockGoingBackByNothing)
{
    Backdrop backdrop;
    BootReveal reveal(false, backdrop);
    testing::internal::CaptureStdout();
    reveal.BeginWarmLaunch();
    // A frame adds 0.05 at most: 10.0 to 12.0 counts as 0.05. Going back to 11.0 adds nothing but
    // becomes the new reference, so 11.02 adds 0.02 and the total is 0.08.
    const struct {
        double Now;
        double RevealTime;
    } frames[] = {{10.0, 0.0}, {12.0, 0.05}, {12.01, 0.06}, {11.0, 0.06}, {11.02, 0.08}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.Now);
        ASSERT_TRUE(reveal.Frame(frame.Now));
        EXPECT_NEAR(reveal.RevealTime(), frame.RevealTime, 1e-9);
    }
    testing::internal::GetCapturedStdout();
}

TEST(BootRevealTest, AWarmLaunchFadesTheLogoInCentredAndAViewNeverReadyRevealsThirtySecondsAfterTheStart)
{
    Backdrop backdrop;
    BootReveal reveal(false, backdrop);
    testing::internal::CaptureStdout();
    reveal.BeginWarmLaunch();
    EXPECT_TRUE(reveal.WarmLaunch());
    RevealRun run;
    run.Now = 50.0;
    // Each frame takes 0.1 s of the caller's time but moves the reveal by the capped 0.05, so the
    // two clocks drift apart in this test.
    const double step = 0.1;
    ASSERT_TRUE(reveal.Frame(run.Now));
    run.Now += step;
    run.Last = reveal.Frame(run.Now);
    ASSERT_TRUE(run.Last);
    // No progress display on a warm launch; the logo centred, fading in.
    EXPECT_FLOAT_EQ(run.Last->ProgressAlpha, 0.0f);
    EXPECT_FLOAT_EQ(run.Last->LogoHeight, 0.5f);
    EXPECT_NEAR(run.Last->LogoAlpha, PregenSplash::PregenAlpha(0.05), 1e-6);
    RunUntil(reveal, run, step, [&] { return reveal.CurrentPhase() == RevealPhase::CentredHold; });
    // The throbber fades in over 0.4 s once the hold has lasted half a second.
    RunUntil(reveal, run, step, [&] { return run.Last && run.Last->ThrobberAlpha > 0.0f; });
    RunUntil(reveal, run, step, [&] { return run.Last && run.Last->ThrobberAlpha >= 1.0f; });
    // 0.6 for the fade-in, 0.5 of plain hold and 0.4 for the throbber make 1.5, give or take one
    // capped frame.
    EXPECT_NEAR(reveal.RevealTime(), 0.6 + 0.5 + 0.4, 0.051);
    RunUntil(reveal, run, step, [&] { return reveal.CurrentPhase() == RevealPhase::Dissolving; });
    // The 30 s limit runs on the caller's time, not the reveal's: after 30 s in frames of 0.1 the
    // reveal has reached only about 15.
    EXPECT_NEAR(run.Now - step - 50.0, 30.0, step + 1e-9);
    // The gate bias is given back on the timeout path too.
    EXPECT_EQ(backdrop.Restores, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[bootreveal] warm launch - logo fades in centered; menu warms behind the splash\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[bootreveal] warm fade-in landed - centered hold, waiting on the queue-drain gate\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[bootreveal] backdrop view not ready within 30s - revealing anyway (3 view chunks still "
                       "unready)\n"),
              std::string::npos)
        << out;
}

TEST(BootRevealTest, EachCaptureIsTakenOnceAtMostOneAFrameAndOnlyWithAScreenshotPath)
{
    struct Case {
        bool Warm;
        bool Captures;
        std::vector<std::string> Tags;
    };
    // A warm launch has neither progress nor glide, so it lacks their shots. The vector comparison
    // below pins the order as well as the count.
    const Case cases[] = {
        {false, true, {"hold", "glide", "glide2", "center", "reveal"}},
        {true, true, {"warmfade", "center", "reveal"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Warm ? "warm" : "after pregeneration");
        Backdrop backdrop;
        // Ready from the first poll, so the hold lasts no longer than it must.
        backdrop.ReadyFromPoll = 0;
        BootReveal reveal(c.Captures, backdrop);
        testing::internal::CaptureStdout();
        if (c.Warm)
            reveal.BeginWarmLaunch();
        else
            reveal.BeginAfterPregen(Summary());
        RevealRun run;
        RunUntil(reveal, run, 1.0 / 30.0, [&] { return reveal.CurrentPhase() == RevealPhase::None; });
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(run.Captures, c.Tags);
        // The title menu's own shot 0.75 s after the dissolve ended, once.
        const double ended = run.Now - 1.0 / 30.0;
        // ended is the time of the frame that finished the dissolve. At 0.7 s the shot is not due,
        // at 0.76 it is, and asking again at 1.0 gives nothing as it has been handed out.
        EXPECT_FALSE(reveal.AfterRevealDue(ended + 0.7).MenuShot);
        EXPECT_EQ(reveal.AfterRevealDue(ended + 0.76).MenuShot, c.Captures);
        EXPECT_FALSE(reveal.AfterRevealDue(ended + 1.0).MenuShot);
    }
}

TEST(BootRevealTest, FiveSecondsAfterTheRevealOneLineCountsTheChunksMeshedSince)
{
    Backdrop backdrop;
    backdrop.ReadyFromPoll = 0;
    BootReveal reveal(false, backdrop);
    testing::internal::CaptureStdout();
    reveal.BeginWarmLaunch();
    RevealRun run;
    RunUntil(reveal, run, 0.05, [&] { return reveal.CurrentPhase() == RevealPhase::None; });
    const double ended = run.Now - 0.05;
    // Set after the reveal: one of the three chunks kept then now has a mesh, and 35 tiles against
    // 40 at the reveal give -5.
    backdrop.Meshed = {{4, 2, 3}};
    backdrop.Tiles = 35;
    EXPECT_FALSE(reveal.AfterRevealDue(ended + 4.9).Report);
    const std::optional<std::string> report = reveal.AfterRevealDue(ended + 5.0).Report;
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, "post-reveal in-view first-mesh count: 1 (of 3 unready at reveal; target 0); vista tiles at "
                       "reveal 40, delta since -5");
    EXPECT_NE(out.find("[bootreveal] " + *report + "\n"), std::string::npos) << out;
    // Making the report also lets go of the chunks kept for it.
    EXPECT_TRUE(reveal.UnreadyAtReveal().empty());
    EXPECT_FALSE(reveal.AfterRevealDue(ended + 20.0).Report) << "once";
}

TEST(BootRevealTest, TheReportSignsTheTileDelta)
{
    // Zero has no sign: the compared text includes the words before it, so "+0" would not match.
    const struct {
        std::int32_t At;
        std::int32_t Now;
        std::string Delta;
    } cases[] = {{40, 45, "+5"}, {40, 37, "-3"}, {40, 40, "0"}, {0, 0, "0"}};
    for (const auto& c : cases)
        EXPECT_TRUE(BootReveal::ReportText(0, 0, c.At, c.Now).ends_with("delta since " + c.Delta)) << c.Delta;
}

TEST(BootRevealTest, NothingHappensWithoutABeginning)
{
    Backdrop backdrop;
    // Captures are on here, so a missing menu shot is due to there having been no reveal.
    BootReveal reveal(true, backdrop);
    EXPECT_EQ(reveal.CurrentPhase(), RevealPhase::None);
    EXPECT_FALSE(reveal.HidingMenu());
    EXPECT_FALSE(reveal.Frame(1.0));
    const BootReveal::AfterReveal due = reveal.AfterRevealDue(100.0);
    EXPECT_FALSE(due.MenuShot);
    EXPECT_FALSE(due.Report);
    EXPECT_EQ(backdrop.Polls, 0);
}

} // namespace
} // namespace Kestrelmoor::Client
