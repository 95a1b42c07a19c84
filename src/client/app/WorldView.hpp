#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <glm/vec3.hpp>

#include "client/rendering/ChunkRenderManager.hpp"
#include "client/world/IChunkSource.hpp"

namespace Kestrelmoor::Client {

struct ClientOptions;

// The chunk renderer of the built world: made for the world's source the first frame that sees
// it, released when the world goes. The frame composition feeds it the eye and draws its passes.
// Main thread, GL context current between Follow and Release.
class WorldView {
public:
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

    // Logs, once per renderer, the frame at which every chunk within NearRing of the eye is drawn.
    void LogNearRingOnce(const glm::dvec3& eye, double clockSeconds, std::int32_t frameCounter);

private:
    const ClientOptions& m_options;
    std::shared_ptr<World::IChunkSource> m_source;
    std::optional<Rendering::ChunkRenderManager> m_chunks;
    double m_loadSeconds = 0.0;
    bool m_nearRingLogged = false;
};

} // namespace Kestrelmoor::Client
