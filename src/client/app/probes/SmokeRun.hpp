#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrelmoor::Net {
class GameClient;
}

namespace Kestrelmoor::Client {

struct ClientOptions;

// The bookkeeping of a smoke run (--smoke N) at the start of every frame: the frame times sampled
// into the heavy-fill and idle lists, the "[frametime]" report when the run has rendered its N
// frames, and the 20-second deadline for a run that never gets a world, which fails the run: its
// criterion (N frames rendered) was not met. Inactive without --smoke. Main thread.
class SmokeRun {
public:
    using Sink = std::function<void(std::string_view)>; // the text of one "[frametime]" line

    static constexpr double DeadlineSeconds = 20.0;
    // The first frames (loading, shader builds) are never sampled.
    static constexpr std::int32_t FirstSampledFrame = 31;
    // More pending chunk meshes than this make a frame a heavy-fill frame.
    static constexpr std::int32_t HeavyFillPendingChunks = 256;

    // The exit code a failed run sets is the application's. Reports to the log.
    SmokeRun(const ClientOptions& options, int& exitCode);
    SmokeRun(const ClientOptions& options, int& exitCode, Sink sink);

    // What a frame knows of itself when it starts.
    struct Frame {
        std::int32_t Counter = 0;  // the frame counter, this frame included
        double ElapsedSeconds = 0; // the frame's dt
        // The chunk renderer's pending mesh count; present only while a world is built and has a
        // chunk renderer.
        std::optional<std::int32_t> PendingChunks;
    };

    bool Active() const { return m_active; }

    // Samples dt·1000 ms into the heavy-fill or the idle list, for frames from the 31st on with a
    // world, a chunk renderer and dt > 0.
    void RecordFrame(const Frame& frame);

    // When the frame counter has reached N: writes the report of both lists and returns true (the
    // caller then closes the window and ends the frame at once).
    bool EndIfDone(std::int32_t frameCounter);

    // More than 20 s of application time in a smoke run.
    bool DeadlineExceeded(double clockSeconds) const;

    // The deadline passed without a world: once, writes "[smoke] FAIL - ..." with the cause to
    // standard error and sets the exit code to 3 (a failed probe) unless another is set already.
    void FailWithoutWorld(std::string_view cause);
    bool Failed() const { return m_failed; }
    // The failure line's text for N frames and the cause.
    static std::string NoWorldText(std::int32_t frames, std::string_view cause);
    // Why no world came: offline the build did not finish; online the connection's state and the
    // resolver's or the transport's error, naming the server (`client` may be null).
    static std::string NoWorldCause(const ClientOptions& options, const Net::GameClient* client);

    const std::vector<double>& HeavyFillFrameTimes() const { return m_heavyFill; }
    const std::vector<double>& IdleFrameTimes() const { return m_idle; }

private:
    bool m_active;
    std::int32_t m_frames;
    int& m_exitCode;
    bool m_failed = false;
    Sink m_sink;
    std::vector<double> m_heavyFill;
    std::vector<double> m_idle;
};

} // namespace Kestrelmoor::Client
