/*
 * Keeps a camera on a boom around Target, with yaw, pitch and distance as its state. The input
 * methods change those values, and BoomDirection turns the angles into the unit vector from the
 * target towards the eye. Eye walks that vector through the voxel world to find how long the boom
 * may be, and remembers the length in BoomLength between calls. The view matrices hold rotation
 * only, so what they transform must already be relative to the eye.
 */
#include "client/rendering/OrbitCamera.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "core/IntMath.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

bool SolidIfReady(World::IChunkSource& world, const glm::vec3& p)
{
    // Flooring, unlike a plain cast, puts -0.5 in voxel -1 rather than 0.
    return world.IsSolidAtIfReady(Core::SaturatingFloor<std::int64_t>(p.x), Core::SaturatingFloor<std::int64_t>(p.y),
                                  Core::SaturatingFloor<std::int64_t>(p.z));
}

float ClampPitch(float pitch)
{
    return std::clamp(pitch, OrbitCamera::MinPitch, OrbitCamera::MaxPitch);
}

} // namespace

void OrbitCamera::Orbit(float deltaYaw, float deltaPitch)
{
    // fmod keeps the sign, so yaw stays between minus and plus one full turn: -7 becomes about
    // -0.717.
    Yaw = std::fmod(Yaw + deltaYaw, TwoPi);
    Pitch = ClampPitch(Pitch + deltaPitch);
}

void OrbitCamera::SetLookAngles(float yaw, float pitch)
{
    Yaw = std::fmod(yaw, TwoPi);
    Pitch = ClampPitch(pitch);
}

void OrbitCamera::SetPose(float yaw, float pitch, std::optional<float> distance)
{
    Yaw = yaw;
    Pitch = ClampPitch(pitch);
    if (distance)
        Distance = std::clamp(*distance, MinDistance, MaxDistance);
}

float OrbitCamera::SnapYaw(float delta)
{
    Yaw = std::fmod(Yaw + delta, TwoPi);
    return Yaw;
}

void OrbitCamera::Zoom(float steps)
{
    // Steps multiply the distance, so equal steps in and out cancel unless a limit was reached.
    Distance = std::clamp(Distance * std::pow(ZoomFactor, -steps), MinDistance, MaxDistance);
}

glm::vec3 OrbitCamera::BoomDirection() const
{
    const float cp = std::cos(Pitch);
    return {std::sin(Yaw) * cp, std::sin(Pitch), std::cos(Yaw) * cp};
}

// Changes BoomLength, so call it once per frame with that frame's time; an extra call would make
// the boom regrow faster.
glm::vec3 OrbitCamera::Eye(World::IChunkSource& world, float sideFactor, float frameSeconds)
{
    const glm::vec3 d = BoomDirection();
    const float wanted = Distance;
    if (!Collision) {
        BoomLength = wanted;
        return Target + d * wanted;
    }

    // Two rays beside the boom, spread across it by the view's width: an obstacle that only the
    // centre ray meets (a lamp post, a tree trunk) does not pull the camera in.
    const glm::vec3 across(std::cos(Yaw), 0.0f, -std::sin(Yaw));
    const float offset = wanted * SideRaySpread * sideFactor;
    const glm::vec3 a = glm::normalize(wanted * d - offset * across);
    const glm::vec3 b = glm::normalize(wanted * d + offset * across);

    float length = wanted;
    for (int k = 0;; ++k) {
        const float t = BoomMarchStart + BoomMarchStep * static_cast<float>(k);
        // Written as a negation so that a NaN distance also ends the loop.
        if (!(t <= wanted))
            break;
        if (!SolidIfReady(world, Target + d * t))
            continue;
        if (!SolidIfReady(world, Target + a * t) && !SolidIfReady(world, Target + b * t))
            continue;
        // Stops one voxel short of the hit, so a hit at t = 6 gives 5, but never nearer than 1.
        length = std::max(1.0f, t - 1.0f);
        break;
    }

    // Shorten at once, grow back at a steady speed.
    if (BoomLength <= 0.0f)
        BoomLength = wanted;
    BoomLength = std::min(BoomLength, wanted);
    if (length < BoomLength)
        BoomLength = length;
    else if (length > BoomLength)
        BoomLength = frameSeconds > 0.0f ? std::min(length, BoomLength + BoomRegrowSpeed * frameSeconds) : length;
    return Target + d * BoomLength;
}

glm::mat4 OrbitCamera::ViewFromBackward(const glm::vec3& backward)
{
    // The backward vector must be neither zero nor vertical, or an axis cannot be normalised.
    const glm::vec3 z = glm::normalize(backward);
    const glm::vec3 x = glm::normalize(glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), z));
    const glm::vec3 y = glm::cross(z, x);
    // Row-vector view: its columns are the right, up and backward axes, so in GLM's form the
    // rows are.
    glm::mat4 g(1.0f);
    for (int i = 0; i < 3; ++i) {
        // GLM indexes the column first, so this writes x along row 0.
        g[i][0] = x[i];
        g[i][1] = y[i];
        g[i][2] = z[i];
    }
    return g;
}

glm::mat4 OrbitCamera::ViewFromEye(const glm::vec3& eye) const
{
    return ViewFromBackward(eye - Target);
}

glm::mat4 OrbitCamera::FirstPersonView() const
{
    return ViewFromBackward(BoomDirection());
}

} // namespace Kestrelmoor::Client::Rendering
