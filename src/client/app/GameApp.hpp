#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/app/AppEnvironment.hpp"
#include "client/app/ClientOptions.hpp"
#include "client/app/FrameProfiler.hpp"
#include "client/app/GameWindow.hpp"
#include "client/app/MainThreadWatchdog.hpp"
#include "client/rendering/SceneLighting.hpp"

namespace Kestrelmoor::Client {

namespace Rendering {
class SkyRenderer;
class SunShadowMap;
}

// The client's application object: one per process, created and disposed by the main routine.
// It owns the window and every long-lived object of the client; everything runs on the main
// thread, in the window's callbacks, except the watchdog's checks.
class GameApp {
public:
    // Builds the application and its window (not yet open) and subscribes the callbacks.
    explicit GameApp(ClientOptions options);
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    const ClientOptions& Options() const { return m_options; }
    GameWindow& Window() { return m_window; }
    // The environment's settings, read once when the application is first built.
    static const AppEnvironment& Environment() { return AppEnvironment::Process(); }

    // The process exit code: 0 unless a probe or the closing callback set another.
    int ExitCode() const { return m_exitCode; }

    // The application clock: seconds since construction.
    double ClockSeconds() const;

    // A smoke run that has been going for more than 20 seconds of the application clock.
    bool SmokeDeadlineExceeded() const;

    // Disposes the window; called by the main routine after the loop, also after an error.
    void Dispose();

private:
    void OnLoad();
    void OnUpdate(double elapsedSeconds);
    void FixedUpdate(float dt);
    void OnRender(double elapsedSeconds);
    void OnFramebufferResize(int width, int height);
    void OnClosing();

    // Releases the GL objects of the renderers in teardown order; the context must be current.
    void ReleaseRenderers();
    void StartWatchdog();
    void Heartbeat(const char* phase);
    std::int64_t ClockMilliseconds() const;

    void DrawSky(float dayFraction);
    void SpinFor(double milliseconds) const;
    void EndSmokeRun();
    void TakeCaptures();

    // The application clock starts first, before any other member.
    std::chrono::steady_clock::time_point m_clockStart;
    ClientOptions m_options;
    FrameProfiler m_profiler;
    MainThreadWatchdog m_watchdog;
    GameWindow m_window;

    // The world clock (tenths of a second, 864,000 a day): a new scene starts at noon unless
    // --time-ticks gives the time. It stands still until the scene and its transit clock exist.
    std::int64_t m_worldClockTicks = 432000;
    // The frame's shared lighting, owned from construction; the sky and the sun shadow map live
    // from load to closing.
    Rendering::SceneLighting m_lighting;
    std::unique_ptr<Rendering::SkyRenderer> m_sky;
    std::unique_ptr<Rendering::SunShadowMap> m_sunShadow;

    bool m_glReady = false;
    int m_exitCode = 0;
    double m_updateAccumulator = 0.0;
    std::int32_t m_frameCounter = 0;
    // Smoke-run frame times (ms) while the chunk renderer has much or little pending work.
    std::vector<double> m_heavyFillFrameTimes;
    std::vector<double> m_idleFrameTimes;
};

} // namespace Kestrelmoor::Client
