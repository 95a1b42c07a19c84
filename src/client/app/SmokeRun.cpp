/*
 * Sorts the frame times of a smoke run into a heavy-fill and an idle list and reports both at the
 * frame limit; without the smoke option it records and ends nothing.
 */
#include "client/app/SmokeRun.hpp"

#include "client/app/ClientOptions.hpp"
#include "client/app/FrameTimeStats.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

SmokeRun::SmokeRun(const ClientOptions& options)
    : SmokeRun(options, [](std::string_view text) { Core::LogLine("frametime", text); })
{}

SmokeRun::SmokeRun(const ClientOptions& options, Sink sink)
    : m_active(options.Smoke),
      m_frames(options.SmokeFrames),
      m_sink(std::move(sink))
{}

void SmokeRun::RecordFrame(const Frame& frame)
{
    if (!m_active || !frame.PendingChunks || frame.ElapsedSeconds <= 0.0 || frame.Counter < FirstSampledFrame)
        return;
    // A count equal to HeavyFillPendingChunks is still idle. Times are kept in milliseconds, so
    // 0.016 s is stored as 16.
    auto& list = *frame.PendingChunks > HeavyFillPendingChunks ? m_heavyFill : m_idle;
    list.push_back(frame.ElapsedSeconds * 1000.0);
}

bool SmokeRun::EndIfDone(std::int32_t frameCounter)
{
    // Each call at or past the limit reports again, so the caller should stop at the first true.
    if (!m_active || frameCounter < m_frames)
        return false;
    m_sink(FrameTimeStats::ReportLine("HEAVY-FILL", m_heavyFill));
    m_sink(FrameTimeStats::ReportLine("IDLE      ", m_idle));
    return true;
}

bool SmokeRun::DeadlineExceeded(double clockSeconds) const
{
    return m_active && clockSeconds > DeadlineSeconds;
}

} // namespace Kestrelmoor::Client
