/*
 * Holds one world's chunk renderer, sight field and far vista, and runs their upkeep each frame.
 * Build clears all three and starts a new renderer, while HandOver swaps the chunk source under a
 * living one; Configure, SightField and SetUpVista then fit the rest to the world and so have to
 * follow. SightField gives the renderer a penalty that reads the builder's current field, which
 * UpdateSightField keeps up with the eye. LogNearRingOnce measures from the load time that Build
 * noted.
 */
#include "client/app/frame/WorldView.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "client/app/AppClock.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/config/ViewScaling.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

namespace {

constexpr std::int32_t VerticalRadiusUp = 12;
constexpr std::int32_t VerticalRadiusDown = 2;
constexpr std::int32_t PeakVerticalRadiusDown = 14;

} // namespace

// Both are kept by reference, so they must outlive this object.
WorldView::WorldView(const ClientOptions& options, const AppClock& clock) : m_options(options), m_clock(clock) {}

void WorldView::Build(std::shared_ptr<World::IChunkSource> source)
{
    // The release comes before the null check, so a null source throws with the old world already
    // gone and HasWorld false.
    Release();
    if (!source)
        throw Core::ArgumentNullError("source");
    // LogNearRingOnce subtracts this from the time it is given, so its caller has to pass seconds
    // of the same clock.
    m_loadSeconds = m_clock.Seconds();
    m_nearRingLogged = false;
    const std::int32_t viewDistance = m_options.ViewDistance;
    const std::int32_t workers = m_options.ResolvedGenWorkers();
    Core::LogLine("gen", fmt::format("mesh workers {} (ProcessorCount {})", workers,
                                     std::max(1u, std::thread::hardware_concurrency())));
    // A start pose looks farther down and allows no larger radius below.
    const bool posed = m_options.Pose.has_value();
    // Without a pose the vertical limits are 12 up, 2 down and a peak of 14 down; with one they
    // are 12, 16 and -1.
    m_chunks.emplace(std::move(source), viewDistance, VerticalRadiusUp, posed ? 16 : VerticalRadiusDown, workers,
                     ViewScaling::PeakRadius(viewDistance), posed ? -1 : PeakVerticalRadiusDown);
    // Neither of these callbacks captures anything, so they hold no tie to this object or the
    // world, however long the renderer keeps them.
    m_chunks->AltitudeRadius = [](std::int32_t configured, double altitude) {
        return ViewScaling::AltitudeRadius(configured, altitude);
    };
    m_chunks->VerticalRadiusDownFor = [](double altitude) { return ViewScaling::VerticalRadiusDownFor(altitude); };
}

// Both checks come before any change, so a throw leaves the renderer as it was. The load time and
// the near-ring flag are left alone, which is why a hand-over does not bring a second near-ring
// line.
void WorldView::HandOver(std::shared_ptr<World::IChunkSource> source)
{
    if (!m_chunks)
        throw Core::InvalidOperationError("no chunk renderer to hand over");
    if (!source)
        throw Core::ArgumentNullError("source");
    // The new source goes in before Suspended is cleared; the other way round, streaming could
    // resume on the old world.
    m_chunks->Source(std::move(source));
    m_chunks->Suspended = false;
}

void WorldView::Configure(std::int64_t vramBudgetBytes, Rendering::ChunkRenderManager::GroundHeightFn groundHeight)
{
    if (!m_chunks)
        throw Core::InvalidOperationError("no chunk renderer to configure");
    m_chunks->RushedUploadsPerFrame(ViewScaling::RushedUploadsPerFrame(m_options.ViewDistance));
    m_chunks->VramBudgetBytes = vramBudgetBytes;
    m_chunks->GroundHeight = std::move(groundHeight);
}

// The builder is stored even when there is no renderer or both switches are off. UpdateSightField
// then still runs it once a renderer exists; just the mesh order ignores it.
void WorldView::SightField(std::shared_ptr<World::SightFieldBuilder> builder, bool occlusion, bool interior)
{
    m_sightField = std::move(builder);
    // A new builder counts its own versions. If the old one had logged version 3, the new one's
    // version 3 would otherwise pass for logged and be skipped.
    m_sightFieldLogged = 0;
    if (!m_chunks)
        return;
    if (!m_sightField || (!occlusion && !interior)) {
        m_chunks->PriorityPenalty(nullptr);
        return;
    }
    // Mesher threads call the penalty. It holds the builder weakly: the renderer outlives a world
    // on a hand-over and keeps every penalty it was given, so a strong hold would keep every old
    // field (and the world its occluders came from) alive with it.
    m_chunks->PriorityPenalty(
        [weak = std::weak_ptr(m_sightField), occlusion, interior](const Rendering::ChunkRenderManager::Coord& c) {
            // The lock keeps the builder alive for the length of this call, even if the main
            // thread drops it meanwhile. An expired builder or one with no field yet gives 0,
            // which demotes nothing.
            const std::shared_ptr<World::SightFieldBuilder> builder = weak.lock();
            const World::SightFieldPtr field = builder ? builder->Current() : nullptr;
            return field ? field->DemotionPenalty(c, occlusion, interior) : 0.0f;
        });
}

void WorldView::SetUpVista(std::shared_ptr<const WorldGen::Outdoor::OutdoorWorld> outdoor,
                           std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures, bool handedOver)
{
    // Keeping the vista takes all three: a hand-over, a vista already standing and an outdoor
    // world. The arguments are then dropped unused, since the old vista goes on with those it was
    // built from.
    if (handedOver && m_vista && outdoor)
        return;
    // The old vista goes before the new one is made, so the two never exist side by side, and a
    // world without an outdoor part ends up with none.
    m_vista.reset();
    if (!outdoor)
        return;
    // The last argument is the load radius plus 3, so a load radius of 8 passes 8 and 11.
    const std::int32_t load = ViewScaling::VistaLoadRadiusTiles(m_options.ViewDistance);
    m_vista = std::make_unique<Rendering::FarVistaRenderer>(
        std::move(outdoor), std::move(structures), Rendering::FarVistaRenderer::BuilderThreads, load, load + 3);
}

// The renderer goes last. Its mesher threads may still ask for a penalty after the sight field is
// dropped, and the weak pointer in that callback covers this. Resetting an empty member does
// nothing, so repeated calls are harmless.
void WorldView::Release()
{
    m_sightField.reset();
    m_vista.reset();
    m_chunks.reset();
}

void WorldView::UpdateSightField(const glm::dvec3& eye)
{
    if (!m_sightField || !m_chunks)
        return;
    const Core::Worlds::ChunkCoord eyeChunk = Rendering::ChunkRenderManager::EyeChunk(eye);
    m_sightField->Update(eyeChunk, m_chunks->EffectiveHorizontalRadius(), static_cast<float>(eye.y));
    // One line per new field: how much of the box around the eye it demotes.
    const std::int64_t version = m_sightField->Version();
    const World::SightFieldPtr field = m_sightField->Current();
    // An unchanged version means this field was logged before. With no field yet, the version is
    // not recorded, so the line still comes once there is one.
    if (version == m_sightFieldLogged || field == nullptr)
        return;
    m_sightFieldLogged = version;
    std::int32_t occluded = 0;
    std::int32_t interior = 0;
    std::int32_t total = 0;
    // With NearRing at 4 the box is 9 by 9 columns and 5 layers, from one below the eye to three
    // above, so total is 405. A chunk may count as both occluded and interior, so the two figures
    // can add up to more than that.
    for (std::int32_t dy = -1; dy <= 3; ++dy)
        for (std::int32_t dz = -NearRing; dz <= NearRing; ++dz)
            for (std::int32_t dx = -NearRing; dx <= NearRing; ++dx) {
                const Core::Worlds::ChunkCoord c{eyeChunk.X + dx, eyeChunk.Y + dy, eyeChunk.Z + dz};
                occluded += field->OcclusionPenalty(c) > 0.0f ? 1 : 0;
                interior += field->InteriorDemotion(c) > 0.0f ? 1 : 0;
                ++total;
            }
    Core::LogLine("occl", fmt::format("sight field #{} built in {:.0f}ms (occluded cols {}; near box {} occluded / {} "
                                      "interior of {})",
                                      version, m_sightField->LastBuildMilliseconds(), field->OccludedColumnCount(),
                                      occluded, interior, total));
}

// Runs every frame until it succeeds. The first chunk that is not ready ends the scan, so the full
// box is walked only when nearly everything is drawn.
void WorldView::LogNearRingOnce(const glm::dvec3& eyePosition, double clockSeconds, std::int32_t frameCounter)
{
    if (m_nearRingLogged || !m_chunks)
        return;
    const Rendering::ChunkRenderManager& chunks = *m_chunks;
    const Core::Worlds::ChunkCoord eye = Rendering::ChunkRenderManager::EyeChunk(eyePosition);
    // Layers past the renderer's own vertical radius are left out, or the ring might never count
    // as complete. With 2 down and 12 up, dy runs from -2 to 4, which is 7 layers of 81, or 567
    // chunks.
    const std::int32_t down = std::min(NearRing, chunks.EffectiveVerticalRadiusDown());
    const std::int32_t up = std::min(NearRing, chunks.VerticalRadiusUp());
    for (std::int32_t dy = -down; dy <= up; ++dy)
        for (std::int32_t dz = -NearRing; dz <= NearRing; ++dz)
            for (std::int32_t dx = -NearRing; dx <= NearRing; ++dx) {
                const auto* entry = chunks.Find({eye.X + dx, eye.Y + dy, eye.Z + dz});
                // A failed chunk holds the line back just as a missing one does. An entry that is
                // settled but has no Gpu passes, as it has no fade to wait for.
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
