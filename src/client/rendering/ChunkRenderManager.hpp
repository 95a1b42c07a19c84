#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/ChunkMeshGpu.hpp"
#include "client/rendering/ChunkMeshWorkers.hpp"
#include "client/rendering/ChunkUploadBudget.hpp"
#include "client/rendering/EmissiveLights.hpp"
#include "client/rendering/MicroPropInstance.hpp"
#include "client/rendering/FogSettings.hpp"
#include "client/rendering/Frustum.hpp"
#include "client/rendering/MaterialPalette.hpp"
#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/ShaderProgram.hpp"
#include "client/world/IChunkSource.hpp"
#include "client/world/WorkScheduler.hpp"
#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client::Rendering {

class WaterRenderer;

// Keeps the meshes of the chunks around the camera resident on the GPU and draws them. Every
// frame, on the main thread, Update decides which chunks are wanted around the eye, queues the
// missing ones for the mesher threads, uploads a frame-time-dependent number of finished meshes
// and evicts what has left the area or exceeds the video-memory budget; the passes then draw the
// resident meshes into the shadow map, the lit scene and the transparent surfaces.
//
// Everything but the mesher threads belongs to the main thread, where the GL context is current:
// the entries, the lists, the counters and every GL object.
class ChunkRenderManager {
public:
    using Coord = Core::Worlds::ChunkCoord;
    using GroundHeightFn = std::function<float(float x, float z)>;
    using PenaltyFn = std::function<float(const Coord&)>;

    static constexpr std::int32_t ResumeRing = 6;
    static constexpr std::int32_t MaxNewRequestsPerUpdate = 512;
    static constexpr std::int32_t EyeJumpThreshold = 4;
    static constexpr std::size_t MaxStaged = 64;
    static constexpr std::int32_t StaleMargin = 2;
    static constexpr std::int64_t DefaultVramBudgetBytes = 6442450944;
    // A far-vista tile is 256 x 256 voxels: 8 x 8 chunk columns.
    static constexpr std::int64_t TileVoxels = 256;
    // Below this fade a chunk is not drawn at all.
    static constexpr float MinDrawnAlpha = 1.0f / 32.0f;

    // One tracked chunk coordinate.
    struct Entry {
        std::unique_ptr<ChunkMeshGpu> Gpu; // none before integration, or when the mesh was empty
        std::vector<EmissiveLight> Lights;
        std::vector<MicroPropInstance> MicroProps;
        std::int64_t LastSeen = 0;
        double FadeStart = std::numeric_limits<double>::quiet_NaN();
        bool Pending = true;
        bool Kept = false;
        // The last mesh job threw: processed, yet nothing of the chunk is drawn.
        bool Failed = false;
    };

    // The chunk of an eye position: each component floored to a voxel.
    static Coord EyeChunk(const glm::dvec3& eye);

    // Starts max(1, meshThreads) "ChunkMesher" threads. A peak radius below the configured one
    // (the shell passes -1 for "no larger radius") means the configured one.
    ChunkRenderManager(std::shared_ptr<World::IChunkSource> source, std::int32_t horizontalRadius,
                       std::int32_t verticalRadiusUp, std::int32_t verticalRadiusDown, std::int32_t meshThreads,
                       std::int32_t peakHorizontalRadius, std::int32_t peakVerticalRadiusDown,
                       ChunkMeshWorkers::ErrorSink errorSink = {});
    ~ChunkRenderManager() { Dispose(); }
    ChunkRenderManager(const ChunkRenderManager&) = delete;
    ChunkRenderManager& operator=(const ChunkRenderManager&) = delete;

    // Settings written by the shell.
    void Source(std::shared_ptr<World::IChunkSource> source) { m_workers->Source(std::move(source)); }
    void RushedUploadsPerFrame(std::int32_t count) { m_uploadBudget.RushedPerFrame(count); }
    std::int64_t VramBudgetBytes = DefaultVramBudgetBytes;
    GroundHeightFn GroundHeight;
    // How the radii widen with the eye's altitude above the ground (the shell's view-scaling
    // rules): the horizontal radius for (configured radius, altitude) and the radius below for an
    // altitude. Without them, or without GroundHeight, the configured radii hold.
    std::function<std::int32_t(std::int32_t configured, double altitude)> AltitudeRadius;
    std::function<std::int32_t(double altitude)> VerticalRadiusDownFor;
    // The mesh-order penalty of a chunk (added to its priority; mesher threads call it). None by
    // default; an installed function stays alive as long as the manager.
    void PriorityPenalty(PenaltyFn penalty);
    bool HasPriorityPenalty() const { return m_penalty.load(std::memory_order_acquire) != nullptr; }
    // A copy of the installed penalty (empty without one), for whoever replaces it for a while.
    PenaltyFn CurrentPriorityPenalty() const
    {
        const PenaltyFn* penalty = m_penalty.load(std::memory_order_acquire);
        return penalty != nullptr ? *penalty : PenaltyFn{};
    }
    // What the installed penalty adds to a chunk's mesh priority (0 without one).
    float PriorityPenaltyOf(const Coord& coord) const;
    bool Suspended = false;

    // Per frame, main thread.
    void FeedFrameTime(double milliseconds) { m_uploadBudget.FeedFrameTime(milliseconds); }
    void FeedNowSeconds(double seconds) { m_nowSeconds = seconds; }
    void Update(const glm::dvec3& eye, const glm::vec3& forward);

    // Events.
    void Invalidate(const Coord& coord);
    void StressRemesh(std::int32_t n);
    bool IsProcessed(const Coord& coord) const;
    double TakeWorstItemMs() { return m_workers->TakeWorstItemMs(); }
    const Entry* Find(const Coord& coord) const;

    // Stops and joins the mesher threads, then releases every GL object. Safe twice.
    void Dispose();

    // Passes (main thread, after this frame's Update). Positions are in voxels; the eye is absolute.
    void RenderShadowDepth(const glm::mat4& lightViewProj, const glm::dvec3& eye, float radius);
    void RenderOpaque(const Frustum& frustum, const glm::dvec3& eye, const glm::mat4& viewProj,
                      const SceneLighting& lighting, const FogSettings& fog, std::int32_t hour);
    void RenderTransparent(bool facadeSheen, bool includeWater);
    // The water lists of the visible chunks, farthest first, through the water program, which the
    // caller has set up with WaterRenderer::Begin (premultiplied blending, both faces, depth
    // writes on).
    void RenderWater(WaterRenderer& water);
    // The glass (transparent) lists, farthest first, through the water program's glass pass with
    // screen-space reflections (premultiplied blending, depth writes off); after WaterRenderer::Begin.
    void RenderGlassSsr(WaterRenderer& water);
    void CollectLights(const glm::dvec3& eye, float radius, std::int32_t hour,
                       std::vector<PointLightCandidate>& output) const;
    // Empties the list, then appends the props of every chunk whose centre lies within radius + 32
    // of the eye and whose voxel's minimum corner lies within the radius, eye-relative.
    void CollectMicroProps(const glm::dvec3& eye, float radius, std::vector<MicroPropFrameInstance>& output) const;
    // The readiness of a far-vista tile at the last opaque pass: 0 without tracked chunks.
    float TileDetailReadiness(std::int64_t tileX, std::int64_t tileZ) const;

    // Counters.
    std::int64_t ContentVersion() const { return m_contentVersion; }
    std::int32_t EffectiveHorizontalRadius() const { return m_effectiveHorizontal.load(std::memory_order_relaxed); }
    std::int32_t VerticalRadiusUp() const { return m_verticalUp; }
    std::int32_t EffectiveVerticalRadiusDown() const { return m_effectiveDown.load(std::memory_order_relaxed); }
    std::int64_t ResidentBytes() const { return m_residentBytes; }
    std::int32_t KeptCount() const { return m_keptCount; }
    std::int64_t BudgetEvictedTotal() const { return m_budgetEvictedTotal; }
    std::int32_t StagedCount() const { return static_cast<std::int32_t>(m_staged.size()); }
    std::int64_t IntegrationDroppedTotal() const { return m_integrationDroppedTotal; }
    std::int32_t LoadedCount() const { return static_cast<std::int32_t>(m_entries.size()); }
    std::int32_t MeshedCount() const { return m_meshedCount; }
    std::int32_t VisibleCount() const { return m_visibleCount; }
    std::int32_t PendingCount() const { return LoadedCount() - MeshedCount(); }
    std::int64_t MeshCompletedTotal() const { return m_meshCompletedTotal; }
    std::int64_t MeshFailedTotal() const { return m_workers->FailedTotal(); }
    std::int64_t ResumeRingEvictedTotal() const { return m_resumeRingEvicted; }
    std::int32_t CurrentUploadBudget() const { return m_uploadBudget.Current(); }
    std::int32_t SchedulerQueueDepth() const { return m_scheduler.PendingCount(); }
    std::int64_t SchedulerEnqueuedTotal() const { return m_scheduler.EnqueuedTotal(); }
    std::int64_t SchedulerDequeuedTotal() const { return m_scheduler.DequeuedTotal(); }
    std::int64_t SchedulerDitchedTotal() const { return m_scheduler.DitchedTotal(); }
    std::int64_t SchedulerFlushedTotal() const { return m_scheduler.FlushedTotal(); }

private:
    using Completion = ChunkMeshWorkers::Completion;
    struct VisibleItem {
        Entry* Chunk;
        float DistanceSquared;
        Coord Position;
        glm::vec3 Rel;
    };

    void UpdateEffectiveRadii(const glm::dvec3& eye);
    void FlushPending();
    void IntegrateCompletions(const Coord& eyeChunk, std::int32_t h, std::int32_t d);
    bool TakeCompletionInto();
    void IntegrateOne(const Coord& coord, const Completion& completion);
    void SweepAndBudget(const Coord& eyeChunk, std::int32_t h, std::int32_t d);
    void EvictOutsideResumeRing(const Coord& eyeChunk);
    bool InsideRing(const Coord& coord, const Coord& eyeChunk, std::int32_t h, std::int32_t d) const;
    void DropGpu(Entry& entry);
    // Removes an entry that has left: its mesh, its request or its meshed count.
    void Forget(const Coord& coord, Entry& entry);
    float FadeAlpha(const Entry& entry) const;
    void RebuildTileReadiness();

    std::int32_t m_horizontal;
    std::int32_t m_peakHorizontal;
    std::int32_t m_verticalUp;
    std::int32_t m_verticalDown;
    std::int32_t m_peakDown;
    std::atomic<std::int32_t> m_effectiveHorizontal;
    std::atomic<std::int32_t> m_effectiveDown;

    std::vector<std::unique_ptr<const PenaltyFn>> m_penalties; // every one installed, kept alive
    std::atomic<const PenaltyFn*> m_penalty{nullptr};

    ChunkMeshWorkers::Scheduler m_scheduler;
    std::unique_ptr<ChunkMeshWorkers> m_workers;

    std::unordered_map<Coord, Entry> m_entries;
    std::vector<Completion> m_staged;
    ChunkUploadBudget m_uploadBudget;
    double m_nowSeconds = 0.0;

    std::optional<ShaderProgram> m_chunkProgram;
    std::optional<ShaderProgram> m_depthProgram;
    std::optional<MaterialPalette> m_palette;

    // Scratch lists reused every frame.
    std::vector<Coord> m_wanted;
    std::vector<Coord> m_removals;
    std::vector<Coord> m_flushed;
    std::vector<Coord> m_stress;
    std::vector<VisibleItem> m_visible;
    struct TileKey {
        std::int64_t X;
        std::int64_t Z;
        friend bool operator==(const TileKey&, const TileKey&) = default;
    };
    struct TileKeyHash {
        std::size_t operator()(const TileKey& key) const noexcept;
    };
    std::unordered_map<TileKey, float, TileKeyHash> m_tileReadiness;

    std::int64_t m_stamp = 0;
    std::optional<Coord> m_lastScanCentre;
    std::int32_t m_lastScanHorizontal = -1;
    std::int32_t m_lastScanDown = -1;
    std::optional<Coord> m_anchor;
    bool m_rescanNeeded = true;
    bool m_wasSuspended = false;

    std::int64_t m_contentVersion = 0;
    std::int64_t m_budgetEvictedTotal = 0;
    std::int64_t m_integrationDroppedTotal = 0;
    std::int64_t m_resumeRingEvicted = 0;
    std::int64_t m_meshCompletedTotal = 0;
    std::int64_t m_residentBytes = 0;
    std::int32_t m_meshedCount = 0;
    std::int32_t m_keptCount = 0;
    std::int32_t m_visibleCount = 0;
    std::int64_t m_stressCursor = 0;
    bool m_disposed = false;
};

} // namespace Kestrelmoor::Client::Rendering
