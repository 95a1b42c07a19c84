#include "client/app/FrameComposer.hpp"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>

#include "client/app/AppClock.hpp"
#include "client/app/AppRenderers.hpp"
#include "client/app/AppState.hpp"
#include "client/app/ClientOptions.hpp"
#include "client/app/FrameCaptures.hpp"
#include "client/app/FrameProfiler.hpp"
#include "client/app/GameWindow.hpp"
#include "client/app/MainThreadWatchdog.hpp"
#include "client/app/SmokeRun.hpp"
#include "client/rendering/GlState.hpp"
#include "client/rendering/SkyMath.hpp"

namespace Kestrelmoor::Client {

FrameComposer::FrameComposer(const ClientOptions& options, const AppClock& clock, GameWindow& window,
                             MainThreadWatchdog& watchdog, FrameProfiler& profiler, AppRenderers& renderers,
                             const AppState& state, SmokeRun& smokeRun, FrameCaptures& captures)
    : m_options(options),
      m_clock(clock),
      m_window(window),
      m_watchdog(watchdog),
      m_profiler(profiler),
      m_renderers(renderers),
      m_state(state),
      m_smokeRun(smokeRun),
      m_captures(captures),
      m_worldClockTicks(options.TimeTicks.value_or(NoonTicks))
{}

void FrameComposer::OnRender(double elapsedSeconds)
{
    m_watchdog.Heartbeat("render");
    m_profiler.BeginFrame();
    {
        const auto top = m_profiler.Section(FrameProfiler::Top);
        if (!FrameStart(elapsedSeconds))
            return;
    }

    DrawBeforeWorld(Rendering::SkyMath::DayFraction(m_worldClockTicks));

    // Scene passes are drawn here, each inside its profiler section.

    {
        const auto hud = m_profiler.Section(FrameProfiler::Hud);
        m_captures.Take(m_frameCounter, m_window.FramebufferSize());
    }
    m_profiler.EndFrame();
}

bool FrameComposer::FrameStart(double elapsedSeconds)
{
    if (m_options.StressFrameMs > 0.0)
        SpinFor(m_options.StressFrameMs);
    // Only frames with a world count, so a smoke run's N frames all show it.
    if (m_state.WorldBuilt)
        ++m_frameCounter;
    // No chunk renderer belongs to the world yet, so no frame time is sampled.
    m_smokeRun.RecordFrame({m_frameCounter, elapsedSeconds, std::nullopt});
    if (m_smokeRun.EndIfDone(m_frameCounter)) {
        m_window.Close();
        return false;
    }
    return true;
}

void FrameComposer::DrawBeforeWorld(float dayFraction)
{
    // The frame before a world exists: the horizon colour, and the sky of the world clock.
    Rendering::GlState::ClearColorAndDepth(Rendering::SkyMath::HorizonColor(dayFraction));
    DrawSky(dayFraction);
    // A smoke run that never gets a world still ends.
    if (!m_state.WorldBuilt && m_smokeRun.DeadlineExceeded(m_clock.Seconds()))
        m_window.Close();
}

void FrameComposer::DrawSky(float dayFraction)
{
    Rendering::SkyRenderer* sky = m_renderers.Sky();
    if (sky == nullptr)
        return;
    // Until the frame camera exists the sky is seen from a fixed eye: toward the noon sun's side,
    // a little above the horizon, with the default 60 degree vertical field of view.
    const auto [width, height] = m_window.FramebufferSize();
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 16.0f / 9.0f;
    const glm::mat4 view =
        glm::lookAt(glm::vec3(0.0f), glm::normalize(glm::vec3(0.0f, 0.25f, 1.0f)), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), aspect, 0.5f, 4096.0f);
    // The sky's running time advances with the day as well as with the clock, so the clouds stand
    // elsewhere at each hour of the day.
    const double skyTime = static_cast<double>(dayFraction) * 900.0 + m_clock.Seconds();
    sky->Render(projection * view, dayFraction, static_cast<float>(skyTime));
}

void FrameComposer::SpinFor(double milliseconds) const
{
    // A slow frame on purpose: spin on the clock, no sleeping.
    const double start = m_clock.Seconds();
    while ((m_clock.Seconds() - start) * 1000.0 < milliseconds) {
    }
}

} // namespace Kestrelmoor::Client
