/*
 * Takes a lift-riding probe through its whole run against a fake host and a fake lift body, with
 * the time set by hand. The probe searches for a tall lift, teleports to its ground landing,
 * verifies the placement, walks into the car, selects the top floor, walks out there and reports.
 * Tests move it on by changing the feet, the ridden lift's id or the car sample between ticks.
 * Results show in the exit code, the close count, the status panel and the captured console text.
 * Code 5 stands for a failed precondition and code 3 for a failed ride.
 */
#include "client/probes/LiftProbe.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "client/probes/ProbeStatus.hpp"
#include "client/probes/ProbeSteering.hpp"
#include "fixtures/FakeProbeHost.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

using Lift = LiftProbe::Lift;

// A car of 6 x 6 voxels (x 34..39, z -296..-291) whose door gap runs along x on its north side
// (z -297), opening toward -z; ground floor car top at 10, storeys of 20.
Lift LiftOf(std::uint64_t id, std::int32_t floors)
{
    // The gap is five voxels wide from x 35, so its middle is 37.5, and the last two values are
    // the outward direction (0, -1). Floor n has its car top at 10 + 20n.
    return Lift(id, 1, 34, 39, -296, -291, 10, 20, floors, 35, -297, true, 5, 10, 0, -1);
}

// Answers the probe from public fields that a test may change between ticks, and records what the
// probe asks for or switches.
class FakeLiftBody final : public LiftProbe::Body {
public:
    bool Ready = true;
    std::vector<Lift> Lifts;
    // One sample serves whichever lift is asked about.
    Simulation::LiftSample Car;
    bool Fly = false;
    std::vector<bool> FlySwitches;
    bool Synced = true;
    bool Frozen = false;
    std::int32_t Panel = -1;
    int Commits = 0;
    glm::vec2 Local{3.0f, 3.0f};
    // Mutable because the search that records its arguments here is a const method.
    mutable std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> Asked;

    bool LiftsReady() const override { return Ready; }
    // Returns the list whatever the position and radius, so the search arguments have to be
    // checked through Asked.
    std::vector<Lift> LiftsNear(std::int64_t x, std::int64_t z, std::int64_t radius) const override
    {
        Asked.emplace_back(x, z, radius);
        return Lifts;
    }
    Simulation::LiftSample SampleOf(const Lift&) const override { return Car; }
    bool Flying() const override { return Fly; }
    void SetFlying(bool on) override
    {
        FlySwitches.push_back(on);
        Fly = on;
    }
    bool ClockSynced() const override { return Synced; }
    bool LoadingFreeze() const override { return Frozen; }
    std::optional<double> GotoAt() const override { return std::nullopt; }
    void SetPanelFloor(std::int32_t floor) override { Panel = floor; }
    void CommitLiftFloor() override { ++Commits; }
    glm::vec2 RiderLocal() const override { return Local; }
    // Writes the position back, so the next tick goes on from where the last walking step ended.
    void SetRiderLocal(glm::vec2 local) override { Local = local; }
};

class LiftRun : public testing::Test {
protected:
    void SetUp() override
    {
        // The host starts connected and joined, and the body's defaults are ready and synced, so
        // the first tick can search at once. Tests of the waiting switch these off again.
        Host.ProbeOptions.AutoLift = true;
        Host.ProbeOptions.ConnectHost = "127.0.0.1";
        Host.Connected = true;
        Host.IsJoined = true;
        Host.Feet = {120.7f, 30.0f, -80.6f};
        Status.SetLineSink([](std::string_view, void*) {}, nullptr);
        Status.Begin("PROBE: LIFT RIDE IN A TALL TOWER", "PASS WHEN", 6, 0.0, LiftProbe::Budget);
        Body.Lifts = {LiftOf(0xABC, 5)};
        // The car waits at the ground floor with its doors fully open; 1000 permille is shown as
        // 100%.
        Body.Car.Floor = 0;
        Body.Car.DoorPermille = 1000;
    }
    void TickAt(double t)
    {
        // The clock is set before the tick because the probe measures its waits with it. Callers
        // pass rising times.
        Host.Clock = t;
        Probe.Tick(Host, Status, Body, Drive);
    }
    // Found and placed at t = 1 (the teleport puts the feet on the landing), verified at t = 1.5.
    void PlaceAndVerify()
    {
        // The tower line goes to standard output. It is captured and dropped here to keep it out
        // of the test log.
        testing::internal::CaptureStdout();
        TickAt(1.0);
        testing::internal::GetCapturedStdout();
        // A failed ASSERT leaves only this helper; the calling test still runs on.
        ASSERT_TRUE(Probe.Placed());
        TickAt(1.5);
        ASSERT_TRUE(Probe.Verified());
    }
    // Into the car: the server reports the ride and the first tick in it selects the top floor.
    void Board()
    {
        // The host names the ridden lift by its id, which has to be that of the chosen lift; 0
        // means no ride.
        Host.Lift = 0xABC;
        TickAt(2.0);
        ASSERT_TRUE(Probe.FloorSent());
    }

    TestFixtures::FakeProbeHost Host;
    ProbeStatus Status;
    FakeLiftBody Body;
    LiftProbe Probe;
    LiftProbe::Drive Drive;
};

TEST_F(LiftRun, TheLiftWithTheMostFloorsIsTakenFiveQualifyFourDoNot)
{
    struct Case {
        const char* Name;
        std::vector<std::int32_t> Floors;
        std::optional<std::uint64_t> Taken; // the id (index + 1), none for the precondition failure
    };
    const std::vector<Case> cases = {
        {"five floors", {5}, 1},
        {"four floors", {4}, std::nullopt},
        {"no lift", {}, std::nullopt},
        {"the tallest", {4, 9, 6}, 2},
        {"two of seven: the first listed", {7, 3, 7}, 1},
    };
    for (const Case& c : cases) {
        std::vector<Lift> lifts;
        for (std::size_t i = 0; i < c.Floors.size(); ++i)
            lifts.push_back(LiftOf(i + 1, c.Floors[i]));
        LiftProbe probe;
        // Works on a copy, so the exit code, the closes and the teleport of one case do not reach
        // the next.
        TestFixtures::FakeProbeHost host = Host;
        FakeLiftBody body;
        body.Lifts = lifts;
        host.Clock = 1.0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        probe.Tick(host, Status, body, Drive);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(body.Asked.size(), 1u) << c.Name;
        // The feet at (120.7, -80.6) are cut toward zero, giving 120 and -80; rounding down would
        // give -81.
        EXPECT_EQ(body.Asked[0], std::make_tuple(std::int64_t{120}, std::int64_t{-80}, std::int64_t{768})) << c.Name;
        // Without a lift of at least five floors, the run ends in its first tick: one close, exit
        // code 5 and no teleport.
        if (!c.Taken) {
            EXPECT_EQ(err, "[autolift] PRECONDITION FAIL - no lifted tower (\u22655 storeys) within 768 voxels of the "
                           "probe position\n")
                << c.Name;
            EXPECT_EQ(host.Code, 5) << c.Name;
            EXPECT_EQ(host.Closes, 1) << c.Name;
            EXPECT_FALSE(probe.Placed()) << c.Name;
            continue;
        }
        ASSERT_TRUE(probe.Target()) << c.Name;
        // Among equals the first listed stays chosen: floors 7, 3, 7 give id 1, not 3.
        EXPECT_EQ(probe.Target()->LiftId, *c.Taken) << c.Name;
        EXPECT_EQ(host.Code, 0) << c.Name;
        EXPECT_TRUE(probe.Placed()) << c.Name;
    }
}

TEST_F(LiftRun, TheSearchWaitsForTheWorldTheJoinAndTheClockThenPlacesThePlayerAtTheLanding)
{
    // Each of the three conditions is withheld in turn while the other two hold, so a single
    // missing one must block the search.
    Body.Ready = false;
    TickAt(0.5);
    Body.Ready = true;
    Host.IsJoined = false;
    TickAt(0.6);
    Host.IsJoined = true;
    Body.Synced = false;
    TickAt(0.7);
    EXPECT_FALSE(Probe.Placed());
    // The probe does not even ask for lifts while it waits.
    EXPECT_TRUE(Body.Asked.empty());
    Body.Synced = true;
    testing::internal::CaptureStdout();
    TickAt(1.0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The printed landing is rounded with halves away from zero: 37.5 becomes 38 and -298.5
    // becomes -299.
    EXPECT_EQ(out, "[autolift] tower found: lift 0x0000000000000ABC, 5 floors, landing at (38,9,-299)\n");
    EXPECT_EQ(Status.StepIndex(), 2);
    EXPECT_EQ(Status.StepName(), "PLACING AT GROUND LANDING (5 FLOORS) - AWAITING STREAM");
    // Two voxels out of the door gap's middle, one below the ground floor's car top.
    EXPECT_EQ(Host.Teleports, std::vector<glm::vec3>{glm::vec3(37.5f, 9.0f, -298.5f)});
    ASSERT_EQ(Host.Sent.size(), 1u);
    // The request carries positions in 1/256 voxel: 37.5 * 256 = 9600, 9 * 256 = 2304 and -298.5 *
    // 256 = -76416.
    EXPECT_NE(Host.Sent[0].find("X = 9600, Y = 2304, Z = -76416, Code = 8"), std::string::npos) << Host.Sent[0];
    // Flying goes on with the teleport and is switched off again when the placement is verified.
    EXPECT_EQ(Body.FlySwitches, std::vector<bool>{true});
}

TEST_F(LiftRun, ThePlacementIsVerifiedWithinSixVoxelsOrByARideAlready)
{
    // Offsets are measured from the landing at (37.5, 9, -298.5): x 31.6 is 5.9 away and z -305 is
    // 6.5 away. A player already in the lift is accepted at any distance.
    struct Case {
        const char* Name;
        glm::vec3 Feet;
        std::uint64_t Riding;
        double JudgedAt;
        bool Verified;
    };
    const std::vector<Case> cases = {
        {"5.9 off", {31.6f, 9.0f, -298.5f}, 0, 1.1, true},
        {"already riding, far off", {0.0f, 200.0f, 0.0f}, 0xABC, 1.1, true},
        {"6.5 off: settling until 45 s, then failing", {37.5f, 9.0f, -305.0f}, 0, 46.01, false},
    };
    for (const Case& c : cases) {
        LiftProbe probe;
        TestFixtures::FakeProbeHost host = Host;
        FakeLiftBody body;
        body.Lifts = Body.Lifts;
        host.Clock = 1.0;
        testing::internal::CaptureStdout();
        probe.Tick(host, Status, body, Drive);
        testing::internal::GetCapturedStdout();
        host.Feet = c.Feet;
        host.Lift = c.Riding;
        if (!c.Verified) {
            // Placed at 1.0, the probe gives the position until 46.0. Just before that it still
            // reports settling and has not failed.
            host.Clock = 45.99;
            probe.Tick(host, Status, body, Drive);
            EXPECT_EQ(Status.Detail(), "POSITION SETTLING (6.5 VOX OFF)") << c.Name;
        }
        host.Clock = c.JudgedAt;
        testing::internal::CaptureStderr();
        probe.Tick(host, Status, body, Drive);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(probe.Verified(), c.Verified) << c.Name;
        if (c.Verified)
            continue;
        EXPECT_EQ(err, "[autolift] PRECONDITION FAIL - placement is 6.5 voxels from the landing\n") << c.Name;
        EXPECT_EQ(host.Code, 5) << c.Name;
        EXPECT_EQ(host.Closes, 1) << c.Name;
    }
    // Held for loading, the probe waits up to 150 s after the placement.
    Body.Frozen = true;
    testing::internal::CaptureStdout();
    TickAt(1.0);
    testing::internal::GetCapturedStdout();
    // This is 149.9 s after the placement. The 45 s limit has long gone by, but it does not count
    // against a player held for loading.
    TickAt(150.9);
    EXPECT_FALSE(Probe.Verified());
    EXPECT_EQ(Status.Detail(), "STREAMING DESTINATION CHUNKS...");
    // Loading is still reported here. The wait itself has run out, and the feet are on the
    // landing, so the placement is verified.
    TickAt(151.1);
    EXPECT_TRUE(Probe.Verified());
    EXPECT_EQ(Body.FlySwitches, (std::vector<bool>{true, false}));
    EXPECT_EQ(Status.StepName(), "AT GROUND LANDING - WALKING INTO THE CAR");
}

TEST_F(LiftRun, ThePlayerWalksIntoTheMiddleOfTheCar)
{
    PlaceAndVerify();
    TickAt(1.6);
    EXPECT_EQ(Status.Detail(), "CROSSING THE CAR THRESHOLD");
    // The car covers x 34 to 40 and z -296 to -290 with its last voxels included, so its middle is
    // (37, -293). The target takes the feet's own height, which leaves no vertical part.
    EXPECT_EQ(Drive.MoveInput, ProbeSteering::InputToward(Host.Feet, glm::vec3(37.0f, Host.Feet.y, -293.0f), Host.Yaw));
    // Guards the comparison above, which would also hold if both inputs were zero.
    EXPECT_NE(Drive.MoveInput, (std::array<float, 2>{0.0f, 0.0f}));
}

TEST_F(LiftRun, TheTopFloorIsRequestedOnceAndOnlyTheTopWithOpenDoorsStartsTheWalkOut)
{
    PlaceAndVerify();
    Board();
    // Floors count from 0, so the top of five is floor 4.
    EXPECT_EQ(Body.Panel, 4);
    EXPECT_EQ(Body.Commits, 1);
    EXPECT_EQ(Status.StepName(), "IN CAR - FLOOR 4 SELECTED, RIDING UP");
    // Boarding leaves the rider in place; walking out has to wait for the top floor.
    EXPECT_EQ(Body.Local, glm::vec2(3.0f, 3.0f));

    struct Case {
        const char* Name;
        std::int32_t Floor;
        std::int32_t Doors;
        std::int64_t CarUnits;
        std::string Detail;
        bool WalksOut;
    };
    // Floor -1 is a car between floors, shown by its height above the ground floor: 40 * 256 + 100
    // units give +40. The door share is cut, not rounded, so 499 permille reads 49%, and walking
    // out starts at 500.
    const std::vector<Case> cases = {
        {"moving", -1, 0, 40 * 256 + 100, "CAR AT +40 VOX", false},
        {"an intermediate stop, doors open", 2, 1000, 40 * 256, "CAR AT FLOOR 2 (DOORS 100%)", false},
        {"at the top, doors opening", 4, 499, 80 * 256, "CAR AT FLOOR 4 (DOORS 49%)", false},
        {"at the top, doors half open", 4, 500, 80 * 256, "CAR AT FLOOR 4 (DOORS 50%)", true},
    };
    double t = 2.0;
    for (const Case& c : cases) {
        Body.Car.Floor = c.Floor;
        Body.Car.DoorPermille = c.Doors;
        Body.Car.CarYUnits = c.CarUnits;
        const glm::vec2 before = Body.Local;
        // The cases share one probe and run in order with rising time, so the last one, which
        // starts the walk, must stay last.
        TickAt(t += 0.1);
        EXPECT_EQ(Status.Detail(), c.Detail) << c.Name;
        EXPECT_EQ(Body.Local != before, c.WalksOut) << c.Name;
        EXPECT_EQ(Status.StepIndex(), c.WalksOut ? 5 : 4) << c.Name;
    }
    // Four more ticks in the car have not committed the floor again.
    EXPECT_EQ(Body.Commits, 1);
    EXPECT_EQ(Host.Sent.size(), 1u); // the placement's request only
}

// Positions are local to the car's low corner, and a step moves along one axis only: first along
// the gap until within 0.4 of its middle, then outward. From x 4.0 the middle at 3.5 is 0.5 away,
// so the rider steps back; from 3.2 it is 0.3 away, so the rider steps out.
TEST(LiftProbeTest, TheRiderWalksAcrossToTheGapsMiddleThenOutThroughIt)
{
    // Gap along x at the north side: its middle is local x 3.5 (35 - 34 + 2.5); out is -z.
    const Lift north = LiftOf(1, 5);
    // Gap along z at the east side (x 40 > max x 39), z -295 .. -291: middle local z 3.5; out is +x.
    const Lift east(2, 1, 34, 39, -296, -291, 10, 20, 5, 40, -295, false, 5, 10, 1, 0);
    // Gap along z at the west side (x 33 < min x 34): out is -x.
    const Lift west(3, 1, 34, 39, -296, -291, 10, 20, 5, 33, -295, false, 5, 10, -1, 0);
    // Expected positions are built from the probe's own step length, so they do not repeat its
    // value.
    const float step = LiftProbe::WalkOutStep;
    struct Case {
        const char* Name;
        const Lift* Car;
        glm::vec2 From;
        glm::vec2 To;
    };
    const std::vector<Case> cases = {
        {"north: across toward the middle", &north, {1.0f, 3.0f}, {1.0f + step, 3.0f}},
        {"north: back toward the middle from the east", &north, {4.0f, 3.0f}, {4.0f - step, 3.0f}},
        {"north: within 0.4, out along -z", &north, {3.2f, 3.0f}, {3.2f, 3.0f - step}},
        {"east: across in z", &east, {2.0f, 5.0f}, {2.0f, 5.0f - step}},
        {"east: out along +x", &east, {2.0f, 3.6f}, {2.0f + step, 3.6f}},
        {"west: out along -x", &west, {2.0f, 3.5f}, {2.0f - step, 3.5f}},
    };
    for (const Case& c : cases) {
        const glm::vec2 to = LiftProbe::WalkOutStepFrom(*c.Car, c.From);
        EXPECT_FLOAT_EQ(to.x, c.To.x) << c.Name;
        // The y of these vectors holds the local z.
        EXPECT_FLOAT_EQ(to.y, c.To.y) << c.Name;
    }
}

TEST_F(LiftRun, AReleaseWithinThreeVoxelsOfTheTopLandingPassesOneAtTheGroundFails)
{
    struct Case {
        float FeetY;
        bool Passes;
    };
    // The top floor (4) has its car top at 90: the landing height is 89.
    const std::vector<Case> cases = {{89.0f, true}, {92.0f, true}, {86.0f, true}, {92.5f, false}, {9.0f, false}};
    for (const Case& c : cases) {
        LiftProbe probe;
        TestFixtures::FakeProbeHost host = Host;
        FakeLiftBody body;
        body.Lifts = Body.Lifts;
        // The car sample stays at the ground floor for the whole case, so the verdict after the
        // release rests on the height of the feet.
        body.Car = Body.Car;
        LiftProbe::Drive drive;
        host.Clock = 1.0;
        // This capture stays open over all the ticks up to the verdict, so the tower line is in it
        // as well. It has to end before the next capture of standard output begins.
        testing::internal::CaptureStdout();
        probe.Tick(host, Status, body, drive);
        host.Clock = 1.5;
        probe.Tick(host, Status, body, drive);
        host.Lift = 0xABC;
        host.Clock = 2.0;
        probe.Tick(host, Status, body, drive);
        // Released by the server, placed on the landing.
        host.Lift = 0;
        // The limit of 3 voxels counts both ways and is inclusive: 86 and 92 pass against 89,
        // while 92.5 is 3.5 off and fails.
        host.Feet = {37.5f, c.FeetY, -298.5f};
        host.Clock = 30.0;
        testing::internal::CaptureStderr();
        probe.Tick(host, Status, body, drive);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(probe.Done(), c.Passes) << c.FeetY;
        if (c.Passes) {
            EXPECT_NE(out.find("[autolift] PASS - rode lift 0x0000000000000ABC to floor 4 and walked out at y " +
                               WholeNumber(c.FeetY) + "\n"),
                      std::string::npos)
                << out;
            EXPECT_EQ(Status.StepName(), "WALKED OUT AT THE TOP - PASS");
            EXPECT_TRUE(drive.ShotRequested);
            // A pass does not close the window itself. It asks for a picture and sets the closing
            // time to 30 + 3 seconds.
            EXPECT_DOUBLE_EQ(drive.CloseAt, 33.0);
            EXPECT_EQ(host.Code, 0);
            EXPECT_EQ(host.Closes, 0);
            testing::internal::CaptureStdout();
            EXPECT_TRUE(probe.ReportAtClose(3));
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "[autolift] result: PASS (3 lift captures)\n");
        } else {
            // The height is printed as a whole number with halves rounded up, so 92.5 appears as
            // 93.
            EXPECT_EQ(err, "[autolift] FAIL - released from the lift at y " + WholeNumber(c.FeetY) +
                               ", expected the floor-4 landing (y 89)\n")
                << c.FeetY;
            EXPECT_EQ(host.Code, 3);
            EXPECT_EQ(host.Closes, 1);
        }
    }
}

TEST_F(LiftRun, The300SecondLimitFailsAnUnfinishedRide)
{
    PlaceAndVerify();
    // The limit runs from clock zero, not from the first tick at 1.0, which would put the end at
    // 301.
    TickAt(299.9);
    EXPECT_EQ(Host.Closes, 0);
    testing::internal::CaptureStderr();
    TickAt(300.1);
    // The player was placed but never boarded, and the message shows how far the run got.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[autolift] FAIL - lift ride incomplete within 300 s (placed=True, inLift=False, floorSent=False)\n");
    EXPECT_EQ(Host.Code, 3);
    EXPECT_EQ(Host.Closes, 1);
    testing::internal::CaptureStdout();
    // After a failed ride the closing report returns false and prints its own result line.
    EXPECT_FALSE(Probe.ReportAtClose(0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[autolift] result: FAIL - lift ride incomplete\n");
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
