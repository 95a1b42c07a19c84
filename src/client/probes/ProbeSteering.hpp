#pragma once

#include <array>

#include <glm/vec3.hpp>

#include "protocol/Messages/TeleportRequestMsg.hpp"

namespace Kestrelmoor::Client::Probes {

class ProbeHost;

// How walking probes move the player: the movement input that walks it straight at a point, and
// the teleport request that places it. Pure, apart from the send.
class ProbeSteering {
public:
    // Closer than this (voxels, on the ground plane) the input is zero.
    static constexpr float ArrivedRadius = 0.3f;
    // The final byte of every teleport request of the client.
    static constexpr std::uint8_t TeleportCode = 8;

    // The camera-relative input (x strafe right, y forward) that the player update turns back into
    // the direction from `feet` to `target` for a camera at `yaw`; zero within 0.3 voxels.
    static std::array<float, 2> InputToward(const glm::vec3& feet, const glm::vec3& target, float yaw);

    // The request for a point: each coordinate × 256 truncated toward zero (saturating), code 8.
    static Protocol::Messages::TeleportRequestMsg TeleportRequest(const glm::vec3& point);
    // Sends it when there is a network client; false when there is none.
    static bool SendTeleportRequest(ProbeHost& host, const glm::vec3& point);
};

} // namespace Kestrelmoor::Client::Probes
