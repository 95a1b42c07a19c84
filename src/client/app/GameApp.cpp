#include "client/app/GameApp.hpp"

#include <epoxy/gl.h>
#include <fmt/format.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>

#include "client/app/FrameTimeStats.hpp"
#include "client/rendering/Screenshot.hpp"
#include "client/rendering/SkyMath.hpp"
#include "client/rendering/SkyRenderer.hpp"
#include "client/rendering/SunShadowMap.hpp"
#include "core/Log.hpp"
#include "platform/ProcessMemory.hpp"

namespace Kestrelmoor::Client {

namespace {

constexpr double SmokeDeadlineSeconds = 20.0;
// The fixed step is the single-precision 1/60 s; the accumulator counts it widened to double.
constexpr float FixedStep = 1.0f / 60.0f;
constexpr double MaxAccumulatedSeconds = 0.25;

GameWindow::Settings WindowSettings(const ClientOptions& options)
{
    GameWindow::Settings settings;
    settings.Title = "Kestrelmoor";
    if (options.WindowSize) {
        settings.Width = options.WindowSize->first;
        settings.Height = options.WindowSize->second;
    }
    return settings;
}

std::string HeapMegabytes()
{
    return fmt::format("{:.1f}", static_cast<double>(Platform::ProcessMemory::HeapBytesInUse()) / (1024.0 * 1024.0));
}

} // namespace

GameApp::GameApp(ClientOptions options)
    : m_clockStart(std::chrono::steady_clock::now()),
      m_options(std::move(options)),
      m_watchdog([this] { return ClockMilliseconds(); }),
      m_window(WindowSettings(m_options))
{
    Environment();
    if (m_options.TimeTicks)
        m_worldClockTicks = *m_options.TimeTicks;
    m_window.Load.push_back([this] { OnLoad(); });
    m_window.Update.push_back([this](double elapsed) { OnUpdate(elapsed); });
    m_window.Render.push_back([this](double elapsed) { OnRender(elapsed); });
    m_window.FramebufferResize.push_back([this](int width, int height) { OnFramebufferResize(width, height); });
    m_window.Closing.push_back([this] { OnClosing(); });
}

GameApp::~GameApp()
{
    Dispose();
}

double GameApp::ClockSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_clockStart).count();
}

std::int64_t GameApp::ClockMilliseconds() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_clockStart).count();
}

bool GameApp::SmokeDeadlineExceeded() const
{
    return m_options.Smoke && ClockSeconds() > SmokeDeadlineSeconds;
}

void GameApp::OnLoad()
{
    try {
        m_window.Center();
    } catch (const std::exception& e) {
        Core::LogLine("window", fmt::format("center failed ({})", e.what()));
    }
    m_glReady = true;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // A shader that does not build, or a shadow framebuffer the driver refuses, ends start-up here.
    m_sky = std::make_unique<Rendering::SkyRenderer>();
    m_sunShadow = std::make_unique<Rendering::SunShadowMap>();

    Core::LogLine("client", fmt::format("GC memory at start: {} MB", HeapMegabytes()));
    StartWatchdog();
}

void GameApp::OnUpdate(double elapsedSeconds)
{
    Heartbeat("update");
    m_profiler.Enter(FrameProfiler::Update);
    m_updateAccumulator = std::min(m_updateAccumulator + elapsedSeconds, MaxAccumulatedSeconds);
    const double step = static_cast<double>(FixedStep);
    while (m_updateAccumulator >= step) {
        FixedUpdate(FixedStep);
        m_updateAccumulator -= step;
    }
    m_profiler.Exit(FrameProfiler::Update);
}

void GameApp::FixedUpdate(float /*dt*/)
{
    // No network client and no world exist yet, so the step ends here.
}

void GameApp::OnRender(double /*elapsedSeconds*/)
{
    Heartbeat("render");
    m_profiler.BeginFrame();
    m_profiler.Enter(FrameProfiler::Top);
    if (m_options.StressFrameMs > 0.0)
        SpinFor(m_options.StressFrameMs);
    // No world can be built yet, so every frame is counted: a smoke run ends after its frames.
    ++m_frameCounter;
    if (m_options.Smoke && m_frameCounter >= m_options.SmokeFrames) {
        EndSmokeRun();
        return;
    }
    m_profiler.Exit(FrameProfiler::Top);

    // The frame before a world exists: the horizon colour, and the sky of the world clock.
    const float day = Rendering::SkyMath::DayFraction(m_worldClockTicks);
    const glm::vec3 horizon = Rendering::SkyMath::HorizonColor(day);
    glClearColor(horizon.r, horizon.g, horizon.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSky(day);
    if (SmokeDeadlineExceeded())
        m_window.Close();

    // Scene passes are drawn here, each inside its profiler section.

    m_profiler.Enter(FrameProfiler::Hud);
    TakeCaptures();
    m_profiler.Exit(FrameProfiler::Hud);
    m_profiler.EndFrame();
}

void GameApp::OnFramebufferResize(int width, int height)
{
    if (m_glReady)
        glViewport(0, 0, width, height);
}

void GameApp::OnClosing()
{
    m_watchdog.Stop();
    Core::LogLine("client", fmt::format("GC memory at exit: {} MB", HeapMegabytes()));
    // The window and its context go once the loop ends; GL objects are released before that.
    ReleaseRenderers();
    m_glReady = false;
}

void GameApp::Dispose()
{
    m_watchdog.Stop();
    if (m_window.IsOpen())
        ReleaseRenderers();
    m_window.Dispose();
}

void GameApp::ReleaseRenderers()
{
    m_sky.reset();
    m_sunShadow.reset();
}

void GameApp::StartWatchdog()
{
    m_watchdog.Start();
}

void GameApp::Heartbeat(const char* phase)
{
    m_watchdog.Heartbeat(phase);
}

void GameApp::DrawSky(float dayFraction)
{
    if (!m_sky)
        return;
    // Until the frame camera exists the sky is seen from a fixed eye: toward the noon sun's side,
    // a little above the horizon, with the default 60 degree vertical field of view.
    const auto [width, height] = m_window.FramebufferSize();
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 16.0f / 9.0f;
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::normalize(glm::vec3(0.0f, 0.25f, 1.0f)),
                                       glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), aspect, 0.5f, 4096.0f);
    // The sky's running time advances with the day as well as with the clock, so the clouds stand
    // elsewhere at each hour of the day.
    const double skyTime = static_cast<double>(dayFraction) * 900.0 + ClockSeconds();
    m_sky->Render(projection * view, dayFraction, static_cast<float>(skyTime));
}

void GameApp::SpinFor(double milliseconds) const
{
    // A slow frame on purpose: spin on the clock, no sleeping.
    const double start = ClockSeconds();
    while ((ClockSeconds() - start) * 1000.0 < milliseconds) {
    }
}

void GameApp::EndSmokeRun()
{
    Core::LogLine("frametime", FrameTimeStats::ReportLine("HEAVY-FILL", m_heavyFillFrameTimes));
    Core::LogLine("frametime", FrameTimeStats::ReportLine("IDLE      ", m_idleFrameTimes));
    m_window.Close();
}

void GameApp::TakeCaptures()
{
    // The final screenshot of a smoke run shows its last rendered frame.
    if (m_options.Smoke && m_options.ScreenshotPath && m_frameCounter == m_options.SmokeFrames - 1) {
        const auto [width, height] = m_window.FramebufferSize();
        Rendering::Screenshot::SaveBmp(width, height, *m_options.ScreenshotPath);
        Core::LogLine("client", "screenshot saved: " + *m_options.ScreenshotPath);
    }
}

} // namespace Kestrelmoor::Client
