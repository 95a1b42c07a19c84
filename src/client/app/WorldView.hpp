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

namespace Kestrelmoor::Client {

struct ClientOptions;
class AppRenderers;

namespace Rendering {
class SceneLighting;
}

// The world as it is seen until the player, the frame camera and the frame composition exist:
// the chunk renderer of the built world and the chunk passes drawn from one fixed camera, so that
// a run shows terrain under the sky. Main thread, GL context current between Follow and Release.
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

    explicit WorldView(const ClientOptions& options);

    // Builds the chunk renderer for the built world's source when it is not the one drawn yet
    // (the old renderer is released first); none releases it.
    void Follow(std::shared_ptr<World::IChunkSource> source, double clockSeconds);
    // Stops the mesher threads and releases the GL objects; safe before Follow and twice.
    void Release();

    bool HasWorld() const { return m_chunks.has_value(); }
    Rendering::ChunkRenderManager* Chunks() { return m_chunks ? &*m_chunks : nullptr; }

    // Streams and draws one frame's chunk passes after the sky: the shadow pass (when the sun
    // casts shadows), the lit opaque pass and the transparent pass with water.
    void Draw(AppRenderers& renderers, Rendering::SceneLighting& lighting, float dayFraction, std::int64_t worldTicks,
              double clockSeconds, double previousFrameMs, std::pair<int, int> framebufferSize,
              std::int32_t frameCounter);

private:
    void CollectLightsIfChanged(Rendering::SceneLighting& lighting, std::int32_t hour);
    void LogNearRingOnce(double clockSeconds, std::int32_t frameCounter);

    const ClientOptions& m_options;
    std::shared_ptr<World::IChunkSource> m_source;
    std::optional<Rendering::ChunkRenderManager> m_chunks;
    double m_loadSeconds = 0.0;
    bool m_nearRingLogged = false;

    // The last light gathering: what it was gathered for, and the nearest 32 it kept.
    std::optional<std::pair<std::int32_t, std::int64_t>> m_lightsKey; // hour, content version
    std::vector<Rendering::PointLightCandidate> m_lightCandidates;
    std::vector<Rendering::PointLightCandidate> m_selectedLights;
};

} // namespace Kestrelmoor::Client
