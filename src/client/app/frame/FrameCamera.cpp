/*
 * Works out the eye and the matrices of a frame from a target that carries over between frames.
 * BeginFrame moves the target and clears EyeOverride, Hold or HoldAtMenu may then set it, and
 * ComputeView reads it, so the calls must come in that order. A hold made before BeginFrame would
 * be lost.
 */
#include "client/app/frame/FrameCamera.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "client/physics/PlayerController.hpp"
#include "client/rendering/CameraFov.hpp"
#include "client/rendering/OrbitCamera.hpp"
#include "client/rendering/PoseFraming.hpp"

namespace Kestrelmoor::Client {

FrameCamera::FrameCamera(bool poseGiven, bool followGiven) : m_poseGiven(poseGiven), m_followGiven(followGiven) {}

void FrameCamera::BeginFrame(double now, float dt, bool attached, const std::optional<glm::vec3>& vehiclePosition,
                             const std::optional<glm::vec3>& followPoint, const Physics::PlayerController& player,
                             Rendering::OrbitCamera& camera)
{
    EyeOverride.reset();

    glm::vec3 raw = player.BodyCenter();
    if (attached)
        raw.y += RaisedTarget;
    // The followed point replaces the player's centre altogether and is raised whether or not the
    // player rides.
    if (m_followGiven && followPoint)
        raw = *followPoint + glm::vec3(0.0f, RaisedTarget, 0.0f);

    // Only the change from riding to not riding sets the deadline: getting off at now = 10 eases
    // until 10.5.
    if (attached != AttachmentLatch) {
        AttachmentLatch = attached;
        if (!attached)
            SmoothingDeadline = now + EaseAfterRideSeconds;
    }

    // The first placement jumps, or the camera would glide in from a stale position.
    if (!TargetInitialised) {
        SmoothedTarget = raw;
        TargetInitialised = true;
    } else if (vehiclePosition || m_followGiven || now < SmoothingDeadline) {
        // A moving vehicle or character would shake a target that followed it exactly.
        const float k = 1.0f - std::exp(-TargetSharpness * dt);
        // At dt = 0.1 the gap shrinks to e^-0.8, about 45 %; two frames of 0.05 leave e^-0.4
        // twice, which is the same.
        SmoothedTarget += (raw - SmoothedTarget) * k;
    } else {
        SmoothedTarget = raw;
    }
    camera.Target = SmoothedTarget;
}

void FrameCamera::Aim(Rendering::OrbitCamera& camera, const glm::vec3& eye, const glm::vec3& look)
{
    const glm::vec3 d = eye - look;
    // An eye at (0, 3, 4) looking at the origin gives length 5, yaw atan2(0, 4) = 0 and pitch
    // asin(0.6), about 37 degrees. The clamp keeps rounding just past 1 from making asin return
    // NaN.
    const float length = glm::length(d);
    if (length > 0.001f)
        camera.SetLookAngles(std::atan2(d.x, d.z), std::asin(std::clamp(d.y / length, -1.0f, 1.0f)));
}

bool FrameCamera::Hold(Rendering::OrbitCamera& camera, const Pose& pose)
{
    if (m_poseGiven)
        return false;
    Aim(camera, pose.Eye, pose.Look);
    // The smoothed target moves too, so easing after the hold starts from the look point and not
    // from where the target was before.
    SmoothedTarget = pose.Look;
    camera.Target = pose.Look;
    EyeOverride = pose.Eye;
    return true;
}

bool FrameCamera::HoldAtMenu(Rendering::OrbitCamera& camera, const Pose& pose)
{
    // The test for an existing eye comes first, because Hold would overwrite it.
    if (EyeOverride || !Hold(camera, pose))
        return false;
    MenuHoldPose = pose;
    return true;
}

float FrameCamera::Aspect(int fbWidth, int fbHeight)
{
    // A zero width would make the projection infinite, as a zero height would; both fall back,
    // as the field of view does.
    return fbHeight > 0 && fbWidth > 0 ? static_cast<float>(fbWidth) / static_cast<float>(fbHeight) : 16.0f / 9.0f;
}

glm::mat4 FrameCamera::Projection(float fovY, float aspect, float nearPlane, float farPlane)
{
    const float s = 1.0f / std::tan(fovY / 2.0f);
    // Element (i, j) of the row-vector matrix is g[i][j].
    glm::mat4 g(0.0f);
    // With near 1 and far 3, g[2][2] and g[3][2] are both -1.5: z = -1 gives 0 / 1 = 0 and z = -3
    // gives 3 / 3 = 1. The -1 in g[2][3] puts -z into w for that division.
    g[0][0] = s / aspect;
    g[1][1] = s;
    g[2][2] = farPlane / (nearPlane - farPlane);
    g[2][3] = -1.0f;
    g[3][2] = nearPlane * farPlane / (nearPlane - farPlane);
    return g;
}

FrameCamera::FrameView FrameCamera::ComputeView(int fbWidth, int fbHeight, float fovScale, float farPlane,
                                                bool firstPerson, float dt, const Physics::PlayerController& player,
                                                Rendering::OrbitCamera& camera, World::IChunkSource& world)
{
    const auto [fovY, sideFactor] = Rendering::CameraFov::Compute(fbWidth, fbHeight, fovScale);
    FrameView frame;
    // The first match wins: a held eye, then the command-line pose, then first person, then the
    // orbit camera, whose eye depends on the world and dt.
    if (EyeOverride) {
        frame.Eye = *EyeOverride;
        frame.View = camera.ViewFromEye(frame.Eye);
    } else if (m_poseGiven) {
        frame.Eye = Rendering::PoseFraming::Eye(player.Feet);
        frame.View = camera.FirstPersonView();
    } else if (firstPerson) {
        frame.Eye = player.EyePosition();
        frame.View = camera.FirstPersonView();
    } else {
        frame.Eye = camera.Eye(world, sideFactor, dt);
        frame.View = camera.ViewFromEye(frame.Eye);
    }
    frame.Projection = Projection(fovY, Aspect(fbWidth, fbHeight), NearPlane, farPlane);
    frame.ViewProjection = frame.Projection * frame.View;
    // The view only rotates, so this frustum is relative to the eye as well; positions tested
    // against it need the eye subtracted first.
    frame.Frustum = Rendering::Frustum::FromViewProjection(frame.ViewProjection);
    FrameViewProjection = frame.ViewProjection;
    FrameEye = frame.Eye;
    return frame;
}

} // namespace Kestrelmoor::Client
