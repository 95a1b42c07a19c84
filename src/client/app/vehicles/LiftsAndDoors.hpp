#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/app/LiftFloorControls.hpp"
#include "client/app/vehicles/LiftCaller.hpp"

namespace Kestrelmoor::Protocol {
class INetMessage;
}

namespace Kestrelmoor::Client {

struct AppState;
struct BuiltWorld;
struct ClientOptions;
class ServerLink;
class ShellServices;
class WorldAccess;

namespace Physics {
class PlayerController;
}

// The lifts and building doors around the player, once per fixed step: the lifts become invisible
// barriers for the player's physics (closed landing doors, the floor of a standing car), a lift
// door the player stands at can call a car, and the door animator is fed the player and the
// people around. While the player rides a lift, the lift panel picks a destination floor and
// commits it to the server, and the rider walks inside the car. Also the small motion routines the
// ride handling shares. Main thread.
class LiftsAndDoors final : public LiftFloorControls, public LiftCaller {
public:
    // A lift door this close (the larger of |dx| and |dz|, voxels) can call a car.
    static constexpr float CallReach = 6.0f;
    // A rider keeps this far from the car's walls, and may step this far out of an open door.
    static constexpr float WallMargin = 0.9f;
    static constexpr float DoorStepOut = 3.0f;
    static constexpr double InterpolationDelay = 0.1;

    // The current world's lifts and doors, the connection for the lift verbs, and the clock and
    // toasts of the shell.
    LiftsAndDoors(const ClientOptions& options, AppState& state, WorldAccess& world, ServerLink& link,
                  ShellServices& shell);

    // `GameApp.UpdateLiftsAndDoors`: once per fixed step, before the player moves.
    void UpdateLiftsAndDoors(float dt);

    // `GameApp.AdjustLiftFloor`: moves the panel's floor by delta with wrap-around, while riding a
    // lift the world knows.
    void AdjustLiftFloor(std::int32_t delta) override;
    // `GameApp.CommitLiftFloor`: the selected floor as the ridden lift's destination.
    void CommitLiftFloor() override;
    // `GameApp.SendLiftCall`: a car to the lift door the player stands at.
    void SendLiftCall() override;

    // The fixed step's lift rider: walks the rider inside the ridden car and attaches the feet to
    // it. False when the world does not know the lift (the rider is then held).
    bool MoveLiftRider(glm::vec2 move, bool sprint, float dt);

    // The floor of the lift door the player stands at (valid while the lift-call flag is set).
    std::int32_t CallPointFloor() const { return m_callPointFloor; }

    // `GameApp.ClampLiftAxis`: a rider's position along one axis of the car, within 0.9 of both
    // walls, or up to 3 voxels out through a door open on that axis.
    static float ClampLiftAxis(float position, float span, bool doorOpen, bool doorLowSide);
    // `GameApp.UpdateAvatarYawFromMove`: the avatar faces its camera-relative movement.
    static void UpdateAvatarYawFromMove(Physics::PlayerController& player, glm::vec2 move, float cameraYaw);
    // `GameApp.LerpAngle`: t of the way from a to b along the shorter arc.
    static float LerpAngle(float a, float b, float t);
    // The world direction of a camera-relative movement (x strafe, y forward): (x, z).
    static glm::vec2 WorldDirection(glm::vec2 move, float cameraYaw);
    // One step of a rider's walk in world x and z: that direction normalised, at the riders'
    // walking speed (running when sprinting); zero without movement.
    static glm::vec2 WalkStep(glm::vec2 move, float cameraYaw, bool sprint, float dt);

private:
    const ClientOptions& m_options;
    AppState& m_state;
    WorldAccess& m_world;
    ServerLink& m_link;
    ShellServices& m_shell;
    std::int32_t m_callPointFloor = 0;
    std::vector<glm::vec3> m_actorPositions;
};

} // namespace Kestrelmoor::Client
