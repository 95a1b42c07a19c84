/*
 * Checks the loop timetable: its geometry, leg times, fleet size, sampling and constructor errors.
 * Line and Square build a closed route, and LoopKinematics combines it with a VehicleProfile. The
 * cycle starts with the dwell at stop 0, and each dwell is followed by the leg to the next stop.
 * Arcs and positions are in 1/256 voxel, times in ticks of 1/240 second and yaw in thousandths of
 * a radian. Some expected values are derived by hand from the profile, while the last test pins
 * recorded ones.
 */
#include "simulation/LoopKinematics.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/SimMath.hpp"
#include "fixtures/ExpectError.hpp"

namespace Kestrelmoor::Simulation {
namespace {

using TestFixtures::ExpectError;

using Core::Worlds::VoxelCoord;

// Indices are passed on unchecked, so the constructor tests can use it to build invalid lines too.
// Stop positions keep their defaults.
TransitLine Line(std::vector<VoxelCoord> waypoints, std::vector<std::int32_t> stopIndices)
{
    std::vector<TransitStop> stops;
    for (const std::int32_t w : stopIndices)
        stops.push_back({w, {}});
    return {1, std::make_shared<const std::vector<VoxelCoord>>(std::move(waypoints)),
            std::make_shared<const std::vector<TransitStop>>(std::move(stops)), "Test Loop"};
}

// Corner n lies at arc n * side * 256, and the loop is 4 * side voxels long. The route runs along
// +X first, then +Z.
TransitLine Square(std::int64_t side, std::vector<std::int32_t> stops = {0})
{
    return Line({{0, 0, 0}, {side, 0, 0}, {side, 0, side}, {0, 0, side}}, std::move(stops));
}

TEST(LoopKinematicsTest, ProfilesHoldTheirParameters)
{
    const struct {
        const VehicleProfile& p;
        std::string_view name;
        std::int32_t cruise, ease, half, consist, wheelbase, curve, dwell, fleet, headway;
        std::uint8_t kind;
    } cases[] = {
        {VehicleProfile::Bus, "bus", 48, 64, 22, 22, 15, 14, 8, 2, 90, 3},
        {VehicleProfile::Subway, "subway", 40, 40, 22, 66, 15, 40, 10, 2, 90, 4},
        {VehicleProfile::Truck, "truck", 16, 16, 16, 16, 11, 16, 10, 1, 0, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.p.Name, c.name);
        EXPECT_EQ(c.p.CruiseVoxelsPerSecond, c.cruise);
        EXPECT_EQ(c.p.EaseVoxels, c.ease);
        EXPECT_EQ(c.p.HalfLengthVoxels, c.half);
        EXPECT_EQ(c.p.ConsistHalfLengthVoxels, c.consist);
        EXPECT_EQ(c.p.HalfWheelbaseVoxels, c.wheelbase);
        EXPECT_EQ(c.p.CurveVoxelsPerSecond, c.curve);
        EXPECT_EQ(c.p.DwellSeconds, c.dwell);
        EXPECT_EQ(c.p.MinFleet, c.fleet);
        EXPECT_EQ(c.p.HeadwaySeconds, c.headway);
        EXPECT_EQ(c.p.Kind, c.kind);
        // Looking a profile up by name must give back an equal profile, while an unknown name
        // gives a result that tests false.
        EXPECT_EQ(VehicleProfile::ByName(c.name), c.p);
    }
    EXPECT_FALSE(VehicleProfile::ByName("tram"));
}

// A square loop of side 256 voxels with one stop: a 1024-voxel leg, eased over 64 voxels.
TEST(LoopKinematicsTest, SquareBusLoopLegTime)
{
    const LoopKinematics bus(Square(256), VehicleProfile::Bus);
    EXPECT_EQ(bus.LoopUnits(), 1024 * 256);
    ASSERT_EQ(bus.LegUnits().size(), 1u);
    EXPECT_EQ(bus.LegUnits()[0], 1024 * 256);
    EXPECT_EQ(bus.EaseUnits()[0], 64 * 256);
    // Easing adds one ease length at each end: 1024 + 2 * 64 = 1152 voxels. At 48 voxels a second
    // that is 24 seconds, the 5760 ticks a leg without corner limits takes.
    EXPECT_EQ(bus.EasedUnits()[0], 1152 * 256);
    EXPECT_EQ(bus.CruiseUnits(), 12288);
    EXPECT_EQ(bus.DwellTicks(), 1920);
    ASSERT_TRUE(bus.HasEnvelope());
    // The corners force 14 voxels per second: the leg takes longer than the plain ease.
    EXPECT_GT(bus.LegTicks()[0], 5760);
    EXPECT_EQ(bus.LegTicks()[0], bus.EnvelopeTicks(0).back());
    EXPECT_EQ(bus.CycleTicks(), 1920 + bus.LegTicks()[0]);
    const auto arcs = bus.EnvelopeArcs(0);
    const auto speeds = bus.EnvelopeSpeeds(0);
    EXPECT_EQ(speeds.front(), 0);
    EXPECT_EQ(speeds.back(), 0);
    for (std::size_t j = 0; j < arcs.size(); ++j) {
        EXPECT_LE(speeds[j], 12288) << j;
        // Corners lie at multiples of 256 * 256 = 65536 units. The first and last nodes are left
        // out because the vehicle rests there, which the checks on front and back already cover.
        if (arcs[j] % 65536 == 0 && j > 0 && j + 1 < arcs.size()) {
            EXPECT_LE(speeds[j], 14 * 256) << arcs[j]; // each corner
        }
    }

    VehicleProfile noCorners = VehicleProfile::Bus;
    // A curve speed equal to the cruise speed leaves corners nothing to limit, so no envelope is
    // built and the leg falls back to the plain ease time.
    noCorners.CurveVoxelsPerSecond = noCorners.CruiseVoxelsPerSecond;
    const LoopKinematics plain(Square(256), noCorners);
    EXPECT_FALSE(plain.HasEnvelope());
    EXPECT_EQ(plain.LegTicks()[0], 5760);
}

TEST(LoopKinematicsTest, MetroNeverBuildsAnEnvelope)
{
    // Both profiles have equal curve and cruise speeds, 40 for the subway and 16 for the truck, so
    // even a loop with sharp corners needs no envelope.
    EXPECT_FALSE(LoopKinematics(Square(256), VehicleProfile::Subway).HasEnvelope());
    EXPECT_FALSE(LoopKinematics(Square(256), VehicleProfile::Truck).HasEnvelope());
}

TEST(LoopKinematicsTest, EasedDistancePiecesJoin)
{
    // While s is below 2 * ease the distance is s * s / (4 * ease), so s = 100 gives 25 and s =
    // 200 gives 100. The middle piece is s - ease, and the end mirrors the start: s = 1100 gives
    // 1000 - 25 = 975. Values outside the range clamp to 0 or the leg. The rows with an ease of 0
    // must bypass the quadratic, which would divide by zero.
    const struct {
        std::int64_t s, leg, ease, eased, d;
    } cases[] = {
        {-5, 1000, 100, 1200, 0},      {0, 1000, 100, 1200, 0},      {100, 1000, 100, 1200, 25},
        {200, 1000, 100, 1200, 100},   {500, 1000, 100, 1200, 400},  {999, 1000, 100, 1200, 899},
        {1000, 1000, 100, 1200, 900},  {1100, 1000, 100, 1200, 975}, {1200, 1000, 100, 1200, 1000},
        {5000, 1000, 100, 1200, 1000}, {50, 1000, 0, 1000, 50},      {1000, 1000, 0, 1000, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoopKinematics::EasedDistance(c.s, c.leg, c.ease, c.eased), c.d) << c.s;
}

// The metro has no envelope, so its cycle follows from the plain ease: ceil((leg + 2 ease) * 240
// / 10240) ticks of travel and 2400 of dwell; its fleet is ceil(cycle / 21600) between 2 and
// min(6, cycle / 3840).
TEST(LoopKinematicsTest, FleetFollowsHeadwayWithinItsLimits)
{
    // Side 256 gives (1024 + 80) * 6 + 2400 = 9024 ticks; one unit would meet the headway, but the
    // minimum raises it to 2. Side 4096 needs 101184 / 21600, rounded up to 5. Side 8192 would
    // need 10 and is cut to 6.
    const struct {
        std::int64_t side, cycle;
        std::int32_t fleet;
    } cases[] = {{256, 9024, 2}, {4096, 101184, 5}, {8192, 199488, 6}};
    for (const auto& c : cases) {
        const LoopKinematics metro(Square(c.side), VehicleProfile::Subway);
        EXPECT_EQ(metro.CycleTicks(), c.cycle) << c.side;
        EXPECT_EQ(metro.FleetUnits(), c.fleet) << c.side;
    }
    // The truck's headway is 0, so its fleet stays at the minimum of 1 however long the loop is.
    EXPECT_EQ(LoopKinematics(Square(8192), VehicleProfile::Truck).FleetUnits(), 1);
    EXPECT_EQ(LoopKinematics(Square(256), VehicleProfile::Bus).FleetUnits(), 2);
}

TEST(LoopKinematicsTest, CornerStopFacesOutWhileDwellingAndInWhileArriving)
{
    // Stop 1 stands on the corner at arc 65536, where the heading turns from +X to +Z, so the same
    // spot has two possible yaws.
    const LoopKinematics metro(Square(256, {0, 1}), VehicleProfile::Subway);
    const std::int64_t arrive = metro.DwellStartOffsetTicks(1);
    EXPECT_EQ(arrive, metro.DwellTicks() + metro.LegTicks()[0]);
    const LoopSample dwelling = metro.Sample(arrive);
    EXPECT_EQ(dwelling.StopIndex, 1);
    EXPECT_EQ(dwelling.Arc, 65536);
    EXPECT_EQ(dwelling.Pos, (FixedPos{65536, 0, 0}));
    EXPECT_EQ(dwelling.YawMr, 1571); // along +Z, the way out
    // Thirty ticks before the dwell the vehicle is still on the leg, short of the corner, and so
    // keeps the heading of the side it is on.
    const LoopSample arriving = metro.Sample(arrive - 30);
    EXPECT_EQ(arriving.StopIndex, -1);
    EXPECT_LT(arriving.Arc, 65536);
    EXPECT_EQ(arriving.YawMr, 0); // along +X, the way in
    EXPECT_EQ(metro.YawAt(65536, -1), 1571);
    // An arc one whole loop further on wraps to the same corner.
    EXPECT_EQ(metro.YawAt(65536 + metro.LoopUnits(), 1), 1571);
}

TEST(LoopKinematicsTest, DwellQueriesAndNegativeTicks)
{
    const LoopKinematics bus(Square(512, {0, 2}), VehicleProfile::Bus);
    const std::int64_t second = bus.DwellStartOffsetTicks(1);
    EXPECT_EQ(bus.DwellStartOffsetTicks(0), 0);
    // A negative index is treated as stop 0, while an index past the last stop throws.
    EXPECT_EQ(bus.DwellStartOffsetTicks(-4), 0);
    EXPECT_EQ(second, 1920 + bus.LegTicks()[0]);
    // A dwell covers its first tick but not its end: tick 1919 has 1 left, and tick 1920 already
    // belongs to the leg and gives -1.
    EXPECT_EQ(bus.RemainingDwellTicks(0), 1920);
    EXPECT_EQ(bus.RemainingDwellTicks(1919), 1);
    EXPECT_EQ(bus.RemainingDwellTicks(1920), -1);
    EXPECT_EQ(bus.RemainingDwellTicks(second + 5), 1915);
    EXPECT_EQ(bus.RemainingDwellTicks(second + 1920), -1);
    EXPECT_EQ(bus.Sample(second + 5).StopIndex, 1);
    // Ticks before 0 must wrap into the cycle by floor modulo; a plain remainder would stay
    // negative.
    for (std::int64_t tick : {-1ll, -1921ll, -77777ll})
        EXPECT_EQ(bus.Sample(tick), bus.Sample(tick + bus.CycleTicks())) << tick;
    EXPECT_EQ(bus.PointAt(-256), bus.PointAt(bus.LoopUnits() - 256));
    ExpectError<Core::ArgumentOutOfRangeError>([&] { bus.DwellStartOffsetTicks(2); },
                                               "Stop index is outside the line's stops.", "stop");
}

TEST(LoopKinematicsTest, DuplicateWaypointsAreSkipped)
{
    // The repeats include the closing waypoint, which equals the first. Each would make a segment
    // of length zero, which has no heading and adds nothing to the loop's 400 voxels.
    const LoopKinematics truck(
        Line({{0, 0, 0}, {0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}, {0, 0, 0}}, {0}),
        VehicleProfile::Truck);
    EXPECT_EQ(truck.LoopUnits(), 400 * 256);
    EXPECT_EQ(truck.PointAt(25600), (FixedPos{25600, 0, 0}));
    // Arc 25600 is the doubled corner at X = 100. Its yaw must come from the next segment with
    // length, along +Z.
    EXPECT_EQ(truck.YawAt(25600, -1), 1571);
    EXPECT_EQ(truck.YawAt(100, -1), 0);
    for (std::int64_t tick = 0; tick < truck.CycleTicks(); tick += 7) {
        const LoopSample s = truck.Sample(tick);
        EXPECT_EQ(s.Pos, truck.PointAt(s.Arc)) << tick;
    }
}

TEST(LoopKinematicsTest, ConstructorRefusesBadLines)
{
    using Core::ArgumentError;
    // Returns a callable that holds its own copy of the line, so the constructor runs, and throws,
    // inside ExpectError.
    const auto bad = [](TransitLine line) { return [line] { LoopKinematics(line, VehicleProfile::Bus); }; };
    ExpectError<ArgumentError>(bad(Line({{0, 0, 0}, {1, 0, 0}}, {0})), "A loop needs at least three waypoints.",
                               "line");
    ExpectError<ArgumentError>(bad(Square(10, {})), "A loop needs at least one stop.", "line");
    ExpectError<ArgumentError>(bad(Line({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, {0})), "Loop waypoints are all coincident.",
                               "line");
    ExpectError<ArgumentError>(bad(Square(10, {0, 4})), "Stop 1 references waypoint 4 of 4.", "line");
    ExpectError<ArgumentError>(bad(Square(10, {-1})), "Stop 0 references waypoint -1 of 4.", "line");
    ExpectError<ArgumentError>(bad(Square(10, {2, 1})), "Stops must be strictly ascending along the loop.", "line");
    // The waypoint indices ascend, but waypoints 0 and 1 coincide, so both stops fall on arc 0.
    // Order is judged by arc, not by index.
    ExpectError<ArgumentError>(bad(Line({{0, 0, 0}, {0, 0, 0}, {100, 0, 0}}, {0, 1})),
                               "Stops must be strictly ascending along the loop.", "line");
    ExpectError<ArgumentError>(bad(Square(SimMath::MaxPathVoxel + 1)),
                               "Loop waypoints must lie within 2^32 voxels of the origin.", "line");
    ExpectError<ArgumentError>(bad(TransitLine{}), "A loop needs at least three waypoints.", "line");
    VehicleProfile still = VehicleProfile::Bus;
    // Leg times divide by the cruise speed, so a speed of 0 has to be refused before any timetable
    // is built.
    still.CruiseVoxelsPerSecond = 0;
    ExpectError<ArgumentError>([&] { LoopKinematics(Square(10), still); },
                               "Vehicle profile speeds must be positive and its times not negative.", "profile");
}

// Recorded from this build: the bus's corner envelope on the square loop.
TEST(LoopKinematicsTest, GoldenSquareBusLoop)
{
    // These numbers pin the envelope's exact rounding, so a change to its algorithm shows up here
    // even if the bounds in the other tests still hold. At tick 5000 the arc 122257 is 56721 units
    // past the first corner, which is why that amount appears as Z.
    const LoopKinematics bus(Square(256), VehicleProfile::Bus);
    EXPECT_EQ(bus.LegTicks()[0], 6816);
    EXPECT_EQ(bus.CycleTicks(), 8736);
    EXPECT_EQ(bus.Sample(3000), (LoopSample{38912, -1, 0, {38912, 0, 0}}));
    EXPECT_EQ(bus.Sample(5000), (LoopSample{122257, -1, 1571, {65536, 0, 56721}}));
}

} // namespace
} // namespace Kestrelmoor::Simulation
