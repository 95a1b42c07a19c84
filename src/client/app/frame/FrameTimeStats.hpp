#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Kestrelmoor::Client {

// Percentiles of frame-time samples, as the smoke-run report and the frame profiler print them.
class FrameTimeStats {
public:
    // The sample at index floor(q · (n − 1)), clamped to the list, of an ascending list; 0 when empty.
    static double Pick(const std::vector<double>& sorted, double q);

    // The "[frametime]" text "LABEL: frames n p50 …ms p95 …ms p99 …ms max …ms", or "LABEL: no frames captured".
    // Sorts the samples in place.
    static std::string ReportLine(std::string_view label, std::vector<double>& samples);
};

} // namespace Kestrelmoor::Client
