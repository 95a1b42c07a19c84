/*
 * Turns mouse motion, wheel steps and stick turns into changes of the orbit camera. Mouse look
 * either orbits the camera at once or feeds the look smoothing, whose displayed angles
 * AdvanceLookStabiliser then writes to the camera each frame. The wheel moves the boom and, at its
 * short end, goes through SetFirstPerson, which in turn captures or releases the cursor.
 * OnMouseMove and CaptureMouse share the last cursor position, so both must keep it current.
 */
#include "client/app/CameraControls.hpp"

#include <algorithm>

#include "client/rendering/OrbitCamera.hpp"

namespace Kestrelmoor::Client {

CameraControls::CameraControls(Rendering::OrbitCamera& camera, Cursor cursor, ToastSink toast, TouchQuery touchUiActive,
                               bool firstPerson)
    : m_camera(camera),
      m_cursor(std::move(cursor)),
      m_toast(std::move(toast)),
      m_touchUiActive(std::move(touchUiActive)),
      m_firstPerson(firstPerson)
{}

void CameraControls::Toast(std::string_view text) const
{
    if (m_toast)
        m_toast(text);
}

bool CameraControls::OnMouseMove(glm::vec2 position, bool lookAllowed)
{
    const glm::vec2 delta = position - m_lastCursor;
    // Stored even when the motion may not look, so the camera does not jump by the gathered
    // distance once looking is allowed again.
    m_lastCursor = position;
    const bool moved = delta.x != 0.0f || delta.y != 0.0f;
    if (!lookAllowed || !m_mouseCaptured)
        return moved;
    // Yaw runs against x: 10 pixels to the right give -0.05 radians of yaw, 10 pixels along y give
    // +0.05 of pitch.
    const glm::vec2 look(-LookRadiansPerPixel * delta.x, LookRadiansPerPixel * delta.y);
    if (m_smoothingOn)
        m_smoothing.IntegrateInput(look);
    else
        m_camera.Orbit(look.x, look.y);
    return moved;
}

void CameraControls::HandleCameraZoom(float delta)
{
    if (delta == 0.0f)
        return;
    if (!m_firstPerson) {
        // Taken before the zoom, so the step that first reaches the shortest boom does not count.
        // From there two steps of 0.5 gather 1.0 and switch; a negative step in between starts the
        // count over.
        const bool wasAtMinimum = m_camera.AtMinDistance();
        m_camera.Zoom(delta);
        if (delta < 0.0f) {
            m_wheelAccumulator = 0.0f;
        } else if (wasAtMinimum && m_camera.AtMinDistance()) {
            m_wheelAccumulator += delta;
            if (m_wheelAccumulator >= 1.0f) {
                m_wheelAccumulator = 0.0f;
                SetFirstPerson(true);
            }
        }
        return;
    }
    if (delta > 0.0f) {
        m_wheelAccumulator = 0.0f;
        return;
    }
    // The mirror of the way in: three steps of -0.4 gather -1.2 and leave first person, while a
    // positive step clears the sum.
    m_wheelAccumulator += delta;
    if (m_wheelAccumulator <= -1.0f) {
        m_wheelAccumulator = 0.0f;
        // Without this the boom would still be at its shortest, and wheeling in would soon count
        // towards first person again.
        m_camera.Distance = ThirdPersonDistance;
        SetFirstPerson(false);
    }
}

void CameraControls::SetFirstPerson(bool on)
{
    if (on == m_firstPerson)
        return;
    m_firstPerson = on;
    if (on) {
        // An empty query counts as no touch interface, so the mouse is captured.
        if (!(m_touchUiActive && m_touchUiActive()))
            CaptureMouse(true);
        Toast("first person - esc releases mouse, f5 exits");
    } else {
        CaptureMouse(false);
        Toast("third person");
    }
}

void CameraControls::CaptureMouse(bool on)
{
    if (!m_cursor.HasMouse || on == m_mouseCaptured)
        return;
    m_mouseCaptured = on;
    if (m_cursor.SetCaptured)
        m_cursor.SetCaptured(on);
    if (m_cursor.Position)
        m_lastCursor = m_cursor.Position();
}

void CameraControls::ToggleCameraCollision()
{
    m_camera.Collision = !m_camera.Collision;
    Toast(m_camera.Collision ? "camera collision on" : "camera collision off");
}

std::string_view CameraControls::ToggleMouseSmoothing()
{
    m_smoothingOn = !m_smoothingOn;
    // Starting from older angles would swing the camera on the next advance.
    if (m_smoothingOn)
        m_smoothing.Reset(m_camera.Yaw, m_camera.Pitch);
    return m_smoothingOn ? "MOUSE SMOOTHING ON (F4)" : "MOUSE SMOOTHING OFF (F4)";
}

void CameraControls::AdvanceLookStabiliser(float dt)
{
    if (!m_smoothingOn)
        return;
    m_smoothing.Advance(dt);
    m_camera.SetLookAngles(m_smoothing.DisplayedYaw, m_smoothing.DisplayedPitch);
}

void CameraControls::Turn(float deltaYaw, float deltaPitch)
{
    m_camera.Orbit(deltaYaw, deltaPitch);
    if (!m_smoothingOn)
        return;
    // The smoothing sets the camera every frame: it takes the turn too, or the turn would be undone.
    m_smoothing.TargetYaw += deltaYaw;
    m_smoothing.DisplayedYaw += deltaYaw;
    m_smoothing.TargetPitch =
        std::clamp(m_smoothing.TargetPitch + deltaPitch, LookSmoothing::MinPitch, LookSmoothing::MaxPitch);
    // Target and displayed pitch are clamped separately, since they may differ while the smoothing
    // is catching up.
    m_smoothing.DisplayedPitch =
        std::clamp(m_smoothing.DisplayedPitch + deltaPitch, LookSmoothing::MinPitch, LookSmoothing::MaxPitch);
}

} // namespace Kestrelmoor::Client
