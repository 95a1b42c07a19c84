/*
 * Judges how chunk streaming copes with two player teleports, one small step per rendered frame.
 * Tick picks the handler by m_stage; each handler reads the streaming counters and either waits,
 * moves the stage on or ends the run, with failures going through Fail. m_hopFrame is rewritten at
 * both hops, so the later handlers count their frames from the latest teleport. Captures are only
 * flagged here and collected through TakeCaptureRequest.
 */
#include "client/probes/HopProbe.hpp"

#include <fmt/format.h>

#include "client/probes/ProbeHost.hpp"
#include "client/probes/ProbeStatus.hpp"
#include "client/probes/StreamingView.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client::Probes {

void HopProbe::Say(std::string_view text) const
{
    if (m_sink)
        m_sink(text);
    else
        Core::LogLine(Tag, text);
}

// Reading clears the flag, so a request is served once, and two requests made before a call merge
// into one.
bool HopProbe::TakeCaptureRequest()
{
    const bool pending = m_capturePending;
    m_capturePending = false;
    return pending;
}

// Stage 3 makes later ticks do nothing, and m_passed stays false.
void HopProbe::Fail(ProbeHost& host, const std::string& text)
{
    Say(text);
    host.SetExitCode(3);
    m_stage = 3;
    host.CloseWindow();
}

void HopProbe::Tick(ProbeHost& host, ProbeStatus& status, const StreamingView& streaming, const Frame& frame)
{
    switch (m_stage) {
    case 0: Settle(host, status, streaming, frame); break;
    case 1: AwaitDeepQueue(host, status, streaming, frame); break;
    case 2: AwaitFlushAndColumn(host, status, streaming, frame); break;
    default: break;
    }
}

void HopProbe::Settle(ProbeHost& host, ProbeStatus& status, const StreamingView& streaming, const Frame& frame)
{
    const std::int32_t q = streaming.QueueDepth();
    const std::int32_t visible = streaming.Visible();
    const bool quiet = q == 0 && streaming.Staged() == 0 && visible > 0;
    // One busy frame restarts the count: 89 quiet frames followed by one with something staged go
    // back to 0.
    m_quietFrames = quiet ? m_quietFrames + 1 : 0;
    const std::string enqueued = WholeNumber(frame.EnqueuedPerSecond);
    status.SetDetail(
        fmt::format("Q {} ENQ/S {} VISIBLE {} QUIET {}/{}", q, enqueued, visible, m_quietFrames, QuietFrames));
    if (m_quietFrames < QuietFrames) {
        // Tested only while the count is short, so a count that reaches 90 on frame 5001 itself
        // still goes on to hop A.
        if (frame.Number > SettleBound)
            Fail(host, fmt::format("MISS: spawn never settled within {} frames (q {} staged {} visible {})",
                                   SettleBound, q, streaming.Staged(), visible));
        return;
    }
    m_capturePending = true;
    m_hopFrame = frame.Number;
    host.TeleportPlayer(host.PlayerFeet() + HopA);
    Say(fmt::format("settled at frame {} (enq/s {}, visible {}) \u2014 hop A: teleporting +512 voxels X", frame.Number,
                    enqueued, visible));
    status.SetStep(2, "HOP A DONE - AWAITING DEEP MID-FILL, THEN HOP B DUMPS THE QUEUE");
    m_stage = 1;
}

void HopProbe::AwaitDeepQueue(ProbeHost& host, ProbeStatus& status, const StreamingView& streaming, const Frame& frame)
{
    const std::int32_t t = frame.Number - m_hopFrame;
    const std::int32_t q = streaming.QueueDepth();
    const std::int32_t visible = streaming.Visible();
    status.SetDetail(fmt::format("Q {} (NEED {}) VISIBLE {} T+{}F", q, DeepQueue, visible, t));
    // With 1500 queued at 300 frames neither test holds and the wait goes on; at 600 frames the
    // same queue is enough.
    const bool deep = q >= DeepQueue && t >= DeepWait;
    const bool late = t >= ShallowWait && q > 0;
    if (!deep && !late) {
        if (t >= DumpBound)
            Fail(host, fmt::format("MISS: no queue to dump within {} frames of hop A (q {} staged {} visible {})",
                                   DumpBound, q, streaming.Staged(), visible));
        return;
    }
    m_capturePending = true;
    // Taken before the teleport, so whatever hop B dumps shows as growth over this value.
    m_flushBaseline = streaming.Flushed();
    m_hopFrame = frame.Number;
    host.TeleportPlayer(host.PlayerFeet() + HopB);
    Say(fmt::format("hop B mid-fill at frame {} with q {} \u2014 teleporting +512 voxels Z; the queue must now be "
                    "dumped",
                    frame.Number, q));
    status.SetStep(3, "HOP B MID-FILL - QUEUE MUST FLUSH + NEW COLUMN MUST MESH");
    m_stage = 2;
}

void HopProbe::AwaitFlushAndColumn(ProbeHost& host, ProbeStatus& status, const StreamingView& streaming,
                                   const Frame& frame)
{
    const std::int32_t t = frame.Number - m_hopFrame;
    const std::int64_t flushed = streaming.Flushed();
    const std::int32_t q = streaming.QueueDepth();
    const std::int32_t visible = streaming.Visible();
    status.SetDetail(fmt::format("FLUSHED {} Q {} VISIBLE {} T+{}F", flushed - m_flushBaseline, q, visible, t));
    // Checked on this one frame only, which relies on Number rising by one per tick. A counter of
    // 40 at hop B that still reads 40 here fails; growth by one is enough.
    if (t == FlushFrame && flushed == m_flushBaseline) {
        Fail(host, fmt::format("MISS: hop B did not flush the pending queue (flushed still {})", flushed));
        return;
    }
    if (t == MidCaptureFrame)
        m_capturePending = true;
    const Core::Worlds::ChunkCoord c = StreamingView::ChunkOf(frame.Eye);
    bool meshed = true;
    // Four chunks must be processed: two below the eye's chunk, its own and the one above. The
    // loop stops at the first that is not.
    for (std::int32_t k = -2; k <= 1 && meshed; ++k)
        meshed = streaming.IsProcessed(c.Offset(0, k, 0));
    // The earliest pass is 31 frames after the hop, when the flush check and the mid capture have
    // both had their turn.
    if (meshed && t > MidCaptureFrame && visible > 0) {
        Say(fmt::format("PASS: queue flushed ({} dumped), destination column meshed {} frames after hop B (visible "
                        "{}, enq/s {})",
                        flushed - m_flushBaseline, t, visible, WholeNumber(frame.EnqueuedPerSecond)));
        status.SetStep(3, "PASS - DUMP SEEN + DESTINATION COLUMN MESHED");
        m_capturePending = true;
        m_passed = true;
        m_stage = 3;
        return;
    }
    // Comes after the pass test, so a column that completes at 900 frames exactly still passes.
    if (t >= MeshBound)
        Fail(host, fmt::format("MISS: destination column not meshed within {} frames of hop B (q {} visible {})",
                               MeshBound, q, visible));
}

} // namespace Kestrelmoor::Client::Probes
