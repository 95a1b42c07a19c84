#pragma once

#include <functional>
#include <string_view>

#include <glm/vec2.hpp>

#include "client/input/LookSmoothing.hpp"

namespace Kestrelmoor::Client {

namespace Rendering {
class OrbitCamera;
}

// The mouse's hold on the camera: mouse look while the cursor is captured (directly or through
// the look smoothing), the wheel's zoom with its switch between third and first person, cursor
// capture, and the camera's boom collision. Main thread.
class CameraControls {
public:
    // Radians of yaw and pitch per pixel of mouse motion.
    static constexpr float LookRadiansPerPixel = 0.005f;
    // Leaving first person by the wheel puts the boom out to this length.
    static constexpr float ThirdPersonDistance = 8.0f;

    struct Cursor {
        // Whether there is a mouse at all; without one capture does nothing.
        bool HasMouse = true;
        // Disables (captures) or restores the cursor.
        std::function<void(bool captured)> SetCaptured;
        // The cursor position in window pixels.
        std::function<glm::vec2()> Position;
    };
    using ToastSink = std::function<void(std::string_view)>;
    // Whether the touch interface is active (switching to first person then keeps the cursor).
    using TouchQuery = std::function<bool()>;

    // `firstPerson`: the view starts in first person (--first-person).
    CameraControls(Rendering::OrbitCamera& camera, Cursor cursor, ToastSink toast, TouchQuery touchUiActive,
                   bool firstPerson);

    bool FirstPerson() const { return m_firstPerson; }
    bool MouseCaptured() const { return m_mouseCaptured; }
    bool MouseSmoothing() const { return m_smoothingOn; }
    float WheelAccumulator() const { return m_wheelAccumulator; }
    const LookSmoothing& Smoothing() const { return m_smoothing; }

    // `GameApp.OnMouseMove`: stores the position; while captured the motion turns the camera.
    // `lookAllowed` is false where a dialog or the map takes the mouse. Returns whether the cursor
    // moved (a movement of the mouse as input source).
    bool OnMouseMove(glm::vec2 position, bool lookAllowed);

    // `GameApp.HandleCameraZoom`: the wheel zooms the boom; wheeling in at the shortest boom
    // enters first person once a whole notch has gathered, wheeling out of first person leaves it.
    void HandleCameraZoom(float delta);

    // `GameApp.SetFirstPerson`: first person captures the mouse (not with the touch interface),
    // third person releases it; each change toasts.
    void SetFirstPerson(bool on);

    // `GameApp.CaptureMouse`: the cursor is disabled while captured; the current position becomes
    // the last one, so the next motion does not jump.
    void CaptureMouse(bool on);

    // `GameApp.ToggleCameraCollision`.
    void ToggleCameraCollision();

    // F4: smoothing on starts from the camera's current yaw and pitch. Returns the confirmation
    // text for the toggle message.
    std::string_view ToggleMouseSmoothing();

    // `GameApp.AdvanceLookStabiliser`, once per frame: the smoothed angles move the camera.
    void AdvanceLookStabiliser(float dt);

    // The right stick's or touch look's turn, applied to the camera (and to the smoothing's target
    // so the two agree).
    void Turn(float deltaYaw, float deltaPitch);

private:
    void Toast(std::string_view text) const;

    Rendering::OrbitCamera& m_camera;
    Cursor m_cursor;
    ToastSink m_toast;
    TouchQuery m_touchUiActive;
    bool m_firstPerson;
    bool m_mouseCaptured = false;
    bool m_smoothingOn = false;
    glm::vec2 m_lastCursor{0.0f};
    float m_wheelAccumulator = 0.0f;
    LookSmoothing m_smoothing;
};

} // namespace Kestrelmoor::Client
