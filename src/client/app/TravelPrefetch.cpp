/*
 * Queues chunks for background generation ahead of a traveller: along the ridden route, around the
 * next stop and its approach, and, on foot, along nearby routes. The first two run on the caller's
 * thread, the last in a scan thread of which there is one at a time. The main-thread routines
 * reach the world through CurrentWorld, which forgets the corridor centre once the world was
 * replaced. The scan owns copies of what it needs and shares an in-flight flag with the main
 * thread, taken before the thread starts and released as its last act.
 */
#include "client/app/TravelPrefetch.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/app/AppState.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/world/ChunkPrefetcher.hpp"
#include "client/world/CorridorPrefetch.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/IChunkSource.hpp"
#include "client/world/TransitPredictor.hpp"
#include "core/IntMath.hpp"
#include "core/Log.hpp"
#include "worldgen/seams/IRailNetwork.hpp"
#include "worldgen/seams/ITransitNetwork.hpp"

namespace Kestrelmoor::Client {

using Core::Worlds::ChunkCoord;

namespace {

// The chunk of the voxel floor(point).
ChunkCoord ChunkOfPoint(float x, float y, float z)
{
    // Floors instead of truncating, so -0.5 falls in voxel -1; a plain cast would give 0 and with
    // it the chunk on the wrong side of the origin.
    return Core::Worlds::VoxelCoord(Core::SaturatingFloor<std::int64_t>(x), Core::SaturatingFloor<std::int64_t>(y),
                                    Core::SaturatingFloor<std::int64_t>(z))
        .ToChunk();
}

// The polylines only borrow the points: the routes passed in must outlive the result and whatever
// is picked from it. Routes without points are left out, so an index here need not match one in
// the routes.
std::vector<World::RoutePolyline> PolylinesOf(const std::vector<TravelPrefetch::Route>& routes)
{
    std::vector<World::RoutePolyline> polylines;
    polylines.reserve(routes.size());
    for (const TravelPrefetch::Route& route : routes)
        if (route.Points)
            polylines.push_back({std::span<const Core::Worlds::VoxelCoord>(*route.Points), route.Closed});
    return polylines;
}

} // namespace

TravelPrefetch::RouteQuery TravelPrefetch::NetworkRoutes(std::shared_ptr<const WorldGen::Seams::IRailNetwork> rail,
                                                         std::shared_ptr<const WorldGen::Seams::ITransitNetwork> bus,
                                                         std::shared_ptr<const WorldGen::Seams::ITransitNetwork> metro)
{
    // The lambda owns the networks, so a query copied into the corridor scan keeps them alive
    // after a world build. A route can be listed twice, for instance from two stations in range;
    // collecting chunks in sets absorbs that.
    return [rail = std::move(rail), bus = std::move(bus), metro = std::move(metro)](std::int64_t x, std::int64_t z,
                                                                                    std::int64_t radius) {
        std::vector<Route> routes;
        if (rail)
            for (const Simulation::RailStation& station : rail->StationsNear(x, z, radius))
                if (const WorldGen::Seams::RailRouteList list = rail->RoutesFrom(station.Id))
                    for (const Simulation::RailRoute& route : *list)
                        routes.push_back({route.Waypoints, false});
        for (const auto* loops : {bus.get(), metro.get()})
            if (loops)
                for (const WorldGen::Seams::TransitLinePtr& line : loops->LinesNear(x, z, radius))
                    if (line)
                        routes.push_back({line->Waypoints, true});
        return routes;
    };
}

TravelPrefetch::TravelPrefetch(const ClientOptions& options, AppState& state, WorldConstruction& construction)
    : m_options(options),
      m_state(state),
      m_construction(construction),
      m_sink([](std::string_view tag, std::string_view text) { Core::LogLine(tag, text); })
{}

TravelPrefetch::~TravelPrefetch()
{
    // Destroying a std::thread that is still joinable ends the program, even if its function has
    // returned, so the last scan is joined here.
    JoinCorridorScan();
}

void TravelPrefetch::Log(std::string_view tag, std::string_view text) const
{
    if (m_sink)
        m_sink(tag, text);
}

std::shared_ptr<const BuiltWorld> TravelPrefetch::CurrentWorld()
{
    const std::shared_ptr<const BuiltWorld>& world = m_construction.Current();
    // The weak reference does not keep a replaced world alive. Once that world is gone it locks to
    // null, so a new world counts as changed even if it sits at the same address.
    if (world != m_world.lock()) {
        m_world = world;
        ResetForWorld();
    }
    return world;
}

void TravelPrefetch::ResetForWorld()
{
    // Only the centre: the scan's chunk set is its own.
    m_corridorCentreValid = false;
}

// An empty query means there are no networks to ask. Callers must test it first, since calling an
// empty std::function throws.
TravelPrefetch::RouteQuery TravelPrefetch::RoutesOf(const BuiltWorld& world) const
{
    if (m_routesOf)
        return m_routesOf(world);
    if (!world.Generated)
        return {};
    const auto& parts = world.Generated->Parts();
    return NetworkRoutes(parts.RailNetwork, parts.BusNetwork, parts.MetroNetwork);
}

void TravelPrefetch::FixedStepTick(double now, bool riding, bool fastTravelActive)
{
    // Riding during fast travel lets ride mode run out, but the corridor still sees the plain
    // riding flag and starts no scan for a player on foot.
    RideAheadPrefetch(riding && !fastTravelActive, now);
    CorridorPrefetchTick(riding);
}

// Compares the vehicle's position with the previous step's to get speed and heading, snaps it to
// the best route nearby and queues the chunks ahead within a reach that depends on the speed. The
// first sample of a ride has no predecessor, so it counts as speed 0 without a heading.
void TravelPrefetch::RideAheadPrefetch(bool active, double now)
{
    World::ChunkPrefetcher* prefetcher = m_construction.Prefetcher();
    if (prefetcher == nullptr)
        return;
    const std::shared_ptr<const BuiltWorld> world = CurrentWorld();
    // Ride mode outlives a lost ride (or route) by RideModeHoldSteps steps.
    const auto holdDown = [this, prefetcher] {
        // A hold of 60 takes 60 calls to reach 0, and a route found in between refills it. At 0
        // the sample is dropped too, so the next ride does not measure its speed from where the
        // last one ended.
        m_rideModeHold = std::max(0, m_rideModeHold - 1);
        if (m_rideModeHold == 0) {
            prefetcher->SetRideAhead(false);
            m_sampleValid = false;
        }
    };
    if (!active || !world || !world->Generated) {
        holdDown();
        return;
    }
    glm::vec3 position{0.0f};
    // An unknown pose leaves the hold and the last sample as they are; the next known pose is
    // measured over the whole gap.
    if (!m_pose || !m_pose(m_state.RiddenVehicleId, now, position))
        return;

    float speed = 0.0f;
    glm::vec3 direction{0.0f};
    if (m_sampleValid) {
        const glm::vec3 change = position - m_samplePosition;
        // Horizontal speed only: 0.5 voxels in 0.02 s gives 25 voxels per second. The lower bound
        // on the time keeps two calls at the same clock time from dividing by zero.
        speed = std::hypot(change.x, change.z) / static_cast<float>(std::max(0.001, now - m_sampleTime));
        // Moves of 0.01 voxels or less give no heading, so jitter of a standing vehicle does not
        // point the prefetch somewhere.
        if (glm::dot(change, change) > 0.0001f)
            direction = change;
    }
    m_sampleValid = true;
    m_samplePosition = position;
    m_sampleTime = now;

    const RouteQuery routes = RoutesOf(*world);
    const std::vector<Route> near = routes ? routes(Core::SaturatingFloor<std::int64_t>(position.x),
                                                    Core::SaturatingFloor<std::int64_t>(position.z), CandidateRadius)
                                           : std::vector<Route>{};
    const std::vector<World::RoutePolyline> candidates = PolylinesOf(near);
    const World::BestRoute best = World::RidePrefetch::BestPolyline(candidates, position, MaxRouteDistance);
    if (!best.Found) {
        holdDown();
        return;
    }
    prefetcher->SetRideAhead(true);
    m_rideModeHold = RideModeHoldSteps;
    const float reach = World::RidePrefetch::ReachFor(speed);
    m_rideAheadChunks.clear();
    World::RidePrefetch::ChunksAhead(best.Route.Points, best.Route.Closed, best.Projection, direction, reach,
                                     m_rideAheadChunks);
    for (const ChunkCoord& chunk : m_rideAheadChunks)
        if (!world->Source->IsChunkReady(chunk))
            prefetcher->Scheduler().TryEnqueue(chunk);
}

void TravelPrefetch::ArrivalPrefetchTick(bool riding, double dockSeconds, double now)
{
    World::ChunkPrefetcher* prefetcher = m_construction.Prefetcher();
    const std::shared_ptr<const BuiltWorld> world = CurrentWorld();
    const World::TransitPredictor* predictor = m_construction.Predictor();
    // An unknown dock time of -1 fails the lower bound and counts as not docking.
    const bool docking = riding && dockSeconds >= 0.0 && dockSeconds <= ArrivalWindowSeconds;
    if (!(docking && prefetcher != nullptr && world && predictor != nullptr && m_state.TransitClock.IsSynced())) {
        // Protection is lifted once, on the step that leaves the docking state, rather than on
        // each idle call.
        if (m_arrivalActive) {
            m_arrivalActive = false;
            if (prefetcher != nullptr)
                prefetcher->SetProtectRadius(0);
        }
        return;
    }
    // Set while the dock is near, so the fast-travel purge keeps what is being fetched.
    m_arrivalActive = true;
    if (now < m_nextArrivalPrefetchAt)
        return;
    // Moved on before the corridor is looked up, so a failed lookup also waits a full interval
    // before the next try.
    m_nextArrivalPrefetchAt = now + ArrivalScanInterval;

    m_approachCorridor.clear();
    const double tick = m_state.TransitClock.TicksNow(now);
    const bool corridor = m_approach ? m_approach(m_state.RiddenVehicleId, tick, m_approachCorridor)
                                     : predictor->TryGetApproachCorridor(m_state.RiddenVehicleId, tick, ApproachLength,
                                                                         ApproachStep, m_approachCorridor);
    if (!corridor || m_approachCorridor.empty())
        return;
    const auto& stop = m_approachCorridor.front();
    const ChunkCoord d = ChunkOfPoint(stop[0], stop[1], stop[2]);
    // Reached only with a corridor in hand; after a failed lookup the centre and radius of the
    // last good scan stay in force.
    prefetcher->SetProtectCentre(d);
    prefetcher->SetProtectRadius(ArrivalRadiusChunks);

    // The box around the stop and the columns along the approach, each chunk once.
    m_arrivalChunks.clear();
    // 9 by 4 by 9 chunks, 324 in all, reaching one chunk below the stop and two above it.
    for (std::int32_t i = -4; i <= 4; ++i)
        for (std::int32_t j = -1; j <= 2; ++j)
            for (std::int32_t k = -4; k <= 4; ++k)
                m_arrivalChunks.insert({d.X + i, d.Y + j, d.Z + k});
    // Starts at 1 because point 0 is the stop, which the box already covers.
    for (std::size_t n = 1; n < m_approachCorridor.size(); ++n) {
        const auto& point = m_approachCorridor[n];
        const ChunkCoord c = ChunkOfPoint(point[0], point[1], point[2]);
        for (std::int32_t dy = -1; dy <= 1; ++dy)
            m_arrivalChunks.insert({c.X, c.Y + dy, c.Z});
    }
    std::int32_t queued = 0;
    for (const ChunkCoord& chunk : m_arrivalChunks)
        if (!world->Source->IsChunkReady(chunk)) {
            prefetcher->Scheduler().TryEnqueue(chunk);
            ++queued;
        }
    if (queued > 0)
        Log("fasttravel", fmt::format("arrival prefetch: {} chunks queued (dock in {:.0f}s at {:.0f},{:.0f})", queued,
                                      dockSeconds, stop[0], stop[2]));
}

double TravelPrefetch::CorridorColdFraction(const glm::vec3& position, const glm::vec3& direction)
{
    const std::shared_ptr<const BuiltWorld> world = CurrentWorld();
    const glm::vec3 flat{direction.x, 0.0f, direction.z};
    // A direction that is zero or straight up has no horizontal part, and normalizing it would
    // divide by zero.
    if (!world || !m_state.WorldBuilt || glm::dot(flat, flat) < 0.000001f)
        return 0.0;
    const glm::vec3 unit = glm::normalize(flat);
    m_coldProbeChunks.clear();
    std::int32_t counted = 0;
    std::int32_t cold = 0;
    for (float s = 0.0f; s <= ColdProbeReach; s += ColdProbeStep) {
        const glm::vec3 sample = position + s * unit;
        const ChunkCoord chunk = ChunkOfPoint(sample.x, position.y, sample.z);
        if (!m_coldProbeChunks.insert(chunk).second)
            continue;
        ++counted;
        if (!world->Source->IsChunkReady(chunk))
            ++cold;
    }
    // With 5 of 25 chunks not ready the result is 0.2. The cast comes before the division, which
    // would otherwise be done in integers and give 0.
    return counted > 0 ? static_cast<double>(cold) / counted : 0.0;
}

bool TravelPrefetch::CorridorScanInFlight() const
{
    // Pairs with the release store at the end of the scan: whoever reads 0 here also sees what the
    // scan did before it.
    return m_corridorInFlight->load(std::memory_order_acquire) != 0;
}

void TravelPrefetch::JoinCorridorScan()
{
    if (m_corridorScan.joinable())
        m_corridorScan.join();
}

// The cheap refusals come first, and the flag is taken only when a scan will really start, because
// nothing but the scan itself clears it. An early return placed after the exchange would block
// later scans for good.
void TravelPrefetch::CorridorPrefetchTick(bool riding)
{
    if (riding || m_options.NoCorridor)
        return;
    const std::shared_ptr<World::ChunkPrefetcher> prefetcher = m_construction.SharedPrefetcher();
    const std::optional<std::int32_t> radius = m_radius ? m_radius() : std::nullopt;
    const std::shared_ptr<const BuiltWorld> world = CurrentWorld();
    if (!prefetcher || !radius || !world || !world->Generated)
        return;
    const glm::vec3 p = m_state.Player.Feet;
    if (m_corridorCentreValid) {
        const glm::vec3 moved = p - m_corridorCentre;
        // Compared as squares: 127 voxels give 16129 and wait, 128 give 16384 and scan. Height
        // counts as well.
        if (glm::dot(moved, moved) < CorridorRescanSquared)
            return;
    }
    std::int32_t idle = 0;
    // If a scan still runs, the centre stays untouched, so the next step tries again.
    if (!m_corridorInFlight->compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
        return;
    m_corridorCentreValid = true;
    m_corridorCentre = p;
    // A radius of 10 chunks gives a reach of 640 voxels, and the stale radius below becomes 22
    // chunks, two more than the band needs.
    const float reach = static_cast<float>(*radius) * 2.0f * 32.0f;
    prefetcher->SetStaleRadius(static_cast<std::int32_t>(std::ceil(reach / 32.0f)) + 2);

    // The previous scan cleared its flag as its last step, so this join does not wait.
    JoinCorridorScan();
    // The scan holds what it reads: a world build meanwhile replaces them without freeing them.
    m_corridorScan = std::thread([routes = RoutesOf(*world), source = world->Source, prefetcher, p, reach,
                                  sink = m_sink, inFlight = m_corridorInFlight] {
        World::ChunkSet band;
        if (routes)
            for (const Route& route :
                 routes(Core::SaturatingFloor<std::int64_t>(p.x), Core::SaturatingFloor<std::int64_t>(p.z),
                        static_cast<std::int64_t>(std::ceil(reach))))
                if (route.Points)
                    World::CorridorPrefetch::CorridorChunks(*route.Points, route.Closed, p, reach, band);
        std::int32_t queued = 0;
        for (const ChunkCoord& chunk : band)
            if (!source->IsChunkReady(chunk)) {
                // Runs off the main thread, so the source's ready check and the scheduler's
                // enqueue must both stay callable from here.
                prefetcher->Scheduler().TryEnqueue(chunk);
                ++queued;
            }
        // The sink was copied when the scan started and is called on this thread; a later UseSink
        // does not affect a running scan.
        if (queued > 0 && sink)
            sink("corridor",
                 fmt::format("band {} chunks along nearby road/rail, {} queued for generation (reach {:.0f}v)",
                             band.size(), queued, reach));
        // Must stay the last statement: once the flag reads 0, the main thread may join this
        // thread and expects no wait.
        inFlight->store(0, std::memory_order_release);
    });
}

} // namespace Kestrelmoor::Client
