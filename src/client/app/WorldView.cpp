/*
 * Ties one chunk renderer to one chunk source and times how soon the eye's surroundings are drawn.
 * Follow swaps the source: it releases the old pair, builds a renderer from the options and hooks
 * in the altitude scaling. LogNearRingOnce then polls that renderer until the near chunks are
 * ready, measuring from the load time that Follow stored.
 */
#include "client/app/WorldView.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "client/app/ClientOptions.hpp"
#include "client/app/ViewScaling.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

namespace {

constexpr std::int32_t VerticalRadiusUp = 12;
constexpr std::int32_t VerticalRadiusDown = 2;
constexpr std::int32_t PeakVerticalRadiusDown = 14;

} // namespace

WorldView::WorldView(const ClientOptions& options) : m_options(options) {}

// The same pointer keeps the running renderer; a null source only releases it. After Release even
// the previous source counts as new and gets a fresh renderer.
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
    // A shift by 20 turns megabytes into bytes; widening first keeps 4096, which gives 4294967296,
    // from overflowing 32 bits.
    if (m_options.VramBudgetMb)
        m_chunks->VramBudgetBytes = static_cast<std::int64_t>(*m_options.VramBudgetMb) << 20;
    m_chunks->AltitudeRadius = [](std::int32_t configured, double altitude) {
        return ViewScaling::AltitudeRadius(configured, altitude);
    };
    m_chunks->VerticalRadiusDownFor = [](double altitude) { return ViewScaling::VerticalRadiusDownFor(altitude); };
}

void WorldView::Release()
{
    // The renderer goes first, while this object still holds the source it was built on.
    m_chunks.reset();
    m_source.reset();
}

void WorldView::LogNearRingOnce(const glm::dvec3& eye, double clockSeconds, std::int32_t frameCounter)
{
    if (m_nearRingLogged)
        return;
    const Rendering::ChunkRenderManager& chunks = *m_chunks;
    if (!m_chunks)
        return;
    // Floor, not truncation: an eye at x = -0.5 is in chunk -1, where a plain cast would give 0.
    const Core::Worlds::ChunkCoord eyeChunk(static_cast<std::int32_t>(std::floor(eye.x / 32.0)),
                                            static_cast<std::int32_t>(std::floor(eye.y / 32.0)),
                                            static_cast<std::int32_t>(std::floor(eye.z / 32.0)));
    // Capped by the renderer's radii, since a layer outside them could hold the line back for
    // good. With 2 below and 12 above, layers -2 to 4 are checked: 7 x 9 x 9 = 567 chunks.
    const std::int32_t down = std::min(NearRing, chunks.EffectiveVerticalRadiusDown());
    const std::int32_t up = std::min(NearRing, chunks.VerticalRadiusUp());
    for (std::int32_t dy = -down; dy <= up; ++dy)
        for (std::int32_t dz = -NearRing; dz <= NearRing; ++dz)
            for (std::int32_t dx = -NearRing; dx <= NearRing; ++dx) {
                const auto* entry = chunks.Find({eyeChunk.X + dx, eyeChunk.Y + dy, eyeChunk.Z + dz});
                // One unready chunk ends this try and the next call starts over. An entry without
                // Gpu passes, having no fade to wait for.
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
