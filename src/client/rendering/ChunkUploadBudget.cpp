/*
 * Turns the last frame time into an upload count, moving only part of the way per call so that one
 * odd frame cannot swing it fully.
 */
#include "client/rendering/ChunkUploadBudget.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Kestrelmoor::Client::Rendering {

std::int32_t ChunkUploadBudget::Next(std::int64_t waiting)
{
    const std::int32_t base = waiting > RushThreshold ? m_rushedPerFrame : NormalPerFrame;
    if (m_lastFrameMs <= 0.0) {
        m_current = base;
        return std::clamp(base, Min, Max);
    }
    // nearbyint rounds halves to even under the default rounding mode.
    const double scaled = std::nearbyint(TargetFrameMs / std::max(0.1, m_lastFrameMs) * base);
    // With base 8, a count of 8 and a 6 ms frame, desired is 16 and the step 4, giving 12. The 1e9
    // cap keeps the cast within range.
    const std::int32_t desired = std::max(base, static_cast<std::int32_t>(std::min(scaled, 1e9)));
    const std::int32_t diff = desired - m_current;
    if (diff != 0) {
        const std::int32_t step = std::max(1, std::abs(diff) / 2);
        m_current += diff > 0 ? step : -step;
    }
    m_current = std::clamp(m_current, Min, Max);
    return m_current;
}

} // namespace Kestrelmoor::Client::Rendering
