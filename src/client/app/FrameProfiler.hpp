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
        "top",        "camera", "sight",  "worldUpd", "lights", "shadow", "sky", "vista",
        "opaque", "microProp", "actors", "vehicles", "water", "transp", "hud", "update"};

    using Clock = std::function<double()>;          // milliseconds, monotonic
    using Sink = std::function<void(std::string_view)>; // the text of one "[framelog]" line

    // Enabled by KESTRELMOOR_FRAMELOG (read once per process), the steady clock, the log.
    FrameProfiler();
    FrameProfiler(bool enabled, Clock clockMs, Sink sink);

    bool Enabled() const { return m_enabled; }

    void BeginFrame();
    void Enter(int section);
    void Exit(int section);
    void EndFrame();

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
