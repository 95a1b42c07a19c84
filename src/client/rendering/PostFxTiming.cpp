/*
 * Sums stage times over 30 frames and then formats the averages as one line. Add is called for the
 * stages of a frame before EndFrame closes it, and the line's stage order is that of first
 * arrival.
 */
#include "client/rendering/PostFxTiming.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace Kestrelmoor::Client::Rendering {

void PostFxTiming::Add(std::string_view stage, double milliseconds)
{
    const auto it = std::find_if(m_sums.begin(), m_sums.end(), [&](const auto& entry) { return entry.first == stage; });
    if (it == m_sums.end())
        m_sums.emplace_back(std::string(stage), milliseconds);
    else
        it->second += milliseconds;
}

std::optional<std::string> PostFxTiming::EndFrame(int width, int height)
{
    if (++m_frames < FramesPerLine)
        return std::nullopt;
    std::string line = fmt::format("[KESFX_TIMING {}x{}] ", width, height);
    double total = 0.0;
    for (std::size_t i = 0; i < m_sums.size(); ++i) {
        // The divisor is the frame count, not the number of samples: a stage that took 3 ms in 10
        // of the 30 frames shows 1.000ms.
        const double average = m_sums[i].second / static_cast<double>(FramesPerLine);
        total += average;
        line += fmt::format("{}{}={:.3f}ms", i == 0 ? "" : "  ", m_sums[i].first, average);
    }
    line += fmt::format("  TOTAL={:.3f}ms", total);
    m_sums.clear();
    m_frames = 0;
    return line;
}

} // namespace Kestrelmoor::Client::Rendering
