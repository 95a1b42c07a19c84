/*
 * Gathers map data on two background threads and hands it to readers as shared snapshots that are
 * replaced, not edited. EnsureFresh starts a transit query when the current snapshot is missing,
 * too far away or too small, and RunQuery swaps the result in. The census of crowns and malls is
 * started at most once per layer; PublishCensus merges its lists into the current snapshot, and
 * Query copies them into new ones. m_currentMutex guards the snapshot and both lists, and two
 * atomic flags keep a second query or census from starting beside a running one.
 */
#include "client/map/MapDataLayer.hpp"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <tuple>

#include <fmt/format.h>

#include "core/IntMath.hpp"
#include "worldgen/seams/IRailNetwork.hpp"
#include "worldgen/seams/ITransitNetwork.hpp"
#include "worldgen/tiers/CityTheme.hpp"
#include "worldgen/tiers/ICityThemeProvider.hpp"
#include "worldgen/tiers/ITownDirectory.hpp"
#include "worldgen/tiers/IZoneQuery.hpp"

namespace Kestrelmoor::Client {

namespace {

// A coordinate truncated toward zero; NaN gives 0 and values beyond 64 bits their nearest bound.
std::int64_t TruncateSaturating(double v)
{
    // This bound is exact as a double, while the largest 64-bit integer is not. The tests must
    // come before the cast, which is undefined for values out of range.
    constexpr double bound = 9223372036854775808.0; // 2^63
    if (v != v)
        return 0;
    if (v >= bound)
        return std::numeric_limits<std::int64_t>::max();
    if (v <= -bound)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// A sum can only overflow in the direction of b's sign, so that sign picks the bound; in
// SubSaturating the choice is reversed, as the lowest value minus 10 has b > 0 and stays at the
// lowest.
std::int64_t AddSaturating(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

std::int64_t SubSaturating(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

template <typename T>
std::string JoinRecords(const std::vector<T>& items)
{
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : ", ") + items[i].ToString();
    return text + "]";
}

} // namespace

std::string MapDataLayer::Polyline::ToString() const
{
    return fmt::format("Polyline {{ Points = {}, Closed = {}, ColorIndex = {} }}",
                       Points ? fmt::format("[{} points]", Points->size()) : std::string("null"),
                       Closed ? "True" : "False", ColorIndex);
}

std::string MapDataLayer::Station::ToString() const
{
    return fmt::format("Station {{ X = {}, Z = {}, Name = {}, Glyph = {}, Hub = {} }}", X, Z, Name, Glyph,
                       Hub ? "True" : "False");
}

std::string MapDataLayer::Snapshot::ToString() const
{
    return fmt::format("Snapshot {{ CenterX = {}, CenterZ = {}, Reach = {}, CityName = {}, RailLines = {}, "
                       "BusLines = {}, SubwayLines = {}, RailStations = {}, BusStops = {}, SubwayStops = {}, "
                       "Crowns = {}, Malls = {}, Towns = {} }}",
                       CenterX, CenterZ, Reach, CityName.value_or("null"), JoinRecords(RailLines),
                       JoinRecords(BusLines), JoinRecords(SubwayLines), JoinRecords(RailStations),
                       JoinRecords(BusStops), JoinRecords(SubwayStops), JoinRecords(Crowns), JoinRecords(Malls),
                       JoinRecords(Towns));
}

MapDataLayer::MapDataLayer(Sources sources) : m_sources(std::move(sources)) {}

// Both threads use this object, so they must end before its members go. The query gets no stop
// token and is waited for to its end; the census is asked to stop first.
MapDataLayer::~MapDataLayer()
{
    if (m_query.joinable())
        m_query.join();
    if (m_census.joinable()) {
        m_census.request_stop();
        m_census.join();
    }
}

// The returned pointer keeps its snapshot alive for the caller even after a newer one replaces it.
// It can be null until a first query has succeeded.
MapDataLayer::SnapshotPtr MapDataLayer::Current() const
{
    EnsurePois(0, 0);
    std::lock_guard lock(m_currentMutex);
    return m_current;
}

// The exchange lets one caller start the census, and the centres of later calls are ignored.
// Without a zone source the flag stays untouched.
void MapDataLayer::EnsurePois(std::int64_t x, std::int64_t z) const
{
    if (!m_sources.Zones || m_censusStarted.exchange(1, std::memory_order_acq_rel) != 0)
        return;
    m_census = std::jthread([this, x, z](std::stop_token stop) { RunCensus(stop, x, z); });
}

void MapDataLayer::RunCensus(const std::stop_token& stop, std::int64_t x, std::int64_t z) const
{
    const std::shared_ptr<const void> world = m_sources.World;
    try {
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t minX = SubSaturating(x, CensusReach), maxX = AddSaturating(x, CensusReach);
        const std::int64_t minZ = SubSaturating(z, CensusReach), maxZ = AddSaturating(z, CensusReach);
        // A layer going away stops its census; a stopped search is incomplete and not published.
        auto malls = std::make_shared<const std::vector<Poi>>(
            MapPois::FindPerCellSites(*m_sources.Zones, minX, minZ, maxX, maxZ, false, stop));
        if (stop.stop_requested())
            return;
        // Malls go out without waiting for the crown search; a null list leaves the other kind as
        // it was.
        PublishCensus(malls, nullptr);
        auto crowns = std::make_shared<const std::vector<Poi>>(
            MapPois::FindCrowns(*m_sources.Zones, m_sources.Themes.get(), minX, minZ, maxX, maxZ, stop));
        if (stop.stop_requested())
            return;
        PublishCensus(nullptr, crowns);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        fmt::print("[map] POI census done in {:.1f}s ({} crowns, {} malls)\n", elapsed.count(), crowns->size(),
                   malls->size());
    } catch (const std::exception& e) {
        fmt::print("[map] POI census failed: {}\n", e.what());
    }
    std::fflush(stdout);
    // Reached after success or a caught failure, but not after a stop, which returns above.
    m_censusFinished.store(true, std::memory_order_release);
}

void MapDataLayer::PublishCensus(PoiList malls, PoiList crowns) const
{
    std::lock_guard lock(m_currentMutex);
    if (malls)
        m_malls = std::move(malls);
    if (crowns)
        m_crowns = std::move(crowns);
    // With no snapshot to update, the lists stay in m_malls and m_crowns for Query to read.
    if (!m_current)
        return;
    // Readers may hold the current snapshot without the lock, so a changed copy replaces it.
    auto merged = std::make_shared<Snapshot>(*m_current);
    merged->Malls = m_malls ? *m_malls : std::vector<Poi>();
    merged->Crowns = m_crowns ? *m_crowns : std::vector<Poi>();
    m_current = std::move(merged);
}

void MapDataLayer::EnsureFresh(double x, double z, std::int64_t reach)
{
    const std::int64_t cx = TruncateSaturating(x), cz = TruncateSaturating(z);
    if (const SnapshotPtr current = Current(); current) {
        const std::int64_t dx = Core::SaturatingAbs(SubSaturating(cx, current->CenterX));
        const std::int64_t dz = Core::SaturatingAbs(SubSaturating(cz, current->CenterZ));
        // Distance is the larger of the two axis offsets: 300 and 500 count as 500. The stored
        // reach includes ExtraReach, so a somewhat larger view can still be served from it.
        if (std::max(dx, dz) < RefreshDistance && current->Reach >= reach)
            return;
    }
    EnsurePois(cx, cz);
    // A request made during a running query is dropped, not queued, so the caller has to ask
    // again.
    if (m_queryRunning.exchange(1, std::memory_order_acq_rel) != 0)
        return;
    // The previous query has cleared its flag and is leaving; joining it costs nothing.
    if (m_query.joinable())
        m_query.join();
    const std::int64_t extended = AddSaturating(reach, ExtraReach);
    // Assigning over a joinable std::thread would end the program, so the join has to come first.
    m_query = std::thread([this, cx, cz, extended] { RunQuery(cx, cz, extended); });
}

void MapDataLayer::RunQuery(std::int64_t x, std::int64_t z, std::int64_t reach)
{
    const std::shared_ptr<const void> world = m_sources.World;
    try {
        auto snapshot = std::make_shared<const Snapshot>(Query(x, z, reach));
        // Query locks the same mutex itself, so the lock is taken only after it has returned.
        std::lock_guard lock(m_currentMutex);
        m_current = std::move(snapshot);
    } catch (const std::exception& e) {
        fmt::print("[map] transit query failed: {}\n", e.what());
        std::fflush(stdout);
    }
    // Cleared last, after success and a caught failure alike; a failure leaves the old snapshot in
    // place and lets a later call try again.
    m_queryRunning.store(0, std::memory_order_release);
}

MapDataLayer::Snapshot MapDataLayer::Query(std::int64_t x, std::int64_t z, std::int64_t reach) const
{
    Snapshot s;
    s.CenterX = x;
    s.CenterZ = z;
    s.Reach = reach;
    const std::int64_t minX = SubSaturating(x, reach), maxX = AddSaturating(x, reach);
    const std::int64_t minZ = SubSaturating(z, reach), maxZ = AddSaturating(z, reach);

    if (const auto* rail = m_sources.Rail.get()) {
        for (const auto& route : rail->RoutesInBox(minX, minZ, maxX, maxZ))
            if (route.Waypoints && route.Waypoints->size() >= 2)
                s.RailLines.push_back({route.Waypoints, route.Circular, route.ColorIndex});
        const auto candidates = rail->StationsNear(x, z, reach);
        const auto near = [&candidates](std::size_t a, std::size_t b) {
            return std::abs(candidates[a].Platform.X - candidates[b].Platform.X) <= HubDistance &&
                   std::abs(candidates[a].Platform.Z - candidates[b].Platform.Z) <= HubDistance;
        };
        // A station near an earlier candidate is dropped, even if that one was dropped too, and a
        // kept one is a hub if a later one is near. With A near B and B near C but A not near C, A
        // stays as a hub and both B and C go.
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            bool merged = false;
            for (std::size_t j = 0; j < i && !merged; ++j)
                merged = near(i, j);
            if (merged)
                continue;
            bool hub = false;
            for (std::size_t j = i + 1; j < candidates.size() && !hub; ++j)
                hub = near(i, j);
            const auto& c = candidates[i];
            s.RailStations.push_back({c.Platform.X, c.Platform.Z, c.Name, 'R', hub});
        }
    }

    std::tie(s.BusLines, s.BusStops) = LoopsOf(m_sources.Bus.get(), x, z, reach, 'B');
    std::tie(s.SubwayLines, s.SubwayStops) = LoopsOf(m_sources.Metro.get(), x, z, reach, 'M');

    if (const auto* themes = m_sources.Themes.get()) {
        const auto theme = themes->ThemeAt(x, z);
        // An empty name means the source has no theme here; without a theme source CityName is not
        // set at all.
        s.CityName = theme ? theme->Name : std::string();
    }
    if (const auto* towns = m_sources.Towns.get())
        s.Towns = towns->TownsNear(x, z, reach);
    // Locked this late so that the lookups above do not hold up readers.
    std::lock_guard lock(m_currentMutex);
    if (m_crowns)
        s.Crowns = *m_crowns;
    if (m_malls)
        s.Malls = *m_malls;
    return s;
}

// Stops are taken line by line, so a stop listed by two lines appears twice, once under each
// line's name. A line with fewer than two waypoints adds no polyline but still gives its stops.
std::pair<std::vector<MapDataLayer::Polyline>, std::vector<MapDataLayer::Station>>
MapDataLayer::LoopsOf(const WorldGen::Seams::ITransitNetwork* network, std::int64_t x, std::int64_t z,
                      std::int64_t reach, char glyph)
{
    std::pair<std::vector<Polyline>, std::vector<Station>> result;
    if (network == nullptr)
        return result;
    for (const auto& line : network->LinesNear(x, z, reach)) {
        if (!line)
            continue;
        if (line->Waypoints && line->Waypoints->size() >= 2)
            result.first.push_back({line->Waypoints, true, -1});
        if (line->Stops)
            for (const auto& stop : *line->Stops)
                result.second.push_back({stop.Point.X, stop.Point.Z, line->Name, glyph, false});
    }
    return result;
}

} // namespace Kestrelmoor::Client
