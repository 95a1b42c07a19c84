#include "client/app/CameraControls.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/rendering/OrbitCamera.hpp"

namespace Kestrelmoor::Client {
namespace {

struct CameraControlsFixture {
    explicit CameraControlsFixture(bool firstPerson = false, bool touch = false)
        : Controls(
              Camera,
              CameraControls::Cursor{true, [this](bool captured) { Captures.push_back(captured); },
                                     [this] { return CursorAt; }},
              [this](std::string_view text) { Toasts.emplace_back(text); }, [this] { return Touch; }, firstPerson),
          Touch(touch)
    {}

    Rendering::OrbitCamera Camera;
    std::vector<bool> Captures;
    std::vector<std::string> Toasts;
    glm::vec2 CursorAt{100.0f, 100.0f};
    CameraControls Controls;
    bool Touch;
};

TEST(CameraControlsTest, CapturedMotionTurnsTheCameraFromTheCapturePoint)
{
    CameraControlsFixture f;
    f.Camera.Yaw = 0.0f;
    f.Camera.Pitch = 0.2f;
    // Not captured: motion is only noted.
    EXPECT_TRUE(f.Controls.OnMouseMove({150.0f, 100.0f}, true));
    EXPECT_FLOAT_EQ(f.Camera.Yaw, 0.0f);

    f.CursorAt = {400.0f, 300.0f};
    f.Controls.CaptureMouse(true);
    EXPECT_EQ(f.Captures, std::vector<bool>{true});
    f.Controls.CaptureMouse(true); // no change, no call
    EXPECT_EQ(f.Captures.size(), 1u);
    // 20 px right and 10 px down from the capture point.
    EXPECT_TRUE(f.Controls.OnMouseMove({420.0f, 310.0f}, true));
    EXPECT_FLOAT_EQ(f.Camera.Yaw, -0.1f);
    EXPECT_FLOAT_EQ(f.Camera.Pitch, 0.25f);
    EXPECT_FALSE(f.Controls.OnMouseMove({420.0f, 310.0f}, true));
    // Where the mouse is taken by something else the camera stays.
    f.Controls.OnMouseMove({520.0f, 310.0f}, false);
    EXPECT_FLOAT_EQ(f.Camera.Yaw, -0.1f);
    f.Controls.CaptureMouse(false);
    EXPECT_EQ(f.Captures, (std::vector<bool>{true, false}));
}

TEST(CameraControlsTest, SmoothedLookFollowsOverFrames)
{
    CameraControlsFixture f;
    EXPECT_EQ(f.Controls.ToggleMouseSmoothing(), "MOUSE SMOOTHING ON (F4)");
    f.Controls.CaptureMouse(true);
    f.Controls.OnMouseMove({200.0f, 100.0f}, true); // 100 px right: -0.5 rad
    EXPECT_FLOAT_EQ(f.Camera.Yaw, 0.0f);            // not yet: the frame moves it
    f.Controls.AdvanceLookStabiliser(0.05f);
    const float early = f.Camera.Yaw;
    EXPECT_LT(early, 0.0f);
    EXPECT_GT(early, -0.5f);
    for (int i = 0; i < 200; ++i)
        f.Controls.AdvanceLookStabiliser(0.05f);
    EXPECT_NEAR(f.Camera.Yaw, -0.5f, 1e-4f);
    // A stick turn while smoothing survives the next frame.
    f.Controls.Turn(-0.25f, 0.0f);
    f.Controls.AdvanceLookStabiliser(0.016f);
    EXPECT_NEAR(f.Camera.Yaw, -0.75f, 1e-4f);
    EXPECT_EQ(f.Controls.ToggleMouseSmoothing(), "MOUSE SMOOTHING OFF (F4)");
}

TEST(CameraControlsTest, TheWheelEntersAndLeavesFirstPerson)
{
    CameraControlsFixture f;
    f.Camera.Distance = Rendering::OrbitCamera::MinDistance;
    // Two notches of 0.5 at the shortest boom enter first person (capturing the mouse).
    f.Controls.HandleCameraZoom(0.5f);
    EXPECT_FALSE(f.Controls.FirstPerson());
    EXPECT_FLOAT_EQ(f.Controls.WheelAccumulator(), 0.5f);
    f.Controls.HandleCameraZoom(0.5f);
    EXPECT_TRUE(f.Controls.FirstPerson());
    EXPECT_TRUE(f.Controls.MouseCaptured());
    EXPECT_EQ(f.Toasts.back(), "first person - esc releases mouse, f5 exits");
    EXPECT_FLOAT_EQ(f.Controls.WheelAccumulator(), 0.0f);

    // One notch out leaves it at a boom of 8 and releases the mouse.
    f.Camera.Distance = 50.0f;
    f.Controls.HandleCameraZoom(-1.0f);
    EXPECT_FALSE(f.Controls.FirstPerson());
    EXPECT_FALSE(f.Controls.MouseCaptured());
    EXPECT_FLOAT_EQ(f.Camera.Distance, 8.0f);
    EXPECT_EQ(f.Toasts.back(), "third person");

    // Away from the shortest boom the wheel only zooms; wheeling out resets what gathered.
    f.Camera.Distance = 40.0f;
    f.Controls.HandleCameraZoom(1.0f);
    EXPECT_FALSE(f.Controls.FirstPerson());
    EXPECT_LT(f.Camera.Distance, 40.0f);
    f.Camera.Distance = Rendering::OrbitCamera::MinDistance;
    f.Controls.HandleCameraZoom(0.5f);
    f.Controls.HandleCameraZoom(-0.25f);
    EXPECT_FLOAT_EQ(f.Controls.WheelAccumulator(), 0.0f);
    f.Camera.Distance = Rendering::OrbitCamera::MinDistance;
    f.Controls.HandleCameraZoom(0.5f);
    EXPECT_FALSE(f.Controls.FirstPerson());
    // A zero delta does nothing at all.
    f.Controls.HandleCameraZoom(0.0f);
    EXPECT_FLOAT_EQ(f.Controls.WheelAccumulator(), 0.5f);
}

TEST(CameraControlsTest, FirstPersonWithTheTouchInterfaceKeepsTheCursorAndCollisionToggles)
{
    CameraControlsFixture f(false, true);
    f.Controls.SetFirstPerson(true);
    EXPECT_TRUE(f.Controls.FirstPerson());
    EXPECT_FALSE(f.Controls.MouseCaptured());
    const std::size_t toasts = f.Toasts.size();
    f.Controls.SetFirstPerson(true); // no change
    EXPECT_EQ(f.Toasts.size(), toasts);

    EXPECT_TRUE(f.Camera.Collision);
    f.Controls.ToggleCameraCollision();
    EXPECT_FALSE(f.Camera.Collision);
    EXPECT_EQ(f.Toasts.back(), "camera collision off");
    f.Controls.ToggleCameraCollision();
    EXPECT_EQ(f.Toasts.back(), "camera collision on");
}

TEST(CameraControlsTest, WithoutAMouseCaptureDoesNothing)
{
    Rendering::OrbitCamera camera;
    std::vector<bool> captures;
    bool firstPerson = false;
    CameraControls controls(camera, CameraControls::Cursor{false, [&](bool c) { captures.push_back(c); }, {}}, {}, {},
                            firstPerson);
    controls.CaptureMouse(true);
    EXPECT_FALSE(controls.MouseCaptured());
    EXPECT_TRUE(captures.empty());
}

} // namespace
} // namespace Kestrelmoor::Client
