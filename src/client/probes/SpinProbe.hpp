#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <glm/vec3.hpp>

#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client {

namespace Rendering {
class OrbitCamera;
}

namespace Probes {

class StreamingView;

// The spin probe (--spin-probe): every few seconds it turns the camera by half a turn and counts
// the rendered frames until the first not yet processed chunk of the newly faced direction has
// been processed. It only prints what it measured; it sets no exit code and never ends the run.
// Ticked once per rendered frame after the camera is placed and chunk streaming updated. Main
// thread.
class SpinProbe {
public:
    static constexpr std::string_view Tag = "spin";
    // No spin before this frame, none within this many frames of the last one.
    static constexpr std::int32_t FirstFrame = 180;
    static constexpr std::int32_t SpinInterval = 200;
    // A start with more pending chunks waits, until this frame at the latest.
    static constexpr std::int32_t BusyPending = 1200;
    static constexpr std::int32_t BusyDeadline = 540;
    // A target not processed within this many frames is a miss.
    static constexpr std::int32_t MissFrames = 240;
    // Where along the new look direction the target is looked for (voxels), nearest first.
    static constexpr std::array<float, 5> TargetDistances{64.0f, 96.0f, 128.0f, 160.0f, 192.0f};

    // Where the probe's lines go (the text after the tag); standard output unless set.
    using LineSink = std::function<void(std::string_view text)>;
    void UseLineSink(LineSink sink) { m_sink = std::move(sink); }

    // One rendered frame: `frame` is the shell's count of rendered frames, `eye` the camera's eye.
    void Tick(std::int32_t frame, const glm::vec3& eye, Rendering::OrbitCamera& camera, const StreamingView& streaming);

    // The chunk a spin waits for: the first not processed chunk at the target distances along the
    // camera's horizontal look direction from the eye, none when all are processed.
    static std::optional<Core::Worlds::ChunkCoord>
    FindTarget(const glm::vec3& eye, const Rendering::OrbitCamera& camera, const StreamingView& streaming);

    bool Active() const { return m_active; }
    std::int32_t StartFrame() const { return m_startFrame; }
    const Core::Worlds::ChunkCoord& Target() const { return m_target; }

private:
    void Say(std::string_view text) const;

    bool m_active = false;
    std::int32_t m_startFrame = -1;
    Core::Worlds::ChunkCoord m_target;
    LineSink m_sink;
};

} // namespace Probes
} // namespace Kestrelmoor::Client
