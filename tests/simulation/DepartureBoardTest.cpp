/*
 * Checks DepartureBoard and the freight window arithmetic against values worked out from the
 * timetables themselves. SquareLine and StraightTrain build small routes. The tests collect calls
 * at a chosen server tick, then compare them with the loop's own cycle, dwell and offset or with
 * the train's relative calls. A vehicle's timetable tick is now - shift + phase, and a hold of -1
 * means the vehicle is not held. Further tests cover ticks at the 64-bit limits and the search for
 * the stop nearest a point.
 */
#include "simulation/DepartureBoard.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/FreightTimetable.hpp"
#include "simulation/LoopKinematics.hpp"
#include "simulation/StopCall.hpp"
#include "simulation/TrainKinematics.hpp"
#include "simulation/VehicleProfile.hpp"

namespace Kestrelmoor::Simulation {
namespace {

using Core::Worlds::VoxelCoord;
using Call = DepartureBoard::Call;

constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();

// Stops stand at waypoints 0 and 2, so both legs run two sides and have equal length. The stop
// positions lie 3 voxels outside the track.
TransitLine SquareLine(std::int64_t side)
{
    TransitLine line;
    line.Id = 7;
    line.Waypoints = std::make_shared<const std::vector<VoxelCoord>>(
        std::vector<VoxelCoord>{{0, 0, 0}, {side, 0, 0}, {side, 0, side}, {0, 0, side}});
    line.Stops = std::make_shared<const std::vector<TransitStop>>(
        std::vector<TransitStop>{{0, {0, 0, -3}}, {2, {side, 0, side + 3}}});
    return line;
}

// Only the middle waypoint is listed as a stop, yet the train has three: both ends count as well,
// giving indices 0, 1 and 2 at X = 0, 500 and 1000.
std::unique_ptr<TrainKinematics> StraightTrain()
{
    const std::vector<VoxelCoord> waypoints = {{0, 0, 0}, {500, 0, 0}, {1000, 0, 0}};
    const std::vector<std::int32_t> stops = {1};
    return std::make_unique<TrainKinematics>(waypoints, 3600, stops, false, false);
}

// The parameter order differs from CollectLoopCalls, which takes phase and shift first. Passing
// shift = now makes the timetable tick equal to the phase, which lets a test pick any point of the
// cycle.
std::vector<Call> LoopCalls(const LoopKinematics& loop, std::int64_t hold, std::int64_t now, std::int32_t stop,
                            std::int64_t phase = 0, std::int64_t shift = 0,
                            std::int64_t horizon = DepartureBoard::BoardHorizonTicks)
{
    std::vector<Call> calls;
    DepartureBoard::CollectLoopCalls(loop, phase, shift, hold, now, stop, horizon, calls);
    return calls;
}

TEST(DepartureBoardTest, LoopCallsRepeatEveryCycleUntilTheHorizon)
{
    const LoopKinematics loop(SquareLine(400), VehicleProfile::Bus);
    const std::int64_t c = loop.CycleTicks();
    const std::int64_t d = loop.DwellTicks();
    const std::int64_t s = loop.DwellStartOffsetTicks(1);
    ASSERT_GT(s, d);
    const std::int64_t now = 100000;
    // At the start of the cycle: the next call at stop 1 begins s ticks from now.
    const auto calls = LoopCalls(loop, -1, now, 1, 0, now, 3 * c);
    // A horizon of three cycles holds exactly the calls at s, s + c and s + 2c, since s is less
    // than c.
    ASSERT_EQ(calls.size(), 3u);
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const auto kk = static_cast<std::int64_t>(k);
        EXPECT_EQ(calls[k], (Call{now + s + kk * c, now + s + d + kk * c, 1, false})) << k;
    }
    // A dwell in progress begins now; one that ended exactly now is not reported.
    const auto during = LoopCalls(loop, -1, now, 0, 10, now, c);
    ASSERT_FALSE(during.empty());
    // Phase 10 is ten ticks into the dwell at stop 0, so the arrival is clamped to now and d - 10
    // ticks remain.
    EXPECT_EQ(during.front(), (Call{now, now + d - 10, 1, false}));
    const auto ended = LoopCalls(loop, -1, now, 0, d, now, c);
    ASSERT_FALSE(ended.empty());
    // At phase d the dwell has just ended, because its last tick is d - 1. Stop 0 comes round
    // again at timetable tick c, which is c - d ticks away.
    EXPECT_EQ(ended.front().ArriveTick, now + c - d);
    EXPECT_EQ(Call{}.ToString(), "Call { ArriveTick = 0, DepartTick = 0, DirSign = 1, Held = False }");
}

TEST(DepartureBoardTest, AHeldVehicleReportsTheCallsOfItsHoldTickCountedFromNow)
{
    const LoopKinematics loop(SquareLine(400), VehicleProfile::Bus);
    const auto atHold = LoopCalls(loop, -1, 5000, 1);
    // The timetable stays frozen at tick 5000 while now moves on to 9000, so each call slips by
    // the 4000 ticks between them.
    const auto held = LoopCalls(loop, 5000, 9000, 1);
    ASSERT_EQ(held.size(), atHold.size());
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(held[i].ArriveTick, atHold[i].ArriveTick + 4000);
        EXPECT_EQ(held[i].DepartTick, atHold[i].DepartTick + 4000);
        EXPECT_TRUE(held[i].Held);
    }
    // Before the hold begins the vehicle runs normally.
    EXPECT_FALSE(LoopCalls(loop, 5000, 4999, 1).front().Held);

    const auto train = StraightTrain();
    std::vector<Call> trainAtHold;
    std::vector<Call> trainHeld;
    // Phase 30 and shift 10 are the same in both runs, so the hold accounts for the whole
    // difference of 4000 ticks.
    DepartureBoard::CollectTrainCalls(*train, 30, 10, -1, 5000, 1, 576000, trainAtHold);
    DepartureBoard::CollectTrainCalls(*train, 30, 10, 5000, 9000, 1, 576000, trainHeld);
    ASSERT_EQ(trainHeld.size(), trainAtHold.size());
    ASSERT_FALSE(trainHeld.empty());
    for (std::size_t i = 0; i < trainHeld.size(); ++i) {
        EXPECT_EQ(trainHeld[i].ArriveTick, trainAtHold[i].ArriveTick + 4000);
        EXPECT_EQ(trainHeld[i].DirSign, trainAtHold[i].DirSign);
        EXPECT_TRUE(trainHeld[i].Held);
    }
}

TEST(DepartureBoardTest, TrainCallsAreTheKinematicCallsMadeAbsolute)
{
    const auto train = StraightTrain();
    std::vector<StopCall> expected;
    // The timetable tick is now + phase - shift = 1000 + 77 - 7 = 1070. The kinematics return
    // deltas from that tick, and the board must add them to the server's now of 1000, not to 1070.
    train->CollectCalls(1000 + 77 - 7, 1, 576000, expected);
    std::vector<Call> calls;
    DepartureBoard::CollectTrainCalls(*train, 77, 7, -1, 1000, 1, 576000, calls);
    ASSERT_EQ(calls.size(), expected.size());
    ASSERT_GE(calls.size(), 2u);
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i], (Call{1000 + expected[i].ArriveDeltaTicks, 1000 + expected[i].DepartDeltaTicks,
                                  expected[i].DirSign, false}));
    // Both directions call at the middle stop.
    EXPECT_NE(calls[0].DirSign, calls[1].DirSign);
}

TEST(DepartureBoardTest, ServerTicksAtTheExtremesWrapInsteadOfOverflowing)
{
    // Max64 + 5 + 10 is 15 past the top. The first step past it lands on Min64, leaving Min64 +
    // 14.
    EXPECT_EQ(DepartureBoard::KinematicTick(Max64, -5, -1, 10), Min64 + 14);
    // Negating Min64 gives 2^63, one more than the type can hold, which wraps back to Min64.
    EXPECT_EQ(DepartureBoard::KinematicTick(0, Min64, -1, 0), Min64);
    const auto train = StraightTrain();
    std::vector<Call> calls;
    // Max64 - Min64 wraps to -1, so the timetable tick is Max64 - 11. The departure is tested
    // rather than the arrival, because a dwell in progress may arrive at now itself, which is
    // still positive.
    DepartureBoard::CollectTrainCalls(*train, Max64, Min64, -1, Max64 - 10, 1, 576000, calls);
    ASSERT_FALSE(calls.empty());
    // Every call lies after now, so its absolute tick wrapped past the top.
    EXPECT_LT(calls.front().DepartTick, 0);
    const LoopKinematics loop(SquareLine(400), VehicleProfile::Bus);
    const auto loopCalls = LoopCalls(loop, -1, Max64, 1, Max64, Min64);
    ASSERT_FALSE(loopCalls.empty());
    EXPECT_LT(loopCalls.front().DepartTick, 0);
}

TEST(DepartureBoardTest, FreightWindowsOfTheDay)
{
    // With 24 windows a day each lasts 864000 ticks, one hour at 240 ticks a second. The next
    // start is strictly later than the given tick, so a tick on a boundary yields the following
    // window. Negative ticks round down, which puts -1 at the last tick of the window starting at
    // -864000.
    EXPECT_EQ(DepartureBoard::NextFreightWindowStart(0), 864000);
    EXPECT_EQ(DepartureBoard::NextFreightWindowStart(863999), 864000);
    EXPECT_EQ(DepartureBoard::NextFreightWindowStart(864000), 1728000);
    EXPECT_EQ(DepartureBoard::NextFreightWindowStart(-1), 0);
    EXPECT_EQ(FreightTimetable::TickOfWindow(-1, 24), 863999);
    EXPECT_EQ(FreightTimetable::TickOfWindow(864000 + 17, 24), 17);
    EXPECT_EQ(FreightTimetable::WindowStartTick(-1, 24), -864000);
    EXPECT_EQ(FreightTimetable::WindowStartTick(1728001, 24), 1728000);
    struct Case {
        std::int32_t Windows;
        std::int64_t Window;
    };
    // Windows are whole multiples of 1440 ticks, 14400 of them to the day. Seven windows therefore
    // get 14400 / 7 = 2057 multiples, or 2962080 ticks, and not the 2962285 of dividing the day
    // directly. A negative count gives a negative window.
    const Case cases[] = {
        {24, 864000},
        {7, 2962080},
        {1, 20736000},
        {14400, 1440},
        {-24, -864000},
        // Counts that would give a window of zero get the one of 14400 windows.
        {0, 1440},
        {14401, 1440},
        {-14401, 1440},
        {std::numeric_limits<std::int32_t>::max(), 1440},
        {std::numeric_limits<std::int32_t>::min(), 1440},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FreightTimetable::WindowTicks(c.Windows), c.Window) << c.Windows;
        // The tick within a window lies in [0, |window|) even when the count or the tick is
        // negative. Min64's window would start below the 64-bit range, so WindowStartTick is
        // merely called at the extremes and its result is not compared.
        const std::int64_t w = c.Window < 0 ? -c.Window : c.Window;
        for (const std::int64_t t : {Min64, std::int64_t{-1}, std::int64_t{0}, std::int64_t{12345678}, Max64}) {
            const std::int64_t r = FreightTimetable::TickOfWindow(t, c.Windows);
            EXPECT_GE(r, 0) << c.Windows << " " << t;
            EXPECT_LT(r, w) << c.Windows << " " << t;
        }
        (void)FreightTimetable::WindowStartTick(Max64, c.Windows);
        (void)FreightTimetable::WindowStartTick(Min64, c.Windows);
    }
}

TEST(DepartureBoardTest, NearestStopIsChebyshevFirstOfEqualsAndClosesTheCircle)
{
    const auto train = StraightTrain();
    struct Case {
        VoxelCoord Point;
        std::int64_t MaxDistance;
        std::int32_t Stop;
    };
    // The limit is inclusive. The point {980, 0, -15} is 20 from stop 2 by the larger axis, which
    // fits a limit of 20, though its straight-line distance is 25.
    const Case cases[] = {
        {{500, 99, 0}, 0, 1}, // height ignored, on the stop's column
        {{500, 0, 1}, 0, -1}, // one column off
        {{500, 0, 1}, 1, 1},     {{980, 0, -15}, 20, 2},
        {{980, 0, -30}, 20, -1}, {{250, 0, 0}, 300, 0}, // equally far from stops 0 and 1: the lower index
        {{750, 0, 0}, 300, 1},   {{-40, 0, 0}, 40, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DepartureBoard::FindStopIndex(*train, c.Point, c.MaxDistance), c.Stop) << c.Point.ToString();

    // The last waypoint is 10 voxels from the first, so {0, 0, 12} is 2 from the last stop but 12
    // from stop 0. A limit of 5 can match only through the last stop.
    const std::vector<VoxelCoord> ring = {{0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}, {0, 0, 1000}, {0, 0, 10}};
    const std::vector<std::int32_t> noStops;
    const TrainKinematics circle(ring, 3600, noStops, true, false);
    ASSERT_EQ(circle.StopArcs().size(), 2u);
    // Nearest the last stop, which closes the circle: reported as stop 0.
    EXPECT_EQ(DepartureBoard::FindStopIndex(circle, {0, 0, 12}, 5), 0);
    EXPECT_EQ(DepartureBoard::FindStopIndex(circle, {0, 0, 12}, 1), -1);
}

} // namespace
} // namespace Kestrelmoor::Simulation
