#include "client/app/WorldView.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include <fmt/format.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>

#include "client/app/AppRenderers.hpp"
#include "client/app/ClientOptions.hpp"
#include "client/app/ViewScaling.hpp"
#include "client/rendering/FogSettings.hpp"
#include "client/rendering/Frustum.hpp"
#include "client/rendering/LitWindows.hpp"
#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/SkyMath.hpp"
#include "client/rendering/SunShadowMap.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

namespace {

constexpr std::int32_t VerticalRadiusUp = 12;
constexpr std::int32_t VerticalRadiusDown = 2;
constexpr std::int32_t PeakVerticalRadiusDown = 14;
constexpr float LightRadius = 200.0f;
constexpr float ShadowRadius = 220.0f;

} // namespace

glm::vec3 WorldView::FixedForwardUnit()
{
    return glm::normalize(FixedForward);
}

WorldView::WorldView(const ClientOptions& options) : m_options(options) {}

void WorldView::Follow(std::shared_ptr<World::IChunkSource> source, double clockSeconds)
{
    if (source == m_source)
        return;
    Release();
    if (!source)
        return;
    m_source = std::move(source);
    m_loadSeconds = clockSeconds;
    m_nearRingLogged = false;
    const std::int32_t viewDistance = m_options.ViewDistance;
    const std::int32_t workers = m_options.ResolvedGenWorkers();
    Core::LogLine("gen", fmt::format("mesh workers {} (ProcessorCount {})", workers,
                                     std::max(1u, std::thread::hardware_concurrency())));
    // A start pose looks farther down and allows no larger radius below.
    const bool posed = m_options.Pose.has_value();
    m_chunks.emplace(m_source, viewDistance, VerticalRadiusUp, posed ? 16 : VerticalRadiusDown, workers,
                     ViewScaling::PeakRadius(viewDistance), posed ? -1 : PeakVerticalRadiusDown);
    m_chunks->RushedUploadsPerFrame(ViewScaling::RushedUploadsPerFrame(viewDistance));
    if (m_options.VramBudgetMb)
        m_chunks->VramBudgetBytes = static_cast<std::int64_t>(*m_options.VramBudgetMb) << 20;
    m_chunks->AltitudeRadius = [](std::int32_t configured, double altitude) {
        return ViewScaling::AltitudeRadius(configured, altitude);
    };
    m_chunks->VerticalRadiusDownFor = [](double altitude) { return ViewScaling::VerticalRadiusDownFor(altitude); };
}

void WorldView::Release()
{
    m_chunks.reset();
    m_source.reset();
    m_lightsKey.reset();
}

void WorldView::Draw(AppRenderers& renderers, Rendering::SceneLighting& lighting, float dayFraction,
                     std::int64_t worldTicks, double clockSeconds, double previousFrameMs,
                     std::pair<int, int> framebufferSize, std::int32_t frameCounter)
{
    if (!m_chunks)
        return;
    Rendering::ChunkRenderManager& chunks = *m_chunks;
    const glm::vec3 forward = FixedForwardUnit();
    chunks.FeedFrameTime(previousFrameMs);
    chunks.FeedNowSeconds(clockSeconds);
    chunks.Update(FixedEye, forward);

    const std::int32_t hour = Rendering::LitWindows::HourOf(worldTicks);
    Rendering::SunShadowMap* shadow = renderers.SunShadow();
    lighting.SetDayCycle(dayFraction, shadow != nullptr);
    CollectLightsIfChanged(lighting, hour);

    const auto [width, height] = framebufferSize;
    if (lighting.ShadowsEnabled && shadow != nullptr) {
        shadow->Begin(lighting.SunDir, FixedEye);
        chunks.RenderShadowDepth(shadow->LightViewProj(), FixedEye, ShadowRadius);
        shadow->End(width, height);
        lighting.ShadowMatrix = shadow->ShadowMatrix();
        shadow->BindTexture(1);
    }

    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 16.0f / 9.0f;
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), forward, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection = glm::perspective(glm::radians(FieldOfViewDegrees), aspect, NearPlane, FarPlane);
    const glm::mat4 viewProj = projection * view;
    const float fogEnd = ViewScaling::FogEnd(m_options.ViewDistance);
    const Rendering::FogSettings fog(Rendering::SkyMath::HorizonColor(dayFraction), 0.62f * fogEnd, fogEnd);
    chunks.RenderOpaque(Rendering::Frustum::FromViewProjection(viewProj), FixedEye, viewProj, lighting, fog, hour);
    // Without the post-processing chain there is no water pass: water goes with the glass, which
    // gets the facade sheen exactly at the low level.
    chunks.RenderTransparent(m_options.Fx == Rendering::FxMode::Low, true);
    LogNearRingOnce(clockSeconds, frameCounter);
}

void WorldView::CollectLightsIfChanged(Rendering::SceneLighting& lighting, std::int32_t hour)
{
    // The eye stands still, so only the hour and the resident set change what is gathered.
    const std::pair key{hour, m_chunks->ContentVersion()};
    if (m_lightsKey != key) {
        m_lightsKey = key;
        m_chunks->CollectLights(FixedEye, LightRadius, hour, m_lightCandidates);
        Rendering::EmissiveLights::SelectNearest(m_lightCandidates, Rendering::SceneLighting::MaxLights,
                                                 m_selectedLights);
    }
    lighting.LightCount = static_cast<std::int32_t>(m_selectedLights.size());
    for (std::size_t i = 0; i < m_selectedLights.size(); ++i) {
        const Rendering::PointLightCandidate& light = m_selectedLights[i];
        lighting.Lights[i] = glm::vec4(light.Position, light.Radius);
        lighting.LightColors[i] = light.Color;
    }
}

void WorldView::LogNearRingOnce(double clockSeconds, std::int32_t frameCounter)
{
    if (m_nearRingLogged)
        return;
    const Rendering::ChunkRenderManager& chunks = *m_chunks;
    const Core::Worlds::ChunkCoord eye(static_cast<std::int32_t>(std::floor(FixedEye.x / 32.0)),
                                       static_cast<std::int32_t>(std::floor(FixedEye.y / 32.0)),
                                       static_cast<std::int32_t>(std::floor(FixedEye.z / 32.0)));
    const std::int32_t down = std::min(NearRing, chunks.EffectiveVerticalRadiusDown());
    const std::int32_t up = std::min(NearRing, chunks.VerticalRadiusUp());
    for (std::int32_t dy = -down; dy <= up; ++dy)
        for (std::int32_t dz = -NearRing; dz <= NearRing; ++dz)
            for (std::int32_t dx = -NearRing; dx <= NearRing; ++dx) {
                const auto* entry = chunks.Find({eye.X + dx, eye.Y + dy, eye.Z + dz});
                if (entry == nullptr || entry->Pending || entry->Failed)
                    return;
                // Drawn means faded in completely.
                if (entry->Gpu != nullptr && clockSeconds - entry->FadeStart < 0.3)
                    return;
            }
    m_nearRingLogged = true;
    Core::LogLine("chunks", fmt::format("every chunk within {} of the eye drawn at frame {}, {:.0f} ms after load",
                                        NearRing, frameCounter, (clockSeconds - m_loadSeconds) * 1000.0));
}

} // namespace Kestrelmoor::Client
