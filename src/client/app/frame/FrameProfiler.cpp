/*
 * Turns clock differences into samples and gathers them until a window of at least 5000 ms has
 * passed. BeginFrame, the paired Enter and Exit of the render sections, and EndFrame must come in
 * that order, since they share the frame start, the marked time and the open-section flag.
 * EndFrame books what no section covered and, once the window is full, has Report print the rows
 * and empty the sample lists.
 */
#include "client/app/frame/FrameProfiler.hpp"

#include <algorithm>
#include <chrono>
#include <numeric>

#include <fmt/format.h>

#include "client/app/frame/FrameTimeStats.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

namespace {

// A steady clock never runs backwards, so differences of two readings cannot be negative.
double SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

FrameProfiler::FrameProfiler(bool enabled)
    : FrameProfiler(enabled, SteadyMilliseconds, [](std::string_view text) { Core::LogLine("framelog", text); })
{}

FrameProfiler::FrameProfiler(bool enabled, Clock clockMs, Sink sink)
    : m_enabled(enabled),
      m_clockMs(std::move(clockMs)),
      m_sink(std::move(sink))
{
    // A disabled profiler never calls the clock, here or later, so the other methods test the flag
    // before they read it.
    if (m_enabled)
        m_windowStart = m_clockMs();
}

void FrameProfiler::BeginFrame()
{
    if (!m_enabled)
        return;
    const double now = m_clockMs();
    // The first frame has no earlier begin or end to measure from, so cycle and outside get their
    // first sample in the second frame.
    if (m_hasPreviousBegin)
        m_cycleSamples.push_back(now - m_previousBegin);
    if (m_hasPreviousEnd)
        m_outsideSamples.push_back(now - m_previousEnd);
    m_previousBegin = now;
    m_hasPreviousBegin = true;
    m_frameStart = now;
    m_markedTime = 0.0;
    m_sectionOpen = false;
}

void FrameProfiler::Enter(int /*section*/)
{
    if (!m_enabled)
        return;
    // There is one start time for all sections, so they must not nest: an inner Enter replaces the
    // outer start, and after the inner Exit the outer one records nothing.
    m_sectionStart = m_clockMs();
    m_sectionOpen = true;
}

void FrameProfiler::Exit(int section)
{
    if (!m_enabled || !m_sectionOpen || section < 0 || section >= SectionCount)
        return;
    const double duration = m_clockMs() - m_sectionStart;
    m_sectionSamples[static_cast<std::size_t>(section)].push_back(duration);
    m_sectionOpen = false;
    // Update has its own row and stays out of the marked time, which is subtracted from the render
    // time alone.
    if (section != Update)
        m_markedTime += duration;
}

void FrameProfiler::EndFrame()
{
    if (!m_enabled)
        return;
    const double now = m_clockMs();
    m_inRenderSamples.push_back(now - m_frameStart);
    // A frame of 16 ms with 12 ms in render sections leaves 4 ms unmarked; the clamp keeps
    // rounding from giving a negative sample.
    m_unmarkedSamples.push_back(std::max(0.0, now - m_frameStart - m_markedTime));
    // Taken before a report is written, so the cost of printing falls into the next outside
    // sample, not into a render section.
    m_previousEnd = now;
    m_hasPreviousEnd = true;
    ++m_frames;
    if (now - m_windowStart >= m_reportIntervalMs) {
        Report(now - m_windowStart);
        m_windowStart = now;
    }
}

void FrameProfiler::Report(double windowMs)
{
    const double seconds = windowMs / 1000.0;
    // The client has no garbage collector, so no collections happen; the line keeps its columns.
    m_sink(fmt::format("=== window {:.1f}s  frames {}  fps {:.1f}  gc/s g0 {:.1f} g1 {:.1f} g2 {:.1f} ===", seconds,
                       m_frames, static_cast<double>(m_frames) / seconds, 0.0, 0.0, 0.0));
    WriteRow("CYCLE", m_cycleSamples);
    WriteRow("inRender", m_inRenderSamples);
    double renderSum = 0.0;
    for (int section = Top; section <= Hud; ++section)
        renderSum += WriteRow(SectionNames[static_cast<std::size_t>(section)],
                              m_sectionSamples[static_cast<std::size_t>(section)]);
    renderSum += WriteRow("unmarked", m_unmarkedSamples);
    m_sink(fmt::format("  (render-side mean sum = {:.2f}ms)", renderSum));
    WriteRow("outside", m_outsideSamples);
    WriteRow("update", m_sectionSamples[Update]);

    for (auto& samples : m_sectionSamples)
        samples.clear();
    m_cycleSamples.clear();
    m_inRenderSamples.clear();
    m_unmarkedSamples.clear();
    m_outsideSamples.clear();
    m_frames = 0;
}

double FrameProfiler::WriteRow(std::string_view label, std::vector<double>& samples)
{
    // An empty list prints no row and adds nothing to the sum; this also keeps the mean from
    // dividing by zero.
    if (samples.empty())
        return 0.0;
    // Pick and back() below both rely on ascending order.
    std::sort(samples.begin(), samples.end());
    const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    m_sink(fmt::format("  {:<10} mean {:.2f}ms  p50 {:.2f}ms  p95 {:.2f}ms  p99 {:.2f}ms  max {:.2f}ms", label, mean,
                       FrameTimeStats::Pick(samples, 0.5), FrameTimeStats::Pick(samples, 0.95),
                       FrameTimeStats::Pick(samples, 0.99), samples.back()));
    return mean;
}

} // namespace Kestrelmoor::Client
