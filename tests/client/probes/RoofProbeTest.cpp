/*
 * Runs RoofProbe tick by tick against a fake host and a fake vehicle body. The phases go from
 * waiting for a bus through pressing on its hull, descending to the roof, being carried and
 * walking off to falling and the pass. Two signs of riding are kept apart: Body.RoofRide is the
 * predicted contact and Host.Vehicle is the ride the server confirms. Each test sets the world
 * first and then ticks, since the probe looks at time and state within Tick. The failure tests
 * check the verdict line and code 3, and most of them that the window is closed.
 */
#include "client/probes/RoofProbe.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/probes/ProbeStatus.hpp"
#include "fixtures/FakeProbeHost.hpp"
#include "fixtures/FakeVehicleBody.hpp"
#include "simulation/VehicleInterior.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

using TestFixtures::FakeVehicleBody;

// The constants below are computed from this one, and variables in a file are initialised from top
// to bottom, so it must stay first. Kind 3 is the bus; value() throws if it has no interior.
const Simulation::VehicleInterior BusInterior = Simulation::VehicleInterior::ForKind(3).value();
const float HalfWidth = static_cast<float>(BusInterior.HalfWidth) / 256.0f;
// Interior sizes are in 1/256 voxel, so the added 256 puts the roof plane one voxel above the
// ceiling.
const float RoofHeight = static_cast<float>(BusInterior.CeilingUnits + 256) / 256.0f;
const glm::vec3 BusAt{100.0f, 10.0f, 200.0f};

// Holds one probe and the fakes around it. Tests that go through several cases reset the probe and
// the body themselves, while Host and Status carry over from case to case.
class RoofProbeTest : public testing::Test {
protected:
    void SetUp() override
    {
        Status.SetLineSink([](std::string_view, void*) {}, nullptr);
        Status.Begin("PROBE: CONTACT PARENTING", "PASS WHEN", 6, 0.0, RoofProbe::Budget);
        Host.ProbeOptions.ConnectHost = "127.0.0.1";
        // Without a connection a teleport request isn't sent, and the happy path counts the
        // requests in Sent.
        Host.Connected = true;
        Host.IsJoined = true;
    }

    // One fixed step at the time, with the vehicle snapshots fresh unless a test stales them.
    void TickAt(double now, bool refresh = true)
    {
        Host.Clock = now;
        if (refresh)
            for (FakeVehicleBody::Actor& actor : Body.Scene)
                actor.LastSnapshot = now;
        Probe.Tick(Host, Status, Body, Drive);
    }

    // Adds an actor of the bus kind. Its snapshot time doesn't matter at this point, because
    // TickAt refreshes it before the probe looks.
    void AddBus(std::int64_t id, glm::vec3 at = BusAt, float yaw = 0.0f)
    {
        Body.Scene.push_back({id, 3, 0.0, at, yaw});
    }

    // Drives the probe from the start to the given phase along its happy path, the clock at `now`.
    void RunTo(std::int32_t phase)
    {
        AddBus(0x51);
        TickAt(1.0); // acquired
        TickAt(1.5); // placed beside the hull
        if (phase == RoofProbe::PressingHull)
            return;
        TickAt(5.0); // held outside for more than 3 s
        if (phase == RoofProbe::Descending)
            return;
        // The predicted contact alone counts as a landing; the server's word is needed for the
        // next step.
        Body.RoofRide = 0x51;
        TickAt(6.0);
        if (phase == RoofProbe::Carried)
            return;
        Host.Vehicle = 0x51;
        // 25 voxels is more than the 20 needed, so the single tick at 9.0 moves the probe on to
        // walking off.
        Host.Feet += glm::vec3(0.0f, 0.0f, 25.0f);
        TickAt(9.0);
    }

    TestFixtures::FakeProbeHost Host;
    ProbeStatus Status;
    FakeVehicleBody Body;
    VehicleProbeDrive Drive;
    RoofProbe Probe;
};

TEST_F(RoofProbeTest, TheHappyPathPressesLandsIsCarriedStepsOffAndPasses)
{
    // Another kind first: only a bus is taken.
    Body.Scene.push_back({0x77, 8, 0.0, {0.0f, 0.0f, 0.0f}});
    AddBus(0x51);
    testing::internal::CaptureStdout();
    TickAt(1.0);
    EXPECT_EQ(Probe.CurrentPhase(), RoofProbe::PressingHull);
    EXPECT_EQ(Probe.BusId(), 0x51);
    EXPECT_EQ(Status.StepIndex(), 1);

    // The placement: six voxels out on the bus's +x side (yaw 0), two up, flying, told to the server.
    TickAt(1.5);
    // The side offset is taken from the bus's half width, so the spot is six voxels clear of the
    // hull and not six from the middle.
    const glm::vec3 place = BusAt + glm::vec3(HalfWidth + 6.0f, 2.0f, 0.0f);
    ASSERT_EQ(Host.Teleports.size(), 1u);
    EXPECT_EQ(Host.Teleports[0], place);
    EXPECT_EQ(Host.Sent.size(), 1u);
    EXPECT_TRUE(Body.Fly);
    EXPECT_EQ(Status.StepName(), "PRESSING AGAINST THE HULL - MUST BLOCK");
    // It walks straight at the middle of the bus: toward -x for a camera looking along yaw 0.
    EXPECT_NE(Drive.MoveInput, (std::array<float, 2>{0.0f, 0.0f}));

    TickAt(4.4); // 2.9 s after the placement: too early to judge the hull
    EXPECT_EQ(Probe.CurrentPhase(), RoofProbe::PressingHull);
    // The feet are 0.2 voxel outside the half width, which the probe takes as proof that the hull
    // held. By 4.6 the placement is 3.1 s old, so the judgement falls on this tick.
    Host.Feet = BusAt + glm::vec3(HalfWidth + 0.2f, 0.0f, 0.0f); // held just outside the side
    TickAt(4.6);
    EXPECT_EQ(Probe.CurrentPhase(), RoofProbe::Descending);
    EXPECT_TRUE(Drive.ShotRequested);
    Drive.ShotRequested = false;

    // Descending: six above the roof, no request sent, descend held.
    TickAt(4.7);
    ASSERT_EQ(Host.Teleports.size(), 2u);
    EXPECT_EQ(Host.Teleports[1], BusAt + glm::vec3(0.0f, RoofHeight + 6.0f, 0.0f));
    EXPECT_EQ(Host.Sent.size(), 1u);
    EXPECT_TRUE(Drive.DescendHeld);
    EXPECT_EQ(Status.Detail(), "SINKING TOWARD THE ROOF PLANE");
    TickAt(7.0); // 2.3 s later: no new teleport yet
    EXPECT_EQ(Host.Teleports.size(), 2u);
    // The last teleport was at 4.7, so 2.6 s have passed without a landing and the probe puts
    // itself above the roof again.
    TickAt(7.3);
    EXPECT_EQ(Host.Teleports.size(), 3u);

    Body.RoofRide = 0x51;
    Host.Feet = BusAt + glm::vec3(0.0f, RoofHeight, 0.0f);
    TickAt(7.5);
    EXPECT_EQ(Probe.CurrentPhase(), RoofProbe::Carried);
    EXPECT_FALSE(Body.Fly);
    EXPECT_FALSE(Drive.DescendHeld);
    // The landing spot is the point from which the carried distance is measured, so it has to be
    // the feet position of this very tick.
    EXPECT_EQ(Probe.Landing(), Host.Feet);

    // Carried 15 voxels with the server confirming: not yet. 20: on.
    Host.Vehicle = 0x51;
    Host.Feet += glm::vec3(0.0f, 0.0f, 15.0f);
    TickAt(8.0);
    EXPECT_EQ(Probe.CurrentPhase(), RoofProbe::Carried);
    EXPECT_EQ(Status.MeterLabel(), "CARRIED VOX");
    EXPECT_DOUBLE_EQ(Status.MeterValue(), 15.0);
    EXPECT_EQ(Status.MeterMax(), 20.0);
    EXPECT_EQ(Status.Detail(), "SERVER CONFIRMED");
    // 15 + 5 = 20 voxels: reaching the limit exactly is enough.
    Host.Feet += glm::vec3(0.0f, 0.0f, 5.0f);
    TickAt(8.5);
    EXPECT_EQ(Probe.CurrentPhase(), RoofProbe::WalkingOff);

    // Forward for two seconds, then strafe right; no movement while still riding.
    TickAt(9.0);
    EXPECT_EQ(Drive.MoveInput, (std::array<float, 2>{0.0f, 0.8f}));
    EXPECT_EQ(Status.MeterLabel(), "");
    EXPECT_EQ(Status.Detail(), "");
    // Walking off began at 8.5, so 9.0 was 0.5 s in and still forward, while 10.6 is 2.1 s in and
    // past the switch to the side.
    TickAt(10.6);
    EXPECT_EQ(Drive.MoveInput, (std::array<float, 2>{0.9f, 0.0f}));
    // Both signs of riding go at once; the next tick takes that as having left the roof.
    Host.Vehicle = 0;
    Body.RoofRide = 0;
    TickAt(10.7);
    EXPECT_EQ(Probe.CurrentPhase(), RoofProbe::Falling);
    TickAt(11.0);
    EXPECT_EQ(Drive.MoveInput, (std::array<float, 2>{0.0f, 0.0f}));
    Body.OnGround = true;
    TickAt(12.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Probe.CurrentPhase(), RoofProbe::Passed);
    EXPECT_EQ(Status.StepIndex(), 6);
    EXPECT_EQ(Status.StepName(), "TOUCHED DOWN - PASS");
    // The pass came at 12.0 and the window is due to close 3 s later, so it is still open at this
    // point.
    EXPECT_DOUBLE_EQ(Drive.CloseAt, 15.0);
    EXPECT_EQ(Host.Code, 0);
    EXPECT_EQ(Host.Closes, 0);
    // Each line is looked for anywhere in the output, so their order isn't checked. The hull line
    // is cut off before its measured number.
    for (const std::string line :
         {"[autoroof] bus acquired 0x0000000000000051", "[autoroof] hull BLOCKS (lateral ",
          "[autoroof] LANDED - contact parenting engaged (predicted)",
          "[autoroof] DRAGGED 20.0 voxels with zero input \u2014 server-confirmed roof ride",
          "[autoroof] stepped off - falling", "[autoroof] PASS - blocked by hull, rode the roof, carried, stepped off"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // Past the close time the probe closes the window.
    TickAt(15.1);
    EXPECT_EQ(Host.Closes, 1);
}

// A bus without fresh snapshots is given up in either phase, and the probe starts over with the
// next one, back in PressingHull even if it was already descending.
TEST_F(RoofProbeTest, ABusLostWhilePressingOrDescendingSendsTheProbeBackForTheFirstFreshBus)
{
    for (const std::int32_t phase : {RoofProbe::PressingHull, RoofProbe::Descending}) {
        Probe = RoofProbe{};
        // An empty scene is needed for each round, because RunTo adds bus 0x51 again.
        Body = FakeVehicleBody{};
        Host.Feet = {0.0f, 0.0f, 0.0f};
        RunTo(phase);
        ASSERT_EQ(Probe.CurrentPhase(), phase);
        AddBus(0x60, BusAt + glm::vec3(50.0f, 0.0f, 0.0f));
        AddBus(0x61, BusAt + glm::vec3(80.0f, 0.0f, 0.0f));
        // The bus under test has had no snapshot for 2.5 s; the others are fresh.
        Host.Clock = 5.5;
        // Bus 0x51 was last heard of at 3.0, which is 2.5 s before the clock. Tick is called
        // directly below, since TickAt would make this snapshot fresh again.
        for (FakeVehicleBody::Actor& actor : Body.Scene)
            actor.LastSnapshot = actor.Id == 0x51 ? 3.0 : 5.5;
        Probe.Tick(Host, Status, Body, Drive);
        EXPECT_EQ(Probe.CurrentPhase(), RoofProbe::PressingHull) << phase;
        EXPECT_EQ(Probe.BusId(), 0x60) << phase;
    }
}

// Host.Vehicle names the bus while the player should be held outside it, which means the hull let
// the player in. The placement was at 1.5, so 4.4 is still too early and 4.6 is past the 3 s.
TEST_F(RoofProbeTest, EnteringTheHullAtMidBodyFailsThreeSecondsAfterThePlacement)
{
    RunTo(RoofProbe::PressingHull);
    Host.Vehicle = 0x51;
    testing::internal::CaptureStderr();
    TickAt(4.4);
    EXPECT_EQ(Host.Closes, 0);
    TickAt(4.6);
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("[autoroof] FAIL - entered the hull at mid-body (no bay there)"),
        std::string::npos);
    EXPECT_EQ(Host.Code, 3);
    EXPECT_EQ(Host.Closes, 1);
}

// Here the predicted contact stays off, so the landing rests on the server's ride and the rider's
// height. Up to 0.25 voxel below the ceiling counts as on the roof, with 0.25 itself already too
// deep.
TEST_F(RoofProbeTest, ARiderAtTheCeilingCountsAsLandedAndOneDeeperDoesNot)
{
    struct Case {
        float RiderY;
        bool Landed;
    };
    const float ceiling = static_cast<float>(BusInterior.CeilingUnits) / 256.0f;
    for (const Case& c : {Case{ceiling, true}, Case{ceiling - 0.24f, true}, Case{ceiling - 0.25f, false}}) {
        Probe = RoofProbe{};
        Body = FakeVehicleBody{};
        // The round before left the bus id here, and pressing on the hull with that set would fail
        // the run instead of reaching Descending.
        Host.Vehicle = 0;
        RunTo(RoofProbe::Descending);
        Host.Vehicle = 0x51;
        // The rider's position is relative to the bus, so BusAt isn't added to the height.
        Body.Rider = {0.0f, c.RiderY, 0.0f};
        testing::internal::CaptureStdout();
        TickAt(6.0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Probe.CurrentPhase() == RoofProbe::Carried, c.Landed) << c.RiderY;
    }
}

// RunTo stops at Carried before it sets Host.Vehicle, so the server's confirmation is absent
// throughout and distance alone must not end the phase.
TEST_F(RoofProbeTest, CarryingNeedsTheServersConfirmationAndASlideOffDescendsAgain)
{
    testing::internal::CaptureStdout();
    RunTo(RoofProbe::Carried);
    // 25 voxels carried but the server has not confirmed: pending, phase kept.
    Host.Feet += glm::vec3(25.0f, 0.0f, 0.0f);
    TickAt(9.0);
    EXPECT_EQ(Probe.CurrentPhase(), RoofProbe::Carried);
    EXPECT_EQ(Status.Detail(), "SERVER PENDING");
    // Slid off: no contact, no ride. A fresh teleport above the bus follows at once.
    Body.RoofRide = 0;
    TickAt(9.5);
    EXPECT_EQ(Probe.CurrentPhase(), RoofProbe::Descending);
    // Counted after the phase change, so the one extra teleport must come from the tick at 9.6. It
    // follows 0.1 s later, without the pause seen between repeated teleports.
    const std::size_t teleports = Host.Teleports.size();
    TickAt(9.6);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(Host.Teleports.size(), teleports + 1);
    EXPECT_EQ(Host.Teleports.back(), BusAt + glm::vec3(0.0f, RoofHeight + 6.0f, 0.0f));
}

// Checks the wait for a bus and the budget of the whole run. The wait counts from the first tick
// at 0.5: at 120.4 it has lasted 119.9 s and nothing closes, at 120.6 it has lasted 120.1 s. With
// a bus in the scene that first bound no longer applies, and the run ends at the budget.
TEST_F(RoofProbeTest, TheBoundsFailTheRun)
{
    struct Case {
        const char* Name;
        double At;
        bool WithBus;
        std::string Line;
    };
    const std::vector<Case> cases = {
        {"no bus for 120 s", 120.6, false, "[autoroof] PRECONDITION FAIL - no bus replicated within 120 s"},
        {"a phase left at 300 s", 300.6, true,
         "[autoroof] FAIL - phase 1 incomplete within 300s (bus 0x0000000000000051)"},
    };
    for (const Case& c : cases) {
        Probe = RoofProbe{};
        Body = FakeVehicleBody{};
        // Both are set back because the host is shared by the cases, and a leftover code 3 or
        // close would hide a missing one.
        Host.Code = 0;
        Host.Closes = 0;
        if (c.WithBus)
            AddBus(0x51);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        TickAt(0.5);
        TickAt(120.4);
        EXPECT_EQ(Host.Closes, 0) << c.Name;
        TickAt(c.At);
        testing::internal::GetCapturedStdout();
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.Line), std::string::npos) << c.Name;
        EXPECT_EQ(Host.Code, 3) << c.Name;
        EXPECT_EQ(Host.Closes, 1) << c.Name;
    }
}

// The fall starts at 10.0. At 30.0 exactly 20 s have passed, which is still allowed; 30.1 is over
// the limit. Body.OnGround is never set, so no touchdown can end the phase first.
TEST_F(RoofProbeTest, NoGroundTwentySecondsAfterSteppingOffFails)
{
    testing::internal::CaptureStdout();
    RunTo(RoofProbe::WalkingOff);
    Host.Vehicle = 0;
    Body.RoofRide = 0;
    TickAt(10.0);
    ASSERT_EQ(Probe.CurrentPhase(), RoofProbe::Falling);
    testing::internal::CaptureStderr();
    TickAt(30.0);
    EXPECT_EQ(Host.Closes, 0);
    TickAt(30.1);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[autoroof] FAIL - never touched ground after stepping off"),
              std::string::npos);
    EXPECT_EQ(Host.Code, 3);
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
