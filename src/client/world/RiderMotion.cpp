/*
 * Moves a rider in the vehicle's own frame and converts positions and headings between floats and
 * fixed units. Step and StepOnTop both let Move apply the input, then set the height from the
 * interior and report whether the rider has left; only Step clamps the position. Interior sizes
 * are in 1/256 voxel, so they are divided by 256 before they meet the float position. LocalToWorld
 * turns by the vehicle's yaw in the opposite sense to Move, so the two must change together.
 */
#include "client/world/RiderMotion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace Kestrelmoor::Client::World {

namespace {

// A float as a 64-bit integer, truncated, saturating at the range (NaN gives 0).
std::int64_t RiderSaturatedInt(float v)
{
    // Casting NaN or an out-of-range float to an integer is undefined, so these cases are settled
    // first. The bound is 2^63, which a float holds exactly.
    if (std::isnan(v))
        return 0;
    if (v >= 9.2233720368547758e18f)
        return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18f)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

constexpr float RiderTwoPi = 6.2831855f;

} // namespace

void RiderMotion::Move(glm::vec3& local, glm::vec2 input, float cameraYaw, float vehicleYaw, bool run, float dt)
{
    // Normalizing a zero vector would divide by zero and spoil the position with NaN.
    if (input.x == 0.0f && input.y == 0.0f)
        return;
    const float s = std::sin(cameraYaw);
    const float c = std::cos(cameraYaw);
    glm::vec2 v{input.x * c - input.y * s, -input.x * s - input.y * c};
    // Only the input's direction counts: a diagonal is no faster and a half-pushed stick no
    // slower.
    v = glm::normalize(v) * (run ? RunSpeed : WalkSpeed) * dt;
    const float vs = std::sin(vehicleYaw);
    const float vc = std::cos(vehicleYaw);
    // Turns the world movement into the vehicle's frame. With equal camera and vehicle yaws, input
    // (0, 1) moves the rider along local -Z.
    local.x += v.x * vc - v.y * vs;
    local.z += v.x * vs + v.y * vc;
}

bool RiderMotion::Step(glm::vec3& local, glm::vec2 input, float cameraYaw, float vehicleYaw, bool run, float dt,
                       const Simulation::VehicleInterior& interior, bool doorsOpen, std::int32_t doorSide)
{
    Move(local, input, cameraYaw, vehicleYaw, run, dt);
    const float halfLength = static_cast<float>(interior.InnerHalfLength) / 256.0f;
    local.z = std::clamp(local.z, -halfLength, halfLength);
    local.y = static_cast<float>(interior.FloorUnits) / 256.0f;
    // Tested after Z is clamped, so the bay is looked up for the position the rider really takes.
    const bool inBay = interior.InDoorBay(RiderSaturatedInt(local.z * 256.0f));
    const float halfWidth = static_cast<float>(interior.HalfWidth) / 256.0f;
    const float innerHalfWidth = static_cast<float>(interior.InnerHalfWidth) / 256.0f;
    const bool open = inBay && doorsOpen;
    // A positive door side opens +X, a negative one -X. With a HalfWidth of 512 the open side
    // allows 2 + 4 = 6 voxels, and beyond 2 counts as out. Once the doors close, the same clamp
    // pulls the rider back to the inner wall.
    const float upper = open && doorSide >= 0 ? halfWidth + DoorReach : innerHalfWidth;
    const float lower = open && doorSide <= 0 ? -(halfWidth + DoorReach) : -innerHalfWidth;
    local.x = std::clamp(local.x, lower, upper);
    return std::abs(local.x) > halfWidth;
}

bool RiderMotion::StepOnTop(glm::vec3& local, glm::vec2 input, float cameraYaw, float vehicleYaw, bool run, float dt,
                            const Simulation::VehicleInterior& interior)
{
    Move(local, input, cameraYaw, vehicleYaw, run, dt);
    // Stands the rider one voxel above the ceiling. The edge lies half a voxel beyond HalfWidth
    // and one and a half beyond InnerHalfLength.
    local.y = static_cast<float>(interior.CeilingUnits + 256) / 256.0f;
    return std::abs(local.x) * 256.0f > static_cast<float>(interior.HalfWidth + 128) ||
           std::abs(local.z) * 256.0f > static_cast<float>(interior.InnerHalfLength + 384);
}

glm::vec3 RiderMotion::LocalToWorld(glm::vec3 vehiclePosition, float vehicleYaw, glm::vec3 local)
{
    const float s = std::sin(vehicleYaw);
    const float c = std::cos(vehicleYaw);
    return {vehiclePosition.x + local.x * c + local.z * s, vehiclePosition.y + local.y,
            vehiclePosition.z - local.x * s + local.z * c};
}

glm::vec3 RideView::CameraTarget(const State& ride, glm::vec3 playerEye)
{
    return ride.Active ? ride.Position + glm::vec3{0.0f, RaiseVoxels, 0.0f} : playerEye;
}

Simulation::FixedPos TransitBoarding::ToFixed(glm::vec3 voxels)
{
    // Rounding comes first because the conversion truncates: 0.999 gives 255.744 and must become
    // 256, not 255.
    const auto axis = [](float v) { return RiderSaturatedInt(std::nearbyint(v * 256.0f)); };
    return {axis(voxels.x), axis(voxels.y), axis(voxels.z)};
}

std::uint16_t TransitBoarding::ToYawMr(float radians)
{
    // The inner remainder can be negative; adding a turn and reducing again makes it positive, so
    // -1.5708 becomes 4.7124 and then 4712.
    const float a = std::fmod(std::fmod(radians, RiderTwoPi) + RiderTwoPi, RiderTwoPi);
    const float mr = std::nearbyint(a * 1000.0f);
    // Written as a negated range test so that NaN, which an infinite angle also produces, fails
    // it. Real headings end at 6283, so 65535 can't be one.
    if (!(mr >= -2147483648.0f && mr < 2147483648.0f))
        return 65535;
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(mr));
}

} // namespace Kestrelmoor::Client::World
