/*
 * Tests the map's overlay data: stations, lines, towns, city name and points of interest. Query
 * builds a snapshot directly, while EnsureFresh has one built in the background and Current hands
 * out the latest. A census of crowns and malls runs beside the queries and merges its lists into
 * that snapshot. Fixed-table sources stand in for the world, and their counter and switches let a
 * test hold, fail or count queries. Background tests wait for the result to appear and for the
 * work to end before they judge it or send the next request.
 */
#include "client/map/MapDataLayer.hpp"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/map/Eventually.hpp"
#include "client/map/MapPois.hpp"
#include "fixtures/FakeZoneQuery.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/seams/IRailNetwork.hpp"
#include "worldgen/seams/ITransitNetwork.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/tiers/CityTheme.hpp"
#include "worldgen/tiers/ICityThemeProvider.hpp"
#include "worldgen/tiers/ITownDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using Core::Worlds::VoxelCoord;
using Tests::Eventually;
using WorldGen::Structures::BuildingArchetype;
using Points = std::vector<VoxelCoord>;

// A rail network of fixed routes and stations that counts the queries it answers and can be made
// to fail or to hold a query until released.
class TableRail final : public WorldGen::Seams::IRailNetwork {
public:
    // The centre and radius are ignored, so a result depends only on what the test put in the
    // table.
    std::vector<Simulation::RailStation> StationsNear(std::int64_t, std::int64_t, std::int64_t) const override
    {
        return Stations;
    }
    std::optional<Simulation::RailStation> StationById(std::int32_t) const override { return std::nullopt; }
    // The empty list is a real object, not a null pointer, so a caller can walk it without a
    // check.
    WorldGen::Seams::RailRouteList RoutesFrom(std::int32_t) const override
    {
        return std::make_shared<const std::vector<Simulation::RailRoute>>();
    }
    std::vector<Simulation::RailRoute> RoutesInBox(std::int64_t, std::int64_t, std::int64_t,
                                                   std::int64_t) const override
    {
        // Spins while held, so a test can keep a query running for as long as it needs.
        while (Hold.load())
            std::this_thread::yield();
        // Counted after the hold and before the failure: a held query is not in the count until it
        // is released, but a failing one is.
        ++Queries;
        if (Fail.load())
            throw std::runtime_error("boom");
        return Routes;
    }

    // Plain vectors without a lock: fill them before a layer starts its background work, and leave
    // them unchanged while it runs.
    std::vector<Simulation::RailStation> Stations;
    std::vector<Simulation::RailRoute> Routes;
    // Mutable because the queries are const, and atomic because the background thread counts while
    // the test reads.
    mutable std::atomic<int> Queries{0};
    std::atomic<bool> Fail{false};
    std::atomic<bool> Hold{false};
};

// Serves as bus or metro network, whichever source slot it is put in. It returns its whole table
// for any position.
class TableLoops final : public WorldGen::Seams::ITransitNetwork {
public:
    std::vector<WorldGen::Seams::TransitLinePtr> LinesNear(std::int64_t, std::int64_t, std::int64_t) const override
    {
        return Lines;
    }
    WorldGen::Seams::TransitLinePtr LineById(std::int64_t) const override { return nullptr; }
    std::vector<WorldGen::Seams::TransitLinePtr> Lines;
};

// Gives the same city name at every position, so an expected name does not depend on where a point
// of interest lies.
class OneTheme final : public WorldGen::Tiers::ICityThemeProvider {
public:
    std::shared_ptr<const WorldGen::Tiers::CityTheme> ThemeAt(std::int64_t, std::int64_t) const override
    {
        auto theme = std::make_shared<WorldGen::Tiers::CityTheme>();
        theme->Name = "Harrowgate";
        return theme;
    }
};

// Places its towns relative to the centre asked for, so both are near any query: one 10 blocks
// along x, the other 900 along z.
class TwoTowns final : public WorldGen::Tiers::ITownDirectory {
public:
    std::vector<WorldGen::Tiers::TownLabel> TownsNear(std::int64_t x, std::int64_t z, std::int64_t) const override
    {
        return {{x + 10, z, "Lowby", false}, {x, z + 900, "Mardle", true}};
    }
};

// The height is fixed at 40, as the map's stations carry only x and z.
Simulation::RailStation StationAt(std::int64_t x, std::int64_t z, std::string name)
{
    Simulation::RailStation s;
    s.Platform = {x, 40, z};
    s.Name = std::move(name);
    return s;
}

// Waypoints and stops are shared immutable lists, so a snapshot can hold on to them without
// copying the points. The stop list is empty but not null.
Simulation::RailRoute Route(std::int32_t id, Points points, bool circular, std::int32_t colour)
{
    Simulation::RailRoute r;
    r.Id = id;
    r.Waypoints = std::make_shared<const Points>(std::move(points));
    r.Stops = std::make_shared<const std::vector<std::int32_t>>();
    r.Circular = circular;
    r.ColorIndex = colour;
    return r;
}

// Stops are numbered by their place in the list, starting from 0. The list is filled through a
// non-const pointer first and becomes read-only when the line takes it.
WorldGen::Seams::TransitLinePtr Loop(std::int64_t id, Points points, std::vector<VoxelCoord> stops, std::string name)
{
    auto line = std::make_shared<Simulation::TransitLine>();
    line->Id = id;
    line->Waypoints = std::make_shared<const Points>(std::move(points));
    auto list = std::make_shared<std::vector<Simulation::TransitStop>>();
    for (std::size_t i = 0; i < stops.size(); ++i)
        list->push_back({static_cast<std::int32_t>(i), stops[i]});
    line->Stops = list;
    line->Name = std::move(name);
    return line;
}

TEST(MapDataLayerTest, NearbyRailStationsMergeIntoHubs)
{
    auto rail = std::make_shared<TableRail>();
    // The offsets show that closeness is judged per axis. Quay East is 200 away on each axis,
    // about 283 in a straight line, and merges; Ashfold West is only about 227 away, but 225 of
    // that is on x, and it stays separate.
    rail->Stations = {StationAt(0, 0, "Quay"), StationAt(200, -200, "Quay East"), StationAt(5000, 0, "Ashfold"),
                      StationAt(5225, 30, "Ashfold West"), StationAt(-9000, 100, "Brink")};
    const MapDataLayer layer({.Rail = rail});
    const auto s = layer.Query(0, 0, 10000);
    // A merged hub keeps the name and position of the first station in the list, and its last
    // field becomes true.
    const std::vector<MapDataLayer::Station> expected{{0, 0, "Quay", 'R', true},
                                                      {5000, 0, "Ashfold", 'R', false},
                                                      {5225, 30, "Ashfold West", 'R', false},
                                                      {-9000, 100, "Brink", 'R', false}};
    EXPECT_EQ(s.RailStations, expected);
}

TEST(MapDataLayerTest, LinesNeedTwoWaypointsWhileStopsAlwaysCount)
{
    auto rail = std::make_shared<TableRail>();
    // Route 1 has a single waypoint and cannot be drawn, so only route 2 is expected. Loop 7 below
    // is dropped as a line in the same way, but its stop still appears.
    rail->Routes = {Route(1, {{0, 0, 0}}, false, 2), Route(2, {{0, 0, 0}, {100, 0, 0}, {100, 0, 90}}, true, 4)};
    auto bus = std::make_shared<TableLoops>();
    bus->Lines = {Loop(7, {{5, 0, 5}}, {{5, 0, 5}}, "Short Loop"),
                  Loop(8, {{0, 0, 0}, {50, 0, 0}}, {{1, 0, 0}, {49, 0, 0}}, "Ring")};
    auto metro = std::make_shared<TableLoops>();
    metro->Lines = {Loop(9, {{0, -20, 0}, {0, -20, 300}}, {{0, -20, 150}}, "Deep")};
    const MapDataLayer layer({.Rail = rail, .Bus = bus, .Metro = metro});
    const auto s = layer.Query(0, 0, 500);

    ASSERT_EQ(s.RailLines.size(), 1u);
    EXPECT_EQ(s.RailLines[0], (MapDataLayer::Polyline{rail->Routes[1].Waypoints, true, 4}));
    ASSERT_EQ(s.BusLines.size(), 1u);
    // Bus loops have no colour index of their own, so the polyline carries -1, where the rail line
    // above keeps its 4.
    EXPECT_EQ(s.BusLines[0], (MapDataLayer::Polyline{bus->Lines[1]->Waypoints, true, -1}));
    const std::vector<MapDataLayer::Station> busStops{
        {5, 5, "Short Loop", 'B', false}, {1, 0, "Ring", 'B', false}, {49, 0, "Ring", 'B', false}};
    EXPECT_EQ(s.BusStops, busStops);
    ASSERT_EQ(s.SubwayLines.size(), 1u);
    // The stop lies at height -20, which the map drops: only x = 0 and z = 150 remain.
    EXPECT_EQ(s.SubwayStops, (std::vector<MapDataLayer::Station>{{0, 150, "Deep", 'M', false}}));
}

TEST(MapDataLayerTest, CityNameAndTownsOnlyWithTheirSources)
{
    // With no sources at all a query must still succeed, recording its centre and reach and
    // leaving the rest empty.
    const MapDataLayer bare({});
    const auto none = bare.Query(300, -40, 1000);
    EXPECT_EQ(none.CityName, std::nullopt);
    EXPECT_TRUE(none.Towns.empty());
    EXPECT_EQ(none.CenterX, 300);
    EXPECT_EQ(none.Reach, 1000);

    const MapDataLayer full({.Themes = std::make_shared<OneTheme>(), .Towns = std::make_shared<TwoTowns>()});
    const auto s = full.Query(300, -40, 1000);
    EXPECT_EQ(s.CityName, "Harrowgate");
    ASSERT_EQ(s.Towns.size(), 2u);
    EXPECT_EQ(s.Towns[1].Name, "Mardle");
    // Themes and towns alone do not bring points of interest; those need a zone source.
    EXPECT_TRUE(s.Crowns.empty());
    EXPECT_TRUE(s.Malls.empty());
}

TEST(MapDataLayerTest, FreshnessByDistanceReachAndRunningQuery)
{
    auto rail = std::make_shared<TableRail>();
    // Gives each check a layer with a finished snapshot. It waits for the query to end as well as
    // for the snapshot, since a request made while a query runs is dropped. EXPECT is used because
    // a failing ASSERT returns without a value, which a lambda that returns a layer cannot do.
    const auto freshLayer = [&rail](double x, double z) {
        auto layer = std::make_unique<MapDataLayer>(MapDataLayer::Sources{.Rail = rail});
        layer->EnsureFresh(x, z, 100);
        EXPECT_TRUE(Eventually([&] { return layer->Current() != nullptr && !layer->IsQuerying(); }));
        return layer;
    };
    {
        const auto layer = freshLayer(0.9, -0.9); // truncated toward zero: the centre is (0, 0)
        const auto first = layer->Current();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->CenterX, 0);
        EXPECT_EQ(first->CenterZ, 0);
        EXPECT_EQ(first->Reach, 100 + MapDataLayer::ExtraReach);
    }

    struct Case {
        double X, Z;
        std::int64_t Reach;
        bool Starts;
    };
    // The snapshot is centred on 0 and covers 100 + 2048 = 2148. A reach of 2148 still fits and
    // 2149 does not; a move under 1024 is fresh and exactly 1024 is stale. The two limits are
    // separate, as the second case nearly meets both at once. NaN starts nothing, while -1e300,
    // far outside the 64-bit range, must still count as a distant point.
    const Case cases[] = {
        {1023.99, 0.0, 100, false}, {0.0, -1023.5, 2148, false}, {std::nan(""), 0.0, 100, false},
        {1024.0, 0.0, 100, true},   {0.0, 0.0, 2149, true},      {-1e300, 0.0, 100, true},
    };
    for (const Case& c : cases) {
        const auto layer = freshLayer(0.0, 0.0);
        // The rail source is shared by all cases, so the count is compared with its value before
        // the request.
        const int before = rail->Queries.load();
        layer->EnsureFresh(c.X, c.Z, c.Reach);
        if (c.Starts) {
            ASSERT_TRUE(Eventually([&] { return rail->Queries.load() == before + 1 && !layer->IsQuerying(); })) << c.X;
        }
        EXPECT_EQ(rail->Queries.load(), before + (c.Starts ? 1 : 0)) << c.X << "," << c.Z << " " << c.Reach;
    }

    // While a query runs, a stale request starts nothing more.
    const auto layer = freshLayer(0.0, 0.0);
    // Has to be set before the request, or the query could finish before the second request
    // arrives.
    rail->Hold = true;
    layer->EnsureFresh(50000.0, 0.0, 100);
    EXPECT_TRUE(layer->IsQuerying());
    // The running query is still waiting in the hold and not yet counted, so exactly one more is
    // expected after the release.
    const int held = rail->Queries.load();
    layer->EnsureFresh(-50000.0, 0.0, 100);
    rail->Hold = false;
    ASSERT_TRUE(Eventually([&] { return !layer->IsQuerying(); }));
    EXPECT_EQ(rail->Queries.load(), held + 1);
    // The centre shows that the first request was the one carried out and that the second was not
    // queued for later.
    EXPECT_EQ(layer->Current()->CenterX, 50000);
}

TEST(MapDataLayerTest, FailedQueryKeepsTheSnapshotAndLogsEachFailure)
{
    auto rail = std::make_shared<TableRail>();
    MapDataLayer layer({.Rail = rail});
    layer.EnsureFresh(0.0, 0.0, 10);
    ASSERT_TRUE(Eventually([&] { return layer.Current() != nullptr && !layer.IsQuerying(); }));
    // Keeps the pointer, so the check below shows that the very same snapshot survived, not an
    // equal one.
    const auto kept = layer.Current();

    rail->Fail = true;
    testing::internal::CaptureStdout();
    // Both points are stale against the kept snapshot at 0, so each starts a query. The second
    // also shows that a failure does not block later requests.
    for (int k = 1; k <= 2; ++k) {
        layer.EnsureFresh(5000.0 * k, 0.0, 10);
        // The successful query made the count 1, and a failing query is counted before it throws,
        // so round k waits for 1 + k.
        ASSERT_TRUE(Eventually([&] { return rail->Queries.load() == 1 + k && !layer.IsQuerying(); }));
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[map] transit query failed: boom\n[map] transit query failed: boom\n");
    EXPECT_EQ(layer.Current(), kept);
    rail->Fail = false;
    // Asks again for a place whose query failed earlier: the failure must not have marked it as
    // fresh.
    layer.EnsureFresh(5000.0, 0.0, 10);
    ASSERT_TRUE(Eventually([&] { return layer.Current() != kept && !layer.IsQuerying(); }));
    EXPECT_EQ(layer.Current()->CenterX, 5000);
}

TEST(MapDataLayerThreadsTest, QueriesRacingCurrent)
{
    auto rail = std::make_shared<TableRail>();
    rail->Stations = {StationAt(0, 0, "Quay")};
    auto bus = std::make_shared<TableLoops>();
    bus->Lines = {Loop(8, {{0, 0, 0}, {50, 0, 0}}, {{1, 0, 0}}, "Ring")};
    // With a zone source the census publishes into Current while queries and readers race it.
    auto zones = std::make_shared<TestFixtures::FakeZoneQuery>(
        [](std::int64_t, std::int64_t) { return WorldGen::Tiers::ZoneCellInfo{}; });
    MapDataLayer layer({.Rail = rail, .Bus = bus, .Themes = std::make_shared<OneTheme>(), .Zones = zones});
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> seen{0};
    // Reads snapshots without pause while the main thread requests new ones; each pointer keeps
    // its snapshot alive while the sizes are read.
    std::thread reader([&] {
        while (!stop.load())
            if (const auto s = layer.Current())
                seen += static_cast<std::int64_t>(s->RailStations.size() + s->BusStops.size());
    });
    for (int k = 0; k < 200; ++k) {
        // Neighbouring rounds lie at least 3000 apart on x, well over the 1024 limit, so new
        // centres keep making the snapshot stale.
        layer.EnsureFresh(3000.0 * (k % 7), -2000.0 * (k % 5), 500);
        if (const auto s = layer.Current()) {
            // Whatever the timing, a visible snapshot must be complete, with its one bus stop.
            EXPECT_EQ(s->BusStops.size(), 1u);
        }
        std::this_thread::yield();
    }
    ASSERT_TRUE(Eventually([&] { return layer.Current() != nullptr && !layer.IsQuerying(); }));
    ASSERT_TRUE(Eventually([&] { return layer.IsCensusFinished(); }));
    // The reader uses the layer and the counters by reference, so it is stopped and joined before
    // they go out of scope.
    stop = true;
    reader.join();
    // Only a lower bound is certain, because requests that meet a running query are dropped and
    // their number depends on timing.
    EXPECT_GE(rail->Queries.load(), 1);
}

TEST(MapPoisTest, LabelsAndSiteCentres)
{
    struct Case {
        BuildingArchetype Archetype;
        const char* City;
        const char* Label;
    };
    // Without a city name the arcology falls back to a general label. A city name is put in
    // capitals, the mall and warehouse labels do not use it, and an archetype the map does not
    // mark gets an empty label.
    const Case cases[] = {
        {BuildingArchetype::Arcology, "", "\u25C6  ARCOLOGY"},
        {BuildingArchetype::Arcology, "Port Vell", "\u25C6 PORT VELL ARCOLOGY"},
        {BuildingArchetype::Landmark, "Harrowgate", "\u2605 HARROWGATE TOWER"},
        {BuildingArchetype::Mall, "Harrowgate", "M MALL"},
        {BuildingArchetype::Warehouse, "", "WAREHOUSE DISTRICT"},
        {BuildingArchetype::Shop, "Harrowgate", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapPois::LabelFor({0, 0, c.Archetype, c.City}), c.Label) << c.Label;
    // A cell is 256 blocks wide and a parcel 64. For x that is 2 * 256 = 512 for the cell, 64 for
    // parcel 1 and 96 for half of three parcels, so 672.
    EXPECT_EQ(MapPois::ParcelBlockCenter(2, -3, 1, 0, 3, 2),
              (std::pair<std::int64_t, std::int64_t>{512 + 64 + 96, -768 + 64}));
    EXPECT_EQ(MapPois::ParcelBlockCenter(-1, 0, 0, 2, 1, 1),
              (std::pair<std::int64_t, std::int64_t>{-256 + 32, 128 + 32}));
}

// Seed 77's spawn crown window holds a crown building, and the town cells around it malls: the
// searches keep exactly the archetypes they are for, each at the centre of its block, crowns
// named after their city.
TEST(MapPoisTest, CensusSearchesKeepTheirArchetypes)
{
    const WorldGen::Outdoor::OutdoorWorld world(77);
    const OneTheme themes;
    // Both bounds are inclusive block coordinates. The - 1 ends the range on the last block of
    // cell 23, giving 48 cells from -24 to 23.
    const std::int64_t lo = -24 * 256, hi = 24 * 256 - 1;
    const auto crowns = MapPois::FindCrowns(world, &themes, lo, lo, hi, hi);
    // The last argument adds warehouses to the malls. The list with them must hold the same number
    // of malls, which is counted below.
    const auto malls = MapPois::FindPerCellSites(world, lo, lo, hi, hi, false);
    const auto withWorks = MapPois::FindPerCellSites(world, lo, lo, hi, hi, true);
    ASSERT_FALSE(crowns.empty());
    ASSERT_FALSE(malls.empty());
    for (const Poi& poi : crowns) {
        EXPECT_TRUE(poi.Archetype == BuildingArchetype::Arcology || poi.Archetype == BuildingArchetype::Landmark);
        EXPECT_EQ(poi.CityName, "Harrowgate");
    }
    std::size_t mallsWithWorks = 0;
    for (const Poi& poi : withWorks) {
        EXPECT_TRUE(poi.Archetype == BuildingArchetype::Mall || poi.Archetype == BuildingArchetype::Warehouse);
        mallsWithWorks += poi.Archetype == BuildingArchetype::Mall ? 1 : 0;
    }
    EXPECT_EQ(mallsWithWorks, malls.size());
    for (const Poi& poi : malls) {
        EXPECT_EQ(poi.Archetype, BuildingArchetype::Mall);
        EXPECT_EQ(poi.CityName, "");
        // The point is the centre of its cell's site.
        const std::int64_t zx = poi.X >> 8, zz = poi.Z >> 8;
        const auto site = WorldGen::Structures::MegaSites::TryGetMegaSite(world, zx, zz, world.GetZone(zx, zz));
        ASSERT_TRUE(site.Found);
        EXPECT_EQ(MapPois::ParcelBlockCenter(zx, zz, site.X, site.Z, site.W, site.D),
                  (std::pair<std::int64_t, std::int64_t>{poi.X, poi.Z}));
    }
    // A stop request ends a search after the row of cells it came in.
    std::stop_source stopper;
    std::int64_t asked = 0;
    // Asks for the stop in the middle of the first row, at the fifth zone lookup, and goes on
    // answering from the real world.
    const TestFixtures::FakeZoneQuery counting([&](std::int64_t zx, std::int64_t zz) {
        if (++asked == 5)
            stopper.request_stop();
        return world.GetZone(zx, zz);
    });
    EXPECT_TRUE(MapPois::FindPerCellSites(counting, 0, 0, 255 * 256, 255 * 256, true, stopper.get_token()).size() <
                withWorks.size() + 1);
    const std::int64_t stopped = asked;
    asked = 0;
    // Scans just the first row, as both z bounds are 0. Its lookups are counted instead of
    // assuming 256, since a cell can be asked for more than once.
    MapPois::FindPerCellSites(counting, 0, 0, 255 * 256, 0, true);
    EXPECT_EQ(stopped, asked) << "only the first row of cells was scanned";
    // Without themes the crowns have no city; a square of one cell holds only that cell's site.
    for (const Poi& poi : MapPois::FindCrowns(world, nullptr, lo, lo, hi, hi))
        EXPECT_EQ(poi.CityName, "");
    const Poi& first = malls.front();
    // Shifting down and up again gives the low corner of the mall's cell; adding 255 reaches its
    // last block.
    const std::int64_t cx = (first.X >> 8) << 8, cz = (first.Z >> 8) << 8;
    EXPECT_EQ(MapPois::FindPerCellSites(world, cx, cz, cx + 255, cz + 255, false), std::vector<Poi>{first});
    EXPECT_TRUE(MapPois::FindPerCellSites(world, cx + 256, cz, cx + 256, cz, false) != std::vector<Poi>{first});
}

// The census runs once per layer, only with a zone source; it reports how it went and merges its
// lists into the current snapshot; a failing zone source is reported and not retried.
TEST(MapDataLayerTest, PoiCensusRunsOnceAndPublishes)
{
    // The lookups are counted on the census thread, hence the atomic. The default cell info leads
    // to no crowns and no malls, so the report line is predictable.
    auto rail = std::make_shared<TableRail>();
    std::atomic<std::int64_t> asked{0};
    auto quiet = std::make_shared<TestFixtures::FakeZoneQuery>([&asked](std::int64_t, std::int64_t) {
        ++asked;
        return WorldGen::Tiers::ZoneCellInfo{};
    });
    testing::internal::CaptureStdout();
    {
        MapDataLayer layer({.Rail = rail, .Zones = quiet});
        // The first freshness request also starts the census, without a call to EnsurePois.
        layer.EnsureFresh(100.0, -100.0, 10);
        ASSERT_TRUE(Eventually([&] { return layer.IsCensusFinished() && !layer.IsQuerying(); }));
        ASSERT_NE(layer.Current(), nullptr);
        EXPECT_TRUE(layer.Current()->Crowns.empty() && layer.Current()->Malls.empty());
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // A match at position 0 means the output starts with this text. The time taken varies, so the
    // rest is searched for separately.
    EXPECT_EQ(out.rfind("[map] POI census done in ", 0), 0u) << out;
    EXPECT_NE(out.find("s (0 crowns, 0 malls)\n"), std::string::npos) << out;
    // Every cell of the 257 x 257 square was asked at least once, and only by one census.
    const std::int64_t once = asked.load();
    // The census reaches 32768 blocks each way from its centre. For x = 100 that is -32668 to
    // 32868, or cells -128 to 128, which makes 257.
    EXPECT_GE(once, 257 * 257);
    {
        MapDataLayer layer({.Rail = rail, .Zones = quiet});
        testing::internal::CaptureStdout();
        // The second point is far away but must be ignored. As this census has the same centre as
        // the first layer's, the total must be exactly twice the earlier count.
        layer.EnsurePois(100, -100);
        layer.EnsurePois(90000, 0);
        layer.Current();
        ASSERT_TRUE(Eventually([&] { return layer.IsCensusFinished(); }));
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(asked.load(), 2 * once);
    {
        MapDataLayer layer({.Rail = rail});
        layer.EnsurePois(0, 0);
    }
    EXPECT_EQ(asked.load(), 2 * once) << "no zone source, no census";

    auto failing = std::make_shared<TestFixtures::FakeZoneQuery>(
        [](std::int64_t, std::int64_t) -> WorldGen::Tiers::ZoneCellInfo { throw std::runtime_error("no zones"); });
    testing::internal::CaptureStdout();
    {
        MapDataLayer layer({.Rail = rail, .Zones = failing});
        layer.EnsurePois(0, 0);
        ASSERT_TRUE(Eventually([&] { return layer.IsCensusFinished(); }));
        // Asking again after the failure must not start another census, so the message is expected
        // once.
        layer.EnsurePois(0, 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[map] POI census failed: no zones\n");
}

// A census over seed 77's spawn city merges its crowns and malls into the snapshot a query made
// before it finished, and later queries carry them.
TEST(MapDataLayerTest, PoiCensusFindsTheSpawnCrown)
{
    auto world = std::make_shared<const WorldGen::Outdoor::OutdoorWorld>(77);
    auto rail = std::make_shared<TableRail>();
    testing::internal::CaptureStdout();
    // The generated world itself is the zone source here, so the census finds real sites.
    MapDataLayer layer({.Rail = rail, .Zones = world});
    layer.EnsureFresh(0.0, 0.0, 10);
    // Waits for the lists in the published snapshot, not just for the end of the census, because
    // the merge is what is being tested.
    ASSERT_TRUE(Eventually([&] {
        const auto s = layer.Current();
        return s != nullptr && !s->Crowns.empty() && !s->Malls.empty();
    }));
    const auto s = layer.Current();
    // The lists belong to the layer as a whole: a query at another centre, with a reach of only
    // 10, returns them unfiltered.
    EXPECT_EQ(layer.Query(5000, 0, 10).Crowns, s->Crowns);
    EXPECT_EQ(layer.Query(5000, 0, 10).Malls, s->Malls);
    // Centred on the first point asked for, without themes no city names.
    EXPECT_EQ(s->Crowns, MapPois::FindCrowns(*world, nullptr, -32768, -32768, 32768, 32768));
    // The spawn window is 12 by 12 cells around the origin, from -1536 up to but not including
    // 1536 on both axes.
    bool spawnCrown = false;
    for (const Poi& poi : s->Crowns)
        spawnCrown |= poi.X >= -6 * 256 && poi.X < 6 * 256 && poi.Z >= -6 * 256 && poi.Z < 6 * 256;
    EXPECT_TRUE(spawnCrown);
    // Ends the capture and drops the report line, whose time differs from run to run.
    testing::internal::GetCapturedStdout();
}

} // namespace
} // namespace Kestrelmoor::Client
