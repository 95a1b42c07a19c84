#include "client/app/frame/FrameProfiler.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

struct ProfilerFixture {
    double NowMs = 0.0;
    std::vector<std::string> Lines;

    FrameProfiler Make(bool enabled)
    {
        return FrameProfiler(
            enabled, [this] { return NowMs; }, [this](std::string_view text) { Lines.emplace_back(text); });
    }

    // Ten frames 600 ms apart: "top" takes 1..10 ms, then 2 ms unmarked; a section exited without
    // being entered and sections that never run leave no trace.
    void RunTenFrames(FrameProfiler& profiler)
    {
        for (int i = 0; i < 10; ++i) {
            NowMs = 600.0 * i;
            profiler.BeginFrame();
            profiler.Enter(FrameProfiler::Top);
            NowMs += i + 1;
            profiler.Exit(FrameProfiler::Top);
            profiler.Exit(FrameProfiler::Camera);
            NowMs += 2;
            profiler.EndFrame();
        }
    }
};

TEST(FrameProfilerTest, ReportsEveryFiveSecondsWithPercentilesAndMeans)
{
    ProfilerFixture f;
    FrameProfiler profiler = f.Make(true);
    f.RunTenFrames(profiler);
    const std::vector<std::string> expected = {
        "=== window 5.4s  frames 10  fps 1.8  gc/s g0 0.0 g1 0.0 g2 0.0 ===",
        // Nine cycles: the first frame has no previous begin.
        "  CYCLE      mean 600.00ms  p50 600.00ms  p95 600.00ms  p99 600.00ms  max 600.00ms",
        // 3..12 ms: p50 is index 4, p95 and p99 index 8.
        "  inRender   mean 7.50ms  p50 7.00ms  p95 11.00ms  p99 11.00ms  max 12.00ms",
        "  top        mean 5.50ms  p50 5.00ms  p95 9.00ms  p99 9.00ms  max 10.00ms",
        "  unmarked   mean 2.00ms  p50 2.00ms  p95 2.00ms  p99 2.00ms  max 2.00ms",
        "  (render-side mean sum = 7.50ms)",
        // Between the end of frame i - 1 and the begin of frame i: 600 - i - 2 for i = 1..9,
        // so 589..597 with p95 and p99 at index 7.
        "  outside    mean 593.00ms  p50 593.00ms  p95 596.00ms  p99 596.00ms  max 597.00ms",
    };
    EXPECT_EQ(f.Lines, expected);

    // The next window starts empty: one more short window reports only what it saw.
    f.Lines.clear();
    f.NowMs = 6000.0;
    profiler.BeginFrame();
    profiler.Enter(FrameProfiler::Update);
    f.NowMs += 4.0;
    profiler.Exit(FrameProfiler::Update);
    f.NowMs = 10500.0;
    profiler.EndFrame();
    ASSERT_FALSE(f.Lines.empty());
    EXPECT_EQ(f.Lines.front(), "=== window 5.1s  frames 1  fps 0.2  gc/s g0 0.0 g1 0.0 g2 0.0 ===");
    // The update section is not part of the render-side time, so all 4500 ms are unmarked.
    EXPECT_EQ(f.Lines.back(), "  update     mean 4.00ms  p50 4.00ms  p95 4.00ms  p99 4.00ms  max 4.00ms");
    EXPECT_NE(std::find(f.Lines.begin(), f.Lines.end(), "  (render-side mean sum = 4500.00ms)"), f.Lines.end());
}

TEST(FrameProfilerTest, ASectionScopeEndsItsSectionOnEveryWayOut)
{
    ProfilerFixture f;
    FrameProfiler profiler = f.Make(true);
    // Leaves "top" by an early return after 3 ms, or by an exception after 5 ms.
    const auto frameBody = [&](bool fail) {
        const auto top = profiler.Section(FrameProfiler::Top);
        if (!fail) {
            f.NowMs += 3.0;
            return;
        }
        f.NowMs += 5.0;
        throw std::runtime_error("pass failed");
    };
    profiler.BeginFrame();
    frameBody(false);
    profiler.EndFrame();
    f.NowMs = 100.0;
    profiler.BeginFrame();
    EXPECT_THROW(frameBody(true), std::runtime_error);
    // Nothing stays open: a stray exit after the scope adds no second sample.
    f.NowMs += 7.0;
    profiler.Exit(FrameProfiler::Top);
    f.NowMs = 5000.0;
    profiler.EndFrame();
    EXPECT_NE(std::find(f.Lines.begin(), f.Lines.end(),
                        "  top        mean 4.00ms  p50 3.00ms  p95 3.00ms  p99 3.00ms  max 5.00ms"),
              f.Lines.end())
        << ::testing::PrintToString(f.Lines);
}

TEST(FrameProfilerTest, DisabledProfilerMeasuresAndPrintsNothing)
{
    ProfilerFixture f;
    FrameProfiler profiler = f.Make(false);
    f.RunTenFrames(profiler);
    f.NowMs = 60000.0;
    profiler.BeginFrame();
    profiler.EndFrame();
    EXPECT_TRUE(f.Lines.empty());
    EXPECT_FALSE(profiler.Enabled());
}

} // namespace
} // namespace Kestrelmoor::Client
