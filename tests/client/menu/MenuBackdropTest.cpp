/*
 * Checks how a rail network, a bus network, a point and a seed become the vehicles and the station
 * view behind the menu. Small networks are built by hand, planned once, and the plan is compared
 * with values worked out separately from the seed derivation and the train kinematics. The helpers
 * that pick a station's direction, a route's listing and a car's variant are also called directly.
 * A plan depends on the order of lines and on the seed, so both are pinned.
 */
#include "client/menu/MenuBackdrop.hpp"

#include <set>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "fixtures/TransitNetworks.hpp"
#include "simulation/TrainKinematics.hpp"

namespace Kestrelmoor::Client {
namespace {

using Core::Determinism::SeedDerivation;
using Simulation::RailLineKind;
using TestFixtures::FixtureLoopNetwork;
using TestFixtures::FixtureRailNetwork;
using TestFixtures::MakeRailRoute;
using TestFixtures::MakeSquareLoop;

Simulation::RailStation BackdropStation(std::int32_t id, std::int64_t x, std::int64_t z)
{
    Simulation::RailStation s;
    s.Id = id;
    s.Platform = {x, 50, z};
    s.Name = "Station " + std::to_string(id);
    return s;
}

// Two stations 100 and 3000 voxels east of the origin, a third far to the north; a trunk line
// between the first two listed from both ends, and a cross-country line north from the first.
struct BackdropLines {
    FixtureRailNetwork Rail;
    // Left empty, so a plan made from these lines holds trains only and its bus count is zero.
    FixtureLoopNetwork Buses;

    BackdropLines()
    {
        Rail.Add(BackdropStation(10, 100, 0));
        Rail.Add(BackdropStation(20, 3000, 0));
        Rail.Add(BackdropStation(30, 100, -3900));
        Rail.Add(MakeRailRoute(3, 10, 30, {{100, 50, 0}, {100, 50, -3900}}, {}, false, RailLineKind::CrossCountry));
        // The same line is listed from both ends under one route id, with its waypoints reversed.
        // A plan that took both listings would run two fleets on one track.
        Rail.Add(MakeRailRoute(5, 10, 20, {{100, 50, 0}, {3000, 50, 0}}, {}));
        Rail.Add(MakeRailRoute(5, 20, 10, {{3000, 50, 0}, {100, 50, 0}}, {}));
    }
};

TEST(MenuBackdropTest, EachLineIsTakenOnceFromItsLowerEndAndTrainsComeByRouteId)
{
    BackdropLines lines;
    const MenuTransitPlan plan = MenuBackdrop::Plan(lines.Rail, lines.Buses, 0, 0, 1337);
    ASSERT_FALSE(plan.Units.empty());
    EXPECT_EQ(plan.BusCount(), 0);
    std::vector<std::int64_t> lineOrder;
    std::set<std::int64_t> ids;
    for (const MenuTransitUnit& unit : plan.Units) {
        ids.insert(unit.Entry.VehicleId);
        // An id is noted only when it differs from the one before, so the list also proves that
        // the units of a line stand together: 3, 5, 3 would fail as surely as 5, 3.
        if (lineOrder.empty() || lineOrder.back() != unit.Entry.LineId)
            lineOrder.push_back(unit.Entry.LineId);
        EXPECT_EQ(unit.Entry.Kind, 2);
        EXPECT_EQ(unit.Entry.HoldStartedTicks, -1);
        EXPECT_EQ(unit.Entry.TimeShiftTicks, 0);
        if (unit.Entry.LineId == 5) {
            EXPECT_EQ(unit.Entry.StationA, 10) << "the form listed at the lower-numbered end";
            EXPECT_EQ(unit.Cars, 2);
            EXPECT_FALSE(unit.CrossCountry);
            EXPECT_EQ(unit.Entry.DwellTicks, 3600);
        } else {
            EXPECT_EQ(unit.Cars, 4);
            EXPECT_TRUE(unit.CrossCountry);
            EXPECT_EQ(unit.Entry.DwellTicks, 10800);
        }
    }
    EXPECT_EQ(lineOrder, (std::vector<std::int64_t>{3, 5})) << "each line once, by id";
    // A set drops duplicates, so equal sizes mean that no two vehicles share an id.
    EXPECT_EQ(ids.size(), plan.Units.size());

    // The fleet of a line spreads over its cycle.
    const std::vector<Core::Worlds::VoxelCoord> waypoints = {{100, 50, 0}, {3000, 50, 0}};
    // The expected fleet and cycle come from the kinematics, given the waypoints as listed from
    // station 10 and the same dwell of 3600 ticks that the entries carry. A change in train speed
    // then moves both sides together.
    const Simulation::TrainKinematics trunk(waypoints, 3600, {}, false, false);
    std::vector<std::int64_t> phases;
    for (const MenuTransitUnit& unit : plan.Units)
        if (unit.Entry.LineId == 5)
            phases.push_back(unit.Entry.PhaseOffsetTicks);
    ASSERT_EQ(static_cast<std::int32_t>(phases.size()), trunk.FleetUnits());
    // Unit l starts l / fleet of the way through the cycle; with three units that would be 0, one
    // third and two thirds. Multiplying before dividing keeps the integer rounding the same as in
    // the plan.
    for (std::size_t l = 0; l < phases.size(); ++l)
        EXPECT_EQ(phases[l], trunk.CycleTicks() * static_cast<std::int64_t>(l) / trunk.FleetUnits());
    const std::uint64_t base = SeedDerivation::Derive(1337, "menu-train", 5);
    EXPECT_EQ(plan.Units[plan.Units.size() - phases.size()].Entry.VehicleId,
              static_cast<std::int64_t>(SeedDerivation::Derive(base, "unit", 0)));

    // The nearest station and the direction its first route runs: north.
    EXPECT_TRUE(plan.StationFound);
    // Station 10 is 100 voxels from the query point, against 3000 for station 20 and about 3901
    // for station 30.
    EXPECT_EQ(std::tuple(plan.PlatformX, plan.PlatformY, plan.PlatformZ), std::tuple(100, 50, 0));
    // Route 5 also leaves this station, but to the east, and would give (1, 0); route 3 runs
    // toward negative z.
    EXPECT_DOUBLE_EQ(plan.AxisX, 0.0);
    EXPECT_DOUBLE_EQ(plan.AxisZ, -1.0);

    // Another seed invents other vehicles on the same lines.
    const MenuTransitPlan other = MenuBackdrop::Plan(lines.Rail, lines.Buses, 0, 0, 1338);
    ASSERT_EQ(other.Units.size(), plan.Units.size());
    EXPECT_NE(other.Units[0].Entry.VehicleId, plan.Units[0].Entry.VehicleId);
    EXPECT_EQ(other.Units[0].Entry.LineId, plan.Units[0].Entry.LineId);
}

TEST(MenuBackdropTest, CrossCountryCarsAreEnginesAtBothEndsAndOtherTrainsHaveNoVariant)
{
    MenuTransitUnit cross;
    cross.Cars = 4;
    cross.CrossCountry = true;
    MenuTransitUnit city;
    // Both cars of this train are end cars, and still get 0, because the engine variant depends on
    // the cross-country flag and not on position alone.
    city.Cars = 2;
    std::vector<std::uint8_t> variants;
    for (std::int32_t car = 0; car < cross.Cars; ++car)
        variants.push_back(MenuBackdrop::CarVariant(cross, car));
    EXPECT_EQ(variants, (std::vector<std::uint8_t>{2, 1, 1, 2}));
    EXPECT_EQ(MenuBackdrop::CarVariant(city, 0), 0);
    EXPECT_EQ(MenuBackdrop::CarVariant(city, 1), 0);
}

TEST(MenuBackdropTest, AtMostEightBusesOfTheQualifyingLinesInTheNetworksOrder)
{
    FixtureRailNetwork rail;
    FixtureLoopNetwork buses;
    // Line 1 has no stops, line 2 only two waypoints: neither runs.
    buses.Add(MakeSquareLoop(1, 0, 40, 0, 200, {}));
    Simulation::TransitLine two = MakeSquareLoop(2, 0, 40, 0, 200);
    // The waypoint list is replaced as a whole with a shorter one; the line keeps its stops, so
    // only the waypoint count can rule it out.
    two.Waypoints = std::make_shared<const std::vector<Core::Worlds::VoxelCoord>>(
        std::vector<Core::Worlds::VoxelCoord>{{0, 40, 0}, {200, 40, 0}});
    buses.Add(two);
    // Ten lines qualify, two more than the limit, so 3 to 10 are taken and 11 and 12 are left out.
    for (std::int64_t id = 3; id <= 12; ++id)
        buses.Add(MakeSquareLoop(id, 100 * id, 40, 0, 200));
    const MenuTransitPlan plan = MenuBackdrop::Plan(rail, buses, 0, 0, 99);
    ASSERT_EQ(plan.Units.size(), 8u);
    EXPECT_EQ(plan.BusCount(), 8);
    EXPECT_EQ(plan.TrainCount(), 0);
    for (std::size_t i = 0; i < plan.Units.size(); ++i) {
        const MenuTransitUnit& unit = plan.Units[i];
        const auto id = static_cast<std::int64_t>(i) + 3;
        EXPECT_EQ(unit.Entry.LineId, id);
        EXPECT_EQ(unit.Entry.Kind, 3);
        EXPECT_EQ(unit.Cars, 1);
        // A bus id takes a single derivation from the seed and the line id, since each line gets
        // one bus and needs no unit index.
        EXPECT_EQ(unit.Entry.VehicleId,
                  static_cast<std::int64_t>(SeedDerivation::Derive(99, "menu-bus", static_cast<std::uint64_t>(id))));
        // The remainder keeps the offset between 0 and 99999 ticks, whatever the derived value.
        EXPECT_EQ(unit.Entry.PhaseOffsetTicks,
                  static_cast<std::int64_t>(
                      SeedDerivation::Derive(99, "menu-bus-phase", static_cast<std::uint64_t>(id)) % 100000));
        EXPECT_EQ(unit.Entry.StationA, 0);
        EXPECT_EQ(unit.Entry.DwellTicks, 0);
    }
    // No station: the query point at height 0 and the x axis.
    EXPECT_FALSE(plan.StationFound);
    EXPECT_EQ(std::tuple(plan.PlatformX, plan.PlatformY, plan.PlatformZ), std::tuple(0, 0, 0));
    EXPECT_EQ(std::pair(plan.AxisX, plan.AxisZ), std::pair(1.0, 0.0));
}

TEST(MenuBackdropTest, StationAxisSkipsDegenerateRoutesAndCanonicalizeKeepsAnUnmatchedRoute)
{
    FixtureRailNetwork rail;
    const Simulation::RailStation station = BackdropStation(7, 500, 500);
    rail.Add(station);
    // A route whose waypoints coincide where the platform is gives no direction.
    rail.Add(MakeRailRoute(1, 7, 8, {{500, 50, 500}, {500, 60, 500}}, {}));
    // The last waypoint is the nearest: the direction is to its predecessor.
    rail.Add(MakeRailRoute(2, 7, 9, {{0, 50, 0}, {300, 50, 400}, {500, 50, 500}}, {}));
    const auto [ax, az] = MenuBackdrop::StationAxis(rail, station);
    // From (500, 500) to the predecessor at (300, 400) is (-200, -100), about 223.6 long, which
    // gives roughly (-0.894, -0.447). Height plays no part, which is also why the first route,
    // differing only in height, has no direction to offer.
    EXPECT_DOUBLE_EQ(ax, -200.0 / std::sqrt(200.0 * 200.0 + 100.0 * 100.0));
    EXPECT_DOUBLE_EQ(az, -100.0 / std::sqrt(200.0 * 200.0 + 100.0 * 100.0));
    // With no routes at all the x axis is the fallback, so callers always get a unit vector.
    EXPECT_EQ(MenuBackdrop::StationAxis(FixtureRailNetwork{}, station), std::pair(1.0, 0.0));

    // Listed from its higher end with no partner at the other: kept as it is.
    const Simulation::RailRoute lone = MakeRailRoute(4, 9, 8, {{0, 0, 0}, {10, 0, 0}}, {});
    EXPECT_EQ(MenuBackdrop::Canonicalize(rail, lone), lone);
    EXPECT_TRUE(MenuBackdrop::ContainsRoute({lone}, 4));
    EXPECT_FALSE(MenuBackdrop::ContainsRoute({lone}, 5));
}

TEST(MenuBackdropTest, RecordsPrintTheirMembersInOrder)
{
    MenuTransitUnit unit;
    unit.Entry.VehicleId = 5;
    unit.Entry.Kind = 3;
    unit.Cars = 1;
    // A bare entry has 0 for its hold start, whereas planned trains carry -1. The text writes the
    // flag as False with a capital.
    EXPECT_EQ(unit.ToString(),
              "MenuTransitUnit { Entry = TransitScheduleEntry { VehicleId = 5, Kind = 3, Flags = 0, LineId = 0, "
              "StationA = 0, PhaseOffsetTicks = 0, DwellTicks = 0, TimeShiftTicks = 0, HoldStartedTicks = 0 }, Cars = "
              "1, CrossCountry = False }");
    MenuTransitPlan plan;
    plan.PlatformX = 8;
    plan.PlatformZ = -8;
    plan.AxisX = 0.6;
    plan.AxisZ = -0.8;
    // An empty unit list prints as [], and the axis values print in short form, 0.6 and not
    // 0.600000.
    EXPECT_EQ(plan.ToString(), "MenuTransitPlan { Units = [], PlatformX = 8, PlatformY = 0, PlatformZ = -8, "
                               "StationFound = False, AxisX = 0.6, AxisZ = -0.8 }");
}

} // namespace
} // namespace Kestrelmoor::Client
