#pragma once

#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/world/IChunkSource.hpp"

namespace Kestrelmoor::Client::Rendering {

// The player's camera: a boom that hangs from Target at Yaw and Pitch with the eye at its end.
// A boom that would pass through solid voxels is shortened at once and grows back smoothly when
// the way is clear; the same angles give the first-person view. Views carry rotation only
// (positions go to the GPU relative to the eye). Matrices are in GLM's column-vector form of the
// row-vector matrices they stand for. Main thread only.
class OrbitCamera {
public:
    static constexpr float MinPitch = -1.35f;
    static constexpr float MaxPitch = 1.5f;
    static constexpr float MinDistance = 8.0f;
    static constexpr float MaxDistance = 160.0f;
    static constexpr float ZoomFactor = 1.15f;
    static constexpr float MinDistanceTolerance = 8.001f;
    static constexpr float TwoPi = 6.2831855f;
    static constexpr float BoomMarchStart = 1.0f;
    static constexpr float BoomMarchStep = 0.5f;
    static constexpr float SideRaySpread = 0.3f;
    static constexpr float BoomRegrowSpeed = 60.0f;

    float Yaw = 0.0f;
    float Pitch = 0.45f;
    // The wanted boom length.
    float Distance = 28.0f;
    // The boom length used last (after collision and smoothing); 0 or less before the first eye.
    float BoomLength = 0.0f;
    bool Collision = true;
    // The point the boom hangs from, in absolute world voxels.
    glm::vec3 Target{0.0f};

    // Yaw wraps with a remainder that keeps its sign; pitch is clamped.
    void Orbit(float deltaYaw, float deltaPitch);
    void SetLookAngles(float yaw, float pitch);
    // Yaw taken as given (not wrapped); distance clamped when given.
    void SetPose(float yaw, float pitch, std::optional<float> distance = std::nullopt);
    float SnapYaw(float delta);
    // Positive steps move in by 1.15 each.
    void Zoom(float steps);
    bool AtMinDistance() const { return Distance <= MinDistanceTolerance; }

    // The unit vector from the target toward the eye.
    glm::vec3 BoomDirection() const;

    // The eye in absolute world voxels, the boom tested against the resident voxels of `world`.
    // `sideFactor` is the tangent of half the horizontal field of view (it spreads the side rays
    // that let thin obstacles pass); `frameSeconds` paces the regrowth of a shortened boom.
    glm::vec3 Eye(World::IChunkSource& world, float sideFactor, float frameSeconds);

    // Rotation-only look-at from the eye toward Target, world up (0, 1, 0).
    glm::mat4 ViewFromEye(const glm::vec3& eye) const;
    // Rotation-only view looking the same way as the orbit view.
    glm::mat4 FirstPersonView() const;

    // The rotation-only view whose backward axis (from the looked-at point toward the eye) is given.
    static glm::mat4 ViewFromBackward(const glm::vec3& backward);
};

} // namespace Kestrelmoor::Client::Rendering
