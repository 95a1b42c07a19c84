/*
 * Checks how ProbeSteering turns a feet position and a target into movement input, and a position
 * into a teleport request counted in 1/256 voxel. The yaw test turns the input back into a world
 * direction with WorldDirection, so it catches a wrong sign or axis and not just a wrong length.
 * The last test also sends a request through a fake host, first without and then with a
 * connection.
 */
#include "client/probes/ProbeSteering.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/FakeProbeHost.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

// The player update's turn of an input (x, y) into a world direction for a camera at yaw ψ.
std::array<float, 2> WorldDirection(std::array<float, 2> input, float yaw)
{
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    // At yaw 0 an input of (0, 1) becomes (0, -1), so forward is -Z, and (1, 0) stays (1, 0), so
    // right is +X.
    return {input[0] * c - input[1] * s, -input[0] * s - input[1] * c};
}

TEST(ProbeSteeringTest, InputTowardWalksStraightAtTheTargetForAnyYaw)
{
    const glm::vec3 feet{10.0f, 5.0f, -4.0f};
    const std::vector<glm::vec3> targets = {{13.0f, 0.0f, 0.0f}, {10.0f, 90.0f, -40.0f}, {-20.0f, 5.0f, -4.0f}};
    // 7.0 is more than a full turn and -2.2 is negative: callers need not normalise the yaw first.
    const std::vector<float> yaws = {0.0f, 0.5f, std::numbers::pi_v<float> / 2.0f, 3.0f, -2.2f, 7.0f};
    for (const glm::vec3& target : targets)
        for (const float yaw : yaws) {
            const std::array<float, 2> input = ProbeSteering::InputToward(feet, target, yaw);
            EXPECT_NEAR(std::hypot(input[0], input[1]), 1.0f, 1e-5f); // full input
            const std::array<float, 2> walk = WorldDirection(input, yaw);
            const float dx = target.x - feet.x;
            const float dz = target.z - feet.z;
            const float length = std::hypot(dx, dz);
            EXPECT_NEAR(walk[0], dx / length, 1e-5f) << yaw;
            EXPECT_NEAR(walk[1], dz / length, 1e-5f) << yaw;
        }
    // At yaw 0 the camera looks down -Z: a target straight ahead there is pure forward input.
    const std::array<float, 2> ahead = ProbeSteering::InputToward(feet, {10.0f, 0.0f, -30.0f}, 0.0f);
    EXPECT_NEAR(ahead[0], 0.0f, 1e-6f);
    EXPECT_NEAR(ahead[1], 1.0f, 1e-6f);
}

TEST(ProbeSteeringTest, NoInputWithinThreeTenthsOfAVoxel)
{
    const glm::vec3 feet{1.0f, 2.0f, 3.0f};
    EXPECT_EQ(ProbeSteering::InputToward(feet, feet, 1.0f), (std::array<float, 2>{0.0f, 0.0f}));
    // Height alone never counts.
    EXPECT_EQ(ProbeSteering::InputToward(feet, {1.2f, 50.0f, 3.2f}, 1.0f), (std::array<float, 2>{0.0f, 0.0f}));
    // 0.31 along x is just past the limit, while the offset (0.2, 0.2) above has length 0.283 and
    // stays within it.
    EXPECT_NE(ProbeSteering::InputToward(feet, {1.31f, 2.0f, 3.0f}, 1.0f), (std::array<float, 2>{0.0f, 0.0f}));
}

TEST(ProbeSteeringTest, TeleportRequestsTruncateTowardZeroAndCarryCodeEight)
{
    const auto request = ProbeSteering::TeleportRequest({1.5f, -2.75f, -0.001f});
    // 1.5 * 256 = 384 and -2.75 * 256 = -704, while -0.001 * 256 = -0.256 becomes 0, where
    // flooring would give -1.
    EXPECT_EQ(request.X, 384);
    EXPECT_EQ(request.Y, -704);
    EXPECT_EQ(request.Z, 0);
    EXPECT_EQ(request.Code, 8);
    // The scaled value is far outside the 64-bit range, where a plain float-to-integer cast is
    // undefined, so the conversion has to clamp.
    const auto far = ProbeSteering::TeleportRequest({std::numeric_limits<float>::max(), 0.0f, 0.0f});
    EXPECT_EQ(far.X, std::numeric_limits<std::int64_t>::max());

    TestFixtures::FakeProbeHost host;
    EXPECT_FALSE(ProbeSteering::SendTeleportRequest(host, {1.0f, 2.0f, 3.0f})); // no network client
    host.Connected = true;
    EXPECT_TRUE(ProbeSteering::SendTeleportRequest(host, {1.0f, 2.0f, 3.0f}));
    ASSERT_EQ(host.Sent.size(), 1u);
    EXPECT_NE(host.Sent[0].find("X = 256, Y = 512, Z = 768, Code = 8"), std::string::npos) << host.Sent[0];
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
