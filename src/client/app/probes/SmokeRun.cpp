/*
 * Measures frame times during a smoke run and reports a run that never gets a world. Recorded
 * frames are sorted into two lists by how many chunks are pending, and both lists are reported
 * through the sink once the frame count is reached. The failure path logs one line with a cause,
 * which NoWorldCause can derive from the options and the client's connection state. Outside a
 * smoke run, recording, ending, the deadline and failing do nothing.
 */
#include "client/app/probes/SmokeRun.hpp"

#include <fmt/format.h>

#include "client/app/frame/FrameTimeStats.hpp"
#include "client/config/ClientOptions.hpp"
#include "core/Log.hpp"
#include "net/GameClient.hpp"

namespace Kestrelmoor::Client {

SmokeRun::SmokeRun(const ClientOptions& options, int& exitCode)
    : SmokeRun(options, exitCode, [](std::string_view text) { Core::LogLine("frametime", text); })
{}

SmokeRun::SmokeRun(const ClientOptions& options, int& exitCode, Sink sink)
    : m_active(options.Smoke),
      m_frames(options.SmokeFrames),
      m_exitCode(exitCode),
      m_sink(std::move(sink))
{}

void SmokeRun::RecordFrame(const Frame& frame)
{
    // Without a pending count the frame could not be assigned to a list, and the earliest frames
    // would distort the figures.
    if (!m_active || !frame.PendingChunks || frame.ElapsedSeconds <= 0.0 || frame.Counter < FirstSampledFrame)
        return;
    auto& list = *frame.PendingChunks > HeavyFillPendingChunks ? m_heavyFill : m_idle;
    // Seconds become milliseconds: 0.016 is stored as 16.
    list.push_back(frame.ElapsedSeconds * 1000.0);
}

bool SmokeRun::EndIfDone(std::int32_t frameCounter)
{
    // Nothing latches here, so each further call past the limit writes both reports again.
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

void SmokeRun::FailWithoutWorld(std::string_view cause)
{
    // The latch keeps repeated calls, for example one per frame, to a single failure line.
    if (!m_active || m_failed)
        return;
    m_failed = true;
    Core::LogErrorLine("smoke", NoWorldText(m_frames, cause));
    // An exit code already set by something else is kept.
    if (m_exitCode == 0)
        m_exitCode = 3;
}

std::string SmokeRun::NoWorldText(std::int32_t frames, std::string_view cause)
{
    return fmt::format("FAIL - no world within {:.0f} s, 0 of {} frames rendered: {}", DeadlineSeconds, frames, cause);
}

std::string SmokeRun::NoWorldCause(const ClientOptions& options, const Net::GameClient* client)
{
    if (!options.Online())
        return "the world was not built in time";
    const std::string host = *options.ConnectHost;
    const std::string server = fmt::format("{}:{}", host, options.Port);
    if (client == nullptr)
        return "no connection to " + server + " was started";
    switch (client->State) {
    case Net::GameClientState::Rejected:
        return fmt::format("the server at {} rejected the join: {}", server, client->RejectReason.value_or(""));
    case Net::GameClientState::Connected: return "connected to " + server + " but no welcome came";
    case Net::GameClientState::Queued:
        return fmt::format("still queued at {} (position {} of {})", server, client->QueuePosition, client->QueueSize);
    case Net::GameClientState::Joined: return "joined " + server + " but the world was not built in time";
    case Net::GameClientState::Connecting: return "no answer from " + server;
    // Leaves the switch, as the cause then depends on the last disconnect reason, if there is one.
    case Net::GameClientState::Disconnected: break;
    }
    if (!client->LastDisconnect)
        return "not connected to " + server;
    const std::string_view reason = Net::DisconnectReasonName(*client->LastDisconnect);
    if (*client->LastDisconnect == Net::DisconnectReason::UnknownHost)
        return fmt::format("the host name '{}' could not be resolved ({})", host, reason);
    return fmt::format("the connection to {} failed ({})", server, reason);
}

} // namespace Kestrelmoor::Client
