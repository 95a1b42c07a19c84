/*
 * Checks the camera flight into the world: how high its arc must rise, where the camera is at a
 * given time, and how long the flight lasts. RequiredLift gives the uncapped demand from the
 * distance and the heights under the line; Between limits that demand and derives the duration
 * from the distance between the eyes. Sample then eases along the straight line and adds the arc
 * to the eye but not to the target.
 */
#include "client/boot/JoinFlight.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

TEST(JoinFlightTest, RequiredLiftFromDistanceAndFromTheSamplesUnderTheLine)
{
    std::vector<float> flat(33, 0.0f);
    std::vector<float> tower = flat;
    tower[16] = 200.0f; // 100 above the line (at 100) at the middle sample
    std::vector<float> nearStart = flat;
    nearStart[1] = 200.0f;
    std::vector<float> ends = flat;
    ends.front() = ends.back() = 5000.0f;
    struct Case {
        const char* Name;
        glm::vec3 From, To;
        std::optional<std::vector<float>> Heights;
        float Lift;
    };
    // The arc at fraction s rises by lift * sin(pi * s), so an obstacle near an end needs far more
    // lift. Sample 1 of 33 is at s = 1/32, and its 140 voxels become about 1428. That exceeds the
    // 320 limit because RequiredLift does not cap.
    const float sinStep = std::sin(std::numbers::pi_v<float> / 32.0f); // ≈ 0.098, above 0.05
    const std::vector<Case> cases = {
        {"200 voxels over open ground", {0, 50, 0}, {200, 50, 0}, flat, 24.0f},
        {"200 voxels, no samples", {0, 50, 0}, {200, 50, 0}, std::nullopt, 24.0f},
        {"1000 voxels, capped distance lift", {0, 100, 0}, {1000, 100, 0}, flat, 48.0f},
        {"1000 voxels with a tower at the middle", {0, 100, 0}, {1000, 100, 0}, tower, 140.0f},
        {"the first interior sample of 33 counts", {0, 100, 0}, {1000, 100, 0}, nearStart, 140.0f / sinStep},
        {"the end samples never count", {0, 100, 0}, {1000, 100, 0}, ends, 48.0f},
        {"three samples: only the middle", {0, 100, 0}, {1000, 100, 0}, std::vector<float>{5000, 200, 5000}, 140.0f},
        {"two samples are not enough", {0, 100, 0}, {1000, 100, 0}, std::vector<float>{5000, 5000}, 48.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const float lift =
            c.Heights ? JoinFlight::RequiredLift(c.From, c.To, *c.Heights) : JoinFlight::RequiredLift(c.From, c.To, {});
        EXPECT_NEAR(lift, c.Lift, 1e-3f * c.Lift);
    }
}

TEST(JoinFlightTest, SampleIsExactAtBothEndsAndRaisedInTheMiddle)
{
    const JoinFlight::Pose start{{0, 100, 0}, {10, 90, 10}};
    const JoinFlight::Pose end{{400, 20, -200}, {402, 18, -198}};
    const JoinFlight flight(start, end, 4.0f, 60.0f);
    // Times before the start hold the start pose.
    for (const double t : {-1.0, 0.0}) {
        const JoinFlight::Pose pose = flight.Sample(t);
        EXPECT_EQ(pose.Eye, start.Eye);
        EXPECT_EQ(pose.Target, start.Target);
    }
    // Equality is exact here too, although the float sine of pi is not quite zero, so the flight
    // ends without a small jump.
    for (const double t : {4.0, 9.0}) {
        const JoinFlight::Pose pose = flight.Sample(t);
        EXPECT_EQ(pose.Eye, end.Eye);
        EXPECT_EQ(pose.Target, end.Target);
    }
    // Half way in time is half way along (smootherstep(0.5) = 0.5), with the whole lift.
    const JoinFlight::Pose middle = flight.Sample(2.0);
    EXPECT_NEAR(middle.Eye.x, 200.0f, 1e-3f);
    // The straight line is at 60 half way between 100 and 20; the other 60 is the lift.
    EXPECT_NEAR(middle.Eye.y, 60.0f + 60.0f, 1e-3f);
    EXPECT_NEAR(middle.Eye.z, -100.0f, 1e-3f);
    EXPECT_NEAR(middle.Target.y, 54.0f, 1e-3f); // no lift on the target
    // A quarter in time is less than a quarter along: the flight eases out of the start.
    const JoinFlight::Pose early = flight.Sample(1.0);
    // smootherstep(0.25) is 6/1024 - 15/256 + 10/64 = 0.103515625, which puts the eye at about
    // 41.4 of 400.
    EXPECT_NEAR(early.Eye.x, 400.0f * 0.103515625f, 1e-2f);
    EXPECT_FALSE(flight.Done(3.999));
    EXPECT_TRUE(flight.Done(4.0));
}

TEST(JoinFlightTest, TheShellsFlightsLastByDistanceWithinTheirLimits)
{
    struct Case {
        float Distance;
        float Seconds;
    };
    // At 170 voxels per second, 595, 850 and 1530 give 3.5, 5 and 9 seconds directly. 255 would
    // take 1.5 and is raised to 3.5; 1700 would take 10 and is cut to 9.
    for (const Case& c : {Case{255, 3.5f}, Case{595, 3.5f}, Case{850, 5.0f}, Case{1530, 9.0f}, Case{1700, 9.0f}}) {
        const JoinFlight flight = JoinFlight::Between({{0, 0, 0}, {0, 0, 0}}, {{0, 0, c.Distance}, {0, 0, 0}}, {});
        EXPECT_NEAR(flight.Duration(), c.Seconds, 1e-4f) << c.Distance;
    }
    // A demanded lift beyond 320 is capped.
    const std::vector<float> tower = {0, 1000, 0};
    EXPECT_FLOAT_EQ(JoinFlight::Between({{0, 0, 0}, {}}, {{1000, 0, 0}, {}}, tower).ArcLiftVoxels(), 320.0f);
}

} // namespace
} // namespace Kestrelmoor::Client
