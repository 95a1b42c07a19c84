/*
 * Turns a target point into a camera-relative unit input for walking, or into a teleport request
 * handed to the host.
 */
#include "client/probes/ProbeSteering.hpp"

#include <cmath>

#include "client/config/WireUnits.hpp"
#include "client/probes/ProbeHost.hpp"

namespace Kestrelmoor::Client::Probes {

std::array<float, 2> ProbeSteering::InputToward(const glm::vec3& feet, const glm::vec3& target, float yaw)
{
    float dx = target.x - feet.x;
    float dz = target.z - feet.z;
    const float squared = dx * dx + dz * dz;
    // 0.09 is ArrivedRadius squared; returning here also keeps a zero length out of the division
    // below.
    if (squared < 0.09f)
        return {0.0f, 0.0f};
    const float length = std::sqrt(squared);
    dx /= length;
    dz /= length;
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    // At yaw 0 a target towards negative z gives (0, 1), forward, and one towards positive x gives
    // (1, 0).
    return {dx * c - dz * s, -dx * s - dz * c};
}

Protocol::Messages::TeleportRequestMsg ProbeSteering::TeleportRequest(const glm::vec3& point)
{
    Protocol::Messages::TeleportRequestMsg request;
    request.X = ToWireUnits(point.x);
    request.Y = ToWireUnits(point.y);
    request.Z = ToWireUnits(point.z);
    request.Code = TeleportCode;
    return request;
}

bool ProbeSteering::SendTeleportRequest(ProbeHost& host, const glm::vec3& point)
{
    return host.Send(TeleportRequest(point));
}

} // namespace Kestrelmoor::Client::Probes
