/*
 * Collects frame-to-frame movement and boom length into a window, prints it, then starts the next
 * one. Sample feeds both Spreads and, once ReportInterval has passed, hands a line to Say and
 * calls Reset. A window with fewer than three samples is dropped without a line.
 */
#include "client/probes/CameraStatistics.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/probes/ProbeStatus.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client::Probes {

void CameraStatistics::Spread::Add(float value)
{
    Min = std::min(Min, value);
    Max = std::max(Max, value);
    Sum += value;
}

void CameraStatistics::Say(std::string_view text) const
{
    if (m_sink)
        m_sink(text);
    else
        Core::LogLine(Tag, text);
}

void CameraStatistics::Reset(double now)
{
    m_lastReport = now;
    m_count = 0;
    m_target = {};
    m_body = {};
    m_boomMin = std::numeric_limits<float>::max();
    m_boomMax = 0.0f;
}

void CameraStatistics::Sample(double now, const glm::vec3& target, const glm::vec3& body, float boomLength,
                              float boomDistance)
{
    // The first sample of a window only sets the previous points, so the step across a reset is
    // not counted.
    if (m_count > 0) {
        m_target.Add(glm::distance(target, m_previousTarget));
        m_body.Add(glm::distance(body, m_previousBody));
    }
    const float boom = boomLength > 0.0f ? boomLength : boomDistance;
    m_boomMin = std::min(m_boomMin, boom);
    m_boomMax = std::max(m_boomMax, boom);
    m_previousTarget = target;
    m_previousBody = body;
    ++m_count;
    if (!(now - m_lastReport >= ReportInterval))
        return;
    if (m_count > 2) {
        // There is one step fewer than samples: with 61 samples, a Sum of 3 voxels over 60 steps
        // gives a mean of 0.05.
        const float steps = static_cast<float>(m_count - 1);
        Say(fmt::format("target step min/mean/max {}/{}/{} vox, body step {}/{}/{} vox, boom {}-{} vox, frames {}",
                        Decimals(m_target.Min, 3), Decimals(m_target.Sum / steps, 3), Decimals(m_target.Max, 3),
                        Decimals(m_body.Min, 3), Decimals(m_body.Sum / steps, 3), Decimals(m_body.Max, 3),
                        Decimals(m_boomMin, 1), Decimals(m_boomMax, 1), m_count));
    }
    Reset(now);
}

} // namespace Kestrelmoor::Client::Probes
