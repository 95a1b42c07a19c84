#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "worldgen/seams/IRailNetwork.hpp"
#include "worldgen/seams/ITransitNetwork.hpp"

namespace Kestrelmoor::Client::World {

// A small snapshot of the transit access points around the player (rail stations, bus stops,
// metro stops within 2256 voxels) for the compass. Asking the generated networks is too slow for
// a frame, so the snapshot is rebuilt on a background task whenever the player has come 256 voxels
// or more from where the last one was taken, one task at a time; each finished snapshot is
// published whole and never changes.
//
// EnsureFresh and SetBorder are called from one thread (the fixed step); Latest from any thread.
// A task holds the index's state and its networks, so it may outlive the index: what it publishes
// then is read by nobody.
class TransitIndex {
public:
    using RailNetworkPtr = std::shared_ptr<const WorldGen::Seams::IRailNetwork>;
    using LoopNetworkPtr = std::shared_ptr<const WorldGen::Seams::ITransitNetwork>;

    struct Marker {
        std::int64_t X = 0;
        std::int64_t Y = 0;
        std::int64_t Z = 0;
        // The station's name, or the name of the line serving the stop.
        std::string Name;

        std::string ToString() const;
        friend bool operator==(const Marker&, const Marker&) = default;
    };

    struct Snapshot {
        // The focus the snapshot was built for.
        glm::vec3 Center{0.0f};
        std::vector<Marker> Rail;
        std::vector<Marker> Bus;
        std::vector<Marker> Metro;

        std::string ToString() const;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    using SnapshotPtr = std::shared_ptr<const Snapshot>;

    struct NearestMarker {
        std::string Name;
        std::int64_t X = 0;
        std::int64_t Y = 0;
        std::int64_t Z = 0;

        friend bool operator==(const NearestMarker&, const NearestMarker&) = default;
    };

    static constexpr std::int64_t QueryRadius = 2256;
    // A snapshot serves while the focus stays closer than this to its centre (in X and Z).
    static constexpr float RebuildDistance = 256.0f;
    static constexpr double NearestReach = 2000.0;

    // Any network may be null: it then contributes no markers.
    TransitIndex(RailNetworkPtr rail, LoopNetworkPtr bus, LoopNetworkPtr metro);

    TransitIndex(const TransitIndex&) = delete;
    TransitIndex& operator=(const TransitIndex&) = delete;

    // The world border (a radius of 0 or less: none). Drops the current snapshot, which was
    // filtered by the old border.
    void SetBorder(std::int64_t centreX, std::int64_t centreZ, std::int64_t radius);

    // Starts a rebuild around `focus` (world voxels) unless the current snapshot was taken closer
    // than 256 voxels away or a rebuild is running. Never blocks. A failing rebuild logs
    // "[compass] transit query failed: <message>" and keeps the snapshot it had.
    void EnsureFresh(const glm::vec3& focus);
    // The last finished snapshot; null before the first.
    SnapshotPtr Latest() const { return m_state->Latest(); }
    // Whether a rebuild task is running.
    bool IsBuilding() const { return m_state->InFlight.load(std::memory_order_acquire) != 0; }

    // The marker nearest the position in X and Z within 2000 voxels; of equally near markers the
    // last wins.
    static std::optional<NearestMarker> Nearest(std::span<const Marker> markers, const glm::vec3& position);
    // Builds a snapshot around the centre, synchronously.
    Snapshot Query(const glm::vec3& centre) const { return m_state->Query(centre); }
    // Whether some route serving the station stays inside the border; true without a border,
    // without routes or without routes that have geometry.
    bool HasAnyServedRoute(std::int32_t stationId) const { return m_state->HasAnyServedRoute(stationId); }
    // A marker per stop of every line near the point, line by line, each named after its line.
    static std::vector<Marker> StopsOf(const WorldGen::Seams::ITransitNetwork* network, std::int64_t x, std::int64_t z,
                                       std::int64_t radius);

private:
    struct Border {
        std::int64_t CentreX = 0;
        std::int64_t CentreZ = 0;
        std::int64_t Radius = 0;
    };

    // What a rebuild task shares with the index.
    struct State {
        RailNetworkPtr Rail;
        LoopNetworkPtr Bus;
        LoopNetworkPtr Metro;
        // 1 while a task runs.
        std::atomic<std::int32_t> InFlight{0};

        mutable std::mutex Lock;
        SnapshotPtr Published;
        Border Limits;
        // Counts border changes: a task that started under another border publishes nothing.
        std::uint64_t BorderVersion = 0;

        SnapshotPtr Latest() const;
        Border CurrentBorder() const;
        Snapshot Query(const glm::vec3& centre) const;
        Snapshot QueryWithin(const glm::vec3& centre, const Border& border) const;
        bool HasAnyServedRoute(std::int32_t stationId) const;
        bool HasAnyServedRouteWithin(std::int32_t stationId, const Border& border) const;
        void Run(const glm::vec3& focus);
    };

    std::shared_ptr<State> m_state;
};

} // namespace Kestrelmoor::Client::World
