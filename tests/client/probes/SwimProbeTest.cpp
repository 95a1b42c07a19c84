#include "client/probes/SwimProbe.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "client/probes/ProbeStatus.hpp"
#include "fixtures/FakeProbeHost.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

using WorldGen::Outdoor::ColumnSample;

ColumnSample Water(std::int32_t ground, std::int32_t water)
{
    ColumnSample c;
    c.Ground = ground;
    c.WaterY = water;
    return c;
}

ColumnSample Dry(std::int32_t ground)
{
    ColumnSample c;
    c.Ground = ground;
    return c;
}

// A lake with its top water voxel at 0 filling 100 <= x < 140 (any z), land of one height around
// it, and optionally one column line x = stripX of another depth.
struct Lake {
    std::int32_t Depth = 10;
    std::int32_t BankGround = 4;
    std::int64_t StripX = -1;
    std::int32_t StripDepth = 10;

    ColumnSample operator()(std::int64_t x, std::int64_t /*z*/) const
    {
        if (x < 100 || x >= 140)
            return Dry(BankGround);
        return Water(-(x == StripX ? StripDepth : Depth), 0);
    }
};

TEST(SwimProbeTest, FindSwimSiteTakesTheFirstDirectionWithALowBankAndDeepWaterHalfWay)
{
    struct Case {
        const char* Name;
        Lake Field;
        bool Found;
        float EntryX;
        float ShoreX;
        float ShoreY;
    };
    // The feet stand at x = 120: the bank east is 20 voxels away (middle x = 130), west 22 (x = 109).
    const std::vector<Case> cases = {
        {"bank 4 above the surface (water level + 5)", {10, 4}, true, 130.5f, 142.5f, 5.0f},
        {"bank 5 above the surface", {10, 5}, false, 0, 0, 0},
        {"middle 5 deep: east refused, west taken", {10, 4, 130, 5}, true, 109.5f, 96.5f, 5.0f},
        {"middle 6 deep: east taken", {10, 4, 130, 6}, true, 130.5f, 142.5f, 5.0f},
        {"the lake 7 deep is not deep water", {7, 4}, false, 0, 0, 0},
        {"the lake 8 deep is", {8, 4}, true, 130.5f, 142.5f, 5.0f},
    };
    for (const Case& c : cases) {
        const SwimProbe::Search search = SwimProbe::FindSwimSite(c.Field, 120.4f, 0.7f);
        EXPECT_EQ(search.Found.Found, c.Found) << c.Name;
        if (!c.Found) {
            EXPECT_EQ(search.Found, SwimProbe::Site{}) << c.Name;
            EXPECT_EQ(search.Reason, "no deep water with a low (\u2264 chest above waterline) bank within 2400 voxels");
            continue;
        }
        EXPECT_EQ(search.Found.WaterLevel, 0) << c.Name;
        EXPECT_EQ(search.Found.Entry, glm::vec3(c.EntryX, 1.0f, 0.5f)) << c.Name;
        EXPECT_EQ(search.Found.Shore, glm::vec3(c.ShoreX, c.ShoreY, 0.5f)) << c.Name;
    }
}

TEST(SwimProbeTest, FindSwimSiteSearchesRingsOutwardFromTheFeet)
{
    // Feet on dry land 300 voxels west of the lake: the first ring that reaches it finds it.
    std::vector<std::int64_t> radii;
    const Lake lake;
    const auto columns = [&](std::int64_t x, std::int64_t z) { return lake(x, z); };
    const SwimProbe::Search search = SwimProbe::FindSwimSite(columns, -200.0f, 0.0f);
    ASSERT_TRUE(search.Found.Found);
    // The ring of radius 312 is the first past x = 100; its sample 0 lies at (112, 0), and the
    // west bank (x = 99, 13 voxels away: u = 14, middle x = 105) comes after east (x = 140, u = 28).
    EXPECT_EQ(search.Found.Entry, glm::vec3(126.5f, 1.0f, 0.5f));
    EXPECT_EQ(search.Found.Shore, glm::vec3(142.5f, 5.0f, 0.5f));
}

TEST(SwimProbeTest, TheBudgetRingMeasuresTheMovementOverThreeSteps)
{
    SwimProbe probe;
    for (const float y : {10.0f, 9.5f, 9.0f, 8.5f, 8.0f})
        probe.TrackSwimBudget({0.0f, y, 0.0f});
    EXPECT_FLOAT_EQ(probe.MaxStep(), 1.5f);
    probe.TrackSwimBudget({0.0f, 8.0f, 2.0f}); // 2 voxels sideways of (0, 9, 0), 1 down
    EXPECT_FLOAT_EQ(probe.MaxStep(), std::sqrt(5.0f));
}

// The player and the world as the probe sees them, set by the test; records what the probe did.
class FakeBody final : public SwimProbe::Body {
public:
    Reading Player;
    SwimProbe::ColumnSampler Field = Lake{};
    bool Synced = false;
    bool Frozen = false;
    std::vector<bool> FlyingSwitches;

    Reading Read() const override { return Player; }
    void SetFlying(bool on) override
    {
        FlyingSwitches.push_back(on);
        Player.Flying = on;
    }
    SwimProbe::ColumnSampler Columns() const override { return Field; }
    bool ClockSynced() const override { return Synced; }
    bool LoadingFreeze() const override { return Frozen; }
};

// A swim probe run against the lake: the player stands west of it at the start.
class SwimRun : public testing::Test {
protected:
    void SetUp() override { Reset(); }

    // A fresh run: the probe, the host, the panel and the player west of the lake's middle.
    void Reset()
    {
        Probe = SwimProbe{};
        Host = TestFixtures::FakeProbeHost{};
        Host.ProbeOptions.AutoSwim = true;
        Status = ProbeStatus{};
        Status.SetLineSink([](std::string_view, void*) {}, nullptr);
        Status.Begin("PROBE: SWIMMING", "PASS WHEN", 5, 0.0, SwimProbe::Budget);
        Body.Player = {};
        Body.Player.Feet = {120.0f, 20.0f, 0.0f};
        Body.FlyingSwitches.clear();
        Drive = {};
    }

    // One tick at time t with the player at (x, y, z); the feet also reach the host.
    void TickAt(double t)
    {
        Host.Clock = t;
        Host.Feet = Body.Player.Feet;
        Probe.Tick(Host, Status, Body, Drive);
    }
    // Ticks 60 times a second from `from` to `to` while `move` places the player each step.
    template <typename Move>
    void Run(double from, double to, Move move)
    {
        for (double t = from; t <= to; t += 1.0 / 60.0) {
            move(t);
            TickAt(t);
        }
    }
    // Through the drop to the start of the sink stage at t = 3.
    void DropIn()
    {
        TickAt(1.0);
        ASSERT_EQ(Probe.Phase(), 1);
        Body.Player.Feet = Host.Teleports.back();
        TickAt(3.0);
        ASSERT_EQ(Probe.Phase(), 2);
    }
    // Sinking at v for the five seconds of the sink stage, then one more tick.
    void Sink(float v)
    {
        Body.Player.Swimming = true;
        Body.Player.VelocityY = v;
        Body.Player.Feet.y = -4.0f;
        Run(3.0, 8.05, [](double) {});
    }
    // Both checked stages at the entry column without moving, on to the swim to the shore at t = 14.1.
    void SinkAndFloatInPlace()
    {
        Body.Player.Swimming = true;
        Body.Player.VelocityY = -3.0f;
        Body.Player.Feet = {130.5f, -4.5f, 0.5f};
        Body.Player.Eye = Body.Player.Feet + glm::vec3(0.0f, 6.4f, 0.0f);
        Run(3.0, 14.1, [](double) {});
    }
    // The rise stage: six seconds at feet y, eye 6.4 above.
    void FloatAt(float feetY)
    {
        Body.Player.Feet.y = feetY;
        Body.Player.Eye = Body.Player.Feet + glm::vec3(0.0f, 6.4f, 0.0f);
        Run(8.02, 14.05, [](double) {});
    }

    TestFixtures::FakeProbeHost Host;
    ProbeStatus Status;
    FakeBody Body;
    SwimProbe Probe;
    SwimProbe::Drive Drive;
};

TEST_F(SwimRun, OfflineTheProbeDropsThePlayerTwelveVoxelsAboveTheSurfaceWithALocalTeleportOnly)
{
    testing::internal::CaptureStdout();
    TickAt(1.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[swimprobe] site: entry (131,1) water Y 0, shore (143,5,1)\n"), std::string::npos) << out;
    ASSERT_EQ(Host.Teleports.size(), 1u);
    EXPECT_EQ(Host.Teleports[0], glm::vec3(130.5f, 13.0f, 0.5f));
    EXPECT_TRUE(Host.Sent.empty());
    EXPECT_EQ(Body.FlyingSwitches, std::vector<bool>{true});
    EXPECT_EQ(Probe.Phase(), 1);
    EXPECT_EQ(Status.StepIndex(), 2);

    // Held above the water while the destination streams in, then dropped 2 s after the teleport.
    Body.Frozen = true;
    TickAt(5.0);
    EXPECT_EQ(Probe.Phase(), 1);
    EXPECT_EQ(Status.Detail(), "STREAMING DESTINATION CHUNKS...");
    Body.Frozen = false;
    TickAt(5.1);
    EXPECT_EQ(Probe.Phase(), 2);
    EXPECT_EQ(Body.FlyingSwitches, (std::vector<bool>{true, false}));
}

TEST_F(SwimRun, OnlineTheSearchWaitsForTheJoinAndTheClockThenAsksTheServerToo)
{
    Host.ProbeOptions.ConnectHost = "127.0.0.1";
    Host.Connected = true;
    TickAt(1.0);
    Host.IsJoined = true;
    TickAt(1.1);
    EXPECT_EQ(Probe.Phase(), 0);
    Body.Synced = true;
    TickAt(1.2);
    EXPECT_EQ(Probe.Phase(), 1);
    ASSERT_EQ(Host.Sent.size(), 1u);
    EXPECT_EQ(Host.Teleports.size(), 1u);
}

TEST_F(SwimRun, NoSiteIsAPreconditionFailWithExitFive)
{
    Body.Field = [](std::int64_t, std::int64_t) { return Dry(3); };
    testing::internal::CaptureStderr();
    TickAt(1.0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[swimprobe] PRECONDITION FAIL - no deep water with a low (\u2264 chest above waterline) bank "
                   "within 2400 voxels\n");
    EXPECT_EQ(Host.Code, 5);
    EXPECT_EQ(Host.Closes, 1);
}

TEST_F(SwimRun, TheSinkVelocityMustLieBetweenMinusFiveAndMinusAHalf)
{
    const std::vector<std::pair<float, bool>> cases = {{-0.5f, true},   {-5.0f, true},   {-3.0f, true},
                                                       {-0.49f, false}, {-5.01f, false}, {0.5f, false}};
    for (const auto& [v, passes] : cases) {
        Reset();
        DropIn();
        testing::internal::CaptureStderr();
        Sink(v);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Probe.Phase(), passes ? 3 : 2) << v;
        EXPECT_EQ(Host.Code, passes ? 0 : 3) << v;
        if (!passes) {
            EXPECT_NE(err.find("[swimprobe] FAIL - sink velocity " + Decimals(v, 2) +
                               " vox/s, expected a gentle buoyant sink near -3"),
                      std::string::npos)
                << err;
        }
    }
}

TEST_F(SwimRun, NeverSwimmingTenSecondsAfterTheDropFails)
{
    DropIn();
    testing::internal::CaptureStderr();
    Run(3.0, 12.9, [](double) {});
    EXPECT_EQ(Host.Code, 0);
    Run(13.0, 13.1, [](double) {});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[swimprobe] FAIL - never entered swim mode after the drop (feet Y 13.0, surface 1.0)\n");
    EXPECT_EQ(Host.Code, 3);
    EXPECT_EQ(Host.Closes, 1);
}

TEST_F(SwimRun, TheFloatCheckHoldsJumpAndAcceptsSixTenthsOfAVoxelAroundTheFloatLine)
{
    // The float line is the surface (1) less 5.5.
    const std::vector<std::pair<float, bool>> cases = {
        {-4.5f, true}, {-3.9f, true}, {-5.09f, true}, {-3.85f, false}, {-5.2f, false}};
    for (const auto& [feet, passes] : cases) {
        Reset();
        DropIn();
        Sink(-3.0f);
        ASSERT_EQ(Probe.Phase(), 3);
        EXPECT_TRUE(Drive.JumpHeld); // held through the rise stage
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        FloatAt(feet);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Probe.Phase(), passes ? 4 : 3) << feet;
        EXPECT_EQ(Host.Code, passes ? 0 : 3) << feet;
        const std::string expected =
            passes ? "[swimprobe] float OK - feet " + Decimals(feet, 2) + " on the -4.50 float line"
                   : "[swimprobe] FAIL - not floating at the waterline: feet " + Decimals(feet, 2);
        EXPECT_NE((passes ? out : err).find(expected), std::string::npos) << out << err;
    }
}

TEST_F(SwimRun, AnEyeUnderTheSurfaceFailsTheFloat)
{
    DropIn();
    Sink(-3.0f);
    Body.Player.Feet.y = -4.5f;
    Body.Player.Eye = {120.0f, 0.9f, 0.0f};
    testing::internal::CaptureStderr();
    Run(8.02, 14.05, [](double) {});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[swimprobe] FAIL - not floating at the waterline: feet -4.50 (float line -4.50), eye 0.90 vs "
                   "surface 1.00\n");
}

TEST_F(SwimRun, ClimbingOutPassesAndTheLargestFiftyMillisecondStepDecidesTheExitCode)
{
    // The swim to the bank moves 0.1 per step; the last movement onto the bank, after three steps
    // standing, is the largest one over 50 ms.
    const std::vector<std::tuple<float, const char*, int>> cases = {{1.6f, "NO RUBBER-BAND", 0},
                                                                    {1.61f, "OVER BUDGET", 3}};
    for (const auto& [lastStep, verdict, code] : cases) {
        Reset();
        Host.ProbeOptions.ScreenshotPath = "d/s.bmp";
        DropIn();
        SinkAndFloatInPlace();
        ASSERT_EQ(Probe.Phase(), 4);
        EXPECT_TRUE(Drive.ShotRequested); // the float picture
        Drive.ShotRequested = false;

        const glm::vec3 bank{142.5f, 5.0f, 0.0f};
        double t = 14.1;
        testing::internal::CaptureStdout();
        while (Body.Player.Feet != bank) {
            const glm::vec3 to = bank - Body.Player.Feet;
            const float length = glm::length(to);
            Body.Player.Feet = length <= 0.1f ? bank : Body.Player.Feet + to * (0.1f / length);
            TickAt(t += 1.0 / 60.0);
            EXPECT_NE(Drive.MoveInput, (std::array<float, 2>{0.0f, 0.0f}));
        }
        for (int i = 0; i < 3; ++i)
            TickAt(t += 1.0 / 60.0);
        EXPECT_EQ(Probe.Phase(), 4);
        Body.Player.Swimming = false;
        Body.Player.Grounded = true;
        Body.Player.Feet.z += lastStep;
        TickAt(t += 1.0 / 60.0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FLOAT_EQ(Probe.MaxStep(), lastStep);
        EXPECT_EQ(Probe.Phase(), 5);
        EXPECT_EQ(Host.Code, code);
        EXPECT_NE(out.find("[swimprobe] PASS - sank slow, floated at the waterline, climbed out at (142.5,5.0," +
                           Decimals(lastStep, 1) + "); max 50 ms step " + Decimals(lastStep, 2) +
                           " vox vs server budget 1.60 - " + verdict + "\n"),
                  std::string::npos)
            << out;
        EXPECT_TRUE(Drive.ShotRequested);
        EXPECT_DOUBLE_EQ(Drive.CloseAt, t + 3.0);
        EXPECT_EQ(Status.StepName(), "CLIMBED OUT - PASS");
        // The window closes three seconds later.
        TickAt(t + 3.1);
        EXPECT_EQ(Host.Closes, 1);
    }
}

TEST_F(SwimRun, NoClimbOutTwentyFiveSecondsAfterHeadingForTheShoreFails)
{
    DropIn();
    SinkAndFloatInPlace();
    ASSERT_EQ(Probe.Phase(), 4);
    testing::internal::CaptureStderr();
    Run(14.1, 38.9, [](double) {});
    EXPECT_EQ(Host.Code, 0);
    Run(38.9, 39.5, [](double) {});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[swimprobe] FAIL - NOT PROGRESSING: no climb-out within 25 s, feet (130.5,-4.5,0.5) shore "
                   "(143,5,1)\n");
}

TEST_F(SwimRun, ARunNotPassedAfterOneHundredFiftySecondsFails)
{
    Body.Field = [](std::int64_t, std::int64_t) { return Dry(3); };
    Host.ProbeOptions.ConnectHost = "127.0.0.1"; // never joined: the search waits
    testing::internal::CaptureStderr();
    TickAt(150.0);
    EXPECT_EQ(Host.Code, 0);
    TickAt(150.02);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[swimprobe] FAIL - incomplete within 150 s (phase=0)\n");
    EXPECT_EQ(Host.Code, 3);
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
