#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client {

// What the view gate needs of the chunk renderer: its radii, whether a chunk is meshed (an entry
// that is not waiting to be rebuilt), and its mesh-queue priority bias (lower is meshed first).
class IMenuGateRenderer {
public:
    using Coord = Core::Worlds::ChunkCoord;
    using BiasFn = std::function<float(const Coord&)>;

    virtual ~IMenuGateRenderer() = default;
    virtual std::int32_t HorizontalRadius() const = 0;
    virtual std::int32_t UpLimit() const = 0;
    virtual std::int32_t DownLimit() const = 0;
    virtual bool IsMeshed(const Coord& coord) const = 0;
    // The installed bias, or an empty function.
    virtual BiasFn Bias() const = 0;
    virtual void SetBias(BiasFn bias) = 0;
};

// The title menu's view gate: the chunks of the title shot (a fan of columns from the vantage
// towards the look target, split at 512 voxels into near and far) that must be meshed before the
// boot curtain lifts, and the promotion that puts them at the head of the mesh queue. Planned
// once per vantage, again only after the vantage moved more than 8 voxels; the promotion saves
// the renderer's bias once and puts it back once. Main thread.
class MenuViewGate {
public:
    using Coord = Core::Worlds::ChunkCoord;
    using GroundFn = std::function<float(float x, float z)>;

    static constexpr float FirstSample = 32.0f;
    static constexpr float SampleStep = 48.0f;
    static constexpr float MaxReach = 896.0f;
    static constexpr float NearReach = 512.0f;
    static constexpr float ConeDot = 0.79f;
    static constexpr float PromotionBias = -1.0e8f;
    static constexpr float ReplanVoxels = 8.0f;
    static constexpr std::int32_t VistaTileRadius = 6;

    struct Lists {
        std::vector<Coord> Near;
        std::vector<Coord> Far;
        friend bool operator==(const Lists&, const Lists&) = default;
    };

    // The gate chunks seen from `eye` towards `lookTarget`, with the anchor's column in near,
    // within the renderer's radius R and limits U (up) and D (down) in chunks.
    static Lists Plan(const glm::vec3& eye, const glm::vec3& lookTarget, const glm::vec3& anchor, std::int32_t radius,
                      std::int32_t up, std::int32_t down, const GroundFn& groundYAt);
    // The distances the fan samples for a radius (voxels).
    static std::vector<float> SampleDistances(std::int32_t radius);

    // The pipeline's figures for the progress line.
    struct PipelineStats {
        std::int64_t PrefetchQueue = 0;
        std::int64_t MesherPending = 0;
        std::int64_t Staged = 0;
        std::int64_t MeshQueue = 0;
        std::int64_t DequeuedTotal = 0;
        std::int64_t MeshedTotal = 0;
        std::int64_t Visible = 0;
    };

    // One poll of the gate. Without a renderer it is the shell's `presentable`.
    struct Poll {
        double Now = 0.0;
        glm::vec3 Vantage{0.0f};
        glm::vec3 LookTarget{0.0f};
        glm::vec3 Anchor{0.0f};
        GroundFn GroundYAt;
        // Far-vista tiles not yet built within VistaTileRadius of the vantage.
        std::int32_t PendingTiles = 0;
        bool Presentable = false;
        std::function<PipelineStats()> Stats;
    };

    // `MenuBackdropViewReady`: plans (and promotes) when needed, counts what is unready and
    // returns `Presentable` once nothing has been pending for 0.35 s, else false.
    bool ViewReady(IMenuGateRenderer* renderer, const Poll& poll);

    // The gate chunks not yet meshed, near first, in list order.
    void CollectUnready(const IMenuGateRenderer& renderer, std::vector<Coord>& out) const;
    std::int32_t CountUnready(const IMenuGateRenderer& renderer);
    std::vector<Coord> SnapshotUnready(const IMenuGateRenderer* renderer) const;

    // Saves the renderer's bias once and installs the promotion over it.
    void InstallPromotion(IMenuGateRenderer& renderer);
    // Puts the saved bias back (nothing when no promotion is installed).
    void RestoreBias(IMenuGateRenderer* renderer);

    // A new backdrop: the lists, the drain timer and the log pace start again (a promotion still
    // installed stays until restored).
    void Reset();

    bool Planned() const { return m_near.has_value() && m_far.has_value(); }
    const std::vector<Coord>* Near() const { return m_near ? &*m_near : nullptr; }
    const std::vector<Coord>* Far() const { return m_far ? &*m_far : nullptr; }
    bool BiasInstalled() const { return m_biasInstalled; }
    double EmptySince() const { return m_emptySince; }

private:
    std::optional<std::vector<Coord>> m_near;
    std::optional<std::vector<Coord>> m_far;
    glm::vec3 m_plannedFrom{0.0f};
    std::vector<Coord> m_scratch;
    std::optional<IMenuGateRenderer::BiasFn> m_savedBias;
    bool m_biasInstalled = false;
    double m_lastLogAt = -std::numeric_limits<double>::infinity();
    double m_emptySince = -1.0;
};

} // namespace Kestrelmoor::Client
