#pragma once

#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/Frustum.hpp"

namespace Kestrelmoor::Client {

namespace Physics {
class PlayerController;
}
namespace Rendering {
class OrbitCamera;
}
namespace World {
class IChunkSource;
}

// The frame's camera: where the eye is this frame and what it looks at. At the start of the
// frame's camera section the shell calls BeginFrame (the orbit camera's target eases toward the
// player, or the followed point), then Hold or HoldAtMenu when a camera flight or the title menu
// holds the view, then ComputeView for the eye, the view, the projection, their product and its
// frustum. The orbit camera itself (boom, collision, matrices) is OrbitCamera. Main thread only.
//
// Matrices are GLM's column-vector form of the row-vector matrices they stand for, so the
// view-projection (view x projection for row vectors) is projection * view here.
class FrameCamera {
public:
    static constexpr float NearPlane = 0.2f;
    // A rider's target sits this far above the body centre, so the vehicle stays in view.
    static constexpr float RaisedTarget = 2.5f;
    // After getting off, the target keeps easing toward the player this long.
    static constexpr double EaseAfterRideSeconds = 0.5;
    // The target follows with 1 - e^(-8 dt) a frame, whatever the frame rate.
    static constexpr float TargetSharpness = 8.0f;

    struct Pose {
        glm::vec3 Eye{0.0f};
        glm::vec3 Look{0.0f};
        friend bool operator==(const Pose&, const Pose&) = default;
    };

    struct FrameView {
        glm::vec3 Eye{0.0f};  // absolute world voxels
        glm::mat4 View{1.0f}; // rotation only: positions go in relative to the eye
        glm::mat4 Projection{1.0f};
        glm::mat4 ViewProjection{1.0f};
        Rendering::Frustum Frustum;
    };

    // `poseGiven` and `followGiven`: whether --pose and --follow are on the command line.
    FrameCamera(bool poseGiven, bool followGiven);

    // The smoothed orbit target, and whether it has been placed since the last reset.
    glm::vec3 SmoothedTarget{0.0f};
    bool TargetInitialised = false;
    // The player was riding a vehicle or a lift in the previous frame.
    bool AttachmentLatch = false;
    // Until then the target eases (set when the player stops riding).
    double SmoothingDeadline = 0.0;
    // This frame's eye when a flight or the title menu holds the camera; cleared by BeginFrame.
    std::optional<glm::vec3> EyeOverride;
    // The last pose taken from the title-menu camera while the camera was held there.
    std::optional<Pose> MenuHoldPose;
    // The frame's view-projection and eye, kept for the HUD.
    glm::mat4 FrameViewProjection{1.0f};
    glm::vec3 FrameEye{0.0f};

    // The next frame places the target without easing (a world build, a forced teleport).
    void ResetTarget() { TargetInitialised = false; }

    // Moves the orbit camera's target. `attached`: the player rides a vehicle or a lift;
    // `vehiclePosition`: the drawn position of the ridden vehicle, when there is one;
    // `followPoint`: where the followed character is, when --follow finds it.
    void BeginFrame(double now, float dt, bool attached, const std::optional<glm::vec3>& vehiclePosition,
                    const std::optional<glm::vec3>& followPoint, const Physics::PlayerController& player,
                    Rendering::OrbitCamera& camera);

    // Holds this frame's view at the pose (a camera flight's sample): the camera is turned to
    // look from the eye at the look point, the target moves there and the eye is the pose's. Does
    // nothing with --pose given. Returns whether the pose was taken.
    bool Hold(Rendering::OrbitCamera& camera, const Pose& pose);
    // As Hold, for the title menu's camera, and remembered as MenuHoldPose; does nothing when
    // something already holds this frame's eye.
    bool HoldAtMenu(Rendering::OrbitCamera& camera, const Pose& pose);

    // The eye and matrices of this frame, also kept as FrameViewProjection and FrameEye.
    // `fovScale` is the effective field-of-view scale, `farPlane` the far-plane distance of the
    // world, `firstPerson` the application's first-person flag.
    FrameView ComputeView(int fbWidth, int fbHeight, float fovScale, float farPlane, bool firstPerson, float dt,
                          const Physics::PlayerController& player, Rendering::OrbitCamera& camera,
                          World::IChunkSource& world);

    // Turns the camera so that it looks from `eye` at `look` (nothing when they nearly coincide).
    static void Aim(Rendering::OrbitCamera& camera, const glm::vec3& eye, const glm::vec3& look);

    // The right-handed perspective with depth 0 at the near plane and 1 at the far plane: a
    // view-space (x, y, z) goes to (x s / aspect, y s, z f/(n - f) + n f/(n - f), -z), s = 1/tan(fovY/2).
    static glm::mat4 Projection(float fovY, float aspect, float nearPlane, float farPlane);

    // Width over height, or 16/9 for a framebuffer without height or width.
    static float Aspect(int fbWidth, int fbHeight);

private:
    bool m_poseGiven;
    bool m_followGiven;
};

} // namespace Kestrelmoor::Client
