/*
 * Advances the player by one step: input and water depth choose a velocity, a climb may override
 * its vertical part, and VoxelPhysics sweeps the box through the world. The contact flags from
 * that sweep are kept and steer the next step, deciding whether a jump, a step up or a climb can
 * begin. Flying skips swimming, gravity and climbing, and with NoClip the sweep as well.
 */
#include "client/physics/PlayerController.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "client/physics/Aabb.hpp"
#include "client/physics/VoxelPhysics.hpp"
#include "core/IntMath.hpp"

namespace Kestrelmoor::Client::Physics {

namespace {

// Marks "not climbing": Climbing() compares the target with itself, which is false only for NaN.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

// Modes other than 2 and 3 get 1, so mode 3 flies at 16 * 60 = 960 voxels per second.
float PlayerController::SpeedMultiplier(std::int32_t mode)
{
    if (mode == 2)
        return 20.0f;
    if (mode == 3)
        return 60.0f;
    return 1.0f;
}

bool PlayerController::Update(World::IChunkSource& world, float dt, const glm::vec2& move, float yaw, bool sprint,
                              bool up, bool down, float maxSpeed, float waterSurface, float pitch)
{
    IsWalking = move.x != 0.0f || move.y != 0.0f;
    const bool flying = FlyMode != 0;
    const float flySpeed = FlyBaseSpeed * SpeedMultiplier(FlyMode);

    // Hysteresis: a swimmer keeps swimming in shallower water than it takes to start.
    const float depth = waterSurface - Feet.y;
    // At a depth of 3.0 a swimmer goes on swimming, but a walker does not start.
    Swimming = !flying && depth >= (Swimming ? SwimStopDepth : SwimStartDepth);

    glm::vec3 direction(0.0f);
    if (IsWalking) {
        const float s = std::sin(yaw);
        const float c = std::cos(yaw);
        // At yaw 0 forward input moves toward -z and right input toward +x.
        direction = glm::normalize(glm::vec3(move.x * c - move.y * s, 0.0f, -move.x * s - move.y * c));
        float speed = flying     ? flySpeed
                      : Swimming ? (sprint ? SwimSprintSpeed : SwimSpeed)
                                 : (sprint ? SprintSpeed : WalkSpeed);
        if (Climbing())
            speed = std::min(speed, ClimbMaxSpeed);
        speed = std::min(speed, maxSpeed);
        // Scaling after the caps keeps partial input proportional: sprinting at 28 with maxSpeed
        // 20 and input length 0.5 gives 10.
        speed *= std::min(1.0f, glm::length(move));
        Velocity.x = direction.x * speed;
        Velocity.z = direction.z * speed;
        // Inverts the rotation above for forward input: at yaw 0 the direction is (0, 0, -1) and
        // the heading is 0.
        Yaw = std::atan2(-direction.x, -direction.z);
    } else {
        // No sliding: letting go of the input stops at once.
        Velocity.x = 0.0f;
        Velocity.z = 0.0f;
    }

    if (flying) {
        Velocity.y = (up ? flySpeed : 0.0f) - (down ? flySpeed : 0.0f);
        // Returns before the sweep, so the contact flags and climb target are cleared here by
        // hand.
        if (NoClip) {
            Feet += Velocity * dt;
            Grounded = false;
            WallContact = false;
            ClimbTargetY = NaN;
            return Grounded;
        }
    } else if (Swimming) {
        // Without vertical input a swimmer slowly sinks; down wins over up, and both win over the
        // look direction.
        float target = -SinkSpeed;
        if (down)
            target = -SwimVerticalSpeed;
        else if (up)
            target = SwimVerticalSpeed;
        else if (move.y > 0.0f && std::fabs(pitch) > SwimLookPitch)
            target = SwimVerticalSpeed * std::sin(pitch); // swim where one looks
        // Closes a tenth of the gap per step at dt = 1/60. The cap of 1 stops a long step from
        // overshooting the target.
        Velocity.y += std::min(1.0f, 6.0f * dt) * (target - Velocity.y);
        // Rising stops with the feet 5.5 below the surface, so the eye rides just above it.
        if (Velocity.y > 0.0f && !Climbing())
            Velocity.y = std::min(Velocity.y, std::max(0.0f, (waterSurface - SwimFeetBelowSurface - Feet.y) / dt));
    } else {
        // Gravity applies in the same step, so at dt = 1/60 a jump leaves at about 22.7 rather
        // than 24.
        if (up && Grounded)
            Velocity.y = JumpSpeed;
        Velocity.y = std::max(Velocity.y - Gravity * dt, -TerminalSpeed);
    }

    if (!flying) {
        // WallContact and Grounded still hold the previous step's result here, so a climb starts
        // the step after the wall was touched.
        if (!Climbing() && IsWalking && WallContact && (Grounded || (Swimming && depth <= SwimClimbDepth))) {
            const float base = Swimming ? waterSurface : Feet.y;
            const Ledge ledge = FindClimbableLedgeAhead(world, Feet, direction, base + LedgeReach);
            // Ledges up to about one voxel high are left to the sweep's step-up.
            if (ledge.Found && ledge.LedgeY > Feet.y + 1.01f)
                ClimbTargetY = ledge.LedgeY;
        }
        if (Climbing()) {
            // The small margin carries the feet just past the ledge top; releasing the input also
            // ends the climb.
            if (IsWalking && Feet.y < ClimbTargetY + 0.05f)
                Velocity.y = ClimbSpeed;
            else
                ClimbTargetY = NaN;
        }
    }

    const float stepUp = flying ? 0.0f : (Grounded || Climbing()) ? 1.0f : 0.0f;
    const MoveResult r = VoxelPhysics::Move(world, Aabb::PlayerAt(Feet), Velocity * dt, stepUp);
    Feet = r.Box.Min + glm::vec3(Aabb::PlayerHalfWidth, 0.0f, Aabb::PlayerHalfWidth);
    Grounded = r.Landed;
    WallContact = r.HitX || r.HitZ;
    // Stopped by floor or ceiling, the box loses its vertical speed, and a climb blocked from
    // above is given up.
    if (r.HitY) {
        Velocity.y = 0.0f;
        ClimbTargetY = NaN;
    }
    if (Grounded)
        ClimbTargetY = NaN;
    return Grounded;
}

PlayerController::Ledge PlayerController::FindClimbableLedgeAhead(World::IChunkSource& world, const glm::vec3& feet,
                                                                  const glm::vec3& direction, float topY)
{
    const glm::vec3 h(direction.x, 0.0f, direction.z);
    const float lengthSquared = glm::dot(h, h);
    // Written as a negated comparison so that a NaN length is rejected too, as is a direction with
    // almost no horizontal part.
    if (!(lengthSquared >= 0.000001f))
        return {};
    // A voxel's top face is one above its index: topY 14.5 gives top 13, whose ledge at 14 is
    // within reach.
    const std::int64_t top = Core::SaturatingFloor<std::int64_t>(topY - 1.0f);
    const std::int64_t bottom = Core::SaturatingFloor<std::int64_t>(feet.y);
    if (top < bottom)
        return {};
    const glm::vec3 n = h / std::sqrt(lengthSquared);
    for (const float distance : {1.5f, 2.5f}) {
        const std::int64_t x = Core::SaturatingFloor<std::int64_t>(feet.x + n.x * distance);
        const std::int64_t z = Core::SaturatingFloor<std::int64_t>(feet.z + n.z * distance);
        // Scanning downward makes the first solid voxel the highest in range.
        for (std::int64_t y = top; y >= bottom; --y) {
            if (!world.IsSolidAt(x, y, z))
                continue;
            bool headroom = true;
            // Seven free voxels match the player's height of 7.
            for (std::int64_t k = 1; k <= 7 && headroom; ++k)
                headroom = !world.IsSolidAt(x, y + k, z);
            if (headroom)
                return {true, static_cast<float>(y + 1)};
            break; // the ledge is covered: try the next distance
        }
    }
    return {};
}

// Clearing Grounded means a jump must wait for a sweep to land the box again; Yaw and FlyMode are
// kept.
void PlayerController::Place(const glm::vec3& position)
{
    Feet = position;
    Velocity = glm::vec3(0.0f);
    Grounded = false;
    Swimming = false;
    ClimbTargetY = NaN;
}

void PlayerController::TeleportTo(const glm::vec3& position)
{
    Place(position);
}

void PlayerController::AttachTo(const glm::vec3& position)
{
    Place(position);
}

// Feet, Grounded and Swimming stay as they are, so movement resumes from the same state.
void PlayerController::FreezeForLoading()
{
    Velocity = glm::vec3(0.0f);
    IsWalking = false;
    ClimbTargetY = NaN;
}

} // namespace Kestrelmoor::Client::Physics
