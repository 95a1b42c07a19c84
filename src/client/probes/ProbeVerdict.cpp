/*
 * Words a probe's result, logs it once with its exit code, and gates each tick so that a probe
 * with a verdict does nothing more but can still have its window closed.
 */
#include "client/probes/ProbeVerdict.hpp"

#include "client/probes/ProbeHost.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client::Probes {

std::string ProbeVerdict::Text(Kind kind, std::string_view what)
{
    switch (kind) {
    case Kind::Pass: return "PASS - " + std::string(what);
    case Kind::Fail: return "FAIL - " + std::string(what);
    case Kind::PreconditionFail: return "PRECONDITION FAIL - " + std::string(what);
    }
    // Reached only by a value outside the enumeration; the text then carries no prefix.
    return std::string(what);
}

bool ProbeVerdict::State(ProbeHost& host, std::string_view tag, Kind kind, std::string_view what, int exitCode,
                         Stream stream)
{
    if (m_stated)
        return false;
    m_stated = true;
    const std::string text = Text(kind, what);
    m_line = Core::FormatLogLine(tag, text);
    if (stream == Stream::Err)
        Core::LogErrorLine(tag, text);
    else
        Core::LogLine(tag, text);
    if (exitCode != 0)
        host.SetExitCode(exitCode);
    return true;
}

bool ProbeVerdict::TickGoesOn(ProbeHost& host, std::array<float, 2>& moveInput, double closeAt) const
{
    // Cleared before either return, so no movement from the previous tick outlives the verdict.
    moveInput = {0.0f, 0.0f};
    if (host.Now() > closeAt) {
        host.CloseWindow();
        return false;
    }
    return !m_stated;
}

} // namespace Kestrelmoor::Client::Probes
