#pragma once

#include <cstdint>
#include <limits>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/world/IChunkSource.hpp"

namespace Kestrelmoor::Client::Physics {

// The local player: a 1.8 x 7 x 1.8 voxel box that walks, sprints, jumps, swims, climbs ledges
// and, in the fly modes, flies. Each fixed step turns one step of input into a velocity and moves
// the box with VoxelPhysics. Main thread only.
class PlayerController {
public:
    static constexpr float WalkSpeed = 16.0f;
    static constexpr float SprintSpeed = 28.0f;
    static constexpr float SwimSpeed = 14.0f;
    static constexpr float SwimSprintSpeed = 20.0f;
    static constexpr float ClimbMaxSpeed = 14.0f;
    static constexpr float FlyBaseSpeed = 16.0f;
    static constexpr float Gravity = 80.0f;
    static constexpr float TerminalSpeed = 160.0f;
    static constexpr float JumpSpeed = 24.0f;
    static constexpr float ClimbSpeed = 26.0f;
    // Water depth at the feet at which swimming starts, and below which it stops again.
    static constexpr float SwimStartDepth = 3.2f;
    static constexpr float SwimStopDepth = 2.6f;
    // Swimming up stops with the feet this far below the surface (the eye 0.9 above it).
    static constexpr float SwimFeetBelowSurface = 5.5f;
    static constexpr float SwimVerticalSpeed = 14.0f;
    static constexpr float SinkSpeed = 3.0f;
    static constexpr float SwimLookPitch = 0.35f;
    // A swimmer reaches for a ledge only in water up to this depth.
    static constexpr float SwimClimbDepth = 7.0f;
    // How far above the base (the feet, or the water surface when swimming) a ledge may be.
    static constexpr float LedgeReach = 4.5f;
    static constexpr float EyeHeight = 6.4f;
    static constexpr float BodyCentreHeight = 3.5f;

    // 0 walking physics; 1, 2, 3 flying with speed multiplier 1, 20, 60.
    std::int32_t FlyMode = 0;
    // The height being climbed up to; NaN when not climbing.
    float ClimbTargetY = std::numeric_limits<float>::quiet_NaN();
    // Body heading in radians, atan2(-dx, -dz) of the last walking direction.
    float Yaw = 0.0f;
    // In a fly mode, move without collisions.
    bool NoClip = false;
    bool Grounded = false;
    bool Swimming = false;
    bool IsWalking = false;
    bool WallContact = false;
    // The centre of the box's bottom face.
    glm::vec3 Feet{0.0f};
    // Voxels per second.
    glm::vec3 Velocity{0.0f};

    PlayerController() = default;
    explicit PlayerController(const glm::vec3& feet) : Feet(feet) {}

    glm::vec3 EyePosition() const { return Feet + glm::vec3(0.0f, EyeHeight, 0.0f); }
    glm::vec3 BodyCenter() const { return Feet + glm::vec3(0.0f, BodyCentreHeight, 0.0f); }
    bool Climbing() const { return ClimbTargetY == ClimbTargetY; }

    static float SpeedMultiplier(std::int32_t mode);

    // One fixed step. `move` is the input (x right, y forward; only directions and lengths up to 1
    // count), `yaw` the camera yaw, `maxSpeed` a cap on the horizontal speed, `waterSurface` the
    // height of the water surface at the feet column (-infinity without water) and `pitch` the
    // camera pitch with looking up positive. Returns the new Grounded.
    bool Update(World::IChunkSource& world, float dt, const glm::vec2& move, float yaw, bool sprint, bool up, bool down,
                float maxSpeed, float waterSurface, float pitch);

    struct Ledge {
        bool Found = false;
        float LedgeY = 0.0f;
        friend bool operator==(const Ledge&, const Ledge&) = default;
    };

    // A ledge 1.5 or else 2.5 voxels ahead along the horizontal part of `direction`: the top of the
    // highest solid voxel of that column between the feet and topY - 1 with seven free voxels above.
    static Ledge FindClimbableLedgeAhead(World::IChunkSource& world, const glm::vec3& feet, const glm::vec3& direction,
                                         float topY);

    // Both place the feet and stop every motion: a teleport, or a rider carried by a vehicle or lift.
    void TeleportTo(const glm::vec3& position);
    void AttachTo(const glm::vec3& position);
    // Holds the player in place while the ground around it is not loaded.
    void FreezeForLoading();

private:
    void Place(const glm::vec3& position);
};

} // namespace Kestrelmoor::Client::Physics
