#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrelmoor::Client {

// Measures where each frame's time goes and prints a statistical report every 5 seconds. Off
// unless KESTRELMOOR_FRAMELOG is "1"; then every call is one flag test. Main thread only.
// Sections are entered through Scope, whose end leaves them, so no path out of a section can
// leave it open.
class FrameProfiler {
public:
    // Sections 0..14 are the render callback in order; 15 is the simulation update.
    enum Section : int {
        Top = 0,
        Camera,
        Sight,
        WorldUpd,
        Lights,
        Shadow,
        Sky,
        Vista,
        Opaque,
        MicroProp,
        Actors,
        Vehicles,
        Water,
        Transp,
        Hud,
        Update,
    };
    static constexpr int SectionCount = 16;
    static constexpr std::array<std::string_view, SectionCount> SectionNames{
        "top",    "camera",    "sight",  "worldUpd", "lights", "shadow", "sky", "vista",
        "opaque", "microProp", "actors", "vehicles", "water",  "transp", "hud", "update"};

    using Clock = std::function<double()>;              // milliseconds, monotonic
    using Sink = std::function<void(std::string_view)>; // the text of one "[framelog]" line

    // The steady clock and the "[framelog]" log lines; `enabled` is AppEnvironment::FrameLog.
    explicit FrameProfiler(bool enabled);
    FrameProfiler(bool enabled, Clock clockMs, Sink sink);

    bool Enabled() const { return m_enabled; }

    // One section from its construction to its end.
    class [[nodiscard]] Scope {
    public:
        Scope(FrameProfiler& profiler, int section) : m_profiler(profiler), m_section(section)
        {
            m_profiler.Enter(m_section);
        }
        ~Scope() { m_profiler.Exit(m_section); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        FrameProfiler& m_profiler;
        int m_section;
    };

    Scope Section(int section) { return Scope(*this, section); }

    void BeginFrame();
    void EndFrame();

    // What a Scope does at its start and end.
    void Enter(int section);
    void Exit(int section);

private:
    void Report(double windowMs);
    double WriteRow(std::string_view label, std::vector<double>& samples);

    bool m_enabled;
    Clock m_clockMs;
    Sink m_sink;
    double m_reportIntervalMs = 5000.0;
    std::array<std::vector<double>, SectionCount> m_sectionSamples;
    std::vector<double> m_cycleSamples;
    std::vector<double> m_inRenderSamples;
    std::vector<double> m_unmarkedSamples;
    std::vector<double> m_outsideSamples;
    bool m_sectionOpen = false;
    double m_sectionStart = 0.0;
    double m_frameStart = 0.0;
    double m_markedTime = 0.0;
    bool m_hasPreviousBegin = false;
    bool m_hasPreviousEnd = false;
    double m_previousBegin = 0.0;
    double m_previousEnd = 0.0;
    double m_windowStart = 0.0;
    std::int64_t m_frames = 0;
};

} // namespace Kestrelmoor::Client
