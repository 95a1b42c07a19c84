/*
 * Plays a probe that teleports a player twice through a voxel world, one frame at a time, against
 * a fake host and a fake chunk table. Tests set the streaming numbers, advance frames, then read
 * the probe's stage, its printed lines, the recorded teleports and the frames of its capture
 * requests. Hop A needs a settled spawn, hop B a filled queue, and the verdict needs a flushed
 * queue and a meshed destination column. The frame counter is shared by the helpers, so the
 * expected frame numbers depend on the order of the calls.
 */
#include "client/probes/HopProbe.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/probes/ProbeStatus.hpp"
#include "fixtures/FakeProbeHost.hpp"
#include "fixtures/FakeStreamingView.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

using Core::Worlds::ChunkCoord;

// A hop run over a fake chunk table. The player stands at (100, 40, 100) with the eye 30 voxels
// above and behind it; every frame the eye follows the feet.
class HopRun : public testing::Test {
public:
    void SetUp() override
    {
        Probe.UseLineSink([this](std::string_view text) { Lines.emplace_back(text); });
        Status.SetLineSink([](std::string_view, void*) {}, nullptr);
        Status.Begin("PROBE: SCHEDULER DUMP-AND-REFILL HOP", "PASS WHEN", 3, 0.0, 480.0);
        Host.Feet = {100.0f, 40.0f, 100.0f};
        Streaming.VisibleChunks = 50;
    }

    // Computed from the feet at each call, so after a teleport it already gives the eye at the
    // destination.
    glm::vec3 Eye() const { return Host.Feet + glm::vec3(0.0f, 10.0f, 28.0f); }

    // One frame; records whether the probe asked for a capture in it.
    void Tick()
    {
        ++Frame;
        Probe.Tick(Host, Status, Streaming, {Frame, Eye(), 321.4});
        // Polled once after each tick, so a request is recorded under the frame that raised it.
        if (Probe.TakeCaptureRequest())
            Captures.push_back(Frame);
    }
    void TickTo(std::int32_t frame)
    {
        while (Frame < frame)
            Tick();
    }
    // From a busy start, the spawn settles: 90 quiet frames from frame 11 make hop A at frame 100.
    void HopA()
    {
        // Frames 1 to 10 are busy, so the quiet count runs from 11 to 100, which is 90 frames. The
        // probe must still be in stage 0 at frame 99.
        Streaming.Queue = 30;
        TickTo(10);
        Streaming.Queue = 0;
        TickTo(99);
        ASSERT_EQ(Probe.Stage(), 0);
        Tick();
        ASSERT_EQ(Probe.Stage(), 1);
    }
    // The column of chunks at the eye (two below, the eye's, one above) is processed.
    void MeshColumn()
    {
        // Must be called after the hop whose destination is meant, because the column is taken
        // from the present eye position.
        const ChunkCoord c = StreamingView::ChunkOf(Eye());
        for (std::int32_t k = -2; k <= 1; ++k)
            Streaming.Processed.insert(c.Offset(0, k, 0));
    }
    // Index 2 follows the title and the step line. It holds the detail only once the probe has set
    // one; otherwise the pass condition moves up into this place.
    std::string Detail() { return Status.Lines(0.0).at(2); }

    HopProbe Probe;
    TestFixtures::FakeProbeHost Host;
    ProbeStatus Status;
    TestFixtures::FakeStreamingView Streaming;
    std::int32_t Frame = 0;
    std::vector<std::string> Lines;
    std::vector<std::int32_t> Captures;
};

TEST_F(HopRun, APassingRunHopsTwiceSeesTheDumpAndTheColumnAndAsksForFourCaptures)
{
    HopA();
    EXPECT_EQ(Host.Teleports, (std::vector<glm::vec3>{{612.0f, 64.0f, 100.0f}}));
    EXPECT_EQ(Lines.back(), "settled at frame 100 (enq/s 321, visible 50) \u2014 hop A: teleporting +512 voxels X");
    EXPECT_EQ(Status.StepIndex(), 2);
    // A deep queue at once, but hop B waits 60 frames after hop A.
    Streaming.Queue = 2400;
    // These flushes come before hop B and serve as its baseline: the later total of 3300 must be
    // reported as 3300 - 1000 = 2300 dumped.
    Streaming.FlushedKeys = 1000;
    TickTo(159);
    EXPECT_EQ(Probe.Stage(), 1);
    EXPECT_EQ(Detail(), "Q 2400 (NEED 2000) VISIBLE 50 T+59F");
    Tick();
    EXPECT_EQ(Probe.Stage(), 2);
    EXPECT_EQ(Host.Teleports.back(), glm::vec3(612.0f, 64.0f, 612.0f));
    EXPECT_EQ(Lines.back(),
              "hop B mid-fill at frame 160 with q 2400 \u2014 teleporting +512 voxels Z; the queue must now be dumped");
    Streaming.FlushedKeys = 3300;
    Streaming.Queue = 150;
    MeshColumn();
    // Meshed at once, yet no pass before 30 frames have gone.
    TickTo(190);
    EXPECT_EQ(Probe.Stage(), 2);
    EXPECT_EQ(Detail(), "FLUSHED 2300 Q 150 VISIBLE 50 T+30F");
    // Frame 190 is exactly 30 frames after hop B and still too early; the pass comes at 191, the
    // 31st.
    Tick();
    EXPECT_EQ(Probe.Stage(), 3);
    EXPECT_TRUE(Probe.Passed());
    EXPECT_EQ(Lines.back(), "PASS: queue flushed (2300 dumped), destination column meshed 31 frames after hop B "
                            "(visible 50, enq/s 321)");
    EXPECT_EQ(Status.StepName(), "PASS - DUMP SEEN + DESTINATION COLUMN MESHED");
    // One capture for hop A, one for hop B, one 30 frames after hop B and one for the pass.
    EXPECT_EQ(Captures, (std::vector<std::int32_t>{100, 160, 190, 191}));
    EXPECT_EQ(Host.Code, 0);
    EXPECT_EQ(Host.Closes, 0);
    // Finished: nothing more happens.
    TickTo(400);
    EXPECT_EQ(Lines.size(), 3u);
    EXPECT_EQ(Captures.size(), 4u);
}

TEST_F(HopRun, AShallowQueueStillMakesHopB600FramesAfterHopA)
{
    HopA();
    Streaming.Queue = 50;
    // The queue of 50 stays far below the needed 2000, so only the waiting time can release hop B:
    // 100 + 600 = frame 700.
    TickTo(699);
    EXPECT_EQ(Probe.Stage(), 1);
    Tick();
    EXPECT_EQ(Probe.Stage(), 2);
    EXPECT_EQ(Lines.back().rfind("hop B mid-fill at frame 700 with q 50 ", 0), 0u) << Lines.back();
}

TEST_F(HopRun, FailuresSetExitCode3AndCloseTheWindow)
{
    struct Case {
        const char* Name;
        // Plays the run up to the frame before the failure; the failing frame follows.
        std::function<void(HopRun&)> Play;
        std::string Line;
    };
    const std::vector<Case> cases = {
        {"the spawn never settles",
         [](HopRun& r) {
             // Staged meshes alone keep the spawn unsettled: the queue is empty, yet the quiet
             // count stays at 0.
             r.Streaming.StagedMeshes = 2;
             r.TickTo(5000);
             EXPECT_EQ(r.Detail(), "Q 0 ENQ/S 321 VISIBLE 50 QUIET 0/90");
         },
         "MISS: spawn never settled within 5000 frames (q 0 staged 2 visible 50)"},
        {"no flush 10 frames after hop B, though the column meshes later",
         [](HopRun& r) {
             // Hop B falls on frame 160, so the flush is judged at 170. The meshed column does not
             // make up for a flush count that never moved.
             r.HopA();
             r.Streaming.Queue = 2000;
             r.TickTo(160);
             r.MeshColumn();
             r.TickTo(169);
         },
         "MISS: hop B did not flush the pending queue (flushed still 0)"},
        {"the column does not mesh within 900 frames of hop B",
         [](HopRun& r) {
             // Five flushed keys are enough to get past the flush check. The column then has until
             // frame 160 + 900 = 1060.
             r.HopA();
             r.Streaming.Queue = 2000;
             r.TickTo(160);
             r.Streaming.FlushedKeys = 5;
             r.TickTo(1059);
         },
         "MISS: destination column not meshed within 900 frames of hop B (q 2000 visible 50)"},
        {"the queue drains before any hop B",
         [](HopRun& r) {
             // With an empty queue and one staged mesh, the 600-frame fallback makes no hop B, and
             // the wait ends at frame 100 + 5000.
             r.HopA();
             r.Streaming.StagedMeshes = 1;
             r.TickTo(5099);
         },
         "MISS: no queue to dump within 5000 frames of hop A (q 0 staged 1 visible 50)"},
    };
    for (const Case& c : cases) {
        HopRun& r = *this;
        // A new probe has no line sink, so it must be attached again. Status is carried over from
        // case to case.
        r.Probe = HopProbe{};
        r.Probe.UseLineSink([this](std::string_view text) { Lines.emplace_back(text); });
        r.Host = TestFixtures::FakeProbeHost{};
        r.Host.Feet = {100.0f, 40.0f, 100.0f};
        r.Streaming = TestFixtures::FakeStreamingView{};
        r.Streaming.VisibleChunks = 50;
        r.Frame = 0;
        r.Lines.clear();
        c.Play(r);
        // Checked before the last tick, so a failure that comes one frame early is caught too.
        EXPECT_EQ(r.Host.Code, 0) << c.Name;
        EXPECT_EQ(r.Host.Closes, 0) << c.Name;
        EXPECT_NE(r.Probe.Stage(), 3) << c.Name;
        r.Tick();
        EXPECT_EQ(r.Lines.back(), c.Line) << c.Name;
        EXPECT_EQ(r.Host.Code, 3) << c.Name;
        EXPECT_EQ(r.Host.Closes, 1) << c.Name;
        EXPECT_EQ(r.Probe.Stage(), 3) << c.Name;
        EXPECT_FALSE(r.Probe.Passed()) << c.Name;
    }
}

TEST_F(HopRun, OneBusyFrameStartsTheQuietCountAgain)
{
    TickTo(80);
    EXPECT_EQ(Probe.QuietFrameCount(), 80);
    Streaming.StagedMeshes = 1;
    Tick();
    EXPECT_EQ(Probe.QuietFrameCount(), 0);
    Streaming.StagedMeshes = 0;
    TickTo(170);
    EXPECT_EQ(Probe.Stage(), 0);
    // Frame 81 was busy, so the 90 quiet frames are 82 to 171.
    Tick();
    EXPECT_EQ(Probe.Stage(), 1);
    EXPECT_EQ(Probe.HopFrame(), 171);
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
