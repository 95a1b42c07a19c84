/*
 * Reads percentiles straight from sorted samples, without interpolating; ReportLine sorts first
 * because Pick trusts the order it is given.
 */
#include "client/app/frame/FrameTimeStats.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace Kestrelmoor::Client {

double FrameTimeStats::Pick(const std::vector<double>& sorted, double q)
{
    if (sorted.empty())
        return 0.0;
    const auto last = static_cast<std::ptrdiff_t>(sorted.size()) - 1;
    // The cast drops the fraction: of 100 samples, q 0.95 gives 0.95 * 99 = 94.05 and so index 94.
    // The clamp holds a q outside 0 to 1 within the list.
    const auto index = std::clamp(static_cast<std::ptrdiff_t>(q * static_cast<double>(last)), std::ptrdiff_t{0}, last);
    return sorted[static_cast<std::size_t>(index)];
}

std::string FrameTimeStats::ReportLine(std::string_view label, std::vector<double>& samples)
{
    if (samples.empty())
        return fmt::format("{}: no frames captured", label);
    std::sort(samples.begin(), samples.end());
    return fmt::format("{}: frames {} p50 {:.2f}ms p95 {:.2f}ms p99 {:.2f}ms max {:.2f}ms", label, samples.size(),
                       Pick(samples, 0.5), Pick(samples, 0.95), Pick(samples, 0.99), samples.back());
}

} // namespace Kestrelmoor::Client
