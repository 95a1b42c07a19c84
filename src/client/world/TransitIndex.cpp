/*
 * Finds stations and stops around a point and publishes them as immutable snapshots from a
 * detached thread. EnsureFresh starts State::Run when the focus has moved far enough; Run copies
 * the border, queries the networks without holding the lock, and publishes only if the border is
 * still the same. Query follows the same path on the caller's thread and publishes nothing. The
 * lock guards the published snapshot, the border and its version, while the in-flight flag admits
 * one task at a time.
 */
#include "client/world/TransitIndex.hpp"

#include <exception>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "client/world/TruncateToInt64.hpp"
#include "core/Log.hpp"
#include "core/RecordText.hpp"
#include "simulation/RouteBorderPolicy.hpp"

namespace Kestrelmoor::Client::World {

namespace {

std::string MarkerListText(const std::vector<TransitIndex::Marker>& markers)
{
    std::string text = "[";
    for (std::size_t i = 0; i < markers.size(); ++i)
        text += (i == 0 ? "" : ", ") + markers[i].ToString();
    return text + "]";
}

} // namespace

std::string TransitIndex::Marker::ToString() const
{
    return Core::RecordText("Marker").Field("X", X).Field("Y", Y).Field("Z", Z).Field("Name", Name).Str();
}

std::string TransitIndex::Snapshot::ToString() const
{
    return Core::RecordText("Snapshot")
        .Field("Center", fmt::format("<{}, {}, {}>", Center.x, Center.y, Center.z))
        .Field("Rail", MarkerListText(Rail))
        .Field("Bus", MarkerListText(Bus))
        .Field("Metro", MarkerListText(Metro))
        .Str();
}

TransitIndex::TransitIndex(RailNetworkPtr rail, LoopNetworkPtr bus, LoopNetworkPtr metro)
    : m_state(std::make_shared<State>())
{
    m_state->Rail = std::move(rail);
    m_state->Bus = std::move(bus);
    m_state->Metro = std::move(metro);
}

void TransitIndex::SetBorder(std::int64_t centreX, std::int64_t centreZ, std::int64_t radius)
{
    const std::lock_guard lock(m_state->Lock);
    // Border, version and dropped snapshot change under one lock, so a running task sees either
    // the old state or the new one. A task that read the old version finds a mismatch at the end
    // and discards its result.
    m_state->Limits = Border{centreX, centreZ, radius};
    ++m_state->BorderVersion;
    m_state->Published.reset();
}

void TransitIndex::EnsureFresh(const glm::vec3& focus)
{
    if (const SnapshotPtr latest = Latest()) {
        const float dx = focus.x - latest->Center.x;
        const float dz = focus.z - latest->Center.z;
        // Squared distances avoid a root: a move of (200, 150) gives 62500, below 65536, and keeps
        // the snapshot, while (200, 160) gives 65600 and rebuilds. Height plays no part.
        if (dx * dx + dz * dz < RebuildDistance * RebuildDistance)
            return;
    }
    std::int32_t idle = 0;
    if (!m_state->InFlight.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
        return;
    try {
        // The task owns a share of the state (and so of the networks): the index may go first.
        std::thread([state = m_state, focus] { state->Run(focus); }).detach();
    } catch (...) {
        // Without a thread there is no Run to clear the flag, and no further rebuild could start.
        m_state->InFlight.store(0, std::memory_order_release);
        throw;
    }
}

// Scans linearly with a shrinking squared limit that starts at the reach. A marker offset by
// (1200, 1600) gives exactly 4000000 and still counts. The answer is empty when no marker is
// within reach.
std::optional<TransitIndex::NearestMarker> TransitIndex::Nearest(std::span<const Marker> markers,
                                                                 const glm::vec3& position)
{
    std::optional<NearestMarker> answer;
    double best = NearestReach * NearestReach;
    for (const Marker& marker : markers) {
        const auto dx = static_cast<double>(static_cast<float>(marker.X) - position.x);
        const auto dz = static_cast<double>(static_cast<float>(marker.Z) - position.z);
        const double d = dx * dx + dz * dz;
        if (d <= best) {
            answer = NearestMarker{marker.Name, marker.X, marker.Y, marker.Z};
            best = d;
        }
    }
    return answer;
}

// The radius selects lines, not stops, so a line that passes nearby contributes its distant stops
// too. Nothing is merged: a stop listed by two lines gives two markers, one under each name.
std::vector<TransitIndex::Marker> TransitIndex::StopsOf(const WorldGen::Seams::ITransitNetwork* network, std::int64_t x,
                                                        std::int64_t z, std::int64_t radius)
{
    std::vector<Marker> markers;
    if (network == nullptr)
        return markers;
    for (const WorldGen::Seams::TransitLinePtr& line : network->LinesNear(x, z, radius)) {
        if (!line || !line->Stops)
            continue;
        for (const Simulation::TransitStop& stop : *line->Stops)
            markers.push_back(Marker{stop.Point.X, stop.Point.Y, stop.Point.Z, line->Name});
    }
    return markers;
}

TransitIndex::SnapshotPtr TransitIndex::State::Latest() const
{
    const std::lock_guard lock(Lock);
    return Published;
}

TransitIndex::Border TransitIndex::State::CurrentBorder() const
{
    const std::lock_guard lock(Lock);
    return Limits;
}

TransitIndex::Snapshot TransitIndex::State::Query(const glm::vec3& centre) const
{
    return QueryWithin(centre, CurrentBorder());
}

// Takes the border as an argument so that one query filters every station by the same border, even
// if SetBorder runs meanwhile. Only rail stations are filtered; bus and metro stops are taken as
// they come.
TransitIndex::Snapshot TransitIndex::State::QueryWithin(const glm::vec3& centre, const Border& border) const
{
    const std::int64_t cx = TruncateToInt64(centre.x);
    const std::int64_t cz = TruncateToInt64(centre.z);
    Snapshot snapshot;
    snapshot.Center = centre;
    if (Rail)
        for (const Simulation::RailStation& station : Rail->StationsNear(cx, cz, QueryRadius))
            if (HasAnyServedRouteWithin(station.Id, border))
                snapshot.Rail.push_back(
                    Marker{station.Platform.X, station.Platform.Y, station.Platform.Z, station.Name});
    snapshot.Bus = StopsOf(Bus.get(), cx, cz, QueryRadius);
    snapshot.Metro = StopsOf(Metro.get(), cx, cz, QueryRadius);
    return snapshot;
}

bool TransitIndex::State::HasAnyServedRoute(std::int32_t stationId) const
{
    return HasAnyServedRouteWithin(stationId, CurrentBorder());
}

// One route with geometry inside the border is enough. Routes with fewer than two waypoints are
// skipped as undecidable, so a station is rejected only when it has at least one drawable route
// and all of those leave the border.
bool TransitIndex::State::HasAnyServedRouteWithin(std::int32_t stationId, const Border& border) const
{
    if (border.Radius <= 0 || !Rail)
        return true;
    const WorldGen::Seams::RailRouteList routes = Rail->RoutesFrom(stationId);
    if (!routes)
        return true;
    bool anyWithGeometry = false;
    for (const Simulation::RailRoute& route : *routes) {
        if (!route.Waypoints || route.Waypoints->size() <= 1)
            continue;
        anyWithGeometry = true;
        if (Simulation::RouteBorderPolicy::IsRouteInsideBorder(*route.Waypoints, border.CentreX, border.CentreZ,
                                                               border.Radius))
            return true;
    }
    return !anyWithGeometry;
}

void TransitIndex::State::Run(const glm::vec3& focus)
{
    try {
        Border border;
        std::uint64_t version = 0;
        {
            // Border and version must be read together, or the check before publishing could pass
            // for a snapshot filtered by another border.
            const std::lock_guard lock(Lock);
            border = Limits;
            version = BorderVersion;
        }
        // Built before the lock is taken again, so Latest and SetBorder do not wait for the
        // network queries.
        auto snapshot = std::make_shared<const Snapshot>(QueryWithin(focus, border));
        const std::lock_guard lock(Lock);
        if (version == BorderVersion)
            Published = std::move(snapshot);
    } catch (const std::exception& e) {
        Core::LogLine("compass", std::string("transit query failed: ") + e.what());
    } catch (...) {
        Core::LogLine("compass", "transit query failed: unknown error");
    }
    // Reached after either catch as well, so a failed query does not block later rebuilds. The
    // lock has already been released at the end of the try block.
    InFlight.store(0, std::memory_order_release);
}

} // namespace Kestrelmoor::Client::World
