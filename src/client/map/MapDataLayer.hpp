#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/map/MapPois.hpp"
#include "core/Worlds/VoxelCoord.hpp"
#include "worldgen/tiers/TownLabel.hpp"

namespace Kestrelmoor::WorldGen::Tiers {
class ICityThemeProvider;
class ITownDirectory;
class IZoneQuery;
} // namespace Kestrelmoor::WorldGen::Tiers
namespace Kestrelmoor::WorldGen::Seams {
class IRailNetwork;
class ITransitNetwork;
} // namespace Kestrelmoor::WorldGen::Seams

namespace Kestrelmoor::Client {

// What the maps draw over their tiles around a centre: rail, bus and metro lines with their stops
// and stations, towns and the city name. Gathered off the main thread into an immutable snapshot
// that is published whole; the renderers read Current every frame and never wait.
class MapDataLayer {
public:
    // A line to draw; ColorIndex is the rail route's colour, -1 for bus and metro loops.
    struct Polyline {
        std::shared_ptr<const std::vector<Core::Worlds::VoxelCoord>> Points;
        bool Closed = false;
        std::int32_t ColorIndex = -1;
        std::string ToString() const;
        friend bool operator==(const Polyline&, const Polyline&) = default;
    };
    // A stop or station; Glyph 'R' rail, 'B' bus, 'M' metro; Hub when nearby rail stations were
    // merged into it.
    struct Station {
        std::int64_t X = 0;
        std::int64_t Z = 0;
        std::string Name;
        char Glyph = 'R';
        bool Hub = false;
        std::string ToString() const;
        friend bool operator==(const Station&, const Station&) = default;
    };
    struct Snapshot {
        std::int64_t CenterX = 0;
        std::int64_t CenterZ = 0;
        // The square searched is the centre plus and minus this many voxels.
        std::int64_t Reach = 0;
        std::optional<std::string> CityName;
        std::vector<Polyline> RailLines;
        std::vector<Polyline> BusLines;
        std::vector<Polyline> SubwayLines;
        std::vector<Station> RailStations;
        std::vector<Station> BusStops;
        std::vector<Station> SubwayStops;
        std::vector<Poi> Crowns;
        std::vector<Poi> Malls;
        std::vector<WorldGen::Tiers::TownLabel> Towns{};
        std::string ToString() const;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    using SnapshotPtr = std::shared_ptr<const Snapshot>;

    struct Sources {
        std::shared_ptr<const WorldGen::Seams::IRailNetwork> Rail{};
        std::shared_ptr<const WorldGen::Seams::ITransitNetwork> Bus{};
        std::shared_ptr<const WorldGen::Seams::ITransitNetwork> Metro{};
        std::shared_ptr<const WorldGen::Tiers::ICityThemeProvider> Themes{};
        std::shared_ptr<const WorldGen::Tiers::ITownDirectory> Towns{};
        // The zone cells and mega sites the point-of-interest census reads; none, no census.
        std::shared_ptr<const WorldGen::Tiers::IZoneQuery> Zones{};
        // Held by every background query, so the world it reads outlives it.
        std::shared_ptr<const void> World{};
    };

    // The census covers the square of this half-size round its first point.
    static constexpr std::int64_t CensusReach = 32768;
    // Snapshots cover this much more than asked, so panning up to RefreshDistance needs no query.
    static constexpr std::int64_t ExtraReach = 2048;
    static constexpr std::int64_t RefreshDistance = 1024;
    // Rail stations this close on both axes are drawn as one hub.
    static constexpr std::int64_t HubDistance = 224;

    explicit MapDataLayer(Sources sources);
    // Waits for a query in flight; a census in flight is stopped after its current row of cells.
    ~MapDataLayer();
    MapDataLayer(const MapDataLayer&) = delete;
    MapDataLayer& operator=(const MapDataLayer&) = delete;

    // The latest snapshot; null before the first query finishes. Starts the census round the
    // origin when nothing started it before.
    SnapshotPtr Current() const;
    // Starts a background query around (x, z) unless the current snapshot covers it. Returns at once.
    void EnsureFresh(double x, double z, std::int64_t reach);
    // Starts the point-of-interest census round (x, z) once per layer, when there is a zone
    // source: its malls, then its crown buildings, each merged into Current as it finishes.
    void EnsurePois(std::int64_t x, std::int64_t z) const;
    // Whether the census has run to its end (done or failed).
    bool IsCensusFinished() const { return m_censusFinished.load(std::memory_order_acquire); }
    // Whether a query is running now.
    bool IsQuerying() const { return m_queryRunning.load(std::memory_order_acquire) != 0; }

    // Builds a snapshot of the square (x, z) ± reach; any thread.
    Snapshot Query(std::int64_t x, std::int64_t z, std::int64_t reach) const;
    // The loops of one bus or metro network near (x, z), and all their stops.
    static std::pair<std::vector<Polyline>, std::vector<Station>>
    LoopsOf(const WorldGen::Seams::ITransitNetwork* network, std::int64_t x, std::int64_t z, std::int64_t reach,
            char glyph);

private:
    using PoiList = std::shared_ptr<const std::vector<Poi>>;

    void RunQuery(std::int64_t x, std::int64_t z, std::int64_t reach);
    void RunCensus(const std::stop_token& stop, std::int64_t x, std::int64_t z) const;
    // Stores a finished census list and merges both lists into the current snapshot.
    void PublishCensus(PoiList malls, PoiList crowns) const;

    Sources m_sources;
    // A plain lock rather than an atomic shared_ptr: held only to copy or swap the reference, and
    // visible to ThreadSanitizer.
    mutable std::mutex m_currentMutex;
    mutable SnapshotPtr m_current;
    // The census lists, null until each search finishes; guarded by m_currentMutex.
    mutable PoiList m_malls;
    mutable PoiList m_crowns;
    std::atomic<std::int32_t> m_queryRunning{0};
    mutable std::atomic<std::int32_t> m_censusStarted{0};
    mutable std::atomic<bool> m_censusFinished{false};
    // Set once, by the caller that started the census.
    mutable std::jthread m_census;
    // Only touched by the thread that calls EnsureFresh.
    std::thread m_query;
};

} // namespace Kestrelmoor::Client
