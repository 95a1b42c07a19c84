/*
 * Alternates between an idle and a measuring state, one step for each Tick. Idle, it waits for the
 * frame gates, turns the camera and lets FindTarget pick a chunk from the turned view; measuring,
 * it polls that chunk until it is processed or the frame limit is reached. The start frame serves
 * both states: it is the zero of the count and the beginning of the spacing to the next spin.
 */
#include "client/probes/SpinProbe.hpp"

#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/probes/StreamingView.hpp"
#include "client/rendering/OrbitCamera.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client::Probes {

void SpinProbe::Say(std::string_view text) const
{
    if (m_sink)
        m_sink(text);
    else
        Core::LogLine(Tag, text);
}

std::optional<Core::Worlds::ChunkCoord>
SpinProbe::FindTarget(const glm::vec3& eye, const Rendering::OrbitCamera& camera, const StreamingView& streaming)
{
    // Flattened to the ground plane and normalised again. A view straight up or down leaves almost
    // no length, so the fallback to -Z avoids a division by zero.
    glm::vec3 look = -camera.BoomDirection();
    look.y = 0.0f;
    const float lengthSquared = glm::dot(look, look);
    look = lengthSquared > 1e-6f ? look / std::sqrt(lengthSquared) : glm::vec3(0.0f, 0.0f, -1.0f);
    for (const float distance : TargetDistances) {
        const Core::Worlds::ChunkCoord chunk = StreamingView::ChunkOf(eye + look * distance);
        if (!streaming.IsProcessed(chunk))
            return chunk;
    }
    return std::nullopt;
}

void SpinProbe::Tick(std::int32_t frame, const glm::vec3& eye, Rendering::OrbitCamera& camera,
                     const StreamingView& streaming)
{
    if (m_active) {
        const std::int32_t n = frame - m_startFrame;
        if (streaming.IsProcessed(m_target)) {
            Say(fmt::format("first-new-direction integration after {} frame(s) (staged {} intDrop {})", n,
                            streaming.Staged(), streaming.IntegrationDropped()));
            m_active = false;
        } else if (n >= MissFrames) {
            Say(fmt::format("MISS: target not processed within {} frames (pending {} staged {})", MissFrames,
                            streaming.Pending(), streaming.Staged()));
            m_active = false;
        }
        return;
    }
    const std::int32_t pending = streaming.Pending();
    // A negative start frame means no spin yet. Spacing counts from the last start: a spin at 180
    // that misses at 420 leaves the next one free at 421.
    const bool spaced = m_startFrame < 0 || frame - m_startFrame >= SpinInterval;
    if (frame < FirstFrame || !spaced || (pending > BusyPending && frame < BusyDeadline))
        return;
    camera.SnapYaw(std::numbers::pi_v<float>);
    // FindTarget reads the camera, so it must run after the snap.
    const std::optional<Core::Worlds::ChunkCoord> target = FindTarget(eye, camera, streaming);
    m_target = target.value_or(Core::Worlds::ChunkCoord{});
    m_startFrame = frame;
    m_active = true;
    if (target) {
        Say(fmt::format("snap frame {} pending {} target {},{},{}", frame, pending, m_target.X, m_target.Y,
                        m_target.Z));
        return;
    }
    Say(fmt::format("snap frame {} \u2014 all near-axis chunks already resident (0-frame turn response: nothing to "
                    "wait for)",
                    frame));
    m_active = false;
}

} // namespace Kestrelmoor::Client::Probes
