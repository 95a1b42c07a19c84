#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/FarTileMesh.hpp"
#include "client/rendering/FarTileMeshGpu.hpp"
#include "client/rendering/FogSettings.hpp"
#include "client/rendering/Frustum.hpp"
#include "client/rendering/MaterialPalette.hpp"
#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/ShaderProgram.hpp"
#include "client/world/TileKey.hpp"
#include "client/world/WorkPriority.hpp"
#include "client/world/WorkScheduler.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
class OutdoorWorld;
}
namespace Kestrelmoor::WorldGen::Structures {
class StructurePopulator;
}

namespace Kestrelmoor::Client::Rendering {

// The world beyond the chunk meshes: one coarse tile of terrain, water and building shells per
// 256-voxel zone cell, out to the load radius. Two "FarTileBuilder" threads build the tiles from
// the generator's answers (never from chunks); the main thread streams, uploads and draws them,
// stepping aside where chunk detail has faded in through the complementary screen-door cut.
//
// Everything but the builder threads belongs to the main thread, where the GL context is current.
class FarVistaRenderer {
public:
    using Key = World::TileKey;
    // Builds one tile (builder threads).
    using TileBuilder = std::function<FarTileMesh(std::int64_t tileX, std::int64_t tileZ)>;
    // The ground height of a column (main thread, for the eye only).
    using GroundFn = std::function<float(std::int64_t x, std::int64_t z)>;
    using ReadinessFn = std::function<float(std::int64_t tileX, std::int64_t tileZ)>;
    using ErrorSink = std::function<void(std::string_view)>;

    static constexpr std::int32_t UploadsPerFrame = 6;
    static constexpr std::int32_t MaxNewRequestsPerUpdate = 512;
    static constexpr std::int32_t BuilderThreads = 2;
    // Above this cut the chunk detail covers the whole tile.
    static constexpr float FullCut = 31.0f / 32.0f;
    // Shells nearer than 96 voxels are left to the chunks.
    static constexpr double ShellNearSq = 96.0 * 96.0;
    static constexpr float FadeInSeconds = 0.3f;

    // One tracked tile. The counts and extent are the integrated mesh's (zero without one).
    struct Tile {
        std::unique_ptr<FarTileMeshGpu> Gpu;
        double FadeStart = std::numeric_limits<double>::quiet_NaN();
        bool Pending = true;
        bool Resident = false;
        std::int32_t WaterIndexCount = 0;
        float MinY = 0.0f;
        float MaxY = 0.0f;
    };
    using TileMap = std::unordered_map<Key, Tile>;

    // What the frame draws of one visible tile.
    struct TileDraw {
        Key Tile;
        float Fade = 1.0f;         // the tile's own fade-in
        float Cut = 0.0f;          // the chunk detail's coverage
        float TerrainAlpha = 0.0f; // 0: no terrain (nor water)
        bool Terrain = false;
        bool Water = false;
        bool Shells = false;
    };

    // The tiles of a generated world, with `threads` builders (at least one); its buildings come
    // from the structures stage, when there is one.
    FarVistaRenderer(std::shared_ptr<const WorldGen::Outdoor::OutdoorWorld> outdoor,
                     std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures, std::int32_t threads,
                     std::int32_t loadRadius, std::int32_t keepRadius);
    // Any tile builder and eye ground (tests and benchmarks); failed builds go to `errorSink`
    // (standard error by default).
    FarVistaRenderer(TileBuilder builder, GroundFn ground, std::int32_t threads, std::int32_t loadRadius,
                     std::int32_t keepRadius, ErrorSink errorSink = {});
    ~FarVistaRenderer() { Dispose(); }
    FarVistaRenderer(const FarVistaRenderer&) = delete;
    FarVistaRenderer& operator=(const FarVistaRenderer&) = delete;

    // One tile of the world as the builders make it: ground from the outdoor world, the zone's
    // ground material, and the shells of the zone cell's buildings while the structures stage
    // stamps them into the voxels (a shell of a building that is not there would stand in the
    // distance and vanish on approach).
    static FarTileMesh BuildTile(const WorldGen::Outdoor::OutdoorWorld& outdoor,
                                 const WorldGen::Structures::StructurePopulator* structures, std::int64_t tileX,
                                 std::int64_t tileZ);

    // Per frame, main thread.
    void FeedNowSeconds(double seconds) { m_nowSeconds = seconds; }
    void Update(const glm::dvec3& eye, const glm::vec3& forward);
    void Render(const Frustum& frustum, const glm::dvec3& eye, const glm::mat4& viewProj, const SceneLighting& lighting,
                const FogSettings& fog, float windowGlow, float detailRadius, const ReadinessFn& readiness, float time,
                const glm::vec3& skyHorizon, const glm::vec3& skyZenith, float sunDisc);

    // Tiles within Chebyshev `radius` of the tile under (x, z) that are not tracked or still pending.
    std::int32_t PendingWithin(double x, double z, std::int32_t radius) const;
    std::int32_t ResidentCount() const { return m_residentCount; }
    std::int64_t ResidentVertexCount() const { return m_residentVertices; }
    std::int32_t VisibleCount() const { return m_visibleCount; }
    std::int32_t TrackedCount() const { return static_cast<std::int32_t>(m_tiles.size()); }
    std::int32_t LoadRadius() const { return m_loadRadius; }
    std::int32_t KeepRadius() const { return m_keepRadius; }
    const Tile* Find(const Key& key) const;

    // 1 before the first upload, then the smoothstep of the time since it over 0.3 s.
    float TileFadeAlpha(const Tile& tile) const;
    static float FadeAlphaAt(double fadeStart, double now);
    // How much of the tile the chunk detail covers: 0 for a detail radius <= 0, else the detail's
    // alpha at the tile's farthest corner, capped by the tile's readiness when one is given.
    static float TileDetailCut(std::int64_t tileX, std::int64_t tileZ, const glm::dvec3& eye, float detailRadius,
                               const ReadinessFn& readiness);
    // The eye's depth factor: 0 unless the ground at the eye lies more than 2 voxels above it.
    static float UndergroundFactor(float ground, double eyeY);
    // The terrain suppression of a tile at `distance` voxels for depth factor u.
    static float Suppression(double distance, float underground);
    // The visible tiles of the frame and what to draw of each.
    static void PlanTiles(const TileMap& tiles, const Frustum& frustum, const glm::dvec3& eye, float detailRadius,
                          const ReadinessFn& readiness, float underground, double nowSeconds,
                          std::vector<TileDraw>& output);

    // Stops and joins the builders, then releases every GL object. Safe twice.
    void Dispose();

private:
    struct TileStaleness {
        static constexpr bool FocusOnly = true; // the keep radius is fixed when the renderer is made
        std::int32_t KeepRadius;
        bool operator()(const Key& key, const World::WorkFocus& focus) const;
    };
    using Scheduler = World::WorkScheduler<Key, World::TilePriorityOrder, TileStaleness, World::TilePriorityOrder>;
    struct Completion {
        FarTileMeshPtr Mesh;
        Key Tile;
    };

    void RunBuilder(std::int32_t index);
    void Integrate();
    void Evict(const Key& eyeTile);
    void EnsurePrograms();
    void Forget(Tile& tile);

    TileBuilder m_builder;
    GroundFn m_ground;
    ErrorSink m_errorSink;
    std::int32_t m_loadRadius;
    std::int32_t m_keepRadius;

    TileMap m_tiles;
    Scheduler m_scheduler;
    std::mutex m_completionMutex;
    std::deque<Completion> m_completions;
    std::vector<std::thread> m_threads;

    std::optional<ShaderProgram> m_terrainProgram;
    std::optional<ShaderProgram> m_waterProgram;
    std::optional<MaterialPalette> m_palette;

    // Scratch lists reused every frame.
    std::vector<Key> m_wanted;
    std::vector<Key> m_removals;
    std::vector<TileDraw> m_draws;
    std::vector<const TileDraw*> m_waterDraws;

    // The request scan is repeated only when the eye has changed tile or the last one left tiles
    // unrequested; nothing else adds a missing tile.
    std::optional<Key> m_scannedTile;
    bool m_scanComplete = false;
    std::optional<Key> m_evictedTile;

    double m_nowSeconds = 0.0;
    std::int32_t m_residentCount = 0;
    std::int64_t m_residentVertices = 0;
    std::int32_t m_visibleCount = 0;
    bool m_disposed = false;
};

} // namespace Kestrelmoor::Client::Rendering
