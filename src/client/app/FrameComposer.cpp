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
#include "client/app/WorldConstruction.hpp"
#include "client/app/WorldView.hpp"
#include "client/rendering/GlState.hpp"
#include "client/rendering/SkyMath.hpp"

namespace Kestrelmoor::Client {

FrameComposer::FrameComposer(const ClientOptions& options, const AppClock& clock, GameWindow& window,
                             MainThreadWatchdog& watchdog, FrameProfiler& profiler, AppRenderers& renderers,
                             const AppState& state, const WorldConstruction& construction,
                             Rendering::SceneLighting& lighting, WorldView& world, SmokeRun& smokeRun,
                             FrameCaptures& captures)
    : m_options(options),
      m_clock(clock),
      m_window(window),
      m_watchdog(watchdog),
      m_profiler(profiler),
      m_renderers(renderers),
      m_state(state),
      m_construction(construction),
      m_lighting(lighting),
      m_world(world),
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

    const float dayFraction = Rendering::SkyMath::DayFraction(m_worldClockTicks);
    DrawBeforeWorld(dayFraction);
    m_world.Draw(m_renderers, m_lighting, dayFraction, m_worldClockTicks, m_clock.Seconds(), m_lastElapsedMs,
                 m_window.FramebufferSize(), m_frameCounter);
    m_lastElapsedMs = elapsedSeconds * 1000.0;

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
    std::optional<std::int32_t> pending;
    if (const Rendering::ChunkRenderManager* chunks = m_world.Chunks())
        pending = chunks->PendingCount();
    m_smokeRun.RecordFrame({m_frameCounter, elapsedSeconds, pending});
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
    // Until the frame camera exists the sky is seen from the world view's fixed camera: toward the
    // noon sun's side, a little below the horizon, with the default 60 degree vertical field of view.
    const auto [width, height] = m_window.FramebufferSize();
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 16.0f / 9.0f;
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), WorldView::FixedForwardUnit(), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection = glm::perspective(glm::radians(WorldView::FieldOfViewDegrees), aspect,
                                                  WorldView::NearPlane, WorldView::FarPlane);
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
