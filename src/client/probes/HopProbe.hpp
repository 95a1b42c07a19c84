#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Probes {

class ProbeHost;
class ProbeStatus;
class StreamingView;

// The hop probe (--hop-probe): once streaming at the spawn has settled it teleports the player
// 512 voxels along X (hop A), waits for a deep scheduler queue, teleports 512 voxels along Z
// (hop B) and requires that hop B flushes the pending queue within 10 frames and that the column
// of chunks at the new camera position is meshed within 900 frames. A pass leaves the window open
// and the exit code as it is; a failure sets exit code 3 and closes the window. Asks for a capture
// at hop A, hop B, 30 frames after hop B and at the pass. Ticked once per rendered frame after the
// camera is placed and chunk streaming updated. Main thread.
class HopProbe {
public:
    static constexpr std::string_view Tag = "hop";
    // Frames in a row with an empty queue, nothing staged and something drawn that count as settled,
    // and the frame by which the spawn must have settled.
    static constexpr std::int32_t QuietFrames = 90;
    static constexpr std::int32_t SettleBound = 5000;
    // Hop B waits for this deep a queue, at least this many frames after hop A; after the shallow
    // wait any queue will do.
    static constexpr std::int32_t DeepQueue = 2000;
    static constexpr std::int32_t DeepWait = 60;
    static constexpr std::int32_t ShallowWait = 600;
    // A hop B that has found no queue this many frames after hop A fails (a queue that drained
    // before the shallow wait would otherwise hold the run forever).
    static constexpr std::int32_t DumpBound = 5000;
    // After hop B: the flush must show by this frame, a capture at this one, the column meshed
    // within this many.
    static constexpr std::int32_t FlushFrame = 10;
    static constexpr std::int32_t MidCaptureFrame = 30;
    static constexpr std::int32_t MeshBound = 900;
    // The two hops, added to the player's feet.
    static constexpr glm::vec3 HopA{512.0f, 24.0f, 0.0f};
    static constexpr glm::vec3 HopB{0.0f, 0.0f, 512.0f};

    // One rendered frame: the shell's count of rendered frames, the camera's eye and the keys
    // enqueued into the scheduler during the last whole second.
    struct Frame {
        std::int32_t Number = 0;
        glm::vec3 Eye{0.0f};
        double EnqueuedPerSecond = 0.0;
    };

    // Where the probe's lines go (the text after the tag); standard output unless set.
    using LineSink = std::function<void(std::string_view text)>;
    void UseLineSink(LineSink sink) { m_sink = std::move(sink); }

    void Tick(ProbeHost& host, ProbeStatus& status, const StreamingView& streaming, const Frame& frame);

    // The capture the probe asked for since the last call (the shell serves it after the frame).
    bool TakeCaptureRequest();

    // 0 settling at the spawn, 1 after hop A, 2 after hop B, 3 finished.
    std::int32_t Stage() const { return m_stage; }
    std::int32_t QuietFrameCount() const { return m_quietFrames; }
    // The frame of the last hop.
    std::int32_t HopFrame() const { return m_hopFrame; }
    bool Passed() const { return m_passed; }

private:
    void Settle(ProbeHost& host, ProbeStatus& status, const StreamingView& streaming, const Frame& frame);
    void AwaitDeepQueue(ProbeHost& host, ProbeStatus& status, const StreamingView& streaming, const Frame& frame);
    void AwaitFlushAndColumn(ProbeHost& host, ProbeStatus& status, const StreamingView& streaming, const Frame& frame);
    void Fail(ProbeHost& host, const std::string& text);
    void Say(std::string_view text) const;

    std::int32_t m_stage = 0;
    std::int32_t m_quietFrames = 0;
    std::int32_t m_hopFrame = 0;
    std::int64_t m_flushBaseline = 0;
    bool m_capturePending = false;
    bool m_passed = false;
    LineSink m_sink;
};

} // namespace Kestrelmoor::Client::Probes
