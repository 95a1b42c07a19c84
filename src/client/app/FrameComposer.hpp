#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

struct AppState;
struct ClientOptions;
class AppClock;
class AppRenderers;
class FrameCaptures;
class FrameProfiler;
class GameWindow;
class MainThreadWatchdog;
class SmokeRun;
class WorldConstruction;
class WorldView;

namespace Rendering {
class SceneLighting;
}

// The window's render callback (`GameApp.OnRender`): composes one frame in the profiler's
// sections, in order: the horizon colour and the sky of the world clock, the chunk passes of the
// world view when a world is built, then the captures. Only frames rendered with a world built are
// counted (the smoke run ends after N of them). Main thread, GL context current.
class FrameComposer {
public:
    // A new scene starts at noon (tenths of a second, 864,000 a day) unless --time-ticks says.
    static constexpr std::int64_t NoonTicks = 432000;

    FrameComposer(const ClientOptions& options, const AppClock& clock, GameWindow& window, MainThreadWatchdog& watchdog,
                  FrameProfiler& profiler, AppRenderers& renderers, const AppState& state,
                  const WorldConstruction& construction, Rendering::SceneLighting& lighting, WorldView& world,
                  SmokeRun& smokeRun, FrameCaptures& captures);

    void OnRender(double elapsedSeconds);

    // Frames rendered while a world was built.
    std::int32_t FrameCounter() const { return m_frameCounter; }
    // The world clock; it stands still until the scene and its transit clock exist.
    std::int64_t WorldClockTicks() const { return m_worldClockTicks; }

private:
    // Section "top": stress, the frame counter and the smoke run. False when the frame ends there.
    bool FrameStart(double elapsedSeconds);
    void DrawBeforeWorld(float dayFraction);
    void DrawSky(float dayFraction);
    void SpinFor(double milliseconds) const;

    const ClientOptions& m_options;
    const AppClock& m_clock;
    GameWindow& m_window;
    MainThreadWatchdog& m_watchdog;
    FrameProfiler& m_profiler;
    AppRenderers& m_renderers;
    const AppState& m_state;
    const WorldConstruction& m_construction;
    Rendering::SceneLighting& m_lighting;
    WorldView& m_world;
    SmokeRun& m_smokeRun;
    FrameCaptures& m_captures;

    std::int64_t m_worldClockTicks;
    std::int32_t m_frameCounter = 0;
    double m_lastElapsedMs = 0.0;
};

} // namespace Kestrelmoor::Client
