/*
 * Runs the auto-board probe tick by tick against a fake world and host, and checks its planning
 * functions by themselves. The plain tests cover choosing a stop, computing the next arrival,
 * aiming at a door bay and reporting at close. The fixture tests set fields on the fakes, move a
 * hand-held clock, and read back the verdict, status text, exit code and recorded calls. A run
 * goes from placement through verification and boarding to riding and alighting, so tests of the
 * later phases start with the bus-stop helper. Probe, body and drive keep state between ticks, so
 * loops over cases rebuild or reset it.
 */
#include "client/probes/BoardProbe.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "client/probes/ProbeStatus.hpp"
#include "client/world/RiderMotion.hpp"
#include "fixtures/FakeProbeHost.hpp"
#include "fixtures/TransitNetworks.hpp"
#include "simulation/BoardingEnvelope.hpp"
#include "simulation/DepartureBoard.hpp"
#include "simulation/LoopKinematics.hpp"
#include "simulation/TrainKinematics.hpp"
#include "simulation/VehicleInterior.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

using TestFixtures::FixtureLoopNetwork;
using TestFixtures::FixtureRailNetwork;

// The world, the scene and the shell as the board probe sees them, set by the test; records what
// the probe did.
class FakeBoardBody final : public BoardProbe::Body {
public:
    // Kind 3 is the one whose interior the tests look up as the bus. Side is the sign of the door
    // side along the vehicle's local x, -1 or 1, with 0 for no side given.
    struct Vehicle {
        std::uint8_t Kind = 3;
        glm::vec3 Position{0.0f};
        float Yaw = 0.0f;
        bool DoorsOpen = false;
        std::int32_t Side = 0;
    };

    // The accessors below hand out pointers to these three members, so a test can add lines at any
    // time before a tick, and the body has to outlive every use of those pointers.
    FixtureRailNetwork RailNet;
    FixtureLoopNetwork BusNet;
    FixtureLoopNetwork MetroNet;
    bool HasRail = true;
    bool Ready = true;
    bool Synced = true;
    // TicksAt ignores the time it is given and returns this value, so the transit clock stands
    // still while the host clock moves, until a test changes it. SimTicks is a separate value, and
    // a test that shifts the timetable has to set both.
    double Ticks = 0.0;
    double SimTicks = 0.0;
    std::vector<World::TransitPredictor::RailUnit> Units;
    std::int64_t Scale = 24;
    // The time of the goto teleport in host clock seconds; empty means it has not happened yet.
    std::optional<double> Goto;
    bool Frozen = false;
    std::optional<std::string> Station;
    float Ground = 0.0f;
    std::vector<std::string> Toasts;
    bool Fly = false;
    bool NoClip = false;
    bool OnGround = false;
    // The sum of the yaw passed to Orbit; the second argument is dropped.
    float Orbited = 0.0f;
    std::map<std::int64_t, Vehicle> Vehicles;
    // The two lookups are separate on purpose of the tests: Near is set where the board verb is
    // expected, Boardable where the probe should walk to a vehicle. Setting one does not set the
    // other.
    std::optional<std::int64_t> Near;
    std::optional<std::int64_t> Boardable;
    bool Prompt = false;
    // These counters do not reset between ticks, so a test finds the tick of a press by comparing
    // the count before and after it.
    int BoardVerbs = 0;
    int ContextInteracts = 0;
    // The rider's position in the vehicle's own frame. SetRiderLocal writes it back, so a walking
    // step made by the probe can be read here after the tick.
    glm::vec3 Rider{0.0f};

    const WorldGen::Seams::IRailNetwork* Rail() const override { return HasRail ? &RailNet : nullptr; }
    const WorldGen::Seams::ITransitNetwork* Bus() const override { return &BusNet; }
    const WorldGen::Seams::ITransitNetwork* Metro() const override { return &MetroNet; }
    bool WorldReady() const override { return Ready; }
    bool ClockSynced() const override { return Synced; }
    double TicksAt(double) const override { return Ticks; }
    double SimTicksNow() const override { return SimTicks; }
    std::vector<World::TransitPredictor::RailUnit> RailUnits() const override { return Units; }
    std::int64_t TimeScale() const override { return Scale; }
    std::optional<double> GotoAt() const override { return Goto; }
    bool LoadingFreeze() const override { return Frozen; }
    std::optional<std::string> StationVariable() const override { return Station; }
    float GroundYAt(float, float) const override { return Ground; }
    void Toast(std::string_view text) override { Toasts.emplace_back(text); }
    bool Flying() const override { return Fly; }
    void SetFlying() override { Fly = true; }
    void SetNoClip(bool on) override { NoClip = on; }
    bool Grounded() const override { return OnGround; }
    void Orbit(float yaw, float) override { Orbited += yaw; }
    std::optional<std::int64_t> NearestVehicle() const override { return Near; }
    std::optional<std::int64_t> NearestBoardableVehicle() const override { return Boardable; }
    std::uint8_t VehicleKind(std::int64_t id) const override
    {
        // An id that is not in the map gives kind 0 instead of a failure.
        const auto it = Vehicles.find(id);
        return it == Vehicles.end() ? 0 : it->second.Kind;
    }
    bool TryGetVehiclePose(std::int64_t id, double, glm::vec3& position, float& yaw) const override
    {
        // The time argument is ignored, so a vehicle moves just when a test rewrites its entry.
        // For an unknown id the outputs keep whatever the caller had in them.
        const auto it = Vehicles.find(id);
        if (it == Vehicles.end())
            return false;
        position = it->second.Position;
        yaw = it->second.Yaw;
        return true;
    }
    bool VehicleDoorsOpen(std::int64_t id, double, std::int32_t& side) const override
    {
        // Cleared before the lookup so that an unknown id reports side 0 and not a value left over
        // from an earlier call; the walk-out sign test relies on this for vehicle 8.
        side = 0;
        const auto it = Vehicles.find(id);
        if (it == Vehicles.end())
            return false;
        side = it->second.Side;
        return it->second.DoorsOpen;
    }
    bool BoardingPromptShown() const override { return Prompt; }
    void SendBoardVerb() override { ++BoardVerbs; }
    void SendContextInteract() override { ++ContextInteracts; }
    glm::vec3 RiderLocal() const override { return Rider; }
    void SetRiderLocal(const glm::vec3& local) override { Rider = local; }
};

Core::Worlds::VoxelCoord At(std::int64_t x, std::int64_t y, std::int64_t z)
{
    return {x, y, z};
}

// Sets id, platform and name; the other fields keep their defaults. No route is added with it, so
// a station made here has no service until the test adds a route.
Simulation::RailStation StationAt(std::int32_t id, Core::Worlds::VoxelCoord platform, std::string name)
{
    Simulation::RailStation station;
    station.Id = id;
    station.Platform = platform;
    station.Name = std::move(name);
    return station;
}

// A straight line from station 11 at x 0 to station 12 at x 3000, z 0, on the rail at y 10.
Simulation::RailRoute StraightRoute()
{
    return TestFixtures::MakeRailRoute(5, 11, 12, {At(0, 10, 0), At(3000, 10, 0)}, {});
}

// Holds one probe with its host, status, body and drive. GoogleTest builds a new fixture for each
// test, but a loop inside a test shares these members between its cases.
class BoardRun : public testing::Test {
protected:
    void SetUp() override
    {
        // The mode is left unset here, so a test that wants one kind of transport has to name it
        // before the first tick.
        Host.ProbeOptions.AutoBoard = true;
        Host.ProbeOptions.ConnectHost = "127.0.0.1";
        Host.Connected = true;
        Host.IsJoined = true;
        // An empty sink swallows the status lines; tests read the step name and detail from Status
        // instead.
        Status.SetLineSink([](std::string_view, void*) {}, nullptr);
        Status.Begin("PROBE: WALK-ON RIDE (RAIL/METRO) + RIDE CAPTURES", "PASS WHEN", 7, 0.0, 600.0);
    }

    void TickAt(double t)
    {
        // Drive outlives the tick, so the movement input is zeroed first: a non-zero value
        // afterwards was written by this tick. The other Drive fields are not cleared, and a test
        // that checks one of them across ticks resets it itself.
        Host.Clock = t;
        Drive.MoveInput = {0.0f, 0.0f};
        Probe.Tick(Host, Status, Body, Drive);
    }

    // A bus loop whose stop 1 stands at (403, 8, -3) and the player on it: placing, then verified.
    void PlaceAtBusStop()
    {
        // Two ticks are needed because placing and verifying happen on different ones. The ASSERT
        // macros leave just this helper when they fail; the calling test is marked as failed but
        // goes on.
        Host.ProbeOptions.AutoBoardMode = "bus";
        Body.BusNet.Add(TestFixtures::MakeSquareLoop(71, 0, 8, 0, 400, {0, 1}));
        Host.Feet = {400.0f, 10.0f, 0.0f};
        TickAt(5.0);
        ASSERT_TRUE(Probe.Teleported()) << Probe.Verdict().Line();
        TickAt(5.1);
        ASSERT_TRUE(Probe.Verified()) << Status.Detail();
    }

    TestFixtures::FakeProbeHost Host;
    ProbeStatus Status;
    FakeBoardBody Body;
    // Carries the probe's outputs, such as movement, held descent, screenshot requests and the
    // closing time, from one tick to the next.
    BoardProbe::Drive Drive;
    // The first argument is the deadline in seconds on the host clock. The second turns on
    // boarding at the carriage end when true; tests that need it assign a new probe.
    BoardProbe Probe{600.0, false};
};

// Distances are Manhattan, measured from (0, 0) on x and z: Alder Cross is 100 away, Brill Street
// 300. Candidates at equal distance are told apart by scan order, so swapping the order of the
// networks would change the first case.
TEST(BoardProbeTest, TheCandidateIsTheNearestInScanOrderWithTheModeAndTheStationFilter)
{
    FixtureRailNetwork rail;
    rail.Add(StationAt(11, At(100, 10, 0), "Alder Cross"));
    rail.Add(StationAt(12, At(0, 10, 300), "Brill Street"));
    FixtureLoopNetwork bus;
    // Its stop 0 stands at (57, 8, -3): 60 voxels from the origin, nearer than every station.
    bus.Add(TestFixtures::MakeSquareLoop(21, 60, 8, 0, 50, {0}));
    FixtureLoopNetwork metro;
    // Stop 0 at (-3, 0, 97): Manhattan 100, as near as Alder Cross.
    metro.Add(TestFixtures::MakeSquareLoop(31, 0, 0, 100, 50, {0}));
    FixtureLoopNetwork nearMetro;
    // Stop 0 stands at (-3, 0, 87), Manhattan 90: ten nearer than Alder Cross but still farther
    // than the bus stop at 60, which shows that the bus is left out by mode and not by distance.
    nearMetro.Add(TestFixtures::MakeSquareLoop(32, 0, 0, 90, 50, {0}));

    struct Case {
        const char* Name;
        std::optional<std::string> Mode;
        std::optional<std::int32_t> Filter;
        const FixtureLoopNetwork* Metro;
        // The station id, or the line id of the stop that wins; 0 for none.
        std::int64_t Expected;
    };
    // The filter applies to stations alone. With filter 12 and no mode, Brill Street at 300 is
    // still a candidate but loses to the metro stop at 100; in rail mode it is the one left.
    const std::vector<Case> cases = {
        {"a tie goes to the station, scanned first", std::nullopt, std::nullopt, &metro, 11},
        {"a strictly nearer metro stop wins", std::nullopt, std::nullopt, &nearMetro, 32},
        {"no mode never takes a bus", std::nullopt, std::nullopt, nullptr, 11},
        {"bus mode looks at buses only", "bus", std::nullopt, &nearMetro, 21},
        {"rail mode looks at stations only", "rail", std::nullopt, &nearMetro, 11},
        {"metro mode looks at the metro only", "metro", std::nullopt, &metro, 31},
        {"an unknown mode word is no mode", "tram", std::nullopt, &metro, 11},
        {"the filter keeps only its station", std::nullopt, 12, &metro, 31},
        {"the filter keeps the far station in rail mode", "rail", 12, &metro, 12},
        {"a filter naming no station leaves the metro", std::nullopt, 99, &metro, 31},
        {"a filter naming no station and no metro leaves nothing", "rail", 99, &metro, 0},
    };
    for (const Case& c : cases) {
        const auto found =
            BoardProbe::FindCandidate(0, 0, BoardProbe::NetworksFor(c.Mode), c.Filter, &rail, &bus, c.Metro);
        // Zero can stand for no candidate because the ids added above are all non-zero. A
        // candidate carries either a station or a line, and Station is tested first.
        std::int64_t id = 0;
        if (found)
            id = found->Station ? found->Station->Id : found->Line->Id;
        EXPECT_EQ(id, c.Expected) << c.Name;
    }
}

// Surrounding blanks and a plus sign are accepted, and a negative number is kept. Text that is not
// a whole integer, zero, and 99999999999, which does not fit in 32 bits, all mean no filter rather
// than an error.
TEST(BoardProbeTest, TheStationVariableFiltersOnlyWhenItIsANonZeroInteger)
{
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::int32_t>>> cases = {
        {std::nullopt, std::nullopt},
        {"42", 42},
        {" +42 ", 42},
        {"-7", -7},
        {"0", std::nullopt},
        {"abc", std::nullopt},
        {"4.5", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(BoardProbe::StationFilter(text), expected) << text.value_or("(unset)");
}

// A day is 864000 ticks, or 1440 minutes of 600. Tick 179400 is minute 299 (04:59) and 180000 is
// minute 300 (05:00). Tick -600 wraps back to 1439, the last minute of the day before. At scale 1
// the minute is 24 times longer, 14400 ticks.
TEST(BoardProbeTest, TheMinuteOfDayPutsTheFreightWindowBeforeFiveOClock)
{
    // At the time scale 24 a world minute is 600 ticks.
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> cases = {
        {0, 24, 0},
        {599, 24, 0},
        {600, 24, 1},
        {179400, 24, 299},
        {180000, 24, 300},
        {864000, 24, 0},
        {864000 + 179400, 24, 299},
        {-600, 24, 1439},
        {14400, 1, 1},
    };
    for (const auto& [tick, scale, minute] : cases)
        EXPECT_EQ(BoardProbe::MinuteOfDay(tick, scale), minute) << tick << " at scale " << scale;
}

TEST(BoardProbeTest, NextLineArrivalIsNowOnlyWithTwoSecondsOfDwellLeft)
{
    // The expected times are derived from the loop's own cycle, fleet and dwell, so the test holds
    // for whatever timetable the kinematics produce.
    const Simulation::TransitLine line = TestFixtures::MakeSquareLoop(71, 0, 8, 0, 400, {0, 1});
    const Simulation::LoopKinematics loop(line, Simulation::VehicleProfile::Bus);
    const std::int64_t period = loop.CycleTicks();
    const std::int32_t fleet = loop.FleetUnits();
    ASSERT_GT(fleet, 0);
    const std::int64_t c = loop.DwellStartOffsetTicks(1);
    const std::int64_t dwell = loop.DwellTicks();
    // Vehicle 0 reaches stop 1 at c; the others come round every period / fleet.
    const auto next = [&](std::int64_t now) {
        // Starts at the largest value so that the first vehicle replaces it; this needs a fleet of
        // at least one, which the assertion above ensures.
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        for (std::int32_t k = 0; k < fleet; ++k) {
            // f is where vehicle k stands in its cycle. Adding the period before the second
            // remainder keeps it from going negative, since % in C++ takes the sign of its left
            // operand.
            const std::int64_t f = ((now + period * k / fleet) % period + period) % period;
            // The wait until the vehicle's offset equals c. With a period of 1000, a fleet of 2, c
            // 300 and now 350, vehicle 0 stands at 350 and waits 950, vehicle 1 stands at 850 and
            // waits 450, so the result is 800.
            best = std::min(best, now + ((c - f) % period + period) % period);
        }
        return best;
    };
    struct Case {
        const char* Name;
        std::int64_t Now;
        std::int64_t Expected;
    };
    // A second is 240 ticks, so 2 s of dwell is 480. With 481 ticks left the arrival is now; with
    // exactly 480 left the stop is treated as missed and the next vehicle counts.
    const std::vector<Case> cases = {
        {"dwell just begun", c, c},
        {"2 s and one tick of dwell left", c + dwell - 481, c + dwell - 481},
        {"exactly 2 s left is too late", c + dwell - 480, next(c + dwell - 480)},
        {"a tick before the arrival", c - 1, c},
        {"a cycle later", c + period, c + period},
    };
    for (const Case& t : cases)
        EXPECT_EQ(BoardProbe::NextLineArrival(line, 1, t.Now, Simulation::VehicleProfile::Bus), t.Expected) << t.Name;
    // Makes sure the too-late case can tell the two answers apart: if another vehicle arrived at
    // that very tick, next would equal now and the case would prove nothing.
    EXPECT_GT(next(c + dwell - 480), c + dwell - 480);
}

TEST(BoardProbeTest, TheRailArrivalComesFromTheUnitsElseTheRoutesWithTheirReasons)
{
    const Simulation::RailStation alder = StationAt(11, At(0, 10, 8), "Alder Cross");
    // Both outputs are reused by the calls below, so each check reads what the latest call left in
    // them.
    std::int64_t arrival = 0;
    std::string reason;

    FixtureRailNetwork none;
    EXPECT_FALSE(BoardProbe::TryComputeNextArrival(none, {}, alder, 0, arrival, reason));
    EXPECT_EQ(reason, "serves no routes (no active service)");

    // The station's platform lies 300 voxels from every stop of its route.
    FixtureRailNetwork far;
    // Here a route does serve the station, so the failure has to name the missing dock window and
    // not the missing service.
    far.Add(TestFixtures::MakeRailRoute(5, 11, 12, {At(300, 10, 0), At(3000, 10, 0)}, {}));
    EXPECT_FALSE(BoardProbe::TryComputeNextArrival(far, {}, alder, 0, arrival, reason));
    EXPECT_EQ(reason, "no dock window at this platform on any serving route");

    FixtureRailNetwork served;
    served.Add(StraightRoute());
    ASSERT_TRUE(BoardProbe::TryComputeNextArrival(served, {}, alder, 0, arrival, reason));
    // Before this call the string still held the failure text of the previous one, so an empty
    // string shows that success clears it.
    EXPECT_EQ(reason, "");
    // The fleet spread over the cycle: the earliest first call of any of its units.
    const Simulation::RailRoute route = StraightRoute();
    const Simulation::TrainKinematics train(*route.Waypoints, Simulation::TrainKinematics::DwellTicksForClass(false),
                                            *route.Stops, false, false);
    std::int64_t expected = std::numeric_limits<std::int64_t>::max();
    // Unit u runs ahead of unit 0 by its share of the cycle, CycleTicks * u / FleetUnits. One
    // cycle is enough to look through, because after it the calls repeat.
    for (std::int32_t u = 0; u < train.FleetUnits(); ++u) {
        std::vector<Simulation::DepartureBoard::Call> calls;
        Simulation::DepartureBoard::CollectTrainCalls(train, train.CycleTicks() * u / train.FleetUnits(), 0, -1, 0, 0,
                                                      train.CycleTicks(), calls);
        if (!calls.empty())
            expected = std::min(expected, calls.front().ArriveTick);
    }
    EXPECT_EQ(arrival, expected);

    // A scheduled unit, shifted by a day's ticks, is what counts once the predictor has one.
    World::TransitPredictor::RailUnit unit;
    unit.Route = route;
    unit.Train = std::make_shared<const Simulation::TrainKinematics>(
        *route.Waypoints, Simulation::TrainKinematics::DwellTicksForClass(false), *route.Stops, false, false);
    // The shift moves the unit's whole timetable. An odd value such as 777 makes a result that
    // ignores it differ from the expected tick.
    unit.Anchor.TimeShiftTicks = 777;
    std::int64_t scheduled = 0;
    // The network still contains the same route, so both sources could answer. The query starts at
    // tick 100000, and the expected calls are collected from that tick with the same shift.
    ASSERT_TRUE(BoardProbe::TryComputeNextArrival(served, std::vector{unit}, alder, 100000, scheduled, reason));
    std::vector<Simulation::DepartureBoard::Call> calls;
    Simulation::DepartureBoard::CollectTrainCalls(*unit.Train, 0, 777, -1, 100000, 0, unit.Train->CycleTicks(), calls);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(scheduled, calls.front().ArriveTick);
}

// Conditions are opened one after another, with a tick while something is still missing, so that
// each of the first five ticks has its own reason to wait.
TEST_F(BoardRun, PlacementWaitsForTheWorldTheJoinTheGotoAndTheClock)
{
    Host.ProbeOptions.AutoBoardMode = "bus";
    Body.BusNet.Add(TestFixtures::MakeSquareLoop(71, 0, 8, 0, 400, {0, 1}));
    Host.ProbeOptions.Goto = std::array<float, 3>{400.0f, 20.0f, 0.0f};
    Body.Ready = false;
    TickAt(1.0);
    Body.Ready = true;
    Host.IsJoined = false;
    TickAt(2.0);
    Host.IsJoined = true;
    TickAt(3.0); // no goto teleport yet
    Body.Goto = 2.5;
    TickAt(5.4); // 2.9 s after it
    // Now 3.5 s have passed since the goto at the next tick, long enough, so the unsynchronised
    // clock is what holds the placement back.
    Body.Goto = 2.0;
    Body.Synced = false;
    TickAt(5.5);
    EXPECT_FALSE(Probe.Teleported());
    // The host keeps a list of teleports, so this one check covers the five ticks before it.
    EXPECT_TRUE(Host.Teleports.empty());
    Body.Synced = true;
    TickAt(5.6);
    EXPECT_TRUE(Probe.Teleported()) << Probe.Verdict().Line();
}

TEST_F(BoardRun, APlacementAtABusStopTeleportsFlyingAboveTheGroundAndVerifies)
{
    Host.ProbeOptions.AutoBoardMode = "bus";
    Body.BusNet.Add(TestFixtures::MakeSquareLoop(71, 0, 8, 0, 400, {0, 1}));
    // The ground at 20 is above the target, which is the stop's y 8 plus 2. The teleport therefore
    // goes to 22, two above the ground, while the target stays at 10.
    Body.Ground = 20.0f;
    Host.Feet = {400.0f, 30.0f, 0.0f};
    testing::internal::CaptureStdout();
    TickAt(5.0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(Probe.Teleported()) << Probe.Verdict().Line();
    EXPECT_NE(out.find("[autoboard] precondition OK - next arrival at 'Loop 71 stop 1' in "), std::string::npos) << out;
    EXPECT_NE(out.find("[autoboard] placing at 'Loop 71 stop 1' voxel (403,10,-3) via (22)"), std::string::npos) << out;
    EXPECT_EQ(Status.StepName(), "PLACING AT LOOP 71 STOP 1 - AWAITING WORLD STREAM");
    ASSERT_EQ(Body.Toasts.size(), 1u);
    EXPECT_EQ(Body.Toasts[0], "auto-board: teleporting to Loop 71 stop 1");
    EXPECT_TRUE(Body.Fly);
    EXPECT_EQ(Probe.Target(), glm::vec3(403.0f, 10.0f, -3.0f));
    ASSERT_EQ(Host.Teleports.size(), 1u);
    EXPECT_EQ(Host.Teleports[0], glm::vec3(403.0f, 22.0f, -3.0f));
    ASSERT_EQ(Host.Sent.size(), 1u);
    // The message counts in 256ths of a voxel: 403 * 256 = 103168, 22 * 256 = 5632 and -3 * 256 =
    // -768.
    EXPECT_NE(Host.Sent[0].find("X = 103168, Y = 5632, Z = -768"), std::string::npos) << Host.Sent[0];

    // Still falling: settling. Landed within 4 voxels: verified.
    Host.Feet = {403.0f, 16.0f, -3.0f};
    TickAt(6.0);
    EXPECT_EQ(Status.Detail(), "DESCENDING TO PLATFORM (6 VOX ABOVE)");
    // Three voxels above the target and five along z: the square root of 9 + 25 is 5.8, beyond the
    // limit of 4, so standing on the ground is not enough to be verified.
    Host.Feet = {403.0f, 13.0f, 2.0f};
    Body.OnGround = true;
    TickAt(7.0);
    EXPECT_EQ(Status.Detail(), "POSITION SETTLING (5.8 VOX OFF)");
    EXPECT_FALSE(Probe.Verified());
    Host.Feet = {403.0f, 10.0f, 0.0f};
    TickAt(8.0);
    EXPECT_TRUE(Probe.Verified());
    EXPECT_EQ(Status.StepName(), "AWAITING ARRIVAL - WALK ON WHEN DOORS OPEN");
}

TEST_F(BoardRun, TheBudgetCheckPassesAnArrivalExactlySixtySecondsBeforeTheDeadline)
{
    const Simulation::TransitLine line = TestFixtures::MakeSquareLoop(71, 0, 8, 0, 400, {0, 1});
    const std::int64_t arrival = BoardProbe::NextLineArrival(line, 1, 0, Simulation::VehicleProfile::Bus);
    // The next step subtracts one second, 240 ticks, and the clock must not go below zero.
    ASSERT_GE(arrival, 240);
    // One second before the arrival, which is still the next one.
    ASSERT_EQ(BoardProbe::NextLineArrival(line, 1, arrival - 240, Simulation::VehicleProfile::Bus), arrival);
    struct Case {
        double Deadline;
        bool Placed;
    };
    // The host clock is at 4 s and the arrival is 1 s away, so it falls at 5 s. Adding the 60 s
    // reserve gives 65: a deadline of 65 just passes, 64.99 does not.
    for (const Case c : {Case{65.0, true}, Case{64.99, false}}) {
        // A new probe and host for each case, since a probe that has placed or stated a verdict
        // would carry that into the next one.
        BoardProbe probe(c.Deadline, false);
        FakeBoardBody body;
        body.BusNet.Add(line);
        body.Ticks = static_cast<double>(arrival - 240);
        TestFixtures::FakeProbeHost host;
        host.ProbeOptions = Host.ProbeOptions;
        host.ProbeOptions.AutoBoardMode = "bus";
        host.IsJoined = true;
        host.Clock = 4.0;
        host.Feet = {400.0f, 10.0f, 0.0f};
        Drive = {};
        probe.Tick(host, Status, body, Drive);
        EXPECT_EQ(probe.Teleported(), c.Placed) << c.Deadline;
        if (!c.Placed) {
            // The budget left is 64.99 - 4 - 60 = 0.99 s, which the text shows rounded as 1s; that
            // is why both times in the message look equal although the check fails.
            EXPECT_EQ(probe.Verdict().Line(), "[autoboard] PRECONDITION FAIL - next arrival at 'Loop 71 stop 1' is "
                                              "T-1s, beyond the remaining 1s budget");
            // Code 5 is used for a precondition that fails before the ride; a run that fails later
            // ends with 3.
            EXPECT_EQ(host.Code, 5);
            EXPECT_EQ(host.Closes, 1);
        }
    }
}

TEST_F(BoardRun, ARailArrivalAtFourFiftyNineFailsAsFreightAndAtFiveOClockPasses)
{
    const Simulation::RailRoute route = StraightRoute();
    Body.RailNet.Add(route);
    Body.RailNet.Add(StationAt(11, At(0, 10, 8), "Alder Cross"));
    Host.ProbeOptions.AutoBoardMode = "rail";
    World::TransitPredictor::RailUnit unit;
    unit.Route = route;
    unit.Train = std::make_shared<const Simulation::TrainKinematics>(
        *route.Waypoints, Simulation::TrainKinematics::DwellTicksForClass(false), *route.Stops, false, false);
    std::vector<Simulation::DepartureBoard::Call> calls;
    // Collected from tick 1 for one full cycle, the same starting tick that the probe's clock gets
    // below before the shift.
    Simulation::DepartureBoard::CollectTrainCalls(*unit.Train, 0, 0, -1, 1, 0, unit.Train->CycleTicks(), calls);
    ASSERT_FALSE(calls.empty());
    // The first call after tick 1; shifting the timetable and the clock by the same ticks moves it.
    const std::int64_t first = calls.front().ArriveTick;
    struct Case {
        std::int64_t Arrival;
        bool Placed;
        const char* Line;
    };
    // At 600 ticks a minute, 179400 is 04:59 and 180000 is 05:00, the first minute outside the
    // freight window. The last case lies on the second day, at 00:12, and shows that the time of
    // day counts and not the total ticks.
    const std::vector<Case> cases = {
        {179400, false,
         "[autoboard] PRECONDITION FAIL - passenger service is suspended for the freight window at the computed "
         "arrival (04:59 sim)"},
        {180000, true, ""},
        {864000 + 12 * 600, false,
         "[autoboard] PRECONDITION FAIL - passenger service is suspended for the freight window at the computed "
         "arrival (00:12 sim)"},
    };
    for (const Case& c : cases) {
        BoardProbe probe(600.0, false);
        TestFixtures::FakeProbeHost host;
        host.ProbeOptions = Host.ProbeOptions;
        host.IsJoined = true;
        host.Connected = true;
        host.Clock = 4.0;
        // Timetable and clock move together, so the wait stays the same and just the time of day
        // changes. If first were 2000, an arrival at 179400 would need a shift of 177400; the
        // clock then reads 177401 and the wait is still 1999 ticks.
        const std::int64_t shift = c.Arrival - first;
        unit.Anchor.TimeShiftTicks = shift;
        Body.Units = {unit};
        Body.SimTicks = static_cast<double>(1 + shift);
        Body.Ticks = Body.SimTicks;
        probe.Tick(host, Status, Body, Drive);
        EXPECT_EQ(probe.Teleported(), c.Placed) << c.Arrival << ": " << probe.Verdict().Line();
        EXPECT_EQ(probe.Verdict().Line(), c.Line);
        // A placement leaves the exit code at 0, because the run is still going.
        EXPECT_EQ(host.Code, c.Placed ? 0 : 5);
        if (c.Placed) {
            EXPECT_EQ(probe.ArrivalTick(), c.Arrival);
            // 20 voxels along the track from the platform edge of the stop, at the platform's y + 2.
            const Simulation::FixedPos edge = unit.Train->PlatformPointAt(0, 1, 12);
            EXPECT_EQ(probe.Target(),
                      glm::vec3(static_cast<float>(edge.X / 256 + 20), 12.0f, static_cast<float>(edge.Z / 256)));
        }
    }
}

// The mode is left unset, so stations and metro are both searched. The station in the second case
// is 8000 voxels from the feet and still counts as near; it fails for its lack of routes instead.
TEST_F(BoardRun, AStationWithoutServiceOrANearbyStopFailsThePrecondition)
{
    struct Case {
        const char* Name;
        bool AddStation;
        const char* Line;
    };
    const std::vector<Case> cases = {
        {"nothing near", false,
         "[autoboard] PRECONDITION FAIL - no rail station or subway stop within 8 regions of the probe position"},
        {"a station without routes", true,
         "[autoboard] PRECONDITION FAIL - station 'Alder Cross': serves no routes (no active service)"},
    };
    for (const Case& c : cases) {
        BoardProbe probe(600.0, false);
        FakeBoardBody body;
        if (c.AddStation)
            body.RailNet.Add(StationAt(11, At(9000, 10, 0), "Alder Cross"));
        // The host is shared by the cases, so the 5 left by the first one has to be cleared or the
        // second check would pass without the probe doing anything.
        Host.Code = 0;
        Host.Clock = 4.0;
        Host.Feet = {1000.0f, 10.0f, 0.0f};
        probe.Tick(Host, Status, body, Drive);
        EXPECT_EQ(probe.Verdict().Line(), c.Line) << c.Name;
        EXPECT_EQ(Host.Code, 5) << c.Name;
    }
}

// The target is the line's y -30 plus 2. The platform cannot be reached by falling, as the ground
// lies between, so the probe turns collision off and holds the descend input.
TEST_F(BoardRun, AnUndergroundPlatformIsReachedWithNoclipAndTheDescentHasALimit)
{
    Host.ProbeOptions.AutoBoardMode = "metro";
    // The metro line runs at y -30 under ground at 20: the teleport lands at 22 above it.
    Body.MetroNet.Add(TestFixtures::MakeSquareLoop(81, 0, -30, 0, 400, {0, 1}));
    Body.Ground = 20.0f;
    Host.Feet = {400.0f, 21.0f, 0.0f};
    TickAt(5.0);
    ASSERT_TRUE(Probe.Teleported()) << Probe.Verdict().Line();
    EXPECT_EQ(Host.Teleports.back().y, 22.0f);
    EXPECT_EQ(Probe.Target().y, -28.0f);
    TickAt(6.0);
    // The fake teleport moved the feet to 22, and 22 - (-28) is 50.
    EXPECT_EQ(Status.Detail(), "DESCENDING TO PLATFORM (50 VOX ABOVE)");
    EXPECT_TRUE(Drive.DescendHeld);
    EXPECT_TRUE(Body.NoClip);
    // Within 3 voxels above the platform collision is on again, but the descend input stays
    // held until the feet stand on the platform: a player left hovering there, in fly mode,
    // would float over a cabin floor instead of stepping onto it.
    Host.Feet = {403.0f, -25.2f, -3.0f};
    TickAt(7.0);
    EXPECT_FALSE(Body.NoClip);
    EXPECT_TRUE(Drive.DescendHeld);
    EXPECT_FALSE(Probe.Verified());
    // The feet are 2.8 above the target, shown rounded as 3.
    EXPECT_EQ(Status.Detail(), "DESCENDING TO PLATFORM (3 VOX ABOVE)");
    Host.Feet = {403.0f, -27.0f, -3.0f};
    Body.OnGround = true;
    TickAt(7.1);
    // One voxel above the target and on the ground: descend is released on the same tick that
    // verifies the position.
    EXPECT_FALSE(Drive.DescendHeld);
    EXPECT_FALSE(Body.NoClip);
    EXPECT_TRUE(Probe.Verified());

    // A descent that never ends fails 120 s after the placement.
    BoardProbe stuck(600.0, false);
    // The feet were left on the platform by the first run, so they go back above the ground. The
    // clock is set by hand because TickAt would tick the fixture's probe and not this one.
    Host.Feet = {400.0f, 21.0f, 0.0f};
    Host.Clock = 5.0;
    stuck.Tick(Host, Status, Body, Drive);
    // Placed at 5 s, so this is exactly 120 s later and still within the limit; the tick at 125.1
    // is past it.
    Host.Clock = 125.0;
    stuck.Tick(Host, Status, Body, Drive);
    EXPECT_FALSE(stuck.Verdict().Stated());
    Host.Clock = 125.1;
    stuck.Tick(Host, Status, Body, Drive);
    EXPECT_EQ(stuck.Verdict().Line(),
              "[autoboard] PRECONDITION FAIL - descent to the underground platform never completed");
    EXPECT_EQ(Host.Code, 5);
}

TEST_F(BoardRun, OpenDoorsBeyondSixtyFourVoxelsOnlyHoldAndNearerOnesAreWalkedTo)
{
    PlaceAtBusStop();
    // A copy, so that the vehicle's distance is measured from where the player stood when the loop
    // began.
    const glm::vec3 feet = Host.Feet;
    Body.Boardable = 0x42;
    struct Case {
        float Distance;
        bool Walks;
    };
    for (const Case c : {Case{70.0f, false}, Case{60.0f, true}}) {
        Body.Vehicles[0x42] = {3, feet + glm::vec3(c.Distance, 0.0f, 0.0f), 0.0f, true, 1};
        // TickAt clears just the movement input, so this flag is reset here to show which case
        // requested the capture.
        Drive.ApproachCaptureRequested = false;
        // The ticks fall at 79 s and 69 s, both well before the 600 s deadline.
        TickAt(9.0 + c.Distance);
        if (!c.Walks) {
            EXPECT_EQ(Status.Detail(), "BOARDABLE HULL TOO FAR - HOLDING POSITION");
            EXPECT_EQ(Drive.MoveInput, (std::array<float, 2>{0.0f, 0.0f}));
            EXPECT_FALSE(Drive.ApproachCaptureRequested);
            continue;
        }
        EXPECT_EQ(Status.StepName(), "DOORS OPEN - WALKING ABOARD THROUGH THE DOOR BAY");
        EXPECT_TRUE(Drive.ApproachCaptureRequested);
        // Toward the bay of the bus nearest to the feet along it (the bus heads -z at yaw 0).
        const glm::vec3 bay = BoardProbe::NearestBayTarget(3, Body.Vehicles[0x42].Position, 0.0f, feet);
        // Checked first because a zero input would mean that the probe held its position, and the
        // direction below would have nothing to compare.
        EXPECT_NE(Drive.MoveInput, (std::array<float, 2>{0.0f, 0.0f}));
        const float length = std::hypot(bay.x - feet.x, bay.z - feet.z);
        // The camera yaw is 0, so the input is the world direction with forward = -z.
        EXPECT_NEAR(Drive.MoveInput[0], (bay.x - feet.x) / length, 1e-5f);
        EXPECT_NEAR(Drive.MoveInput[1], -(bay.z - feet.z) / length, 1e-5f);
    }
    // Boarding here is by walking alone; no board verb may go out on the way to the door.
    EXPECT_EQ(Body.BoardVerbs, 0);
}

TEST(BoardProbeTest, TheBayTargetIsTheMiddleOfTheBayNearestAlongTheVehicle)
{
    const Simulation::VehicleInterior bus = Simulation::VehicleInterior::ForKind(3).value();
    // With a single bay any choice would be the nearest, and the loop below would not test the
    // selection.
    ASSERT_GE(bus.Bays.size(), 2u);
    // A bay is stored as its lowest z and its width, so the middle is z plus half the width, in
    // the vehicle's own frame.
    const auto middle = [&](std::size_t i) {
        return static_cast<float>(bus.Bays[i].ZMinVoxels) + static_cast<float>(bus.Bays[i].WidthVoxels) * 0.5f;
    };
    const glm::vec3 at(100.0f, 5.0f, 50.0f);
    for (std::size_t i = 0; i < bus.Bays.size(); ++i) {
        // Beside the vehicle, level with bay i, for a vehicle turned a quarter.
        const float yaw = 1.5707964f;
        // Eight voxels to the side and 0.2 off the middle. Neither offset may show up in the
        // result: the target lies on the centre line, x 0, at the exact middle of the bay.
        const glm::vec3 feet = World::RiderMotion::LocalToWorld(at, yaw, glm::vec3(8.0f, 0.0f, middle(i) + 0.2f));
        // The quarter turn makes the vehicle's length run along world x, so a choice made on world
        // z would pick the wrong bay or miss it.
        const glm::vec3 target = BoardProbe::NearestBayTarget(3, at, yaw, feet);
        const glm::vec3 expected = World::RiderMotion::LocalToWorld(at, yaw, glm::vec3(0.0f, 0.0f, middle(i)));
        EXPECT_NEAR(target.x, expected.x, 1e-3f) << i;
        EXPECT_NEAR(target.z, expected.z, 1e-3f) << i;
    }
    // A kind without bays: the vehicle itself.
    EXPECT_EQ(BoardProbe::NearestBayTarget(6, at, 0.0f, glm::vec3(0.0f)), at);
}

TEST(BoardProbeTest, TheRiderWalksAlongToTheNearestBayThenOutOnTheDoorSide)
{
    const Simulation::VehicleInterior bus = Simulation::VehicleInterior::ForKind(3).value();
    const float m = static_cast<float>(bus.Bays[0].ZMinVoxels) + static_cast<float>(bus.Bays[0].WidthVoxels) * 0.5f;
    constexpr float dt = 1.0f / 60.0f;
    // The walking speed is 16 voxels a second, so one step at 60 steps a second is about 0.267
    // voxels.
    constexpr float step = 16.0f / 60.0f;
    struct Case {
        const char* Name;
        glm::vec3 From;
        float Flank;
        glm::vec3 Expected;
    };
    // A step moves along one axis at a time: z until the rider is in the bay, then x toward the
    // door side. An offset of 0.6 from the middle still leads along z, while 0.4 and 0.5 already
    // count as being in the bay.
    const std::vector<Case> cases = {
        {"along toward the bay", {0.0f, 1.0f, m + 3.0f}, 1.0f, {0.0f, 1.0f, m + 3.0f - step}},
        {"from the other side", {0.0f, 1.0f, m - 0.6f}, 1.0f, {0.0f, 1.0f, m - 0.6f + step}},
        {"in the bay: out to +x", {0.5f, 1.0f, m + 0.4f}, 1.0f, {0.5f + step, 1.0f, m + 0.4f}},
        {"in the bay: out to -x", {0.5f, 1.0f, m - 0.5f}, -1.0f, {0.5f - step, 1.0f, m - 0.5f}},
    };
    for (const Case& c : cases) {
        const glm::vec3 next = BoardProbe::WalkOutStep(3, c.From, c.Flank, dt);
        EXPECT_NEAR(next.x, c.Expected.x, 1e-5f) << c.Name;
        EXPECT_NEAR(next.z, c.Expected.z, 1e-5f) << c.Name;
    }
    // Side -1 gives -1. Side 0 gives no direction and falls back to +1, and so does vehicle 8,
    // which is not in the map and for which the fake reports side 0.
    FakeBoardBody body;
    body.Vehicles[7] = {3, glm::vec3(0.0f), 0.0f, true, -1};
    EXPECT_EQ(BoardProbe::WalkOutFlankSign(body, 7, 0.0), -1.0f);
    body.Vehicles[7].Side = 0;
    EXPECT_EQ(BoardProbe::WalkOutFlankSign(body, 7, 0.0), 1.0f);
    EXPECT_EQ(BoardProbe::WalkOutFlankSign(body, 8, 0.0), 1.0f);
}

TEST_F(BoardRun, CarriageEndPressesComeFourSecondsApartAndTheFourthAttemptFails)
{
    // Passing true selects boarding at the carriage end. The probe is replaced before the
    // placement, because a new one starts without a placement.
    Probe = BoardProbe(600.0, true);
    PlaceAtBusStop();
    // The envelope is given in 256ths of a voxel and the positions in whole voxels, hence the
    // division.
    const float halfWidth = static_cast<float>(Simulation::BoardingEnvelope::HalfWidthUnits(2)) / 256.0f;
    const float halfLength = static_cast<float>(Simulation::BoardingEnvelope::HalfLengthUnits(2, false)) / 256.0f;
    // A car heading -z at yaw 0 west of the feet; the player is beside its +z end, to its east.
    const glm::vec3 car = Host.Feet - glm::vec3(10.0f, 0.0f, 40.0f);
    Body.Vehicles[0x2] = {2, car, 0.0f, false, 0};
    Body.Boardable = 0x2;
    TickAt(9.0);
    EXPECT_EQ(Status.StepName(), "WALKING TO THE CARRIAGE END - E-BOARD THERE");
    EXPECT_NE(Drive.MoveInput, (std::array<float, 2>{0.0f, 0.0f}));
    // Puts the feet 2 voxels beyond the end and 6 beyond the side, close enough for the probe to
    // stop walking and press.
    Host.Feet = car + glm::vec3(halfWidth + 6.0f, 0.0f, halfLength + 2.0f);
    std::vector<double> presses;
    // Ends as soon as a verdict is stated, so the clock afterwards holds the time of the failing
    // tick. Steps of 0.5 are exact in binary, so the press times can be compared without a
    // tolerance.
    for (double t = 10.0; t < 30.0 && !Probe.Verdict().Stated(); t += 0.5) {
        const int before = Body.ContextInteracts;
        TickAt(t);
        if (Body.ContextInteracts > before)
            presses.push_back(t);
    }
    EXPECT_EQ(presses, (std::vector<double>{10.0, 14.0, 18.0}));
    // Presses go out at 10, 14 and 18. When the next is due at 22, the attempts are used up and
    // the probe fails instead of pressing again.
    EXPECT_EQ(Probe.EndPresses(), 3);
    EXPECT_EQ(Status.StepName(), "AT THE CARRIAGE END - PROMPT SHOWN - PRESSING E");
    EXPECT_EQ(Probe.Verdict().Line(), "[autoboard] FAIL - prompt TRUE at the carriage end but the server refused 3 E "
                                      "presses (the prompt/verb mismatch class)");
    EXPECT_EQ(Host.Code, 3);
    EXPECT_EQ(Host.Clock, 22.0);
}

TEST_F(BoardRun, TheBoardVerbGoesOutEveryThreeSecondsWhileAHullIsInRange)
{
    PlaceAtBusStop();
    // Near alone is enough for the verb; no boardable vehicle is set, so the probe has none to
    // walk to.
    Body.Near = 0x42;
    std::vector<double> sent;
    // The loop stops before 14.0, when the next verb would be due, so two entries are expected and
    // not three.
    for (double t = 5.0; t < 14.0; t += 0.5) {
        const int before = Body.BoardVerbs;
        TickAt(t);
        if (Body.BoardVerbs > before)
            sent.push_back(t);
    }
    // The first 3 s after the placement at 5.0.
    EXPECT_EQ(sent, (std::vector<double>{8.0, 11.0}));
}

TEST_F(BoardRun, ARideUnderTwoHundredVoxelsFailsAsNoRideAndALongerOnePasses)
{
    struct Case {
        float Ridden;
        const char* Line;
        int Code;
    };
    const std::vector<Case> cases = {
        {150.0f,
         "[autoboard] FAIL - alighted only 150 voxels from the boarding point (walked out at the boarding dock \u2014 "
         "no "
         "ride)",
         3},
        {250.0f, "[autoboard] PASS - walked on, rode 250 voxels, walked off", 0},
    };
    // The order of the resets matters: SetUp writes the options into Host and restarts Status, so
    // it has to follow the new Host, and the placement has to follow SetUp.
    for (const Case& c : cases) {
        Probe = BoardProbe(600.0, false);
        Host = TestFixtures::FakeProbeHost();
        Body = FakeBoardBody();
        Drive = {};
        SetUp();
        PlaceAtBusStop();
        const glm::vec3 boarded = Host.Feet;
        // A non-zero vehicle id on the host means the player is aboard; setting it back to 0
        // further down is what the probe sees as alighting.
        Host.Vehicle = 0x42;
        Body.Vehicles[0x42] = {3, boarded, 0.0f, false, 0};
        Probe.ConfirmBoarded();
        TickAt(10.0);
        EXPECT_EQ(Status.StepName(), "RIDING - LOCAL MOVEMENT, THEN WALK OFF AT NEXT STOP");
        EXPECT_EQ(Status.Detail(), "WALKING AROUND THE INTERIOR");
        EXPECT_EQ(Drive.MoveInput, (std::array<float, 2>{0.7f, 0.0f}));
        TickAt(11.6);
        // The interior walk turns round with time: at 10 s the input is 0.7 to one side, at 11.6 s
        // the same to the other. TickAt zeroed it in between, so both values are fresh.
        EXPECT_EQ(Drive.MoveInput, (std::array<float, 2>{-0.7f, 0.0f}));
        EXPECT_EQ(Body.Orbited, 0.0f);
        // The distance is taken from the boarding point, so moving the feet is enough to simulate
        // the ride.
        Host.Feet = boarded + glm::vec3(0.0f, 0.0f, -c.Ridden);
        TickAt(17.0);
        EXPECT_EQ(Status.Detail(), c.Ridden < 200.0f ? "RIDING - 150/200 VOX TO THE NEXT STOP"
                                                     : "RIDING - 250/200 VOX "
                                                       "TO THE NEXT STOP");
        // The camera turn starts after the interior walk and is a small step per tick; a single
        // riding tick has added it once.
        EXPECT_EQ(Body.Orbited, -0.005f);
        Host.Vehicle = 0;
        TickAt(18.0);
        EXPECT_EQ(Probe.Verdict().Line(), c.Line);
        EXPECT_EQ(Host.Code, c.Code);
        EXPECT_EQ(Probe.Done(), c.Code == 0);
        if (c.Code == 0) {
            EXPECT_EQ(Status.StepName(), "ALIGHTED AT STOP - PASS");
            EXPECT_TRUE(Drive.ShotRequested);
            // A pass keeps the client open for 3 s after alighting at 18 s, while a screenshot is
            // requested; the tick at 21.5 then closes it.
            EXPECT_EQ(Drive.CloseAt, 21.0);
            EXPECT_EQ(Host.Closes, 0);
            TickAt(21.5);
            EXPECT_EQ(Host.Closes, 1);
            EXPECT_EQ(Status.Detail(), "DONE - CLOSING");
        } else {
            // A failure closes at once, on the tick that states it.
            EXPECT_EQ(Host.Closes, 1);
        }
    }
}

TEST_F(BoardRun, AtTheNextStopTheRiderWalksOutThroughTheDoors)
{
    PlaceAtBusStop();
    const glm::vec3 boarded = Host.Feet;
    // ConfirmBoarded is not called here: the vehicle id on the host is enough for the probe to
    // treat the player as riding.
    Host.Vehicle = 0x42;
    Body.Vehicles[0x42] = {3, boarded, 0.0f, false, -1};
    TickAt(10.0);
    // 220 voxels is past the 200 that count as a ride, so open doors now mean leave; the vehicle's
    // own entry need not move for this.
    Host.Feet = boarded + glm::vec3(0.0f, 0.0f, -220.0f);
    Body.Vehicles[0x42].DoorsOpen = true;
    const Simulation::VehicleInterior bus = Simulation::VehicleInterior::ForKind(3).value();
    const float m = static_cast<float>(bus.Bays[0].ZMinVoxels) + static_cast<float>(bus.Bays[0].WidthVoxels) * 0.5f;
    Body.Rider = {0.0f, 1.0f, m};
    // The clock jumps 7 s from the previous tick, yet the rider moves by one step of 1/60 s. A
    // step scaled by the jump would carry him 112 voxels.
    TickAt(17.0);
    EXPECT_EQ(Status.Detail(), "DOORS OPEN AFTER 220 VOX - WALKING OUT");
    // In the bay with the doors on the -x side: out that way.
    EXPECT_NEAR(Body.Rider.x, -16.0f / 60.0f, 1e-5f);
}

TEST_F(BoardRun, TheDeadlineFailsAnUnfinishedRunWithItsFlags)
{
    PlaceAtBusStop();
    Body.Prompt = true;
    // Exactly at the deadline the run may still go on; the failure comes with the first tick past
    // it.
    TickAt(600.0);
    EXPECT_FALSE(Probe.Verdict().Stated());
    TickAt(600.1);
    // The flags show how far the run got: the helper placed the player, no vehicle was entered,
    // and the prompt value comes straight from the body.
    EXPECT_EQ(Probe.Verdict().Line(), "[autoboard] FAIL - walk-on ride incomplete within 600 s (teleported=True, "
                                      "boarded=False, prompt=True)");
    EXPECT_EQ(Host.Code, 3);
}

TEST_F(BoardRun, AStationLiftIsEscapedEveryFourSecondsWithAReTeleport)
{
    PlaceAtBusStop();
    // A non-zero lift id tells the probe that the player stands in a station lift.
    Host.Lift = 0x77;
    TickAt(10.0);
    TickAt(12.0);
    TickAt(14.0);
    // The ticks at 10 and 14 press the key; the one at 12 is just 2 s after the first and must
    // not.
    EXPECT_EQ(Body.ContextInteracts, 2);
    EXPECT_EQ(Status.Detail(), "ESCAPING STATION LIFT");
    EXPECT_EQ(Host.Teleports.back(), Probe.Target());
}

TEST(BoardProbeTest, TheResultAtCloseNamesWhatHappened)
{
    testing::internal::CaptureStdout();
    BoardProbe none(600.0, false);
    // Even an exit code of 0 is not reported as a pass when nobody boarded.
    EXPECT_FALSE(none.ReportAtClose(0));
    BoardProbe boarded(600.0, false);
    boarded.ConfirmBoarded();
    // Confirmed twice on purpose: the expected output holds the boarded line once, so a repeated
    // ride message must not print it again.
    boarded.ConfirmBoarded();
    EXPECT_FALSE(boarded.ReportAtClose(3));
    const std::string out = testing::internal::GetCapturedStdout();
    // Compared as a whole and not searched, so an extra, missing or reordered line fails the test.
    EXPECT_EQ(out, "[autoboard] result: FAIL - no board event occurred\n"
                   "[autoboard] boarded - RideStateMsg confirms the walk-on/alias\n"
                   "[autoboard] result: FAIL - boarded but never alighted\n");
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
