/*
 * Drives a TransitPredictor over small in-memory rail, bus and metro networks and checks what it
 * predicts for scheduled vehicles. Schedule entries go in through Apply, which resolves each line
 * in one of the networks; poses, doors, train motion and approach points are then read back at
 * chosen ticks. Snapshots are built from the predictor's own pose plus a known offset, so the
 * expected error is exact. Two clocks run through the tests and must not be mixed: simulation
 * ticks, 240 to the second, choose the pose, while plain seconds drive staleness, blending and
 * logging.
 */
#include "client/world/TransitPredictor.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/TransitNetworks.hpp"
#include "simulation/SimMath.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using Protocol::Messages::ActorState;
using Protocol::Messages::TransitScheduleEntry;
using Protocol::Messages::TransitScheduleMsg;
using Simulation::RailLineKind;
using TestFixtures::FixtureLoopNetwork;
using TestFixtures::FixtureRailNetwork;

constexpr std::int32_t StationA = 0x10008;
constexpr std::int32_t StationB = 0x20010;
// One test expects this id in decimal inside a ToString text: 0x11111 is 69905, so both have to
// change together.
constexpr std::int32_t TrunkRoute = 0x11111;
constexpr std::int32_t ExpressRoute = 0x22222;
constexpr std::int32_t FarRoute = 0x33333;
constexpr std::int64_t BusLine = 0x4000;
constexpr std::int64_t OtherBusLine = 0x4001;
constexpr std::int64_t MetroLine = 0x5000;

// Bus and Metro have the same type, so swapping them in the constructor call of Predictor() would
// still compile; the registration test catches it by looking up each line in the other network.
// The networks are shared, so several predictors can be made from one set.
struct PredictorNetworks {
    std::shared_ptr<FixtureRailNetwork> Rail = std::make_shared<FixtureRailNetwork>();
    std::shared_ptr<FixtureLoopNetwork> Bus = std::make_shared<FixtureLoopNetwork>();
    std::shared_ptr<FixtureLoopNetwork> Metro = std::make_shared<FixtureLoopNetwork>();

    PredictorNetworks()
    {
        // The middle point at x = 1500 is a stop as well, and the corridor test counts its points
        // back from there.
        Rail->Add(TestFixtures::MakeRailRoute(TrunkRoute, StationA, StationB,
                                              {{0, 40, 0}, {1500, 40, 0}, {3000, 40, 0}}, {1}));
        Rail->Add(TestFixtures::MakeRailRoute(ExpressRoute, StationA, StationB, {{0, 40, 100}, {6000, 40, 100}}, {},
                                              false, RailLineKind::CrossCountry));
        // Reaches z = 90000, far beyond the border of 10000 that one test sets, while the other
        // routes stay within 6000.
        Rail->Add(TestFixtures::MakeRailRoute(FarRoute, StationA, StationB, {{0, 40, 0}, {0, 40, 90000}}, {}));
        Bus->Add(TestFixtures::MakeSquareLoop(BusLine, 100, 20, 100, 400));
        Bus->Add(TestFixtures::MakeSquareLoop(OtherBusLine, -900, 20, 100, 300));
        Metro->Add(TestFixtures::MakeSquareLoop(MetroLine, 0, -30, 0, 800));
    }

    TransitPredictor Predictor() const { return TransitPredictor(Rail, Bus, Metro); }
};

// The default dwell of 3600 ticks is 15 seconds. Many tests count on it: a tick below 3600 finds
// the vehicle standing at its first stop, and 3600 + 600 finds it 2.5 seconds into the first leg.
TransitScheduleEntry Vehicle(std::int64_t id, std::uint8_t kind, std::int64_t line, std::int64_t dwell = 3600)
{
    TransitScheduleEntry e;
    e.VehicleId = id;
    e.Kind = kind;
    e.LineId = line;
    e.StationA = StationA;
    e.DwellTicks = dwell;
    return e;
}

// With reset set, vehicles missing from the entries are removed; without it they stay as they are.
TransitScheduleMsg Schedule(std::vector<TransitScheduleEntry> entries, bool reset = false)
{
    TransitScheduleMsg m;
    m.Reset = reset;
    m.Entries = std::move(entries);
    return m;
}

// Builds the snapshot a server would send for a car standing offsetVoxels further along X than
// predicted. The actor must already be registered, and the same tick has to go to CheckSnapshot,
// or the vehicle's own movement would be added to the error.
ActorState SnapshotAt(const TransitPredictor& predictor, std::int64_t actor, std::int64_t tick, double offsetVoxels,
                      std::uint8_t kind = 3)
{
    std::int32_t car = 0;
    const auto* vehicle = predictor.FindCar(actor, car);
    EXPECT_NE(vehicle, nullptr);
    const auto pose = predictor.PoseAt(*vehicle, car, tick);
    ActorState s;
    s.ActorId = actor;
    s.Kind = kind;
    // Positions are fixed point with 256 units to a voxel: an offset of 1.5 becomes 384 units. The
    // cast truncates, so only multiples of 1/256 come back as exactly the same error.
    s.X = pose.Pos.X + static_cast<std::int64_t>(offsetVoxels * 256.0);
    s.Y = pose.Pos.Y;
    s.Z = pose.Pos.Z;
    return s;
}

TEST(TransitPredictorTest, EachKindRegistersItsCarActors)
{
    const PredictorNetworks n;
    struct Case {
        TransitScheduleEntry Entry;
        std::vector<std::int64_t> Actors;
    };
    // Kinds 2 and 6 are looked up among the rail routes, 3 and 5 among the bus lines and 4 among
    // the metro lines. A passenger train has two cars on an ordinary route and four on a
    // cross-country one, a freight train two even there. Trains are addressed by car actor ids,
    // loop vehicles by their own vehicle id.
    const std::vector<Case> cases = {
        {Vehicle(11, 2, TrunkRoute), {TransitPredictor::CarActorId(11, 0), TransitPredictor::CarActorId(11, 1)}},
        {Vehicle(12, 2, ExpressRoute),
         {TransitPredictor::CarActorId(12, 0), TransitPredictor::CarActorId(12, 1), TransitPredictor::CarActorId(12, 2),
          TransitPredictor::CarActorId(12, 3)}},
        {Vehicle(13, 6, ExpressRoute), {TransitPredictor::CarActorId(13, 0), TransitPredictor::CarActorId(13, 1)}},
        {Vehicle(14, 3, BusLine), {14}},
        {Vehicle(15, 4, MetroLine), {15}},
        {Vehicle(16, 5, BusLine), {16}},
        // Failed lookups and other kinds register nothing.
        {Vehicle(17, 3, MetroLine), {}},
        {Vehicle(18, 4, BusLine), {}},
        {Vehicle(19, 2, 0x7777), {}},
        {Vehicle(20, 7, BusLine), {}},
        {Vehicle(21, 9, TrunkRoute), {}},
    };
    for (const Case& c : cases) {
        // A new predictor for each case keeps the count at 0 or 1 and stops an earlier vehicle
        // from answering for a later one.
        TransitPredictor predictor = n.Predictor();
        predictor.Apply(Schedule({c.Entry}), 0.0);
        EXPECT_EQ(predictor.VehicleCount(), c.Actors.empty() ? 0 : 1) << c.Entry.ToString();
        std::array<float, 3> position{};
        float yaw = 0.0f;
        float pitch = 0.0f;
        for (const std::int64_t actor : c.Actors)
            EXPECT_TRUE(predictor.TryGetPose(actor, 100.0, position, yaw, pitch)) << c.Entry.ToString();
        // Asks for an actor the case did not register: 15 when the vehicle is 14, otherwise 14.
        EXPECT_FALSE(predictor.TryGetPose(c.Entry.VehicleId == 14 ? 15 : 14, 100.0, position, yaw, pitch));
    }
    // A freight train has no stops: it is cross-country only as a passenger train.
    TransitPredictor predictor = n.Predictor();
    predictor.Apply(Schedule({Vehicle(13, 6, ExpressRoute), Vehicle(12, 2, ExpressRoute)}), 0.0);
    EXPECT_FALSE(predictor.FindVehicle(13)->CrossCountry);
    EXPECT_TRUE(predictor.FindVehicle(12)->CrossCountry);
    // Without networks nothing registers, as for a failed lookup.
    TransitPredictor none(nullptr, nullptr, nullptr);
    none.Apply(Schedule({Vehicle(11, 2, TrunkRoute), Vehicle(14, 3, BusLine), Vehicle(15, 4, MetroLine)}), 0.0);
    EXPECT_EQ(none.VehicleCount(), 0);
}

TEST(TransitPredictorTest, ReplacingAndAddingSchedulesKeepFirstRegistrationOrder)
{
    const PredictorNetworks n;
    TransitPredictor predictor = n.Predictor();
    // The ids are out of numeric order on purpose, so that the order of registration 3, 1, 2
    // cannot be mistaken for sorting by id.
    predictor.Apply(Schedule({Vehicle(3, 3, BusLine), Vehicle(1, 3, OtherBusLine), Vehicle(2, 3, BusLine)}), 0.0);
    // A non-replacing schedule replaces only what it lists, in its old place, and adds the new.
    auto moved = Vehicle(1, 3, BusLine);
    moved.PhaseOffsetTicks = 500;
    // One schedule covers three outcomes: vehicle 1 is replaced in place, 9 is appended, and 3
    // names an unknown line, so its existing registration survives.
    predictor.Apply(Schedule({moved, Vehicle(9, 3, BusLine), Vehicle(3, 3, 0x999)}), 0.0);
    std::vector<TransitPredictor::LoopUnit> units;
    predictor.CollectLoopUnits(3, units);
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0].VehicleId, 3);
    EXPECT_EQ(units[0].Line.Id, BusLine); // the failed lookup left it as it was
    EXPECT_EQ(units[1].VehicleId, 1);
    EXPECT_EQ(units[1].Anchor.PhaseOffsetTicks, 500);
    EXPECT_EQ(units[2].VehicleId, 2);
    EXPECT_EQ(units[3].VehicleId, 9);
    // A replacing one removes every vehicle it does not list.
    predictor.Apply(Schedule({Vehicle(2, 3, BusLine), Vehicle(40, 2, TrunkRoute)}, true), 0.0);
    // Emptied first, so the count below covers the units of the second call alone.
    units.clear();
    predictor.CollectLoopUnits(3, units);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].VehicleId, 2);
    std::vector<TransitPredictor::RailUnit> rail;
    predictor.CollectRailUnits(rail);
    ASSERT_EQ(rail.size(), 1u);
    EXPECT_EQ(rail[0].Route.Id, TrunkRoute);
    EXPECT_EQ(predictor.VehicleCount(), 2);
    EXPECT_EQ(predictor.FindVehicle(3), nullptr);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test; fields printed after the route id may change freely.
    EXPECT_EQ(rail[0].ToString().rfind("RailUnit { VehicleId = 40, Route = RailRoute { Id = 69905", 0), 0u)
        << rail[0].ToString();
}

TEST(TransitPredictorTest, AReplacedTrainTakesItsFormerCarsWithIt)
{
    const PredictorNetworks n;
    TransitPredictor predictor = n.Predictor();
    // The cross-country route registers cars 0 to 3 and the trunk route only 0 and 1. Replacing
    // the vehicle must therefore also remove cars 2 and 3 from the actor lookup, or they would go
    // on answering with poses of a train that no longer has them.
    predictor.Apply(Schedule({Vehicle(5, 2, ExpressRoute)}), 0.0);
    predictor.Apply(Schedule({Vehicle(5, 2, TrunkRoute)}), 0.0);
    std::array<float, 3> position{};
    float yaw = 0.0f;
    float pitch = 0.0f;
    EXPECT_TRUE(predictor.TryGetPose(TransitPredictor::CarActorId(5, 1), 0.0, position, yaw, pitch));
    EXPECT_FALSE(predictor.TryGetPose(TransitPredictor::CarActorId(5, 2), 0.0, position, yaw, pitch));
    EXPECT_FALSE(predictor.TryGetPose(TransitPredictor::CarActorId(5, 3), 0.0, position, yaw, pitch));
}

TEST(TransitPredictorTest, RoutesOutsideTheBorderAndRefusedDwellsRegisterNothing)
{
    const PredictorNetworks n;
    TransitPredictor predictor = n.Predictor();
    // The trunk route ends at x = 3000 and passes; the far route's end at z = 90000 lies outside,
    // so the whole route is refused.
    predictor.BorderRadius = 10000;
    predictor.Apply(Schedule({Vehicle(1, 2, TrunkRoute), Vehicle(2, 2, FarRoute)}), 0.0);
    EXPECT_NE(predictor.FindVehicle(1), nullptr);
    EXPECT_EQ(predictor.FindVehicle(2), nullptr);
    // A radius of 0 switches the border check off, and the entry refused a moment ago now
    // registers.
    predictor.BorderRadius = 0;
    predictor.Apply(Schedule({Vehicle(2, 2, FarRoute)}), 0.0);
    EXPECT_NE(predictor.FindVehicle(2), nullptr);
    // A dwell the kinematics refuse: nothing registers and the earlier vehicle stays.
    for (const std::int64_t dwell :
         {std::int64_t{-1}, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        // Vehicle 1 is already registered on the trunk route and 7 is new, so both a failed
        // replacement and a failed first registration are covered. The largest 64-bit dwell leaves
        // no room to add any travel time to it.
        predictor.Apply(Schedule({Vehicle(1, 2, ExpressRoute, dwell), Vehicle(7, 2, TrunkRoute, dwell)}), 0.0);
        ASSERT_NE(predictor.FindVehicle(1), nullptr) << dwell;
        EXPECT_EQ(predictor.FindVehicle(1)->Route->Id, TrunkRoute) << dwell;
        EXPECT_EQ(predictor.FindVehicle(7), nullptr) << dwell;
    }
}

TEST(TransitPredictorTest, HeldAndFreightWindowVehiclesSampleTheirOwnTicks)
{
    const PredictorNetworks n;
    TransitPredictor predictor = n.Predictor();
    auto held = Vehicle(1, 3, BusLine);
    // Flag 1 holds the vehicle: from HoldStartedTicks on, each tick tested samples the pose of
    // tick 5000. Earlier ticks are not affected, as the comparison with tick 4000 shows.
    held.Flags = 1;
    held.HoldStartedTicks = 5000;
    auto freight = Vehicle(2, 5, BusLine);
    // Flag 2 makes the vehicle repeat its motion in every freight window. The default window here
    // is 864000 ticks, an hour at 240 ticks a second, so tick 864000 + 7777 gives the pose of
    // 7777.
    freight.Flags = 2;
    auto extreme = Vehicle(3, 3, BusLine);
    // The two extremes add up to -1, so tick 10 must come out as 9 even though the first addition
    // passes the 64-bit limit. Plain signed overflow is undefined in C++, so the sum has to be
    // formed with wrapping arithmetic.
    extreme.PhaseOffsetTicks = std::numeric_limits<std::int64_t>::max();
    extreme.TimeShiftTicks = std::numeric_limits<std::int64_t>::min();
    predictor.Apply(Schedule({held, freight, extreme}), 0.0);
    const auto& h = *predictor.FindVehicle(1);
    for (const std::int64_t tick : {5000, 5001, 90000, 12345678})
        EXPECT_EQ(predictor.PoseAt(h, 0, tick), predictor.PoseAt(h, 0, 5000)) << tick;
    EXPECT_NE(predictor.PoseAt(h, 0, 4000), predictor.PoseAt(h, 0, 5000));
    const auto& f = *predictor.FindVehicle(2);
    for (const std::int64_t x : {0, 1, 7777, 863999})
        EXPECT_EQ(predictor.PoseAt(f, 0, 864000 + x), predictor.PoseAt(f, 0, x)) << x;
    // The time scale is the number of windows: 48 windows last half an hour.
    predictor.FreightWindows = 48;
    EXPECT_EQ(predictor.PoseAt(f, 0, 432000 + 99), predictor.PoseAt(f, 0, 99));
    // Beyond what a day can be divided into, the shortest window serves; no division by zero.
    predictor.FreightWindows = 0;
    // The shortest window is 1440 ticks, six seconds: 4325 is three windows and 5 ticks.
    EXPECT_EQ(predictor.EffectiveTick(f, 1440 * 3 + 5), 5);
    // A day has 20736000 ticks, fewer than this many windows, so an integer division would give a
    // window length of 0. The shortest window stands in again, and 1446 becomes 6.
    predictor.FreightWindows = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(predictor.EffectiveTick(f, 1440 + 6), 6);
    // Extreme phases wrap at 64 bits.
    EXPECT_EQ(predictor.EffectiveTick(*predictor.FindVehicle(3), 10), 9);
}

TEST(TransitPredictorTest, PosesInterpolateBetweenTicksAndYawTakesTheShortWay)
{
    const PredictorNetworks n;
    TransitPredictor predictor = n.Predictor();
    predictor.Apply(Schedule({Vehicle(1, 3, BusLine)}), 0.0);
    const auto& bus = *predictor.FindVehicle(1);
    // Mid-leg, where the bus moves.
    const std::int64_t tick = 3600 + 600;
    const auto p0 = TransitPredictor::ToVoxels(predictor.PoseAt(bus, 0, tick).Pos);
    const auto p1 = TransitPredictor::ToVoxels(predictor.PoseAt(bus, 0, tick + 1).Pos);
    // If the bus stood still, any mix of the two poses would pass the interpolation check below.
    ASSERT_NE(p0, p1);
    std::array<float, 3> position{};
    float yaw = 0.0f;
    float pitch = 0.0f;
    // The fraction 0.25 lies a quarter of the way from this tick to the next, hence the weights
    // 0.75 and 0.25.
    ASSERT_TRUE(predictor.TryGetPose(1, static_cast<double>(tick) + 0.25, position, yaw, pitch));
    for (std::size_t axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(position[axis], p0[axis] * 0.75f + p1[axis] * 0.25f, 1e-3f) << axis;
    // Heading +X in the kinematics is world yaw 4.712.
    EXPECT_NEAR(yaw, 4.712f, 1e-3f);
    // From 6.2 to 0.1 the short way leads through a full turn and measures only 0.183. Half of it
    // gives about 6.292, which is past 2π: the result is not wrapped back. The opposite direction
    // ends near 0.008, and angles less than half a turn apart are mixed plainly.
    EXPECT_NEAR(TransitPredictor::LerpAngle(6.2f, 0.1f, 0.5f), 6.2f + 0.5f * (0.1f + 6.2831853f - 6.2f), 1e-4f);
    EXPECT_NEAR(TransitPredictor::LerpAngle(0.1f, 6.2f, 0.5f), 0.1f - 0.5f * (0.1f + 6.2831853f - 6.2f), 1e-4f);
    EXPECT_NEAR(TransitPredictor::LerpAngle(1.0f, 2.0f, 0.25f), 1.25f, 1e-6f);
}

TEST(TransitPredictorTest, StaleHysteresisAndBlending)
{
    const PredictorNetworks n;
    TransitPredictor predictor = n.Predictor();
    predictor.Apply(Schedule({Vehicle(1, 3, BusLine)}), 0.0);
    struct Step {
        double Offset;
        double Now;
        bool Stale;
    };
    // 5 voxels keep a fresh vehicle predicted, 9 make it stale, and only below 2 does it return.
    const Step steps[] = {{5.0, 1.0, false}, {9.0, 2.0, true}, {5.0, 3.0, true}, {2.0, 4.0, true}, {1.5, 5.0, false}};
    // The steps share one predictor and their order matters, because the outcome depends on the
    // state left by the step before: 5 voxels are fresh the first time and stale the second.
    // Exactly 2.0 is still stale, so the return limit is strict.
    for (const Step& s : steps) {
        const double err = predictor.CheckSnapshot(SnapshotAt(predictor, 1, 700, s.Offset), 700, s.Now);
        EXPECT_NEAR(err, s.Offset, 1e-9);
        EXPECT_EQ(predictor.FindVehicle(1)->Stale, s.Stale) << s.Now;
        EXPECT_EQ(predictor.StaleCount(), s.Stale ? 1 : 0);
    }
    // Stale at 2 s: full snapshot weight half a second later. Re-converged at 5 s: half way back
    // after a quarter of a second.
    TransitPredictor second = n.Predictor();
    // The first predictor has already converged again, so a second one is left in the stale state
    // to show the blend in the other direction.
    second.Apply(Schedule({Vehicle(1, 3, BusLine)}), 0.0);
    second.CheckSnapshot(SnapshotAt(second, 1, 700, 9.0), 700, 2.0);
    // Weight 0 shows the prediction alone and 1 the snapshot alone. Blending takes half a second
    // from the change at 2.0, so 0.25 seconds later it is 0.5.
    EXPECT_DOUBLE_EQ(second.SnapshotWeight(1, 2.25), 0.5);
    EXPECT_DOUBLE_EQ(second.SnapshotWeight(1, 2.5), 1.0);
    EXPECT_DOUBLE_EQ(predictor.SnapshotWeight(1, 5.25), 0.5);
    EXPECT_DOUBLE_EQ(predictor.SnapshotWeight(1, 9.0), 0.0);
    // For an actor that is not predicted the snapshot is all there is, so it gets full weight.
    EXPECT_DOUBLE_EQ(predictor.SnapshotWeight(424242, 9.0), 1.0);
    // A real error is a distance and cannot be negative, which leaves -1 free to mean that nothing
    // was compared.
    EXPECT_EQ(predictor.CheckSnapshot(ActorState{424242, 0, 0, 0, 0, 0, 3}, 700, 9.0), -1.0);
    // The next anchor clears the stale flag, and blends back from the snapshot.
    second.Apply(Schedule({Vehicle(1, 3, BusLine)}), 10.0);
    EXPECT_FALSE(second.FindVehicle(1)->Stale);
    // The time passed to Apply starts this blend: it runs from 10.0 to 10.5, so 10.25 is half way.
    EXPECT_DOUBLE_EQ(second.SnapshotWeight(1, 10.25), 0.5);
    // A vehicle long fresh is anchored without blending.
    predictor.Apply(Schedule({Vehicle(1, 3, BusLine)}), 20.0);
    // Read at the very moment of the Apply. Had a new blend started, the weight would be 1 here
    // and the vehicle would jump to its snapshot.
    EXPECT_DOUBLE_EQ(predictor.SnapshotWeight(1, 20.0), 0.0);
}

TEST(TransitPredictorTest, DivergencesAreWrittenAsRowsAndLoggedAtMostEveryFiveSeconds)
{
    const PredictorNetworks n;
    TransitPredictor predictor = n.Predictor();
    EXPECT_EQ(predictor.StatsLine(), "no comparisons yet");
    predictor.Apply(Schedule({Vehicle(0x1F, 3, BusLine), Vehicle(2, 3, OtherBusLine)}), 0.0);
    std::ostringstream rows;
    predictor.DivergenceWriter = &rows;
    // Capturing starts before the first comparison, since that one already prints.
    testing::internal::CaptureStdout();
    // Comparisons at 1.0, 3.0, 5.9 and 6.0 seconds: the first prints, the next two fall within
    // five seconds of it, and the last comes exactly five seconds after and prints again. The
    // silent ones still count in the statistics. A snapshot 1.5 voxels ahead in X gives -384 in
    // its row, since the row holds prediction minus snapshot in 1/256 voxel.
    predictor.CheckSnapshot(SnapshotAt(predictor, 0x1F, 900, 1.5), 900, 1.0);
    predictor.CheckSnapshot(SnapshotAt(predictor, 2, 900, 3.0), 900, 3.0);
    predictor.CheckSnapshot(SnapshotAt(predictor, 0x1F, 900, 1.0 / 256.0), 900, 5.9);
    predictor.CheckSnapshot(SnapshotAt(predictor, 2, 900, 1.0), 900, 6.0);
    const std::string out = testing::internal::GetCapturedStdout();
    // At the second line the average is (1.5 + 3 + 0.0039 + 1) / 4 = 1.376. The over-1vox count is
    // 3 there, so an error of exactly 1 voxel is included.
    EXPECT_EQ(out, "[predict] divergence 1.50 voxels on 0x000000000000001F kind 3 at tick 900 (cmp 1 avg 1.500 max "
                   "1.500 over-1vox 1 10s[avg 0.000 max 0.000])\n"
                   "[predict] divergence 1.00 voxels on 0x0000000000000002 kind 3 at tick 900 (cmp 4 avg 1.376 max "
                   "3.000 over-1vox 3 10s[avg 0.000 max 0.000])\n");
    // Errors of 0.004 voxels or less write no row.
    EXPECT_EQ(rows.str(), "1.000,000000000000001F,3,900,-384,0,0,1.5000\n"
                          "3.000,0000000000000002,3,900,-768,0,0,3.0000\n"
                          "6.000,0000000000000002,3,900,-256,0,0,1.0000\n");
    // The ten-second window closes on the first comparison after it.
    predictor.CheckSnapshot(SnapshotAt(predictor, 2, 900, 0.0), 900, 11.5);
    // The comparison that closes the window is not part of it: the window average stays at 1.376
    // from the first four errors, while the overall average takes in the fifth, 0, and falls to
    // 1.101.
    EXPECT_EQ(predictor.StatsLine(), "cmp 5 avg 1.101 max 3.000 over-1vox 3 10s[avg 1.376 max 3.000]");
}

TEST(TransitPredictorTest, DoorsOfTrainsAndBusesAndNoneForFreight)
{
    const PredictorNetworks n;
    TransitPredictor predictor = n.Predictor();
    predictor.Apply(Schedule({Vehicle(1, 3, BusLine), Vehicle(2, 5, BusLine), Vehicle(3, 6, ExpressRoute),
                              Vehicle(4, 2, TrunkRoute)}),
                    0.0);
    // Starting values that no answer uses, so an output left unwritten shows up in the checks.
    std::int32_t open = -1;
    bool docked = false;
    std::int32_t side = 9;
    // The bus dwells at stop 0 from the start of its cycle: the doors are open a second in.
    ASSERT_TRUE(predictor.TryGetDoorState(1, 240.5, false, open, docked, side));
    // Door opening is given in thousandths, with 1000 fully open.
    EXPECT_EQ(open, 1000);
    EXPECT_TRUE(docked);
    // The stop's kerb stands outside the loop, to the vehicle's left or right but never behind it.
    EXPECT_NE(side, 0);
    ASSERT_TRUE(predictor.TryGetDoorState(1, 3600 + 600, false, open, docked, side));
    EXPECT_EQ(open, 0);
    EXPECT_FALSE(docked);
    EXPECT_EQ(side, 0);
    // Stale cars are included in both freight queries, so the refusal can only come from the kind
    // of vehicle.
    EXPECT_FALSE(predictor.TryGetDoorState(2, 240.0, true, open, docked, side));
    EXPECT_FALSE(predictor.TryGetDoorState(TransitPredictor::CarActorId(3, 0), 240.0, true, open, docked, side));
    // A train at its first terminus.
    ASSERT_TRUE(predictor.TryGetDoorState(TransitPredictor::CarActorId(4, 1), 120.0, false, open, docked, side));
    // Doors take one second, 240 ticks, to open; at tick 120 they are half open. The second car is
    // asked, as each car of a train answers by its own actor id.
    EXPECT_EQ(open, 500);
    EXPECT_TRUE(docked);
    // A stale car answers only when stale cars are included (the ridden vehicle).
    predictor.CheckSnapshot(SnapshotAt(predictor, 1, 100, 20.0), 100, 1.0);
    // The snapshot 20 voxels off has made the bus stale. Both calls ask for the same tick, and
    // only the flag decides the answer.
    EXPECT_FALSE(predictor.TryGetDoorState(1, 240.0, false, open, docked, side));
    EXPECT_TRUE(predictor.TryGetDoorState(1, 240.0, true, open, docked, side));
}

TEST(TransitPredictorTest, RiddenTrainMotionAndApproachCorridorAreForTrainsOnly)
{
    const PredictorNetworks n;
    TransitPredictor predictor = n.Predictor();
    predictor.Apply(Schedule({Vehicle(1, 3, BusLine), Vehicle(4, 2, TrunkRoute), Vehicle(5, 2, ExpressRoute)}), 0.0);
    float speed = -1.0f;
    bool accelerating = false;
    std::int64_t untilDock = 0;
    bool crossCountry = true;
    EXPECT_FALSE(predictor.TryGetRiddenTrainMotion(1, 100.0, speed, accelerating, untilDock, crossCountry));
    // A refused query still writes its outputs: the 0 set above has become -1, meaning no dock is
    // known.
    EXPECT_EQ(untilDock, -1);
    const std::int64_t car = TransitPredictor::CarActorId(4, 0);
    // Docked at the first terminus: standing, the dock counted as now.
    ASSERT_TRUE(predictor.TryGetRiddenTrainMotion(car, 100.0, speed, accelerating, untilDock, crossCountry));
    EXPECT_EQ(speed, 0.0f);
    EXPECT_EQ(untilDock, 0);
    EXPECT_FALSE(crossCountry);
    // Leaving it, with the next dock ahead: an ordinary train gains 0.5 voxels per second in a
    // tenth of a second, an express train 4, which counts as speeding up.
    ASSERT_TRUE(predictor.TryGetRiddenTrainMotion(car, 3600.0 + 240.0, speed, accelerating, untilDock, crossCountry));
    EXPECT_GT(speed, 0.0f);
    // The speed does rise, but 0.5 voxels per second in a tenth of a second stays below the limit
    // for speeding up. Only the express train, with 4, passes it.
    EXPECT_FALSE(accelerating);
    EXPECT_GT(untilDock, 0);
    const std::int64_t express = TransitPredictor::CarActorId(5, 0);
    ASSERT_TRUE(
        predictor.TryGetRiddenTrainMotion(express, 3600.0 + 240.0, speed, accelerating, untilDock, crossCountry));
    EXPECT_GT(speed, 0.0f);
    EXPECT_TRUE(accelerating);
    EXPECT_TRUE(crossCountry);

    // Starts with a stray point to show that a refused query empties the list.
    std::vector<std::array<float, 3>> points{{1.0f, 2.0f, 3.0f}};
    EXPECT_FALSE(predictor.TryGetApproachCorridor(1, 100.0, 2048, 48, points));
    EXPECT_TRUE(points.empty());
    // Running towards the middle stop at x = 1500: points back from it every 48 voxels.
    ASSERT_TRUE(predictor.TryGetApproachCorridor(car, 3600.0 + 240.0, 2048, 48, points));
    // The start of the route ends the list, not the length: 31 steps of 48 reach back 1488 voxels
    // to x = 12, and a 32nd would land at -36. The length of 2048 alone would have allowed 43
    // points.
    ASSERT_EQ(points.size(), 32u); // 0, 48, ... 1488: the next would lie before the route's start
    EXPECT_NEAR(points[0][0], 1500.0f, 0.01f);
    EXPECT_NEAR(points[1][0], 1452.0f, 0.01f);
    EXPECT_NEAR(points.back()[0], 12.0f, 0.01f);
    EXPECT_NEAR(points[0][1], 40.0f, 0.01f);
    // A length of 0 gives the stop alone; a step of 0 is taken as 1.
    ASSERT_TRUE(predictor.TryGetApproachCorridor(car, 3600.0 + 240.0, 0, 48, points));
    EXPECT_EQ(points.size(), 1u);
    ASSERT_TRUE(predictor.TryGetApproachCorridor(car, 3600.0 + 240.0, 3, 0, points));
    // Points at 0, 1, 2 and 3 voxels back: the length itself is included, and the earlier contents
    // of the list are replaced.
    EXPECT_EQ(points.size(), 4u);
}

} // namespace
} // namespace Kestrelmoor::Client::World
