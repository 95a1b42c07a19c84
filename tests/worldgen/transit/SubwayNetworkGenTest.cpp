#include "worldgen/transit/SubwayNetworkGen.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ExpectError.hpp"
#include "fixtures/SeedMemo.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/seams/BusLoops.hpp"
#include "worldgen/tiers/CityNameGenerator.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

using Core::Worlds::VoxelCoord;

// One network per seed for the process, as the world composition holds one.
const SubwayNetworkGen& SubwayNetwork(std::uint64_t seed)
{
    static TestFixtures::SeedMemo<std::unique_ptr<const SubwayNetworkGen>> networks;
    return *networks.Get(
        seed, [seed] { return std::make_unique<const SubwayNetworkGen>(Outdoor::SharedOutdoorWorld(seed)); });
}

TEST(SubwayNetworkGenTest, AMissingOutdoorWorldIsAnArgumentError)
{
    TestFixtures::ExpectError<Core::ArgumentNullError>([] { SubwayNetworkGen network(nullptr); },
                                                       "Value cannot be null.", "outdoor");
}

// The rectangle around the centre cell (c, d) = (10, 20) stretches one or both ways towards the
// rail station's cell; a site in the centre's row or column stretches only one axis.
TEST(SubwayNetworkGenTest, LoopCellsStretchTowardsTheStation)
{
    struct Case {
        bool HasSite;
        std::int64_t Sx, Sz;
        SubwayNetworkGen::CellRect Expected;
    };
    const Case cases[] = {
        {false, 0, 0, {7, 17, 13, 23}},  // no station: 3 cells each way
        {true, 18, 12, {7, 13, 17, 23}}, // north-east: c - 3, c + 7, d - 7, d + 3
        {true, 2, 28, {3, 17, 13, 27}},  // south-west
        {true, 10, 12, {7, 13, 13, 23}}, // the centre's column, north
        {true, 18, 20, {7, 17, 17, 23}}, // the centre's row, east
        {true, 10, 20, {7, 17, 13, 23}}, // the centre cell itself
    };
    for (const Case& c : cases) {
        const Outdoor::StationSite site{0, 0, 0, 0, c.Sx, c.Sz};
        EXPECT_EQ(SubwayNetworkGen::LoopCells(10, 20, c.HasSite ? &site : nullptr), c.Expected) << c.Sx << "," << c.Sz;
    }
}

// Real cities: only a cluster's anchor has a loop, and not one whose outline touches the sea.
// Seed 77's spawn city has its station site in the centre's column to the north (only minZ
// stretches), seed 78's city at (13, -10) in the centre's row to the east (only maxX).
TEST(SubwayNetworkGenTest, GeometryOfCities)
{
    struct Case {
        std::uint64_t Seed;
        std::int64_t Bx, Bz;
        bool Exists;
        RailRect Rect;
        std::int32_t TunnelY;
    };
    const Case cases[] = {
        {77, 0, 0, true, {-640, -1664, 896, 896}, -27},
        {78, 13, -10, true, {109696, -78976, 112256, -77440}, -34},
        {77, 1, 0, false, {}, 0},   // Karton, a member of the spawn city's cluster
        {78, -9, -5, false, {}, 0}, // an anchor by the sea
        {77, 0, 40, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.Seed << " block " << c.Bx << "," << c.Bz);
        const SubwayNetworkGen& network = SubwayNetwork(c.Seed);
        const SubwayGeomPtr geom = network.GeomFor(c.Bx, c.Bz);
        ASSERT_EQ(geom != nullptr, c.Exists);
        EXPECT_EQ(network.GeomFor(c.Bx, c.Bz), geom) << "memoised";
        if (!geom)
            continue;
        EXPECT_TRUE(network.Outdoor().Cities().IsClusterAnchor(c.Bx, c.Bz));
        EXPECT_EQ((RailRect{geom->RectMinX, geom->RectMinZ, geom->RectMaxX, geom->RectMaxZ}), c.Rect);
        EXPECT_EQ(geom->TunnelY, c.TunnelY);
        EXPECT_EQ(geom->TunnelY,
                  network.SampleMinGround(geom->RectMinX, geom->RectMinZ, geom->RectMaxX, geom->RectMaxZ) - 34);
        EXPECT_EQ(geom->CitySeed, network.Outdoor().Cities().GetCity(c.Bx, c.Bz).Seed);
        ASSERT_EQ(geom->Stations->size(), 4u);
        for (const SubwayStation& s : *geom->Stations)
            EXPECT_GE(s.StreetY, 1);
    }
    // The anchor by the sea has a rectangle, but its outline reaches a sea region.
    const SubwayNetworkGen& sea = SubwayNetwork(78);
    ASSERT_TRUE(sea.Outdoor().Cities().IsClusterAnchor(-9, -5));
    const Outdoor::CityInfo& city = sea.Outdoor().Cities().GetCity(-9, -5);
    const auto& sites = sea.Outdoor().Cities().GetStations(-9, -5);
    const auto r =
        SubwayNetworkGen::LoopCells(city.CenterX >> 8, city.CenterZ >> 8, sites.empty() ? nullptr : &sites[0]);
    EXPECT_FALSE(sea.RectPerimeterOnLand(r.MinX, r.MinZ, r.MaxX, r.MaxZ));
    const auto& spawn = SubwayNetwork(77);
    EXPECT_TRUE(spawn.RectPerimeterOnLand(-3, -7, 3, 3));
}

TEST(SubwayNetworkGenTest, DerivedMembersOfTheSpawnCitysLoop)
{
    const SubwayGeomPtr geom = SubwayNetwork(77).GeomFor(0, 0);
    ASSERT_NE(geom, nullptr);
    EXPECT_EQ(geom->RailY(), -26);
    const auto legs = geom->Legs();
    EXPECT_EQ(legs[0], (SubwayGeom::Leg{-576, 832, -1664, true}));
    EXPECT_EQ(legs[1], (SubwayGeom::Leg{-1600, 832, 896, false}));
    EXPECT_EQ(legs[2], (SubwayGeom::Leg{-576, 832, 896, true}));
    EXPECT_EQ(legs[3], (SubwayGeom::Leg{-1600, 832, -640, false}));
    const auto arcs = geom->CornerArcs();
    EXPECT_EQ(arcs[0], (RouteArc{-640, -1664, -1, 1, 64}));
    EXPECT_EQ(arcs[2], (RouteArc{896, 896, 1, -1, 64}));
    // Each arc's centre is where its two legs end.
    EXPECT_EQ(arcs[0].CenterX(), legs[0].A0);
    EXPECT_EQ(arcs[0].CenterZ(), legs[3].A0);
    EXPECT_EQ(arcs[2].CenterX(), legs[2].A1);
    EXPECT_EQ(arcs[2].CenterZ(), legs[1].A1);
    EXPECT_EQ(geom->Bounds(), (RailRect{-712, -1736, 968, 968}));
    EXPECT_EQ(geom->MaxSurfaceY(), 25);
    // The stations 64 past the middle of each side.
    EXPECT_EQ((*geom->Stations)[0], (SubwayStation{192, -1664, true, -1, 8}));
    EXPECT_EQ((*geom->Stations)[1], (SubwayStation{896, -320, false, 1, 8}));
    EXPECT_EQ((*geom->Stations)[2], (SubwayStation{192, 896, true, 1, 8}));
    EXPECT_EQ((*geom->Stations)[3], (SubwayStation{-640, -320, false, -1, 8}));
    EXPECT_EQ(
        geom->ToString(),
        "SubwayGeom { BlockX = 0, BlockZ = 0, CitySeed = 14817274849524028093, RectMinX = -640, RectMinZ = -1664, "
        "RectMaxX = 896, RectMaxZ = 896, TunnelY = -27, Stations = SubwayStation[], RailY = -26, "
        "Legs = (Int64, Int64, Int64, Boolean)[], CornerArcs = RouteArc[], Bounds = (-712, -1736, 968, 968), "
        "MaxSurfaceY = 25 }");
    EXPECT_EQ((*geom->Stations)[3].ToString(),
              "SubwayStation { AnchorX = -640, AnchorZ = -320, AlongX = False, OutSign = -1, StreetY = 8 }");
    // Equality compares the stations by identity.
    SubwayGeom copy = *geom;
    EXPECT_EQ(copy, *geom);
    copy.Stations = std::make_shared<const std::vector<SubwayStation>>(*geom->Stations);
    EXPECT_FALSE(copy == *geom);
    copy.Stations = std::make_shared<const std::vector<SubwayStation>>();
    EXPECT_EQ(copy.MaxSurfaceY(), 0);
}

TEST(SubwayNetworkGenTest, StationColumnsTurnWithTheSide)
{
    const SubwayStation north{100, 200, true, -1, 5}, east{100, 200, false, 1, 5};
    EXPECT_EQ(north.Column(3, 10), (std::pair<std::int64_t, std::int64_t>{103, 190}));
    EXPECT_EQ(east.Column(3, 10), (std::pair<std::int64_t, std::int64_t>{110, 203}));
    // The kiosk rectangle spans Column (13, 26) to Column (56, 50).
    EXPECT_EQ(SubwayNetworkGen::KioskRect(north), (RailRect{113, 150, 156, 174}));
    EXPECT_EQ(SubwayNetworkGen::KioskRect(east), (RailRect{126, 213, 150, 256}));
}

TEST(SubwayNetworkGenTest, TheLineRunsClockwiseFromTheNorthWestCorner)
{
    const SubwayGeomPtr geom = SubwayNetwork(77).GeomFor(0, 0);
    ASSERT_NE(geom, nullptr);
    const Seams::TransitLinePtr line = SubwayNetworkGen::BuildLine(*geom);
    EXPECT_EQ(line->Id, Seams::BusLoops::EncodeLineId(0, 0, 0));
    EXPECT_EQ(line->Name, Tiers::CityNameGenerator::Generate(geom->CitySeed) + " Metro");
    ASSERT_EQ(line->Waypoints->size(), 40u);
    ASSERT_EQ(line->Stops->size(), 4u);
    const auto& w = *line->Waypoints;
    // The north-west arc from the west leg's tangent point to the north leg's, then the north
    // station; the north-east arc from the north leg to the east leg.
    EXPECT_EQ(w[0], VoxelCoord(-640, -26, -1600));
    EXPECT_EQ(w[8], VoxelCoord(-576, -26, -1664));
    EXPECT_EQ(w[9], VoxelCoord(192, -26, -1664));
    EXPECT_EQ(w[10], VoxelCoord(832, -26, -1664));
    EXPECT_EQ(w[18], VoxelCoord(896, -26, -1600));
    EXPECT_EQ(w[39], VoxelCoord(-640, -26, -320));
    for (std::size_t k = 0; k < 4; ++k) {
        const Simulation::TransitStop& stop = (*line->Stops)[k];
        const SubwayStation& s = (*geom->Stations)[k];
        EXPECT_EQ(stop.WaypointIndex, static_cast<std::int32_t>(10 * k + 9));
        const auto [px, pz] = s.Column(0, 12);
        EXPECT_EQ(stop.Point, VoxelCoord(px, -26, pz));
        EXPECT_EQ(w[10 * k + 9], VoxelCoord(s.AnchorX, -26, s.AnchorZ));
    }
    // Every waypoint on the tube's centre line at rail height, stepping at most a cell's width.
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].Y, geom->RailY());
        const VoxelCoord& next = w[(i + 1) % w.size()];
        EXPECT_LE(std::abs(next.X - w[i].X) + std::abs(next.Z - w[i].Z), 1536) << i;
    }
    // A fresh line on every call: equal fields, other collections.
    const Seams::TransitLinePtr again = SubwayNetworkGen::BuildLine(*geom);
    EXPECT_EQ(*again->Waypoints, w);
    EXPECT_FALSE(*again == *line);
}

TEST(SubwayNetworkGenTest, LineByIdIgnoresTheLoopField)
{
    const SubwayNetworkGen& network = SubwayNetwork(77);
    for (const std::int32_t loop : {0, 1, 3, 15}) {
        const Seams::TransitLinePtr line = network.LineById(Seams::BusLoops::EncodeLineId(0, 0, loop));
        ASSERT_NE(line, nullptr) << loop;
        EXPECT_EQ(line->Id, Seams::BusLoops::EncodeLineId(0, 0, 0));
    }
    EXPECT_EQ(network.LineById(Seams::BusLoops::EncodeLineId(1, 0, 0)), nullptr) << "no metro in Karton";
    EXPECT_EQ(network.LineById(Seams::BusLoops::EncodeLineId(-9, -5, 0)), nullptr);
}

TEST(SubwayNetworkGenTest, LinesNearMeetTheBoundsInclusively)
{
    const SubwayNetworkGen& network = SubwayNetwork(77);
    const std::int64_t id = Seams::BusLoops::EncodeLineId(0, 0, 0);
    struct Case {
        std::int64_t X, Z, Radius;
        bool Found;
    };
    // Bounds (-712, -1736, 968, 968).
    const Case cases[] = {
        {0, 0, 0, true},
        {968 + 100, 0, 100, true},
        {968 + 101, 0, 100, false},
        {0, 968 + 50, 50, true},
        {0, 968 + 51, 50, false},
        // The blocks asked reach 1024 beyond the radius: from here block 0, whose loop stretches
        // north into block -1, is not asked although its bounds meet the square.
        {0, -1736 - 50, 50, false},
        {0, -1000, 50, true},
        {-5000, -5000, 2256, false},
        {-5000, -5000, 4300, true},
    };
    for (const Case& c : cases) {
        const auto lines = network.LinesNear(c.X, c.Z, c.Radius);
        bool found = false;
        for (const Seams::TransitLinePtr& line : lines)
            found = found || line->Id == id;
        EXPECT_EQ(found, c.Found) << c.X << "," << c.Z << " r " << c.Radius;
    }
    // Sorted by id, each a metro line of its block.
    const auto many = network.LinesNear(0, 0, 200000);
    ASSERT_GE(many.size(), 2u);
    for (std::size_t i = 1; i < many.size(); ++i)
        EXPECT_LT(many[i - 1]->Id, many[i]->Id);
    // A huge radius looks no further than 32 blocks, and overflows nothing.
    EXPECT_GE(network.LinesNear(0, 0, INT64_MAX).size(), many.size());
}

// No structure may stand over a kiosk; the tube itself constrains nothing.
TEST(SubwayNetworkGenTest, MaxStructureTopForbidsOnlyTheKiosks)
{
    const SubwayNetworkGen& network = SubwayNetwork(77);
    const SubwayGeomPtr geom = network.GeomFor(0, 0);
    ASSERT_NE(geom, nullptr);
    const RailRect kiosk = SubwayNetworkGen::KioskRect((*geom->Stations)[0]);
    struct Case {
        RailRect Box;
        std::int32_t Expected;
    };
    const Case cases[] = {
        {kiosk, Seams::IStructureClearance::Forbidden},
        {{kiosk.MaxX, kiosk.MaxZ, kiosk.MaxX + 40, kiosk.MaxZ + 40}, Seams::IStructureClearance::Forbidden},
        {{kiosk.MaxX + 1, kiosk.MinZ, kiosk.MaxX + 40, kiosk.MaxZ}, Seams::IStructureClearance::Unconstrained},
        {{kiosk.MinX - 40, kiosk.MinZ - 40, kiosk.MinX - 1, kiosk.MaxZ}, Seams::IStructureClearance::Unconstrained},
        // Over the north leg and over the station's hall, away from the kiosk.
        {{-300, -1680, -200, -1650}, Seams::IStructureClearance::Unconstrained},
        {{150, -1690, 200, -1660}, Seams::IStructureClearance::Unconstrained},
        {{0, 0, 10, 10}, Seams::IStructureClearance::Unconstrained},
    };
    for (const Case& c : cases)
        EXPECT_EQ(network.MaxStructureTop(c.Box.MinX, c.Box.MinZ, c.Box.MaxX, c.Box.MaxZ), c.Expected)
            << c.Box.ToString();
    for (const SubwayStation& s : *geom->Stations) {
        const RailRect k = SubwayNetworkGen::KioskRect(s);
        EXPECT_EQ(network.MaxStructureTop(k.MinX, k.MinZ, k.MinX, k.MinZ), Seams::IStructureClearance::Forbidden);
    }
}

TEST(SubwayNetworkGenTest, GeomsIntersectingMeetTheBounds)
{
    const SubwayNetworkGen& network = SubwayNetwork(77);
    EXPECT_EQ(network.GeomsIntersecting(968, 968, 1000, 1000).size(), 1u);
    EXPECT_TRUE(network.GeomsIntersecting(969, 0, 1000, 10).empty());
    EXPECT_TRUE(network.GeomsIntersecting(0, 0, 10, 10).size() == 1u) << "inside the loop";
    const auto both = network.GeomsIntersecting(-8192 * 20, -8192 * 9, 8192 * 8, 8192 * 5);
    EXPECT_GE(both.size(), 2u);
}

// The lowest ground on the outline includes the far corner even off the 16-voxel grid.
TEST(SubwayNetworkGenTest, SampleMinGroundReachesTheFarCorner)
{
    const SubwayNetworkGen& network = SubwayNetwork(77);
    const auto ground = [&](std::int64_t x, std::int64_t z) { return network.Outdoor().SampleColumn(x, z).Ground; };
    EXPECT_EQ(network.SampleMinGround(500, 700, 500, 700), ground(500, 700));
    // A stretch of slope where the column 17 along lies lower than the two samples before it.
    bool found = false;
    for (std::int64_t x0 = -4000; x0 < 4000 && !found; x0 += 3) {
        const std::int64_t z = 1500;
        if (ground(x0 + 17, z) < ground(x0, z) && ground(x0 + 17, z) < ground(x0 + 16, z)) {
            found = true;
            EXPECT_EQ(network.SampleMinGround(x0, z, x0 + 17, z), ground(x0 + 17, z)) << x0;
            EXPECT_EQ(network.SampleMinGround(x0, z, x0 + 16, z), std::min(ground(x0, z), ground(x0 + 16, z))) << x0;
        }
    }
    EXPECT_TRUE(found);
}

// A station takes the first of its shifts whose kiosk pad is dry: seed 6's city at (19, -20) puts
// its north station 64 east of the middle of its side.
TEST(SubwayNetworkGenTest, MakeStationTakesTheFirstDryShift)
{
    const SubwayNetworkGen& network = SubwayNetwork(6);
    const SubwayGeomPtr geom = network.GeomFor(19, -20);
    ASSERT_NE(geom, nullptr);
    const std::int64_t midX = (geom->RectMinX + geom->RectMaxX) / 2 + 64;
    const SubwayStation& north = (*geom->Stations)[0];
    EXPECT_EQ(north.AnchorX, midX + 64);
    for (const std::int64_t shift : {0, 16, -16, 32, -32, 48, -48})
        EXPECT_TRUE(network.KioskPadWet({midX + shift, geom->RectMinZ, true, -1, 1})) << shift;
    EXPECT_FALSE(network.KioskPadWet(north));
    EXPECT_EQ(network.MakeStation(midX, geom->RectMinZ, true, -1), north);
}

// Out at sea every pad is wet: the station keeps shift 0, and its street level is raised to 1.
TEST(SubwayNetworkGenTest, AStationAtSeaKeepsItsPlaceAndStreetOne)
{
    const SubwayNetworkGen& network = SubwayNetwork(77);
    std::int64_t x = 0;
    bool found = false;
    for (std::int64_t k = 0; k < 4000 && !found; ++k) {
        x = k * 256;
        const SubwayStation probe{x, 0, false, 1, 1};
        const auto [gx, gz] = probe.Column(34, 34);
        found = network.Outdoor().SampleColumn(gx, gz).Ground <= 0 &&
                network.Outdoor().SampleColumn(gx, gz + 128).HasWater() &&
                network.Outdoor().SampleColumn(gx, gz - 128).HasWater();
    }
    ASSERT_TRUE(found);
    const SubwayStation s = network.MakeStation(x, 0, false, 1);
    EXPECT_EQ(s.AnchorX, x);
    EXPECT_EQ(s.AnchorZ, 0);
    EXPECT_EQ(s.StreetY, 1);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
