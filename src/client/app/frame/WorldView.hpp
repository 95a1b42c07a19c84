#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <glm/vec3.hpp>

#include "client/rendering/ChunkRenderManager.hpp"
#include "client/rendering/FarVistaRenderer.hpp"
#include "client/world/IChunkSource.hpp"
#include "client/world/SightFieldBuilder.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
class OutdoorWorld;
}
namespace Kestrelmoor::WorldGen::Structures {
class StructurePopulator;
}

namespace Kestrelmoor::Client {

struct ClientOptions;
class AppClock;

// The chunk renderer of the built world and the world's sight field. The world build makes,
// hands over and configures the renderer; the frame composition feeds it the eye and draws its
// passes. Main thread, GL context current from Build to Release.
class WorldView {
public:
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
    // The far vista of a generated world (none for the development world): kept over a hand-off
    // when there is one, else made anew for `outdoor` and its structures stage; none without it.
    void SetUpVista(std::shared_ptr<const WorldGen::Outdoor::OutdoorWorld> outdoor,
                    std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures, bool handedOver);
    // Stops the mesher and tile builder threads and releases the GL objects; safe before Build and
    // twice.
    void Release();

    bool HasWorld() const { return m_chunks.has_value(); }
    Rendering::ChunkRenderManager* Chunks() { return m_chunks ? &*m_chunks : nullptr; }
    Rendering::FarVistaRenderer* Vista() { return m_vista.get(); }
    const World::SightFieldBuilder* SightFieldBuilder() const { return m_sightField.get(); }

    // The frame's sight-field step, before streaming: rebuilds the field around the eye when it
    // has moved far enough, and logs one "[occl]" line for each new field.
    void UpdateSightField(const glm::dvec3& eye);

    // Logs, once per renderer, the frame at which every chunk within NearRing of the eye is drawn.
    void LogNearRingOnce(const glm::dvec3& eye, double clockSeconds, std::int32_t frameCounter);

private:
    const ClientOptions& m_options;
    const AppClock& m_clock;
    std::optional<Rendering::ChunkRenderManager> m_chunks;
    std::unique_ptr<Rendering::FarVistaRenderer> m_vista;
    std::shared_ptr<World::SightFieldBuilder> m_sightField;
    std::int64_t m_sightFieldLogged = 0;
    double m_loadSeconds = 0.0;
    bool m_nearRingLogged = false;
};

} // namespace Kestrelmoor::Client
