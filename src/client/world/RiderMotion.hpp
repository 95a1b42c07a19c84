#pragma once

#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "simulation/FixedPos.hpp"
#include "simulation/VehicleInterior.hpp"

namespace Kestrelmoor::Client::World {

// A rider walking inside a vehicle or on its roof, in the vehicle's own frame (X across, Y up,
// Z along, voxels), and the way back to the world. Yaws are world yaws in radians (0 faces -Z).
class RiderMotion {
public:
    static constexpr float WalkSpeed = 16.0f;
    static constexpr float RunSpeed = 28.0f;
    // How far past the outer wall an open door bay lets the rider walk.
    static constexpr float DoorReach = 4.0f;

    // Walks inside: clamped to the floor box, except that an open door bay on the door side (0
    // both sides) lets the rider out. Returns whether the rider is now past the outer wall.
    static bool Step(glm::vec3& local, glm::vec2 input, float cameraYaw, float vehicleYaw, bool run, float dt,
                     const Simulation::VehicleInterior& interior, bool doorsOpen, std::int32_t doorSide);
    // Walks on the roof (no clamping). Returns whether the rider walked off its edge.
    static bool StepOnTop(glm::vec3& local, glm::vec2 input, float cameraYaw, float vehicleYaw, bool run, float dt,
                          const Simulation::VehicleInterior& interior);
    // The world point of a local position; undoes the rider frame's ToLocal.
    static glm::vec3 LocalToWorld(glm::vec3 vehiclePosition, float vehicleYaw, glm::vec3 local);

private:
    static void Move(glm::vec3& local, glm::vec2 input, float cameraYaw, float vehicleYaw, bool run, float dt);
};

// Where the camera looks while riding.
class RideView {
public:
    struct State {
        bool Active = false;
        glm::vec3 Position{0.0f};
    };
    static constexpr float RaiseVoxels = 6.0f;

    static glm::vec3 CameraTarget(const State& ride, glm::vec3 playerEye);
};

// The client's float positions and headings in the fixed units of the shared boarding rules.
class TransitBoarding {
public:
    // Each axis times 256 rounded half to even, saturated to 64 bits (NaN gives 0).
    static Simulation::FixedPos ToFixed(glm::vec3 voxels);
    // Radians brought into [0, 2 pi) in single precision, as milliradians rounded half to even;
    // 65535 when the value does not fit.
    static std::uint16_t ToYawMr(float radians);
};

} // namespace Kestrelmoor::Client::World
