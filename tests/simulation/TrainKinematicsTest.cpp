/*
 * Checks the timetable of a train route. Waypoints become arc lengths in units of 1/256 voxel,
 * speeds at nodes along each leg become travel times at 240 ticks per second, and dwells and legs
 * in turn form the phases of one repeating cycle. Sampling wraps a tick into that cycle and
 * returns position, direction and dock state. The tests go from phases and refused input through
 * the speed profile and the sideways track layout to the stop queries, and end with recorded
 * values that tie these steps together.
 */
#include "simulation/TrainKinematics.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/SimMath.hpp"
#include "fixtures/ExpectError.hpp"

namespace Kestrelmoor::Simulation {
namespace {

using TestFixtures::ExpectError;

using Core::Worlds::VoxelCoord;

// The stops argument holds indices into waypoints as given, before repeats are dropped; the two
// ends are stops without being listed. The default dwell of 3600 ticks is 15 seconds.
std::unique_ptr<TrainKinematics> Route(const std::vector<VoxelCoord>& waypoints, std::int64_t dwell = 3600,
                                       const std::vector<std::int32_t>& stops = {}, bool circular = false,
                                       bool crossCountry = false)
{
    return std::make_unique<TrainKinematics>(waypoints, dwell, stops, circular, crossCountry);
}

// Runs along +X from the origin, so on the centre line the arc equals X.
std::unique_ptr<TrainKinematics> Straight(std::int64_t voxels, std::int64_t dwell = 3600, bool crossCountry = false)
{
    return Route({{0, 0, 0}, {voxels, 0, 0}}, dwell, {}, false, crossCountry);
}

TEST(TrainKinematicsTest, TwoWaypointRouteShuttlesInFourPhases)
{
    const auto t = Straight(1000);
    ASSERT_EQ(t->StopArcs().size(), 2u);
    EXPECT_EQ(t->StopArcs()[1], 256000);
    EXPECT_EQ(t->LengthUnits(), 256000);
    ASSERT_EQ(t->LegTicks().size(), 1u);
    const std::int64_t leg = t->LegTicks()[0];
    EXPECT_EQ(t->OneWayTicks(), leg);
    EXPECT_EQ(t->CycleTicks(), 2 * (3600 + leg));
    ASSERT_EQ(t->PhaseCount(), 4u);
    // Dwell at stop 0, leg out, dwell at stop 1, leg back. A phase has either a stop or a leg,
    // with -1 for the other. The dwell at the far end already carries direction -1, that of the
    // next departure.
    const std::int64_t starts[] = {0, 3600, 3600 + leg, 7200 + leg};
    const std::int32_t stops[] = {0, -1, 1, -1};
    const std::int32_t dirs[] = {1, 1, -1, -1};
    for (std::size_t p = 0; p < 4; ++p) {
        EXPECT_EQ(t->PhaseStart()[p], starts[p]) << p;
        EXPECT_EQ(t->PhaseStop()[p], stops[p]) << p;
        EXPECT_EQ(t->PhaseDwell(p), stops[p] >= 0) << p;
        EXPECT_EQ(t->PhaseDir()[p], dirs[p]) << p;
        EXPECT_EQ(t->PhaseLeg()[p], stops[p] >= 0 ? -1 : 0) << p;
    }
    // Two stops: dock code 1 at the start, 2 at the end, never 3.
    EXPECT_EQ(t->Sample(0).DockCode, 1);
    EXPECT_EQ(t->Sample(3600 + leg).DockCode, 2);
    for (std::int64_t tick = 0; tick < t->CycleTicks(); tick += 97)
        EXPECT_NE(t->Sample(tick).DockCode, 3) << tick;
    // Every sample faces the route's forward direction, +X, also running back.
    EXPECT_EQ(t->Sample(7200 + leg + leg / 2).YawMr, 0);
    EXPECT_EQ(t->Sample(7200 + leg + leg / 2).Dir, -1);
}

TEST(TrainKinematicsTest, RepeatedWaypointsAndStopsCollapse)
{
    // Waypoint 2 repeats waypoint 1; stops 0 and 4 are the ends; 1 and 2 share an arc, 3 is twice.
    const auto t = Route({{0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}}, 3600, {2, 0, 4, 1, 3, 3});
    const std::vector<std::int64_t> arcs(t->Arcs().begin(), t->Arcs().end());
    EXPECT_EQ(arcs, (std::vector<std::int64_t>{0, 25600, 51200, 76800}));
    const std::vector<std::int64_t> stops(t->StopArcs().begin(), t->StopArcs().end());
    // Waypoints 1 and 2 both map to arc 25600, so the list and the two ends leave four stops, in
    // order of arc although given out of order.
    EXPECT_EQ(stops, (std::vector<std::int64_t>{0, 25600, 51200, 76800}));
    // One way counts only the two interior dwells; the dwells at the ends belong to the full
    // cycle.
    EXPECT_EQ(t->OneWayTicks(), 2 * 3600 + t->LegTicks()[0] + t->LegTicks()[1] + t->LegTicks()[2]);
    // The first tick of the dwell at stop 1: code 3 marks a stop that is neither end.
    EXPECT_EQ(t->Sample(3600 + t->LegTicks()[0]).DockCode, 3);
}

TEST(TrainKinematicsTest, ConstructorRefusesBadRoutes)
{
    using Core::ArgumentError;
    using Core::ArgumentOutOfRangeError;
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    ExpectError<ArgumentError>([] { Route({{1, 2, 3}}); }, "A route needs at least two waypoints.", "waypoints");
    ExpectError<ArgumentError>(
        [] {
            Route({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
        },
        "Route waypoints are all coincident.", "waypoints");
    ExpectError<ArgumentOutOfRangeError>([] { Straight(100, -1); }, "Dwell ticks must not be negative.", "dwellTicks");
    ExpectError<ArgumentError>(
        [] {
            Route({{0, 0, 0}, {SimMath::MaxPathVoxel + 1, 0, 0}});
        },
        "Route waypoints must lie within 2^32 voxels of the origin.", "waypoints");
    // A dwell from the server so large that the timetable would overflow is refused, not wrapped.
    const std::string tooLarge = "Dwell ticks are too large for the route's timetable.";
    ExpectError<ArgumentOutOfRangeError>([] { Straight(100, Max); }, tooLarge, "dwellTicks");
    // Two dwells of Max / 2 come to Max - 1, which leaves no room for the two legs.
    ExpectError<ArgumentOutOfRangeError>([] { Straight(100, Max / 2); }, tooLarge, "dwellTicks");
    ExpectError<ArgumentOutOfRangeError>(
        [] {
            // The circular route dwells at three stops, so the dwells alone overflow before a leg
            // is added.
            Route({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, Max / 2, {1, 2}, true);
        },
        tooLarge, "dwellTicks");
    EXPECT_NO_THROW(Straight(100, Max / 8));
}

TEST(TrainKinematicsTest, CircularRouteNeverDwellsAtItsLastStop)
{
    // Four sides of 25600 units close the loop at arc 102400, where the last stop, index 2, stands
    // on the same point as stop 0.
    const auto t = Route({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}, {0, 0, 0}}, 3600, {2}, true);
    ASSERT_EQ(t->StopArcs().size(), 3u);
    ASSERT_EQ(t->PhaseCount(), 4u);
    // Reaching stop 2 is the same event as reaching stop 0 in the next cycle, so a phase of its
    // own would make the train dwell twice.
    for (std::size_t p = 0; p < t->PhaseCount(); ++p) {
        EXPECT_NE(t->PhaseStop()[p], 2) << p;
        EXPECT_EQ(t->PhaseDir()[p], 1) << p;
    }
    EXPECT_EQ(t->CycleTicks(), 2 * 3600 + t->LegTicks()[0] + t->LegTicks()[1]);
    // The last stop index means stop 0.
    std::vector<StopCall> last;
    std::vector<StopCall> first;
    t->CollectCalls(100, 2, 3 * t->CycleTicks(), last);
    t->CollectCalls(100, 0, 3 * t->CycleTicks(), first);
    EXPECT_EQ(last, first);
    EXPECT_EQ(last.size(), 4u); // the current dwell and one per later cycle
    // Both tracks keep their side all the way round.
    for (std::int64_t arc : {0, 1000, 51200, 102399})
        EXPECT_EQ(t->LateralOffsetUnits(arc, 1), 1792) << arc;
    EXPECT_EQ(t->LateralOffsetUnits(5, -1), -1792);
}

TEST(TrainKinematicsTest, NegativeTicksSampleLikeTheNextCycle)
{
    const auto t = Route({{0, 0, 0}, {300, 4, 0}, {300, 4, 300}}, 3600, {1});
    // In C++ the remainder of a negative number is not positive, so a plain % would give a time
    // before the first phase. Tick -1 has to mean the last tick of the cycle.
    for (std::int64_t tick : {-1ll, -5ll, -3601ll, -123457ll}) {
        EXPECT_EQ(t->Sample(tick), t->Sample(tick + t->CycleTicks())) << tick;
        EXPECT_EQ(t->Sample(tick), t->Sample(tick + 1000 * t->CycleTicks())) << tick;
    }
    // At the bottom of the range, negating the tick or subtracting a cycle from it would overflow.
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(t->Sample(min), t->Sample(min + t->CycleTicks()));
}

// On a straight leg every node is as fast as uniform acceleration from either stop allows, under
// the cruise cap: 16 voxels/s at the stops, 110 voxels/s after (110^2 - 16^2) / (2 * 5) voxels.
TEST(TrainKinematicsTest, StraightLegAcceleratesFromStopSpeedToCruise)
{
    const auto t = Straight(3000);
    const auto arcs = t->LegNodeArcs(0);
    const auto speeds = t->LegNodeSpeeds(0);
    const std::int64_t length = t->LengthUnits();
    // 768000 units with at most 16384 between nodes take at least 47 steps.
    ASSERT_GT(arcs.size(), 40u);
    EXPECT_EQ(speeds.front(), 4096);
    EXPECT_EQ(speeds.back(), 4096);
    std::int64_t firstCruise = -1;
    for (std::size_t j = 0; j < arcs.size(); ++j) {
        // v = sqrt(v0^2 + 2ad) in units: 16 voxels/s is 4096, and 2 * 5 voxels/s^2 * 256 is 2560.
        const auto reach = [](std::int64_t d) {
            return static_cast<std::int64_t>(SimMath::ISqrt(4096ll * 4096 + 2560 * d));
        };
        // Each pass floors its root, so a node may fall a unit short per node before it.
        const std::int64_t ideal = std::min({std::int64_t{28160}, reach(arcs[j]), reach(length - arcs[j])});
        EXPECT_LE(speeds[j], ideal) << j;
        EXPECT_GE(speeds[j], ideal - 32) << j;
        if (j > 0) {
            EXPECT_LE(arcs[j] - arcs[j - 1], 16384) << j;
        }
        // Stays -1 if no node reaches the cap, and the lower bound after the loop then fails.
        if (firstCruise < 0 && speeds[j] == 28160)
            firstCruise = arcs[j];
    }
    // 1184.4 voxels = 303206.4 units; the node spacing bounds how far past it the first cruise node lies.
    EXPECT_GE(firstCruise, 303207);
    EXPECT_LT(firstCruise, 303207 + 2 * 16384);
    // Ticks: the leg takes longer than at cruise speed all the way, and node times rise.
    EXPECT_GT(t->LegTicks()[0], length * 240 / 28160);
    const auto ticks = t->LegNodeTicks(0);
    for (std::size_t j = 1; j < ticks.size(); ++j)
        EXPECT_GT(ticks[j], ticks[j - 1]);
    // Both ends are exact, so the train stops on the stop's arc and does not jump when the phase
    // changes to a dwell.
    EXPECT_EQ(t->ArcAtLegTicks(0, 0), 0);
    EXPECT_EQ(t->ArcAtLegTicks(0, t->LegTicks()[0]), length);
}

TEST(TrainKinematicsTest, CrossCountryRunsFastBetweenStations)
{
    // Long enough to reach the fast cap of 1760 voxels/s: from 110 voxels/s at 40 voxels/s^2 that
    // takes (1760^2 - 110^2) / 80 = 38569 voxels, and half the route is 50000.
    const auto t = Straight(100000, TrainKinematics::DwellTicksForClass(true), true);
    EXPECT_EQ(TrainKinematics::DwellTicksForClass(true), 10800);
    EXPECT_EQ(TrainKinematics::DwellTicksForClass(false), 3600);
    EXPECT_EQ(t->CruiseCapUnitsAt(0), 28160);
    EXPECT_EQ(t->CruiseCapUnitsAt(524288), 28160); // 2048 voxels out, inclusive
    EXPECT_EQ(t->CruiseCapUnitsAt(524289), 450560);
    EXPECT_EQ(t->CruiseCapUnitsAt(t->LengthUnits() - 524288), 28160);
    EXPECT_EQ(t->CruiseCapUnitsAt(t->LengthUnits() / 2), 450560);
    const auto speeds = t->LegNodeSpeeds(0);
    EXPECT_EQ(*std::max_element(speeds.begin(), speeds.end()), 450560);
    // Express acceleration: 40 voxels/s^2.
    const auto arcs = t->LegNodeArcs(0);
    // So close to the station the ordinary cap still holds, but the stronger acceleration already
    // applies. A node at arc 16384, for example, would get sqrt(4096^2 + 20480 * 16384) = 18770.
    EXPECT_EQ(speeds[1], std::min<std::int64_t>(
                             28160, static_cast<std::int64_t>(SimMath::ISqrt(4096ll * 4096 + 20480 * arcs[1]))));
    const auto ordinary = Straight(100000);
    EXPECT_EQ(ordinary->CruiseCapUnitsAt(ordinary->LengthUnits() / 2), 28160);
    EXPECT_LT(t->LegTicks()[0], ordinary->LegTicks()[0]);
}

TEST(TrainKinematicsTest, CornersSlowTheTrainByTheirRadius)
{
    // Right angles at B (arc 256000) and C (arc 281600), the short side 100 voxels long:
    // R = (25600 * 65536 / (2 * 46340)) / 256 = 70 voxels, limit 70 * 110 / 128 = 60 voxels/s.
    const auto t = Route({{0, 0, 0}, {1000, 0, 0}, {1000, 0, 100}, {2000, 0, 100}});
    const auto arcs = t->LegNodeArcs(0);
    const auto speeds = t->LegNodeSpeeds(0);
    int corners = 0;
    for (std::size_t j = 0; j < arcs.size(); ++j) {
        // Corners have to be nodes themselves, or their limit would fall between two samples. The
        // counter fails the test if either one is absent, since the loop alone would then pass
        // without checking anything.
        if (arcs[j] == 256000 || arcs[j] == 281600) {
            EXPECT_EQ(speeds[j], 15360) << arcs[j];
            ++corners;
        }
    }
    EXPECT_EQ(corners, 2);
    // A kink of 0.29 degrees is below the threshold: the node keeps the cruise cap.
    const auto gentle = Route({{0, 0, 0}, {2000, 0, 0}, {4000, 0, 10}});
    const auto gArcs = gentle->LegNodeArcs(0);
    const auto at = std::find(gArcs.begin(), gArcs.end(), 512000);
    ASSERT_NE(at, gArcs.end());
    // The kink is 2000 voxels from either stop, beyond the 1184 needed to reach cruise, so only a
    // corner limit could lower the speed here.
    EXPECT_EQ(gentle->LegNodeSpeeds(0)[static_cast<std::size_t>(at - gArcs.begin())], 28160);
}

TEST(TrainKinematicsTest, TracksCrossOverNearEachTerminus)
{
    // 400 voxels: q = 25600 < 28672, so the crossover begins 100 voxels out and lasts 56.
    const auto t = Straight(400);
    const struct {
        std::int64_t arc;
        std::int64_t plus, minus;
    } cases[] = {
        {-50, -1792, -1792},  {0, -1792, -1792}, {25600, -1792, -1792}, {25600 + 7168, 0, -1792}, {39936, 1792, -1792},
        {62464, 1792, -1792}, {69632, 1792, 0},  {76800, 1792, 1792},   {102400, 1792, 1792},     {200000, 1792, 1792},
    };
    // The plus track changes sides from arc 25600 to 39936 and crosses zero halfway, at 32768. The
    // minus track does so equally far from the other end, from 62464 to 76800. Both therefore lie
    // at -1792 near the start and at 1792 near the end, and 3584 units apart in between. Arcs
    // outside the route take the value of the nearer end.
    for (const auto& c : cases) {
        EXPECT_EQ(t->LateralOffsetUnits(c.arc, 1), c.plus) << c.arc;
        EXPECT_EQ(t->LateralOffsetUnits(c.arc, -1), c.minus) << c.arc;
    }
    const auto longRoute = Straight(10000);
    // A quarter of this route is 640000 units, so the crossover's start is capped at 28672 units,
    // 112 voxels out.
    EXPECT_EQ(longRoute->LateralOffsetUnits(28672, 1), -1792);
    EXPECT_EQ(longRoute->LateralOffsetUnits(28672 + 7168, 1), 0);
    EXPECT_EQ(longRoute->LateralOffsetUnits(28672 + 14336, 1), 1792);
    // Along +X the normal is (0, -1): a negative lateral lies at +Z.
    EXPECT_EQ(t->OffsetPointAt(0, 1), (FixedPos{0, 0, 1792}));
    EXPECT_EQ(t->OffsetPointAt(102400, 1), (FixedPos{102400, 0, -1792}));
    EXPECT_EQ(t->PlusTrack().PointAt(51200), t->OffsetPointAt(51200, 1));
    EXPECT_EQ(t->MinusTrack().PointAt(51200), t->OffsetPointAt(51200, -1));
    EXPECT_EQ(t->PointAt(51200), (FixedPos{51200, 0, 0}));
    EXPECT_EQ(t->PointAt(-256), (FixedPos{-256, 0, 0})); // extrapolated
    // The docked train stands on its direction's track.
    EXPECT_EQ(t->Sample(0).Pos, t->OffsetPointAt(0, 1));
}

TEST(TrainKinematicsTest, PlatformsLieBesideThePlatformTrack)
{
    const auto t = Straight(400);
    // In lateral terms the track is at -1792 and the platform at -768, so it lies 1024 units, four
    // voxels, towards the centre line. Stop 1 mirrors this with 1792 and 768.
    EXPECT_EQ(t->PlatformPointAt(0, 1, 3), (FixedPos{0, 0, 768}));
    EXPECT_EQ(t->PlatformPointAt(1, 1, 3), (FixedPos{102400, 0, -768}));
    // The sign tells on which side of its track the platform lies along the lateral axis: -1792 +
    // 1024 = -768 gives 1. Both directions agree at stop 1 because both tracks lie on the same
    // side there.
    EXPECT_EQ(t->PlatformFlankSign(0, 1), 1);
    EXPECT_EQ(t->PlatformFlankSign(1, 1), -1);
    EXPECT_EQ(t->PlatformFlankSign(1, -1), -1);
    using Core::ArgumentOutOfRangeError;
    ExpectError<ArgumentOutOfRangeError>([&] { t->PlatformPointAt(2, 1, 3); },
                                         "Stop index is outside the route's stops.", "stop");
    ExpectError<ArgumentOutOfRangeError>([&] { t->PlatformFlankSign(-1, 1); },
                                         "Stop index is outside the route's stops.", "stop");
}

TEST(TrainKinematicsTest, DwellAndNextStopQueries)
{
    const auto t = Route({{0, 0, 0}, {500, 0, 0}, {1000, 0, 0}}, 3600, {1});
    const std::int64_t leg0 = t->LegTicks()[0];
    EXPECT_EQ(t->RemainingDwellTicks(0), 3600);
    EXPECT_EQ(t->RemainingDwellTicks(3599), 1);
    // The dwell covers ticks 0 to 3599; from 3600 the train runs, and -1 stands for not docked, so
    // 0 is no answer for a running train.
    EXPECT_EQ(t->RemainingDwellTicks(3600), -1);
    EXPECT_EQ(t->TicksUntilNextDock(100), 0);
    EXPECT_EQ(t->TicksUntilNextDock(3600), leg0);
    EXPECT_EQ(t->TicksUntilNextDock(3600 + leg0 - 1), 1);
    // Direction goes in the high 32 bits and the stop in the low ones. The casts through uint32
    // keep a negative value from spreading its sign into the other half; (1, 1) becomes
    // 4294967297.
    const auto pack = [](std::int32_t dir, std::int32_t stop) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(dir)) << 32) |
                                         static_cast<std::uint32_t>(stop));
    };
    // While docked, the answer is the stop the train stands at, not the one after it.
    EXPECT_EQ(t->NextStopAt(0), pack(1, 0));
    EXPECT_EQ(t->NextStopAt(3600), pack(1, 1));
    EXPECT_EQ(t->NextStopAt(3600 + leg0), pack(1, 1));
    // Running back on leg 1 the next stop is stop 1.
    const std::int64_t back = t->PhaseStart()[5];
    // Three stops give eight phases; index 5 is the leg that follows the dwell at stop 2.
    EXPECT_EQ(t->PhaseLeg()[5], 1);
    EXPECT_EQ(t->NextStopAt(back), pack(-1, 1));
    // Tick -1 is the last of the cycle, just before the train reaches stop 0 on its way back.
    EXPECT_EQ(t->NextStopAt(-1), pack(-1, 0));
    EXPECT_EQ(pack(-1, 0), static_cast<std::int64_t>(0xFFFFFFFF00000000ull));
}

TEST(TrainKinematicsTest, CollectCallsWalksIntoLaterCycles)
{
    const auto t = Straight(1000);
    const std::int64_t d = 3600;
    const std::int64_t l = t->LegTicks()[0];
    const std::int64_t c = t->CycleTicks();
    std::vector<StopCall> calls;
    t->CollectCalls(0, 1, c, calls);
    // A call holds arrival and departure, both counted from the queried tick, and the direction.
    EXPECT_EQ(calls, (std::vector<StopCall>{{d + l, 2 * d + l, -1}}));
    calls.clear();
    t->CollectCalls(d / 2, 0, c, calls);
    // Halfway through a dwell the arrival is cut to 0. The second call arrives inside the window
    // of c ticks and keeps its whole dwell, although the departure lies past the window's end.
    EXPECT_EQ(calls, (std::vector<StopCall>{{0, d / 2, 1}, {c - d / 2, c + d / 2, 1}}));
    calls.clear();
    t->CollectCalls(d + 1, 0, 0, calls);
    EXPECT_TRUE(calls.empty());
    calls = {{1, 2, 1}};
    // -c wraps to the first tick of a cycle, so the whole dwell at stop 0 is still ahead.
    t->CollectCalls(-c, 0, 10, calls); // appends
    EXPECT_EQ(calls, (std::vector<StopCall>{{1, 2, 1}, {0, d, 1}}));
    using Core::ArgumentOutOfRangeError;
    ExpectError<ArgumentOutOfRangeError>([&] { t->CollectCalls(0, 2, 10, calls); },
                                         "Stop index is outside the route's stops.", "stop");
}

TEST(TrainKinematicsTest, FleetStaysBetweenOneAndSix)
{
    // Two voxels at about 16 voxels/s take some 30 ticks each way, too little for even one train
    // by division, so the count is raised to 1. The 40000-voxel route takes over 174000 ticks per
    // cycle and is held at 6.
    EXPECT_EQ(Straight(2, 0)->FleetUnits(), 1);
    EXPECT_EQ(Straight(40000, 0)->FleetUnits(), 6);
    const auto t = Straight(3000);
    EXPECT_EQ(t->FleetUnits(), std::clamp<std::int64_t>(t->CycleTicks() / (3600 + 1440), 1, 6));
}

// Recorded from this build (no server output is at hand to compare with): a change to any step
// of the timetable shows here before it shows as trains drawn where the server has none.
TEST(TrainKinematicsTest, GoldenTimetable)
{
    const auto t = Route({{0, 40, 0}, {1000, 40, 0}, {1000, 44, 600}, {2500, 44, 600}}, 3600, {1, 2});
    const std::vector<std::int64_t> legs(t->LegTicks().begin(), t->LegTicks().end());
    EXPECT_EQ(legs, (std::vector<std::int64_t>{5436, 3948, 6934}));
    // 2 * (5436 + 3948 + 6934) + 6 * 3600: each interior stop is served in both directions, each
    // end once. One unit per 5040 ticks would give 10, so the fleet is capped at 6.
    EXPECT_EQ(t->CycleTicks(), 54236);
    EXPECT_EQ(t->FleetUnits(), 6);
    // 1400 ticks into leg 0, at arc 45607. The point lies 159 units further in X and 1632 towards
    // -Z, because the sideways direction turns gradually on the way to the corner.
    EXPECT_EQ(t->Sample(5000), (KinSample{{45766, 10240, -1632}, 0, 0, 45607, 1, -1}));
    // Inside the dwell at stop 2, which covers ticks 16584 to 20183. At this corner the offset of
    // 1792 is split evenly, 896 in X and 896 towards -Z.
    EXPECT_EQ(t->Sample(20000), (KinSample{{256896, 11264, 152704}, 0, 3, 409603, 1, 2}));
    // 60000 - 54236 = 5764, which is 2164 ticks into leg 0 of the second cycle.
    EXPECT_EQ(t->Sample(60000), (KinSample{{89013, 10240, -1481}, 0, 0, 88703, 1, -1}));
}

} // namespace
} // namespace Kestrelmoor::Simulation
