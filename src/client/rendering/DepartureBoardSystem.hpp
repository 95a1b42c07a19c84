#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/BoardJobQueue.hpp"
#include "client/world/TransitPredictor.hpp"
#include "core/Worlds/VoxelCoord.hpp"
#include "simulation/DepartureBoard.hpp"
#include "simulation/RailRoute.hpp"
#include "simulation/TransitStop.hpp"
#include "worldgen/seams/IRailNetwork.hpp"
#include "worldgen/seams/ITransitNetwork.hpp"

namespace Kestrelmoor::Client::World {
class GeneratedChunkSource;
}

namespace Kestrelmoor::Client::Rendering {

class DepartureBoardGpu;

// Dot-matrix departure boards over the rail platforms and metro stops near the player. A rail
// board lists the next three trains calling at its station (clock, destination, status) and
// scrolls the stations it calls at; a metro board names its line, lists the next two trains and
// scrolls a service message. Stations and lines come from the generated transit networks, the
// calls from the predicted vehicles; finding boards and naming destinations call into world
// generation and so run on the background job queue, one job at a time, their results cached.
//
// Each board hangs from two rods as a dark housing with a glowing screen on both faces, so that
// it reads correctly from either end of the platform. Its dots are painted on the CPU from the
// 5x7 font and uploaded whole when the text changed or the marquee moved.
//
// Render thread, GL context current, except the jobs.
class DepartureBoardSystem {
public:
    enum class BoardKind : std::int32_t { Rail = 0, Subway = 1 };

    // Lines of every board: three static rows and the marquee.
    // The tag of the boards' log lines.
    static constexpr std::string_view LogTag = "boards";
    static constexpr std::int32_t BoardRows = 4;
    static constexpr std::int32_t RailDotsW = 196;
    static constexpr std::int32_t SubwayDotsW = 148;
    static constexpr float DotsPerVoxel = 25.0f;
    // Boards farther than 260 voxels are neither updated nor drawn.
    static constexpr double DrawDistanceSquared = 67600.0;
    // Boards farther than this (Chebyshev, voxels) from the eye are forgotten at a discovery.
    static constexpr std::int64_t PruneDistance = 9216;
    // Stations and stops within this Chebyshev distance get boards.
    static constexpr std::int64_t DiscoveryRadius = 8192;
    static constexpr double DiscoveryInterval = 2.5;
    static constexpr double ContentInterval = 0.4;
    static constexpr double SettleInterval = 1.0;
    static constexpr double CensusInterval = 5.0;
    // The marquee moves this many dots a second.
    static constexpr double MarqueeDotsPerSecond = 22.0;
    static constexpr std::int64_t CallHorizonTicks = 576000;
    // A train's stop serves a station whose platform lies this close (voxels).
    static constexpr std::int64_t StopSearchRadius = 192;
    // A point takes the name of a station whose platform lies this close (Chebyshev, voxels).
    static constexpr std::int64_t StationNameRadius = 224;
    static constexpr std::size_t MaxCallingNames = 8;

    // Dot colours (RGBA bytes).
    static constexpr std::uint8_t UnlitDot[4] = {6, 5, 4, 255};
    static constexpr std::uint8_t AmberDot[4] = {255, 184, 26, 255};
    static constexpr std::uint8_t GreenDot[4] = {96, 255, 128, 255};

    // One board. Made complete by a discovery job, then used by the render thread only.
    struct Board {
        // "R" + station id, or "S" + line id + ":" + stop index.
        std::string Key;
        // The station or line name, upper case.
        std::string Name;
        BoardKind Kind = BoardKind::Rail;
        std::int32_t StationId = 0;
        std::int64_t LineId = 0;
        std::int32_t StopIndex = 0;
        // The station's platform voxel, or the metro stop's point.
        Core::Worlds::VoxelCoord Site;
        // Rail: no route from the station lies inside the world border.
        bool NoServiceInBorder = false;
        std::vector<std::string> Rows;
        // Per row, how many leading characters are amber (the rest green); -1 for all.
        std::vector<std::int32_t> AmberChars;
        std::string Marquee;
        // The text changed since it was last painted.
        bool Dirty = true;
        double NextSettleAt = std::numeric_limits<double>::lowest();
        double NextContentAt = std::numeric_limits<double>::lowest();

        // Geometry, world voxels. The screens face along +-F, F = (-Across.z, 0, Across.x).
        glm::vec3 Centre{0.0f};
        glm::vec3 BaseCentre{0.0f};
        glm::vec3 Across{1.0f, 0.0f, 0.0f};
        float AnchorTopY = 0.0f;
        std::int32_t AlongOffset = 0;
        std::int32_t DownOffset = 0;
        std::int32_t DotsW = 0;
        std::int32_t DotsH = 0;
        std::int32_t RowCount = 0;
        float HalfW = 0.0f;
        float HalfH = 0.0f;
        // RGBA8, DotsW x DotsH, row 0 at the top of the screen.
        std::vector<std::uint8_t> Pixels;
        // The GL texture, 0 until the first upload.
        std::uint32_t Texture = 0;
        std::int32_t LastFrame = std::numeric_limits<std::int32_t>::min();

        glm::vec3 Facing() const { return {-Across.z, 0.0f, Across.x}; }
    };
    using BoardPtr = std::shared_ptr<Board>;

    // What the boards read of a generated world.
    struct Networks {
        std::shared_ptr<const WorldGen::Seams::IRailNetwork> Rail;
        std::shared_ptr<const WorldGen::Seams::ITransitNetwork> Metro;
    };
    // Whether a voxel is solid, without generating chunks.
    using SolidTest = std::function<bool(std::int64_t x, std::int64_t y, std::int64_t z)>;

    // Builds the "departureboard" program and the vertex array and buffer.
    DepartureBoardSystem();
    // Without drawing resources: boards are found, filled and painted but not uploaded or drawn
    // (the CPU side alone, for tests and benchmarks).
    struct WithoutGl {};
    explicit DepartureBoardSystem(WithoutGl);
    ~DepartureBoardSystem();
    DepartureBoardSystem(const DepartureBoardSystem&) = delete;
    DepartureBoardSystem& operator=(const DepartureBoardSystem&) = delete;

    // Set whenever a world is built: the border (radius 0 or less: none) and the time scale
    // (24 unless the welcome gives one of at least 1).
    void SetBorder(std::int64_t centreX, std::int64_t centreZ, std::int64_t radius);
    void SetTimeScale(std::int32_t timeScale);
    std::int32_t TimeScale() const { return m_timeScale; }

    // The per-frame entry, inside the scene pass after vehicles, lifts and doors: discovery,
    // pruning, content, painting and drawing of the boards near the eye. `simTicks` is -1 while
    // the transit clock is not synchronised; `solid` may be empty (no settling then).
    void UpdateAndDraw(const World::GeneratedChunkSource& source, const World::TransitPredictor* predictor,
                       const glm::mat4& viewProjection, const glm::vec3& eye, double now, std::int64_t simTicks,
                       const SolidTest& solid);
    void UpdateAndDraw(const Networks& networks, const World::TransitPredictor* predictor,
                       const glm::mat4& viewProjection, const glm::vec3& eye, double now, std::int64_t simTicks,
                       const SolidTest& solid);

    // Another world was built: its boards, station and line names and stop indices belong to the
    // old one. Drops every board (deleting its texture) and every cached name, and makes the
    // results of the old world's jobs still in flight land nowhere; the next frame discovers the
    // boards of the world it is given.
    void ForgetWorld();

    // Stops the job queue after its current job, deletes every board texture and the drawing
    // resources. Safe twice.
    void Dispose();

    // The boards taken in for drawing, by key; and whether a key is known to discovery (tests,
    // tools).
    const std::map<std::string, BoardPtr>& Boards() const { return m_boards; }
    bool IsKnown(const std::string& key) const;
    // Whether a job of that key is queued or running.
    bool IsJobInFlight(const BoardJobQueue::Key& key) const { return m_jobs.IsInFlight(key); }
    std::size_t JobsInFlight() const { return m_jobs.InFlightCount(); }
    // Boards drawn in the last frame.
    std::int32_t DrawnLastFrame() const { return m_drawnLastFrame; }

    // The steps, open for tests and benchmarks.
    void Discover(const Networks& networks, std::int64_t x, std::int64_t z);
    void Prune(std::int64_t x, std::int64_t z);
    void BuildContent(Board& board, const Networks& networks, std::int64_t simTicks);
    std::int32_t StopIndexFor(const World::TransitPredictor::RailUnit& unit, const Board& board);
    // The destination heading a route's trains in a direction: "CIRCULAR", the resolved name, or
    // "OUTBOUND"/"INBOUND" until the job has resolved it.
    std::string DestinationName(const Networks& networks, const Simulation::RailRoute& route, std::int32_t direction);
    std::string CallingAtLine(const Networks& networks, const World::TransitPredictor::RailUnit& unit,
                              std::int32_t stop, std::int32_t direction);
    // The upper-case name of the station whose platform is nearest the point (Chebyshev in X and
    // Z) within 224 voxels; none when there is none.
    static std::optional<std::string> StationNameNear(const WorldGen::Seams::IRailNetwork& rail,
                                                      const Core::Worlds::VoxelCoord& point);

    // max(|ax - bx|, |az - bz|), exact for any 64-bit coordinates.
    static std::uint64_t ChebyshevXZ(std::int64_t ax, std::int64_t az, std::int64_t bx, std::int64_t bz);

    // Placement: a rail board over the platform, across the track near it; a metro board over the
    // stop, beside the line's centre on the stop's side.
    static void PlaceRail(Board& board, const Core::Worlds::VoxelCoord& platform,
                          std::span<const Core::Worlds::VoxelCoord> axisWaypoints);
    static void PlaceMetro(Board& board, const Simulation::TransitStop& stop,
                           std::span<const Core::Worlds::VoxelCoord> waypoints);
    // The unit direction of the track segment nearest the point, in X and Z.
    static glm::vec3 TrackAxisNear(const Core::Worlds::VoxelCoord& point,
                                   std::span<const Core::Worlds::VoxelCoord> waypoints);
    // Sizes, buffers and empty rows from DotsW and RowCount.
    static void FinishGeometry(Board& board);
    static void AssertInsidePlatformDeck(const Board& board);
    // Whether the housing's span at the offsets (whole voxels along F and down) meets no solid voxel.
    static bool VolumeClear(const Board& board, std::int32_t along, std::int32_t down, const SolidTest& solid);
    // Moves a blocked board to the first clear offset pair; a clear board stays.
    static void Settle(Board& board, const SolidTest& solid);

    // Paints the dots of the rows and of the marquee at its frame.
    static void Raster(Board& board, std::int32_t frame);
    // One line of 5x7 cells, 6 dots apart, from column x and row y; the first `split` characters
    // amber and the rest green (all amber when split < 0).
    static void DrawText(Board& board, std::string_view text, std::int32_t x, std::int32_t y, std::int32_t split);

private:
    using DestinationKey = std::pair<std::int32_t, std::int32_t>;
    using CallingKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
    struct RailEntry {
        Simulation::DepartureBoard::Call Call;
        const World::TransitPredictor::RailUnit* Unit = nullptr;
    };

    explicit DepartureBoardSystem(std::unique_ptr<DepartureBoardGpu> gpu);

    // Discovery for the world of `epoch`: a discovery that outlives its world publishes nothing.
    void DiscoverFor(const Networks& networks, std::int64_t x, std::int64_t z, std::uint64_t epoch);
    // The boards that discoveries have published so far, handed over by the lock, and their
    // taking in.
    std::deque<BoardPtr> TakePending();
    void AddBoards(std::deque<BoardPtr> taken);
    void BuildRailContent(Board& board, const Networks& networks, std::int64_t simTicks);
    void BuildSubwayContent(Board& board, std::int64_t simTicks);
    // The terminal's name as the destination job finds it (no cache, no job).
    std::string ResolveDestination(const WorldGen::Seams::IRailNetwork* rail, const Simulation::RailRoute& route,
                                   std::int32_t direction) const;
    // Adds the board to the known boards and, when its key was still free, to the pending ones;
    // nothing when its world (`epoch`) has been forgotten since.
    void Publish(BoardPtr board, std::uint64_t epoch);
    void Census(double now, const std::string& nearestKey, double nearestDistance, const glm::vec3& eye);
    void DeleteTexture(Board& board);

    std::unique_ptr<DepartureBoardGpu> m_gpu;

    std::map<std::string, BoardPtr> m_boards;
    mutable std::mutex m_knownLock;
    std::map<std::string, BoardPtr> m_known;
    std::mutex m_pendingLock;
    std::deque<BoardPtr> m_pending;

    std::vector<World::TransitPredictor::RailUnit> m_railUnits;
    std::vector<World::TransitPredictor::LoopUnit> m_metroUnits;
    std::vector<Simulation::DepartureBoard::Call> m_calls;
    std::vector<RailEntry> m_entries;
    std::unordered_map<std::uint64_t, std::int32_t> m_stopIndexCache;

    mutable std::mutex m_cacheLock;
    std::map<DestinationKey, std::string> m_destinationCache;
    std::map<CallingKey, std::string> m_callingCache;

    BoardJobQueue m_jobs;
    // The world the boards and caches belong to, counted up by ForgetWorld while it holds the
    // known, pending and cache locks; a job's result is kept only under the epoch it started in.
    std::atomic<std::uint64_t> m_epoch{0};

    // Written by the render thread, read by the discovery job.
    std::atomic<std::int64_t> m_borderCentreX{0};
    std::atomic<std::int64_t> m_borderCentreZ{0};
    std::atomic<std::int64_t> m_borderRadius{0};
    std::int32_t m_timeScale = 24;

    double m_nextDiscovery = std::numeric_limits<double>::lowest();
    double m_nextCensus = std::numeric_limits<double>::lowest();
    std::int32_t m_lastCensusCount = -1;
    std::int32_t m_drawnLastFrame = 0;
    bool m_loggedActive = false;
    bool m_loggedFirstDraw = false;
    // Set by the first discovery job.
    std::atomic<bool> m_loggedDiscovery{false};
    bool m_disposed = false;
};

} // namespace Kestrelmoor::Client::Rendering
