#include "client/app/frame/FrameClock.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppState.hpp"
#include "client/app/ToastQueue.hpp"

namespace Kestrelmoor::Client {
namespace {

std::vector<std::string> ToastTexts(const ToastQueue& toasts)
{
    std::vector<std::string> texts;
    for (const auto& toast : toasts.Shown())
        texts.push_back(toast.Text);
    return texts;
}

// Frames at the given times, each sampled once afterwards as the renderers do.
void RunFrames(FrameClock& frame, AppState& state, std::initializer_list<double> times, std::int32_t snapshots = 0)
{
    for (const double t : times) {
        frame.OnFrame(t, snapshots);
        state.TransitClock.TicksNow(t);
    }
}

TEST(FrameClockTest, AServerSilentForFiveSecondsIsReportedAndItsReturnToo)
{
    AppState state;
    ToastQueue toasts;
    FrameClock frame(true, true, state, toasts);
    state.TransitClock.Anchor(0, 0.0);
    testing::internal::CaptureStdout();
    RunFrames(frame, state, {0.0, 1.0, 5.0, 5.4});
    EXPECT_FALSE(frame.StallNoticeShown());
    RunFrames(frame, state, {5.6, 6.0});
    EXPECT_TRUE(frame.StallNoticeShown());
    // The first newer beacon lets the clock run again.
    state.TransitClock.OnBeacon(1500, 6.2);
    RunFrames(frame, state, {6.3, 6.4});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(frame.StallNoticeShown());
    EXPECT_EQ(ToastTexts(toasts),
              (std::vector<std::string>{"SERVER STALLED - WORLD PAUSED, WAITING FOR THE SERVER TO CATCH UP",
                                        "SERVER RESUMED"}));
    EXPECT_EQ(out, "[clocklog] STALL onset t=5.600 held=5.4s\n[clocklog] STALL cleared t=6.300\n");
}

TEST(FrameClockTest, TheClockLogWritesBackwardReadingsOnly)
{
    AppState state;
    ToastQueue toasts;
    FrameClock frame(false, true, state, toasts);
    testing::internal::CaptureStdout();
    // Nothing before the clock is synced.
    RunFrames(frame, state, {0.5});
    state.TransitClock.Anchor(100000, 1.0);
    RunFrames(frame, state, {1.0, 1.05});
    state.RiddenVehicleId = 9;
    // A new welcome restarts the clock far lower.
    state.TransitClock.Anchor(500, 1.1);
    RunFrames(frame, state, {1.1, 1.2}, 3);
    // Offline there is no stall notice, however long the server is silent.
    RunFrames(frame, state, {30.0, 31.0}, 3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(toasts.Shown().empty());
    EXPECT_EQ(out, "[clocklog] BACKWARD t=1.100 step=-99512.000t (-414633.3ms) snap=0.000t off=236.0 tgt=236.0 "
                   "err=0.0 beacons=3 riding=True\n");

    // Without the clock log nothing is written.
    AppState quiet;
    FrameClock silent(true, false, quiet, toasts);
    quiet.TransitClock.Anchor(100000, 1.0);
    testing::internal::CaptureStdout();
    RunFrames(silent, quiet, {1.0});
    quiet.TransitClock.Anchor(5, 1.1);
    RunFrames(silent, quiet, {1.1, 9.0, 9.1});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(silent.StallNoticeShown());
}

} // namespace
} // namespace Kestrelmoor::Client
