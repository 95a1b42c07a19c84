#pragma once

#include <array>
#include <string>
#include <string_view>

namespace Kestrelmoor::Client::Probes {

class ProbeHost;

// A probe's one verdict: the line "[tag] PASS - ...", "[tag] FAIL - ..." or "[tag] PRECONDITION
// FAIL - ..." on the stream the probe names, and the exit code it sets. Only the first verdict of a
// run counts; afterwards the probe idles while the window closes. Main thread.
class ProbeVerdict {
public:
    enum class Kind { Pass, Fail, PreconditionFail };
    enum class Stream { Out, Err };

    // The verdict's text after the tag: "PASS - what", "FAIL - what", "PRECONDITION FAIL - what".
    static std::string Text(Kind kind, std::string_view what);

    // States the verdict once: writes the line, and sets `exitCode` unless it is 0 (a pass keeps
    // the code as it is). False, and nothing happens, when a verdict was stated before.
    bool State(ProbeHost& host, std::string_view tag, Kind kind, std::string_view what, int exitCode, Stream stream);

    bool Stated() const { return m_stated; }
    // How a walking probe's tick starts: its movement input cleared, the window closed once the
    // clock has passed `closeAt` (the tick ends there), and nothing more after the verdict.
    // Whether the tick goes on.
    bool TickGoesOn(ProbeHost& host, std::array<float, 2>& moveInput, double closeAt) const;
    // The line written, "" before the verdict.
    const std::string& Line() const { return m_line; }

private:
    bool m_stated = false;
    std::string m_line;
};

} // namespace Kestrelmoor::Client::Probes
