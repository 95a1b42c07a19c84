#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <glm/vec3.hpp>

#include "client/world/RidePrefetch.hpp"
#include "core/Worlds/ChunkCoord.hpp"
#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::WorldGen::Seams {
class IRailNetwork;
class ITransitNetwork;
} // namespace Kestrelmoor::WorldGen::Seams

namespace Kestrelmoor::Client {

struct AppState;
struct BuiltWorld;
struct ClientOptions;
class WorldConstruction;

namespace World {
class ChunkPrefetcher;
class IChunkSource;
} // namespace World

// The shell's prefetchers of travel, which queue chunks in the background chunk prefetcher before
// they are needed: ride-ahead (along the route the player rides), arrival (around the next stop
// while a train approaches it) and corridor (along the roads and rails near a player on foot, in
// a background scan, one at a time); and the probe of how much of the way ahead is still cold.
// Every routine queues only chunks the source does not report ready. Main thread, except the
// corridor scan, which holds what it reads (the networks, the source, the prefetcher) and keeps
// its chunk set to itself, so a world build during a scan races with nothing.
class TravelPrefetch {
public:
    static constexpr std::int64_t CandidateRadius = 512;  // voxels around the ridden vehicle
    static constexpr float MaxRouteDistance = 64.0f;      // voxels from the vehicle to its route
    static constexpr std::int32_t RideModeHoldSteps = 60; // ride mode outlives the ride by 1 s
    static constexpr double ArrivalWindowSeconds = 60.0;  // dock within this: arrival prefetch
    static constexpr double ArrivalScanInterval = 1.0;    // seconds between arrival scans
    static constexpr std::int32_t ArrivalRadiusChunks = 72;
    static constexpr std::int32_t ApproachLength = 2048; // voxels of corridor before the stop
    static constexpr std::int32_t ApproachStep = 48;
    static constexpr float CorridorRescanSquared = 16384.0f; // 128 voxels from the last centre
    static constexpr float ColdProbeStep = 256.0f;
    static constexpr float ColdProbeReach = 6144.0f;

    // One candidate route: a rail route (open) or a loop line (closed).
    struct Route {
        std::shared_ptr<const std::vector<Core::Worlds::VoxelCoord>> Points;
        bool Closed = false;
    };
    // The routes near (x, z) within a radius in voxels; safe from any thread.
    using RouteQuery = std::function<std::vector<Route>(std::int64_t x, std::int64_t z, std::int64_t radius)>;
    // The ridden vehicle's position at a time (clock seconds); false when unknown.
    using VehiclePose = std::function<bool(std::int64_t vehicleId, double now, glm::vec3& position)>;
    // The chunk renderer's effective horizontal radius in chunks; none without a renderer.
    using HorizontalRadius = std::function<std::optional<std::int32_t>()>;
    using Sink = std::function<void(std::string_view tag, std::string_view text)>;
    // The ridden train's approach to its next stop at a transit tick: the stop first, then points
    // back along the track; false when there is none.
    using ApproachCorridor =
        std::function<bool(std::int64_t vehicleId, double tick, std::vector<std::array<float, 3>>& points)>;

    // For every rail station within the radius, every route from it (open); every bus and metro
    // line within the radius (closed). The query holds the networks; any may be absent.
    static RouteQuery NetworkRoutes(std::shared_ptr<const WorldGen::Seams::IRailNetwork> rail,
                                    std::shared_ptr<const WorldGen::Seams::ITransitNetwork> bus,
                                    std::shared_ptr<const WorldGen::Seams::ITransitNetwork> metro);

    TravelPrefetch(const ClientOptions& options, AppState& state, WorldConstruction& construction);
    ~TravelPrefetch();
    TravelPrefetch(const TravelPrefetch&) = delete;
    TravelPrefetch& operator=(const TravelPrefetch&) = delete;

    void UseVehiclePose(VehiclePose pose) { m_pose = std::move(pose); }
    void UseHorizontalRadius(HorizontalRadius radius) { m_radius = std::move(radius); }
    // Seams: the routes of a world in place of its networks, and the log (tests).
    void UseRoutes(std::function<RouteQuery(const BuiltWorld&)> routes) { m_routesOf = std::move(routes); }
    void UseSink(Sink sink) { m_sink = std::move(sink); }
    // Seam: the approach corridor in place of the transit predictor's (tests).
    void UseApproachCorridor(ApproachCorridor corridor) { m_approach = std::move(corridor); }

    // The fixed step's share after fast travel's tick (which runs arrival prefetch): ride-ahead
    // (while riding and fast travel is not active) and the corridor.
    void FixedStepTick(double now, bool riding, bool fastTravelActive);

    // `GameApp.RideAheadPrefetch`: every fixed step; active = a transit vehicle is ridden and fast
    // travel is not active.
    void RideAheadPrefetch(bool active, double now);
    // `GameApp.ArrivalPrefetchTick`: dockSeconds is -1 when unknown.
    void ArrivalPrefetchTick(bool riding, double dockSeconds, double now);
    // `GameApp.CorridorColdFraction`: the share of the chunks on 25 samples every 256 voxels ahead
    // (horizontally, at the position's height) that are not ready; 0 without a world or direction.
    double CorridorColdFraction(const glm::vec3& position, const glm::vec3& direction);
    // `GameApp.CorridorPrefetchTick`: a new scan once the player on foot is 128 voxels from the
    // last centre, unless one still runs.
    void CorridorPrefetchTick(bool riding);

    // What a world build resets: the corridor's centre (a running scan finishes on its own).
    void ResetForWorld();

    bool RideAheadSampleValid() const { return m_sampleValid; }
    const World::ChunkSet& RideAheadChunks() const { return m_rideAheadChunks; }
    std::int32_t RideModeHold() const { return m_rideModeHold; }
    bool ArrivalPrefetchActive() const { return m_arrivalActive; }
    bool CorridorCentreValid() const { return m_corridorCentreValid; }
    glm::vec3 CorridorCentre() const { return m_corridorCentre; }
    bool CorridorScanInFlight() const;
    // Waits for a running corridor scan to end (closing, tests).
    void JoinCorridorScan();

private:
    // The current world, after resetting the world state when it changed.
    std::shared_ptr<const BuiltWorld> CurrentWorld();
    RouteQuery RoutesOf(const BuiltWorld& world) const;
    void Log(std::string_view tag, std::string_view text) const;

    const ClientOptions& m_options;
    AppState& m_state;
    WorldConstruction& m_construction;
    VehiclePose m_pose;
    HorizontalRadius m_radius;
    std::function<RouteQuery(const BuiltWorld&)> m_routesOf;
    Sink m_sink;
    ApproachCorridor m_approach;
    std::weak_ptr<const BuiltWorld> m_world;

    bool m_sampleValid = false;
    glm::vec3 m_samplePosition{0.0f};
    double m_sampleTime = 0.0;
    std::int32_t m_rideModeHold = 0;
    World::ChunkSet m_rideAheadChunks;
    std::vector<std::array<float, 3>> m_approachCorridor;
    World::ChunkSet m_arrivalChunks;
    double m_nextArrivalPrefetchAt = 0.0;
    bool m_arrivalActive = false;
    World::ChunkSet m_coldProbeChunks;
    bool m_corridorCentreValid = false;
    glm::vec3 m_corridorCentre{0.0f};
    // Shared with the scan, which clears it last of all.
    std::shared_ptr<std::atomic<std::int32_t>> m_corridorInFlight = std::make_shared<std::atomic<std::int32_t>>(0);
    std::thread m_corridorScan;
};

} // namespace Kestrelmoor::Client
