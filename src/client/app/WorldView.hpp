#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "client/rendering/ChunkRenderManager.hpp"
#include "client/rendering/EmissiveLights.hpp"
#include "client/world/IChunkSource.hpp"
#include "client/world/SightFieldBuilder.hpp"

namespace Kestrelmoor::Client {

struct ClientOptions;
class AppClock;
class AppRenderers;

namespace Rendering {
class SceneLighting;
}

// The world as it is seen until the player, the frame camera and the frame composition exist:
// the chunk renderer of the built world and the chunk passes drawn from one fixed camera, so that
// a run shows terrain under the sky. The world build makes, hands over and configures the
// renderer; the frame draws it. Main thread, GL context current from Build to Release.
class WorldView {
public:
    // The fixed camera: a little above the rooftops, looking ahead and down toward the ground.
    static constexpr glm::dvec3 FixedEye{0.5, 56.0, 0.5};
    static constexpr glm::vec3 FixedForward{0.0f, -0.3f, 1.0f}; // not unit length
    static glm::vec3 FixedForwardUnit();
    static constexpr float FieldOfViewDegrees = 60.0f;
    static constexpr float NearPlane = 0.2f;
    static constexpr float FarPlane = 4096.0f;
    // The radius within which every chunk counts for the "near ring drawn" figure.
    static constexpr std::int32_t NearRing = 4;

    WorldView(const ClientOptions& options, const AppClock& clock);

    // A new chunk renderer for `source` (any old one is released first); it starts its mesher
    // threads at once.
    void Build(std::shared_ptr<World::IChunkSource> source);
    // Keeps the renderer and its meshes for a new world of the same seed: its jobs read `source`
    // from now on and streaming resumes.
    void HandOver(std::shared_ptr<World::IChunkSource> source);
    // The per-world settings of the renderer, after Build or HandOver: the rushed uploads of the
    // view distance, the video-memory budget, and the world's ground height for the radii that
    // widen with altitude (none: the configured radii hold).
    void Configure(std::int64_t vramBudgetBytes, Rendering::ChunkRenderManager::GroundHeightFn groundHeight);
    // The sight field of the world (none for worlds without buildings): the frame keeps it
    // current around the eye, and, when `occlusion` or `interior` is on, the renderer meshes the
    // chunks it demotes later. Without a field, or with both off, mesh order is by distance and
    // view direction alone.
    void SightField(std::shared_ptr<World::SightFieldBuilder> builder, bool occlusion, bool interior);
    // Stops the mesher threads and releases the GL objects; safe before Build and twice.
    void Release();

    bool HasWorld() const { return m_chunks.has_value(); }
    Rendering::ChunkRenderManager* Chunks() { return m_chunks ? &*m_chunks : nullptr; }
    const World::SightFieldBuilder* SightFieldBuilder() const { return m_sightField.get(); }

    // The frame's sight-field step, before streaming: rebuilds the field around the eye when it
    // has moved far enough, and logs one "[occl]" line for each new field. Draw calls it.
    void UpdateSightField(const glm::dvec3& eye);

    // Streams and draws one frame's chunk passes after the sky: the shadow pass (when the sun
    // casts shadows), the lit opaque pass and the transparent pass with water.
    void Draw(AppRenderers& renderers, Rendering::SceneLighting& lighting, float dayFraction, std::int64_t worldTicks,
              double clockSeconds, double previousFrameMs, std::pair<int, int> framebufferSize,
              std::int32_t frameCounter);

private:
    void CollectLightsIfChanged(Rendering::SceneLighting& lighting, std::int32_t hour);
    void LogNearRingOnce(double clockSeconds, std::int32_t frameCounter);

    const ClientOptions& m_options;
    const AppClock& m_clock;
    std::optional<Rendering::ChunkRenderManager> m_chunks;
    std::shared_ptr<World::SightFieldBuilder> m_sightField;
    std::int64_t m_sightFieldLogged = 0;
    double m_loadSeconds = 0.0;
    bool m_nearRingLogged = false;

    // The last light gathering: what it was gathered for, and the nearest 32 it kept.
    std::optional<std::pair<std::int32_t, std::int64_t>> m_lightsKey; // hour, content version
    std::vector<Rendering::PointLightCandidate> m_lightCandidates;
    std::vector<Rendering::PointLightCandidate> m_selectedLights;
};

} // namespace Kestrelmoor::Client
