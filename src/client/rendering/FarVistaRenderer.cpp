/*
 * Streams coarse 256-voxel tiles around the eye and draws them. Update sends missing tiles to a
 * scheduler, builder threads take keys from it and push finished meshes onto a locked queue, and
 * Integrate turns a few of those per frame into GPU meshes. Evict drops tiles the eye has left
 * behind. Render asks PlanTiles what to draw of each resident tile, then draws terrain and shells
 * first and water second. The tile map belongs to the main thread; builders share only the
 * scheduler, the completion queue and the callbacks. The time must be fed before Update, which
 * stamps it on new tiles as their fade start.
 */
#include "client/rendering/FarVistaRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "client/rendering/FadeRamp.hpp"
#include "client/rendering/FarVistaShaders.hpp"
#include "client/rendering/GlThread.hpp"
#include "client/rendering/RenderOrder.hpp"
#include "core/IntMath.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "platform/ThreadName.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace FarVistaDetail {

// The default error sink. Builder threads call it directly, so a replacement sink must also cope
// with calls from several threads at once.
void WriteFarTileError(std::string_view line)
{
    // One write, so lines of the two builders do not interleave.
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Smoothstep clamped to 0..1. The first test is written negated so that NaN also lands on 0. For t
// = 0.25 the result is 0.0625 * 2.5 = 0.15625.
float SmoothUnit(double t)
{
    if (!(t > 0.0))
        return 0.0f;
    if (t >= 1.0)
        return 1.0f;
    return static_cast<float>(t * t * (3.0 - 2.0 * t));
}

// The larger of the two axis distances, so a radius describes a square of tiles: (3, -5) lies 5
// tiles from (0, 0).
std::int64_t ChebyshevTiles(const World::TileKey& a, const World::TileKey& b)
{
    return std::max(std::abs(a.X - b.X), std::abs(a.Z - b.Z));
}

// glUniform calls write to the program in use, so the caller must have made this program current
// first; the same holds for SetFog.
void SetVec3(ShaderProgram& program, const char* name, const glm::vec3& v)
{
    glUniform3f(program.Location(name), v.x, v.y, v.z);
}

void SetFog(ShaderProgram& program, const FogSettings& fog)
{
    SetVec3(program, "uFogColor", fog.Color);
    glUniform1f(program.Location("uFogStart"), fog.Start);
    glUniform1f(program.Location("uFogEnd"), fog.End);
}

} // namespace FarVistaDetail

// The focus is in tile units, so its floor is the tile under the eye. The limit matches the one in
// Evict: with a keep radius of 9 around (0, 0), key (9, -9) is still wanted and (10, 0) is stale.
bool FarVistaRenderer::TileStaleness::operator()(const Key& key, const World::WorkFocus& focus) const
{
    const Key centre{Core::SaturatingFloor<std::int64_t>(focus.X), Core::SaturatingFloor<std::int64_t>(focus.Z)};
    return FarVistaDetail::ChebyshevTiles(key, centre) > KeepRadius;
}

// The lambdas hold the shared pointers by value, which keeps the world alive for as long as
// builders may call into it. A null structures pointer is allowed and gives tiles without shells;
// outdoor is dereferenced on each call and must not be null.
FarVistaRenderer::FarVistaRenderer(std::shared_ptr<const WorldGen::Outdoor::OutdoorWorld> outdoor,
                                   std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures,
                                   std::int32_t threads, std::int32_t loadRadius, std::int32_t keepRadius)
    : FarVistaRenderer(
          [outdoor, structures](std::int64_t x, std::int64_t z) { return BuildTile(*outdoor, structures.get(), x, z); },
          [outdoor](std::int64_t x, std::int64_t z) { return static_cast<float>(outdoor->GroundHeight(x, z)); },
          threads, loadRadius, keepRadius)
{}

// The keep radius is forced to at least one tile more than the load radius, so a tile at the edge
// is not evicted and rebuilt when the eye steps back and forth over a border: load 8 with keep 8
// becomes keep 9. The scheduler's staleness test copies m_keepRadius, so that member must stay
// declared before m_scheduler.
FarVistaRenderer::FarVistaRenderer(TileBuilder builder, GroundFn ground, std::int32_t threads, std::int32_t loadRadius,
                                   std::int32_t keepRadius, ErrorSink errorSink)
    : m_builder(std::move(builder)),
      m_ground(std::move(ground)),
      m_errorSink(errorSink ? std::move(errorSink) : ErrorSink(FarVistaDetail::WriteFarTileError)),
      m_loadRadius(loadRadius),
      m_keepRadius(std::max(keepRadius, loadRadius + 1)),
      m_scheduler(World::TilePriorityOrder{}, TileStaleness{m_keepRadius}, World::TilePriorityOrder{})
{
    // Checked before the first thread starts: throwing with joinable threads in the vector would
    // terminate the program.
    if (!m_builder)
        throw Core::ArgumentNullError("builder");
    const std::int32_t count = std::max(1, threads);
    m_threads.reserve(static_cast<std::size_t>(count));
    // Threads start last, when every member is initialized, because RunBuilder uses the scheduler,
    // the sink and the completion queue at once.
    for (std::int32_t i = 0; i < count; ++i)
        m_threads.emplace_back([this, i] { RunBuilder(i); });
}

// Static and free of renderer state, since several builders may run it at the same time. It only
// reads the world objects it is given.
FarTileMesh FarVistaRenderer::BuildTile(const WorldGen::Outdoor::OutdoorWorld& outdoor,
                                        const WorldGen::Structures::StructurePopulator* structures, std::int64_t tileX,
                                        std::int64_t tileZ)
{
    const WorldGen::Tiers::ZoneCellInfo zone = outdoor.Zones().GetZone(tileX, tileZ);
    // A tile is exactly one zone cell, so a single ground material serves the whole tile.
    const std::uint16_t ground = FarTileMesher::MaterialFor(zone.Kind);
    std::vector<FarTileMesher::Shell> shells;
    if (structures != nullptr && structures->StampsBuildings())
        for (const WorldGen::Structures::BuildingShell& shell : structures->GetBuildingShells(tileX, tileZ)) {
            const WorldGen::Structures::VoxelBox& b = shell.Bounds;
            shells.push_back({b.MinX, b.MinY, b.MinZ, b.MaxX, b.MaxY, b.MaxZ, shell.ColorMaterial});
        }
    // Rail decks in shallow cuttings keep the coarse ground from covering them: the probe looks
    // 16 voxels beyond the tile.
    const std::int64_t x0 = tileX * 256, z0 = tileZ * 256;
    // x0 + 255 is the tile's last column, so tile 1 probes from 240 to 527 on that axis.
    const WorldGen::Transit::RailNetworkGen::SurfaceCutPtr cut =
        outdoor.RailGeometry().SurfaceCutProbe(x0 - 16, z0 - 16, x0 + 255 + 16, z0 + 255 + 16);
    // The shared "no cut" result becomes an empty function, so the mesher can tell a tile without
    // cuttings from one whose columns must be probed.
    const FarTileMesher::RailCutFn railCut =
        cut == WorldGen::Transit::RailNetworkGen::NoSurfaceCut() ? FarTileMesher::RailCutFn{} : *cut;
    return FarTileMesher::Build(
        tileX, tileZ, [&outdoor](std::int64_t x, std::int64_t z) { return outdoor.GroundHeight(x, z); }, ground, shells,
        railCut);
}

// The loop of one builder thread; it ends when TryDequeue returns false. Each key taken yields
// exactly one completion, even if the build throws, because Integrate clears Pending only when a
// completion arrives.
void FarVistaRenderer::RunBuilder(std::int32_t index)
{
    Platform::SetCurrentThreadName("FarTileBuilder" + std::to_string(index));
    Key key;
    while (m_scheduler.TryDequeue(key)) {
        FarTileMeshPtr mesh;
        try {
            mesh = std::make_shared<const FarTileMesh>(m_builder(key.X, key.Z));
        } catch (const std::exception& e) {
            m_errorSink("far tile (" + std::to_string(key.X) + "," + std::to_string(key.Z) + "): " + e.what());
        } catch (...) {
            m_errorSink("far tile (" + std::to_string(key.X) + "," + std::to_string(key.Z) + "): unknown error");
        }
        // A failed build is delivered as the empty mesh. The tile then counts as finished with
        // nothing to draw, and it is not requested again while it stays tracked.
        if (mesh == nullptr)
            mesh = FarTileMesh::Empty();
        // The lock is taken only after the build, so builders and the main thread never wait on
        // each other for longer than a queue operation.
        std::lock_guard lock(m_completionMutex);
        m_completions.push_back({std::move(mesh), key});
    }
}

void FarVistaRenderer::Update(const glm::dvec3& eye, const glm::vec3& forward)
{
    const Key eyeTile{FarTileGrid::TileOf(eye.x), FarTileGrid::TileOf(eye.z)};
    glm::vec3 direction(0.0f);
    // Normalizing a zero vector would give NaN, so a vanishing forward vector leaves the direction
    // at zero instead.
    if (glm::dot(forward, forward) > 1e-6f)
        direction = glm::normalize(forward);
    World::WorkFocus focus;
    // The focus is measured in tiles, not voxels: eye.x = 640 gives 2.5. Only the horizontal part
    // of the direction is passed on, so looking straight down favours no side.
    focus.X = static_cast<float>(eye.x / 256.0);
    focus.Z = static_cast<float>(eye.z / 256.0);
    focus.ForwardX = direction.x;
    focus.ForwardZ = direction.z;
    m_scheduler.SetFocus(focus);

    // Both optionals start empty, so the first call always scans and runs Evict.
    if (m_scannedTile != eyeTile || !m_scanComplete) {
        m_wanted.clear();
        for (std::int64_t dz = -m_loadRadius; dz <= m_loadRadius; ++dz)
            for (std::int64_t dx = -m_loadRadius; dx <= m_loadRadius; ++dx) {
                const Key key{eyeTile.X + dx, eyeTile.Z + dz};
                if (!m_tiles.contains(key))
                    m_wanted.push_back(key);
            }
        // Nearest tiles come first, so the request cap below cuts off the farthest ones.
        // Subtracting the eye tile before narrowing keeps the 32-bit values small even far from
        // the world origin.
        std::stable_sort(m_wanted.begin(), m_wanted.end(), [&](const Key& a, const Key& b) {
            return RenderOrder::TileDistanceSquared(static_cast<std::int32_t>(a.X - eyeTile.X),
                                                    static_cast<std::int32_t>(a.Z - eyeTile.Z), 0, 0) <
                   RenderOrder::TileDistanceSquared(static_cast<std::int32_t>(b.X - eyeTile.X),
                                                    static_cast<std::int32_t>(b.Z - eyeTile.Z), 0, 0);
        });
        const std::size_t taken = std::min<std::size_t>(m_wanted.size(), MaxNewRequestsPerUpdate);
        for (std::size_t i = 0; i < taken; ++i) {
            // The new entry starts out Pending, and its mere presence keeps later scans from
            // requesting the tile again.
            m_tiles.try_emplace(m_wanted[i]);
            m_scheduler.TryEnqueue(m_wanted[i]);
        }
        m_scannedTile = eyeTile;
        // With a load radius of 16 there are 33 * 33 = 1089 tiles, so the first scans at a
        // standstill request 512, 512 and 65, and the third one completes.
        m_scanComplete = taken == m_wanted.size();
    }

    Integrate();
    // The set of tiles out of range depends only on the eye's tile. Evicted tiles lie beyond the
    // keep radius and so outside the load radius, which is why eviction does not invalidate a
    // completed scan.
    if (m_evictedTile != eyeTile) {
        Evict(eyeTile);
        m_evictedTile = eyeTile;
    }
}

// Only real uploads count against the frame's budget; completions for evicted tiles and empty
// meshes are used up for free. The mutex is released before any GL work.
void FarVistaRenderer::Integrate()
{
    std::int32_t uploads = 0;
    while (uploads < UploadsPerFrame) {
        Completion done;
        {
            std::lock_guard lock(m_completionMutex);
            if (m_completions.empty())
                return;
            done = std::move(m_completions.front());
            m_completions.pop_front();
        }
        // A tile can be evicted while a builder is working on it; Cancel does not recall a
        // finished mesh, so a completion without an entry is simply dropped.
        const auto it = m_tiles.find(done.Tile);
        if (it == m_tiles.end())
            continue;
        Tile& tile = it->second;
        // A tile evicted and requested again during its build can receive two completions.
        // Clearing the old mesh first keeps the counters right and releases its GL objects before
        // the new upload.
        Forget(tile);
        tile.Pending = false;
        if (done.Mesh->Indices.empty())
            continue;
        tile.Gpu = std::make_unique<FarTileMeshGpu>(*done.Mesh);
        tile.Resident = true;
        tile.WaterIndexCount = done.Mesh->WaterIndexCount;
        tile.MinY = done.Mesh->MinY;
        tile.MaxY = done.Mesh->MaxY;
        tile.FadeStart = m_nowSeconds;
        ++m_residentCount;
        m_residentVertices += static_cast<std::int64_t>(done.Mesh->Vertices.size());
        ++uploads;
    }
}

// Takes the tile's share out of the resident counters and then frees its mesh. The vertex count
// must be read before the GPU object is reset. Calling it on a tile without a mesh changes no
// counter.
void FarVistaRenderer::Forget(Tile& tile)
{
    if (tile.Resident) {
        --m_residentCount;
        m_residentVertices -= tile.Gpu != nullptr ? tile.Gpu->VertexCount() : 0;
    }
    if (tile.Gpu != nullptr)
        tile.Gpu->Dispose();
    tile.Gpu.reset();
    tile.Resident = false;
    tile.WaterIndexCount = 0;
    tile.MinY = tile.MaxY = 0.0f;
}

void FarVistaRenderer::Evict(const Key& eyeTile)
{
    m_removals.clear();
    // Keys are gathered first and erased afterwards, because erasing inside this loop would
    // invalidate its iterator.
    for (const auto& [key, tile] : m_tiles)
        if (FarVistaDetail::ChebyshevTiles(key, eyeTile) > m_keepRadius)
            m_removals.push_back(key);
    for (const Key& key : m_removals) {
        Tile& tile = m_tiles.at(key);
        if (tile.Pending)
            m_scheduler.Cancel(key);
        Forget(tile);
        m_tiles.erase(key);
    }
}

// A result of 0 means every tile in the square has been answered. Empty and failed tiles count as
// answered too, since Integrate clears their Pending flag.
std::int32_t FarVistaRenderer::PendingWithin(double x, double z, std::int32_t radius) const
{
    const Key centre{FarTileGrid::TileOf(x), FarTileGrid::TileOf(z)};
    std::int32_t count = 0;
    for (std::int64_t dz = -radius; dz <= radius; ++dz)
        for (std::int64_t dx = -radius; dx <= radius; ++dx) {
            const auto it = m_tiles.find({centre.X + dx, centre.Z + dz});
            if (it == m_tiles.end() || it->second.Pending)
                ++count;
        }
    return count;
}

const FarVistaRenderer::Tile* FarVistaRenderer::Find(const Key& key) const
{
    const auto it = m_tiles.find(key);
    return it == m_tiles.end() ? nullptr : &it->second;
}

// NaN marks a tile that never had an upload. A start time later than now gives 0, and 0.15 s after
// the start the alpha is 0.5.
float FarVistaRenderer::FadeAlphaAt(double fadeStart, double now)
{
    if (std::isnan(fadeStart))
        return 1.0f;
    return FarVistaDetail::SmoothUnit((now - fadeStart) / FadeInSeconds);
}

float FarVistaRenderer::TileFadeAlpha(const Tile& tile) const
{
    return FadeAlphaAt(tile.FadeStart, m_nowSeconds);
}

float FarVistaRenderer::TileDetailCut(std::int64_t tileX, std::int64_t tileZ, const glm::dvec3& eye, float detailRadius,
                                      const ReadinessFn& readiness)
{
    // The negated test also sends a NaN radius to 0.
    if (!(detailRadius > 0.0f))
        return 0.0f;
    const double farthest = std::sqrt(FarTileGrid::FarthestDistanceSqToTile(tileX, tileZ, eye.x, eye.z));
    float cut = FadeRamp::DetailDistanceAlpha(static_cast<float>(farthest), detailRadius, FadeRamp::DetailBand);
    // Readiness can only lower the cut, and it is asked only when distance alone gives one: 0.8
    // with a readiness of 0.5 becomes 0.5.
    if (cut > 0.0f && readiness)
        cut = std::min(cut, readiness(tileX, tileZ));
    return cut;
}

// Rises smoothly from 0 at 2 voxels below the ground to 1 at 6 voxels; at a depth of 4 it is 0.5.
float FarVistaRenderer::UndergroundFactor(float ground, double eyeY)
{
    const double depth = static_cast<double>(ground) - eyeY;
    if (!(depth > 2.0))
        return 0.0f;
    return FarVistaDetail::SmoothUnit((depth - 2.0) * 0.25);
}

// Full weight up to 256 voxels, none from 640 on, and a smoothstep between. At 448 the weight is
// 0.5, so with an underground factor of 0.5 the result is 0.25.
float FarVistaRenderer::Suppression(double distance, float underground)
{
    if (!(underground > 0.0f))
        return 0.0f;
    double w = 0.0;
    if (distance <= 256.0)
        w = 1.0;
    else if (distance < 640.0)
        w = 1.0 - static_cast<double>(FarVistaDetail::SmoothUnit((distance - 256.0) / 384.0));
    return static_cast<float>(w) * underground;
}

// Works only on its arguments and touches no GL state. The output order is that of the hash map,
// not of distance.
void FarVistaRenderer::PlanTiles(const TileMap& tiles, const Frustum& frustum, const glm::dvec3& eye,
                                 float detailRadius, const ReadinessFn& readiness, float underground, double nowSeconds,
                                 std::vector<TileDraw>& output)
{
    output.clear();
    for (const auto& [key, tile] : tiles) {
        if (!tile.Resident)
            continue;
        const double x0 = static_cast<double>(key.X * FarTileGrid::TileSize);
        const double z0 = static_cast<double>(key.Z * FarTileGrid::TileSize);
        // The eye is subtracted in double precision before narrowing, since large world
        // coordinates would lose their fine digits as floats. The frustum is therefore tested in
        // eye-relative space.
        const glm::vec3 min(static_cast<float>(x0 - eye.x), static_cast<float>(tile.MinY - eye.y),
                            static_cast<float>(z0 - eye.z));
        const glm::vec3 max = min + glm::vec3(256.0f, tile.MaxY - tile.MinY, 256.0f);
        if (!frustum.IntersectsAabb(min, max))
            continue;
        TileDraw draw;
        draw.Tile = key;
        draw.Fade = FadeAlphaAt(tile.FadeStart, nowSeconds);
        draw.Cut = TileDetailCut(key.X, key.Z, eye, detailRadius, readiness);
        const double distanceSq = FarTileGrid::DistanceSqToTile(key.X, key.Z, eye.x, eye.z);
        const float s = Suppression(std::sqrt(distanceSq), underground);
        // Above the full cut the flags stay false, but the tile is still output and still counts
        // as visible.
        if (draw.Cut <= FullCut) {
            // Suppression fades terrain and water only. With s = 1 the terrain alpha is 0, which
            // switches both off, while the shells depend only on their distance.
            draw.TerrainAlpha = s > 0.0f ? (1.0f - s) * draw.Fade : draw.Fade;
            draw.Terrain = draw.TerrainAlpha > 0.0f;
            draw.Water = draw.Terrain && tile.WaterIndexCount > 0;
            draw.Shells = distanceSq > ShellNearSq;
        }
        output.push_back(draw);
    }
}

// Called from Render, where the GL context is current, so the constructor needs no context. The
// terrain program stands for all three objects.
void FarVistaRenderer::EnsurePrograms()
{
    if (m_terrainProgram)
        return;
    const std::string vertex = FarVistaShaders::VertexSource();
    m_terrainProgram.emplace(vertex, FarVistaShaders::TerrainFragmentSource(), "farvista");
    m_waterProgram.emplace(vertex, FarVistaShaders::WaterFragmentSource(), "farwater");
    m_palette.emplace();
}

void FarVistaRenderer::Render(const Frustum& frustum, const glm::dvec3& eye, const glm::mat4& viewProj,
                              const SceneLighting& lighting, const FogSettings& fog, float windowGlow,
                              float detailRadius, const ReadinessFn& readiness, float time, const glm::vec3& skyHorizon,
                              const glm::vec3& skyZenith, float sunDisc)
{
    KESTRELMOOR_ASSERT_GL_THREAD();
    EnsurePrograms();
    // These pointers lead into m_draws, so they are cleared before PlanTiles rebuilds that list.
    // It must not change again until the water pass is done.
    m_waterDraws.clear();
    float underground = 0.0f;
    // Flooring before the cast picks the right column at negative coordinates: -0.5 belongs to
    // column -1, while a plain cast would give 0.
    if (m_ground)
        underground = UndergroundFactor(
            m_ground(static_cast<std::int64_t>(std::floor(eye.x)), static_cast<std::int64_t>(std::floor(eye.z))),
            eye.y);
    PlanTiles(m_tiles, frustum, eye, detailRadius, readiness, underground, m_nowSeconds, m_draws);
    m_visibleCount = static_cast<std::int32_t>(m_draws.size());

    ShaderProgram& terrain = *m_terrainProgram;
    glUseProgram(terrain.Handle());
    m_palette->Bind(GL_TEXTURE0);
    glUniform1i(terrain.Location("uPalette"), 0);
    glUniformMatrix4fv(terrain.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    FarVistaDetail::SetVec3(terrain, "uSunDir", lighting.SunDir);
    FarVistaDetail::SetVec3(terrain, "uSunColor", lighting.SunColor);
    FarVistaDetail::SetVec3(terrain, "uAmbient", lighting.Ambient);
    FarVistaDetail::SetFog(terrain, fog);
    glUniform1f(terrain.Location("uWindowGlow"), windowGlow);
    glUniform1f(terrain.Location("uGlowBoost"), lighting.EmissiveBoost);
    glUniform1i(terrain.Location("uGlowMat"), Core::Voxels::MaterialIds::WindowLit);
    const std::int32_t origin = terrain.Location("uTileOrigin");
    const std::int32_t worldOrigin = terrain.Location("uTileWorldOrigin");
    const std::int32_t fade = terrain.Location("uFadeAlpha");
    const std::int32_t cut = terrain.Location("uDetailCut");
    // Sends two origins per tile: one relative to the eye, for position and distance, and one in
    // world space, for patterns that must stay fixed as the eye moves. The vertices carry absolute
    // heights, hence -eye.y and a world y of 0.
    const auto setOrigins = [&eye](std::int32_t rel, std::int32_t world, const Key& key) {
        const double x0 = static_cast<double>(key.X * FarTileGrid::TileSize);
        const double z0 = static_cast<double>(key.Z * FarTileGrid::TileSize);
        glUniform3f(rel, static_cast<float>(x0 - eye.x), static_cast<float>(-eye.y), static_cast<float>(z0 - eye.z));
        glUniform3f(world, static_cast<float>(x0), 0.0f, static_cast<float>(z0));
    };
    for (const TileDraw& draw : m_draws) {
        const FarTileMeshGpu* gpu = m_tiles.at(draw.Tile).Gpu.get();
        if (gpu == nullptr)
            continue;
        setOrigins(origin, worldOrigin, draw.Tile);
        glUniform1f(fade, draw.Fade);
        if (draw.Terrain) {
            glUniform1f(fade, draw.TerrainAlpha);
            glUniform1f(cut, draw.Cut);
            gpu->DrawTerrain();
            // Back to the tile's own fade, so the shells drawn next are not dimmed by the
            // underground suppression.
            glUniform1f(fade, draw.Fade);
            if (draw.Water)
                m_waterDraws.push_back(&draw);
        }
        if (draw.Shells) {
            glUniform1f(cut, draw.Cut);
            gpu->DrawShells();
        }
        glUniform1f(cut, 0.0f);
    }
    glUniform1f(fade, 1.0f);
    glUniform1f(cut, 0.0f);

    // Water waits until all terrain and shells are drawn, so the program and the culling state
    // change only once per frame.
    if (!m_waterDraws.empty()) {
        // Water is seen from both sides.
        glDisable(GL_CULL_FACE);
        ShaderProgram& water = *m_waterProgram;
        glUseProgram(water.Handle());
        // Uniforms belong to a program, so this one needs its own sampler, matrix and lighting
        // values. The palette texture itself is still bound to unit 0.
        glUniform1i(water.Location("uPalette"), 0);
        glUniformMatrix4fv(water.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        FarVistaDetail::SetVec3(water, "uSunDir", lighting.SunDir);
        FarVistaDetail::SetVec3(water, "uSunColor", lighting.SunColor);
        FarVistaDetail::SetFog(water, fog);
        glUniform1f(water.Location("uTime"), time);
        FarVistaDetail::SetVec3(water, "uSkyHorizon", skyHorizon);
        FarVistaDetail::SetVec3(water, "uSkyZenith", skyZenith);
        glUniform1f(water.Location("uSunDisc"), sunDisc);
        const std::int32_t waterOrigin = water.Location("uTileOrigin");
        const std::int32_t waterWorld = water.Location("uTileWorldOrigin");
        const std::int32_t waterFade = water.Location("uFadeAlpha");
        const std::int32_t waterCut = water.Location("uDetailCut");
        for (const TileDraw* draw : m_waterDraws) {
            setOrigins(waterOrigin, waterWorld, draw->Tile);
            glUniform1f(waterFade, draw->TerrainAlpha);
            glUniform1f(waterCut, draw->Cut);
            m_tiles.at(draw->Tile).Gpu->DrawWater();
        }
        glUniform1f(waterFade, 1.0f);
        glUniform1f(waterCut, 0.0f);
        // Culling is switched on without restoring a saved state, so callers should expect it
        // enabled after a frame with water.
        glEnable(GL_CULL_FACE);
    }
    // Unbinding keeps later index buffer bindings from being recorded in the last tile's vertex
    // array.
    glBindVertexArray(0);
}

// Also run by the destructor, so the renderer must be destroyed on the GL thread.
void FarVistaRenderer::Dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Shutdown must come before the joins, because the builders loop until TryDequeue returns
    // false. A build in progress is waited for, and the scheduler is disposed only once no thread
    // can use it.
    m_scheduler.Shutdown();
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
    m_threads.clear();
    for (auto& [key, tile] : m_tiles)
        if (tile.Gpu != nullptr)
            tile.Gpu->Dispose();
    m_tiles.clear();
    m_residentCount = 0;
    m_residentVertices = 0;
    if (m_terrainProgram)
        m_terrainProgram->Dispose();
    if (m_waterProgram)
        m_waterProgram->Dispose();
    if (m_palette)
        m_palette->Dispose();
    m_scheduler.Dispose();
}

} // namespace Kestrelmoor::Client::Rendering
