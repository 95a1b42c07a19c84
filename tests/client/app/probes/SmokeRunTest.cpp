/*
 * Checks the smoke run, which renders a fixed number of frames, sorts their times into two lists
 * and reports them at the end. The fixture plays the frame loop: RecordFrame takes each frame's
 * time and pending count, then EndIfDone reports and ends the run at the last frame. Other tests
 * cover the deadline, the failure when no world appears, the wording of its cause, and the
 * screenshots that FrameCaptures schedules and names. Without --smoke the run must stay inactive
 * throughout.
 */
#include "client/app/probes/SmokeRun.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/frame/FrameCaptures.hpp"
#include "client/config/ClientOptions.hpp"
#include "net/GameClient.hpp"

namespace Kestrelmoor::Client {
namespace {

ClientOptions Smoke(std::int32_t frames)
{
    ClientOptions options;
    options.Smoke = true;
    options.SmokeFrames = frames;
    return options;
}

struct SmokeFixture {
    explicit SmokeFixture(ClientOptions options) : Options(std::move(options)) {}
    ClientOptions Options;
    std::vector<std::string> Lines;
    int ExitCode = 0;
    // Built from Options and ExitCode, so it is declared after them. The callback holds this
    // fixture's address to collect report lines, so a fixture must not be copied or moved once
    // built.
    SmokeRun Run{Options, ExitCode, [this](std::string_view text) { Lines.emplace_back(text); }};

    // Frames 1.. until the run ends (or `limit` frames), each with the given pending count; returns
    // the frame that ended the run (0 when none did).
    std::int32_t RunFrames(std::int32_t limit, double dt,
                           const std::function<std::optional<std::int32_t>(std::int32_t)>& pending)
    {
        for (std::int32_t frame = 1; frame <= limit; ++frame) {
            // Recording comes before the end check, so the last frame is already in the lists when
            // the report is written.
            Run.RecordFrame({frame, dt, pending(frame)});
            if (Run.EndIfDone(frame))
                return frame;
        }
        // Frames count from 1, which leaves 0 free to mean that the limit was reached first.
        return 0;
    }
};

TEST(SmokeRunTest, SamplesFramesFromTheThirtyFirstOnAndReportsBothListsAtTheLastFrame)
{
    // 120 frames with a world: frames 31..120 are sampled (frame 120 before the report), the odd
    // ones while the chunk renderer has much pending work.
    SmokeFixture f(Smoke(120));
    // The counts sit on both sides of the boundary: 257 pending is heavy, 256 is still idle. Of
    // the 90 sampled frames, the odd ones 31 to 119 and the even ones 32 to 120 make 45 each.
    const std::int32_t ended = f.RunFrames(
        500, 0.016, [](std::int32_t frame) { return std::optional<std::int32_t>(frame % 2 == 1 ? 257 : 256); });
    EXPECT_EQ(ended, 120);
    EXPECT_EQ(f.Run.HeavyFillFrameTimes().size(), 45u);
    EXPECT_EQ(f.Run.IdleFrameTimes().size(), 45u);
    // Every frame took 0.016 s, so each percentile and the maximum come to 16.00 ms.
    EXPECT_EQ(f.Lines, (std::vector<std::string>{
                           "HEAVY-FILL: frames 45 p50 16.00ms p95 16.00ms p99 16.00ms max 16.00ms",
                           "IDLE      : frames 45 p50 16.00ms p95 16.00ms p99 16.00ms max 16.00ms",
                       }));
}

TEST(SmokeRunTest, FramesWithoutAWorldOrWithoutTimeAreNotSampled)
{
    // No world (no chunk renderer): the run still ends on time and reports empty lists.
    SmokeFixture none(Smoke(40));
    EXPECT_EQ(none.RunFrames(100, 0.016, [](std::int32_t) { return std::nullopt; }), 40);
    EXPECT_EQ(none.Lines,
              (std::vector<std::string>{"HEAVY-FILL: no frames captured", "IDLE      : no frames captured"}));

    // A frame of no time is no sample.
    SmokeFixture still(Smoke(40));
    // A pending count of 0 would put these frames in the idle list, so only their zero duration
    // keeps them out. They still count towards the end of the run.
    EXPECT_EQ(still.RunFrames(100, 0.0, [](std::int32_t) { return 0; }), 40);
    EXPECT_TRUE(still.Run.IdleFrameTimes().empty());

    // Frame 30 is the last one left out.
    SmokeFixture edge(Smoke(31));
    // Of 31 frames only frame 31 is sampled, and its 0.02 s is stored as 20 ms.
    EXPECT_EQ(edge.RunFrames(100, 0.02, [](std::int32_t) { return 0; }), 31);
    ASSERT_EQ(edge.Run.IdleFrameTimes().size(), 1u);
    EXPECT_DOUBLE_EQ(edge.Run.IdleFrameTimes()[0], 20.0);
}

TEST(SmokeRunTest, WithoutSmokeNothingIsSampledNothingEndsAndNoDeadlineApplies)
{
    SmokeFixture f{ClientOptions{}};
    EXPECT_FALSE(f.Run.Active());
    // All 400 frames pass without an end, hence 0.
    EXPECT_EQ(f.RunFrames(400, 0.016, [](std::int32_t) { return 0; }), 0);
    EXPECT_TRUE(f.Run.IdleFrameTimes().empty());
    EXPECT_TRUE(f.Lines.empty());
    EXPECT_FALSE(f.Run.DeadlineExceeded(1e9));

    SmokeFixture smoke(Smoke(5));
    EXPECT_TRUE(smoke.Run.Active());
    // The deadline is 20 s, and reaching it exactly doesn't yet exceed it.
    EXPECT_FALSE(smoke.Run.DeadlineExceeded(20.0));
    EXPECT_TRUE(smoke.Run.DeadlineExceeded(20.001));
}

TEST(SmokeRunTest, TheFinalScreenshotIsTakenOneFrameBeforeTheRunCloses)
{
    ClientOptions withPath = Smoke(30);
    withPath.ScreenshotPath = "out/s.bmp";
    const ClientOptions smokeOnly = Smoke(30);
    ClientOptions screenshotOnly;
    screenshotOnly.ScreenshotPath = "out/s.bmp";
    // Captures read the application's options, which outlive them.
    const FrameCaptures captures(withPath);
    const FrameCaptures withoutPath(smokeOnly);
    const FrameCaptures notSmoke(screenshotOnly);
    // Runs from before the first frame to well past the last, to show that the screenshot is due
    // at frame 29 of 30 and at no other.
    for (std::int32_t frame = 0; frame <= 40; ++frame) {
        EXPECT_EQ(captures.FinalScreenshotDue(frame), frame == 29) << frame;
        EXPECT_FALSE(withoutPath.FinalScreenshotDue(frame)) << frame;
        EXPECT_FALSE(notSmoke.FinalScreenshotDue(frame)) << frame;
    }
}

TEST(SmokeRunTest, AScreenshotWithoutAPathIsNamedByTheLocalTime)
{
    // In std::tm years count from 1900 and months from 0, so tm_mon 0 must appear as 01 and 11 as
    // 12. The single-digit values also check the zero padding.
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 0;
    time.tm_mday = 5;
    time.tm_hour = 7;
    time.tm_min = 3;
    time.tm_sec = 9;
    EXPECT_EQ(FrameCaptures::RequestedScreenshotName(time), "kestrelmoor-20260105-070309.bmp");
    time.tm_mon = 11;
    time.tm_mday = 31;
    time.tm_hour = 23;
    time.tm_min = 59;
    time.tm_sec = 58;
    EXPECT_EQ(FrameCaptures::RequestedScreenshotName(time), "kestrelmoor-20261231-235958.bmp");
}

TEST(SmokeRunTest, ARunWithoutAWorldFailsOnceWithItsCauseAndExitCodeThree)
{
    SmokeFixture f(Smoke(60));
    testing::internal::CaptureStderr();
    f.Run.FailWithoutWorld("the cause");
    // The second call must change nothing: the output below holds one line, with the first cause.
    f.Run.FailWithoutWorld("another cause");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[smoke] FAIL - no world within 20 s, 0 of 60 frames rendered: the cause\n");
    EXPECT_TRUE(f.Run.Failed());
    EXPECT_EQ(f.ExitCode, 3);

    // A code a probe set first stays; without --smoke nothing fails.
    SmokeFixture probed(Smoke(60));
    probed.ExitCode = 5;
    testing::internal::CaptureStderr();
    // Captured only to keep the message out of the test output; the exit code is what matters
    // here.
    probed.Run.FailWithoutWorld("late");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(probed.ExitCode, 5);
    SmokeFixture plain{ClientOptions{}};
    testing::internal::CaptureStderr();
    plain.Run.FailWithoutWorld("none");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(plain.ExitCode, 0);
}

TEST(SmokeRunTest, TheCauseNamesTheConnectionsStateAndError)
{
    ClientOptions online = Smoke(60);
    online.ConnectHost = "nohost.invalid";
    online.Port = 8777;
    // Fills in the reject reason and queue place for every state, so the cases also show that only
    // a rejected or queued client mentions them.
    const auto with = [](Net::GameClientState state, std::optional<Net::DisconnectReason> reason) {
        auto client = std::make_unique<Net::GameClient>("tester", Core::Uuid{});
        client->State = state;
        client->LastDisconnect = reason;
        client->RejectReason = "full";
        client->QueuePosition = 3;
        client->QueueSize = 9;
        return client;
    };
    using S = Net::GameClientState;
    using R = Net::DisconnectReason;
    // An empty State stands for having no client at all. For a disconnected client the reason
    // selects the text: an unknown host, another failure such as Timeout, or no attempt when there
    // is none.
    const struct {
        const char* Name;
        std::optional<S> State;
        std::optional<R> Reason;
        std::string Expected;
    } cases[] = {
        {"no client", std::nullopt, std::nullopt, "no connection to nohost.invalid:8777 was started"},
        {"unresolved", S::Disconnected, R::UnknownHost,
         "the host name 'nohost.invalid' could not be resolved (UnknownHost)"},
        {"timed out", S::Disconnected, R::Timeout, "the connection to nohost.invalid:8777 failed (Timeout)"},
        {"never tried", S::Disconnected, std::nullopt, "not connected to nohost.invalid:8777"},
        {"trying", S::Connecting, std::nullopt, "no answer from nohost.invalid:8777"},
        {"rejected", S::Rejected, R::ConnectionRejected, "the server at nohost.invalid:8777 rejected the join: full"},
        {"queued", S::Queued, std::nullopt, "still queued at nohost.invalid:8777 (position 3 of 9)"},
        {"welcomed", S::Joined, std::nullopt, "joined nohost.invalid:8777 but the world was not built in time"},
    };
    for (const auto& c : cases) {
        const auto client = c.State ? with(*c.State, c.Reason) : nullptr;
        EXPECT_EQ(SmokeRun::NoWorldCause(online, client.get()), c.Expected) << c.Name;
        if (client)
            client->Dispose();
    }
    // Again a null client, but these options name no host, so the cause speaks of the world
    // instead of a connection.
    EXPECT_EQ(SmokeRun::NoWorldCause(Smoke(60), nullptr), "the world was not built in time");
}

} // namespace
} // namespace Kestrelmoor::Client
