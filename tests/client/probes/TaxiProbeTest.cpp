/*
 * Runs the probe tick by tick against a fake host and a scene of fake vehicles, and checks which
 * taxi is picked, when it is hailed, when the player walks to it and how the ride ends. Time moves
 * only through the value handed to the tick helper, so the tests can jump over minutes at once.
 * The probe answers through the shared drive, status, host and body objects, and the tests read
 * these after a tick. Tests that loop over cases reuse one fixture and must put back by hand the
 * state the next case depends on.
 */
#include "client/probes/TaxiProbe.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "client/probes/ProbeStatus.hpp"
#include "fixtures/FakeProbeHost.hpp"
#include "fixtures/FakeVehicleBody.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

using TestFixtures::FakeVehicleBody;

class TaxiProbeTest : public testing::Test {
protected:
    // Also called by hand in the middle of a test after the status is replaced, so it has to set
    // up everything a new ProbeStatus needs.
    void SetUp() override
    {
        Status.SetLineSink([](std::string_view, void*) {}, nullptr);
        Status.Begin("PROBE: HAIL TAXI", "PASS WHEN", 6, 0.0, TaxiProbe::Budget);
        Host.ProbeOptions.ConnectHost = "127.0.0.1";
        Host.IsJoined = true;
    }

    // Stamps each actor with the current time before the tick, so a jump such as 20 s to 80 s
    // never makes a cab stale.
    void TickAt(double now)
    {
        Host.Clock = now;
        for (FakeVehicleBody::Actor& actor : Body.Scene)
            actor.LastSnapshot = now;
        Probe.Tick(Host, Status, Body, Drive);
    }

    // A taxi at the distance east of the feet (at the origin), moving at the speed.
    void AddTaxi(std::int64_t id, float distance, float speed)
    {
        // The 8 marks a taxi; a bus in the cases below has 3. The snapshot time of 0.0 is
        // overwritten by the next TickAt.
        Body.Scene.push_back({id, 8, 0.0, {distance, 0.0f, 0.0f}, 0.0f, speed});
    }

    TestFixtures::FakeProbeHost Host;
    ProbeStatus Status;
    FakeVehicleBody Body;
    VehicleProbeDrive Drive;
    TaxiProbe Probe;
};

TEST_F(TaxiProbeTest, NearestTaxiWithinTakesOnlyFreshTaxisStrictlyInsideTheRadius)
{
    struct Case {
        const char* Name;
        std::vector<FakeVehicleBody::Actor> Scene;
        std::int64_t Expected; // 0 for none
    };
    // The clock is 10 and the radius 90. A snapshot from 7.9 is 2.1 s old and skipped, while one
    // from 8.0 is exactly 2 s old and still counts.
    const std::vector<Case> cases = {
        {"exactly at the radius", {{1, 8, 10.0, {90.0f, 0.0f, 0.0f}}}, 0},
        {"just inside", {{1, 8, 10.0, {0.0f, 89.9f, 0.0f}}}, 1},
        {"a bus is not a taxi", {{1, 3, 10.0, {5.0f, 0.0f, 0.0f}}}, 0},
        {"stale over 2 s", {{1, 8, 7.9, {5.0f, 0.0f, 0.0f}}, {2, 8, 8.0, {50.0f, 0.0f, 0.0f}}}, 2},
        {"the nearer wins", {{1, 8, 10.0, {50.0f, 0.0f, 0.0f}}, {2, 8, 10.0, {0.0f, 0.0f, -20.0f}}}, 2},
        {"the first of equals", {{1, 8, 10.0, {30.0f, 0.0f, 0.0f}}, {2, 8, 10.0, {-30.0f, 0.0f, 0.0f}}}, 1},
    };
    for (const Case& c : cases) {
        Body.Scene = c.Scene;
        // Asked directly rather than through TickAt, which would refresh the snapshot times and
        // hide the stale case.
        const auto found = Body.NearestTaxiWithin({0.0f, 0.0f, 0.0f}, 90.0f, 10.0);
        EXPECT_EQ(found ? found->Id : 0, c.Expected) << c.Name;
    }
}

TEST_F(TaxiProbeTest, TheProbeHailsAgainEvery45SecondsUntilThePlayerBoards)
{
    TickAt(1.0);
    EXPECT_EQ(Status.Detail(), "NO CAB IN RANGE YET - TRAFFIC SPAWNING");
    EXPECT_EQ(Body.Hails, 0);
    // No tick here reports a ridden vehicle, so the hails go on repeating.
    AddTaxi(0x8, 300.0f, 12.0f);
    std::vector<double> hails;
    // Steps of 0.5 are exact in a double, so the hail times can be compared with ==.
    for (double t = 2.0; t <= 150.0; t += 0.5) {
        const int before = Body.Hails;
        TickAt(t);
        if (Body.Hails != before)
            hails.push_back(t);
    }
    EXPECT_EQ(hails, (std::vector<double>{2.0, 47.5, 92.5, 137.5}));
    EXPECT_EQ(Probe.FirstHailAt(), 2.0);
    EXPECT_EQ(Status.StepName(), "HAILED - CAB EN ROUTE TO THE KERB");
    EXPECT_EQ(Status.Detail(), "AWAITING THE CAB AT THE KERB");
}

TEST_F(TaxiProbeTest, OnlyACabStandingAtTheKerbIsWalkedTo)
{
    struct Case {
        float Speed;
        float CabY;
        bool WalksIn;
        bool Descends;
    };
    // The pairs close in on two limits: speed 1.0 is still too fast but 0.99 is not, and a cab 1.4
    // below the feet needs no descent but one 1.6 below does.
    for (const Case& c : {Case{1.0f, 0.0f, false, false}, Case{0.99f, 0.0f, true, false},
                          Case{0.0f, -1.4f, true, false}, Case{0.0f, -1.6f, true, true}}) {
        Probe = TaxiProbe{};
        Status = ProbeStatus{};
        SetUp();
        Body.Scene.clear();
        Drive = {};
        Body.Scene.push_back({0x8, 8, 0.0, {40.0f, c.CabY, 0.0f}, 0.0f, c.Speed});
        testing::internal::CaptureStdout();
        TickAt(1.0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Status.StepName() == "CAB AT THE KERB - WALKING IN", c.WalksIn) << c.Speed;
        EXPECT_EQ(Drive.MoveInput != (std::array<float, 2>{0.0f, 0.0f}), c.WalksIn) << c.Speed;
        EXPECT_EQ(Drive.ShotRequested, c.WalksIn) << c.Speed;
        EXPECT_EQ(Drive.DescendHeld, c.Descends) << c.CabY;
        if (c.WalksIn)
            EXPECT_NE(out.find("[autotaxi] walking to cab 0x0000000000000008 at <40, " + fmt::format("{}", c.CabY) +
                               ", 0> (feet <0, 0, 0>, speed "),
                      std::string::npos)
                << out;
        else
            EXPECT_EQ(Status.Detail(), "AWAITING THE CAB AT THE KERB");
    }
}

TEST_F(TaxiProbeTest, TheMovementInputStaysWhileTheCabIsAwayForAStep)
{
    AddTaxi(0x8, 40.0f, 0.0f);
    TickAt(1.0);
    const std::array<float, 2> walking = Drive.MoveInput;
    // Without this check, a probe that never moved would pass the comparison below with zero input
    // on both ticks.
    ASSERT_NE(walking, (std::array<float, 2>{0.0f, 0.0f}));
    Body.Scene[0].Speed = 5.0f; // pulls away: the last input is not cleared
    TickAt(1.1);
    EXPECT_EQ(Drive.MoveInput, walking);
}

TEST_F(TaxiProbeTest, ARideThatEndsPassesAndTheDeadlineFailsWithExitCodeOne)
{
    struct Case {
        const char* Name;
        std::vector<std::pair<double, std::uint64_t>> Ticks; // time, ridden vehicle
        std::string Line;
        int Code;
        double CloseAt;
    };
    // The close time is 3 s after the ending tick on a pass (80.5 to 83.5) and 2 s after it on a
    // failure (301.5 to 303.5).
    const std::vector<Case> cases = {
        {"boarded, then dropped",
         {{1.0, 0}, {20.0, 0x8}, {80.0, 0x8}, {80.5, 0}},
         "[autotaxi] PASS - hailed, walked in, rode, dropped at the kerb",
         0,
         83.5},
        {"never aboard",
         {{1.0, 0}, {301.0, 0}, {301.5, 0}},
         "[autotaxi] FAIL - NOT PROGRESSING within the deadline",
         1,
         303.5},
        // A ride that never ends is bounded by the same deadline.
        {"riding past the deadline",
         {{1.0, 0}, {20.0, 0x8}, {301.0, 0x8}, {301.5, 0x8}},
         "[autotaxi] FAIL - NOT PROGRESSING within the deadline",
         1,
         303.5},
    };
    for (const Case& c : cases) {
        Probe = TaxiProbe{};
        // Both failing cases expect 303.5, so a close time left over from the second would let the
        // third pass unearned.
        Drive = {};
        Host.Code = 0;
        Body.Scene.clear();
        AddTaxi(0x8, 40.0f, 0.0f);
        testing::internal::CaptureStdout();
        for (const auto& [t, vehicle] : c.Ticks) {
            // Set before the tick, so the probe sees the boarding or the drop at that same time.
            Host.Vehicle = vehicle;
            TickAt(t);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(Probe.Done()) << c.Name;
        EXPECT_NE(out.find(c.Line), std::string::npos) << c.Name << "\n" << out;
        EXPECT_EQ(Host.Code, c.Code) << c.Name;
        EXPECT_DOUBLE_EQ(Drive.CloseAt, c.CloseAt) << c.Name;
        if (c.Code == 0) {
            EXPECT_NE(out.find("[autotaxi] aboard the cab - RideStateMsg confirms the walk-in"), std::string::npos);
            EXPECT_EQ(Status.StepName(), "DROPPED AT THE KERB - PASS");
        }
    }
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
