#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/paths/WalkGraphSource.hpp"

namespace Kestrelmoor::Client::World {

// The walk graph around the camera as coloured line vertices for the path-debug view: the nine
// tiles around the focus cell, rebuilt in the background whenever the focus enters another zone
// cell, one build at a time. The frame loop calls EnsureFresh every frame the view is on and
// draws whichever batch Latest() hands out; a batch is immutable and published whole.
class WalkGraphOverlay {
public:
    static constexpr std::int32_t KindSlots = WorldGen::Paths::PathEdgeKindCount;
    static constexpr std::int32_t FloatsPerVertex = 6;
    // Lines float just above the walking surface.
    static constexpr float Lift = 0.15f;

    struct Rgb {
        float R = 0;
        float G = 0;
        float B = 0;
        friend bool operator==(const Rgb&, const Rgb&) = default;
    };

    struct Batch {
        double OriginX = 0;
        double OriginZ = 0;
        // x, y, z relative to the origin, then red, green, blue; two vertices per segment.
        std::vector<float> Verts;
        std::int32_t VertexCount = 0;
        // Distinct edges of each edge kind.
        std::array<std::int32_t, KindSlots> CountByKind{};

        std::string ToString() const;
    };
    using BatchPtr = std::shared_ptr<const Batch>;

    // The tile of a zone cell; may throw, and is called on the build task.
    using TileSource = std::function<WorldGen::Paths::PathGraphTilePtr(std::int64_t cx, std::int64_t cz)>;

    // Over the walk graph of a composed world: the bus network as its transit, and its rail network.
    explicit WalkGraphOverlay(const WorldGen::Generation::StandardWorld::Parts& parts);
    // Over any tile source (tests and tools).
    explicit WalkGraphOverlay(TileSource tiles);
    // Waits for a build in flight.
    ~WalkGraphOverlay();

    WalkGraphOverlay(const WalkGraphOverlay&) = delete;
    WalkGraphOverlay& operator=(const WalkGraphOverlay&) = delete;

    // Starts a build for the focus cell unless the latest batch is of that cell or a build runs.
    // Never blocks. A failed build logs "[walkgraph] compose failed at cell (cx, cz): message" and
    // keeps the previous batch, so a later call tries again. Call from one thread.
    void EnsureFresh(const std::array<float, 3>& focus);
    // The last finished batch; null before the first.
    BatchPtr Latest() const;
    bool IsBuilding() const { return m_inFlight.load(std::memory_order_acquire) != 0; }
    // Waits until the build in flight, if any, has ended (tests and tools; same thread as EnsureFresh).
    void WaitForBuild();
    // The number of builds started.
    std::int64_t BuildsStarted() const { return m_started.load(std::memory_order_relaxed); }

    // The zone cell of a focus: each coordinate floored to a 64-bit integer (saturating, NaN as 0),
    // then divided by 256 toward minus infinity.
    static std::pair<std::int64_t, std::int64_t> FocusCell(float x, float z);
    static std::string_view KindLabel(std::uint8_t kind);
    static Rgb Palette(std::uint8_t kind);

    // The batch of the nine tiles around (cx, cz), asked in rows from north to south.
    static BatchPtr Build(const TileSource& tiles, std::int64_t cx, std::int64_t cz);
    // The line vertices of the tiles' edges, each edge once however many tiles hold it; counts
    // gathers the edges by kind.
    static std::vector<float> Tessellate(std::span<const WorldGen::Paths::PathGraphTilePtr> tiles, double originX,
                                         double originZ, std::span<std::int32_t> counts);
    static void Emit(std::vector<float>& out, const WorldGen::Paths::PathPoint& point, const Rgb& colour,
                     double originX, double originZ);

private:
    void Run(std::int64_t cx, std::int64_t cz);

    std::shared_ptr<const WorldGen::Paths::WalkGraphSource> m_source;
    TileSource m_tiles;

    // The published batch and its cell. A plain lock: held for a copy only.
    mutable std::mutex m_latestMutex;
    BatchPtr m_latest;
    std::int64_t m_cellX = 0;
    std::int64_t m_cellZ = 0;
    bool m_hasResult = false;

    std::atomic<std::int32_t> m_inFlight{0};
    std::atomic<std::int64_t> m_started{0};
    std::thread m_task;
};

} // namespace Kestrelmoor::Client::World
