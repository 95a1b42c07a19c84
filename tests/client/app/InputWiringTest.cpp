/*
 * Drives the input layer with made-up keys, mouse moves and gamepad states, and checks what
 * reaches the camera, the player, the window and the on-screen messages. The tests change the
 * fixture's plain fields, which the window's callbacks read at the moment the layer calls them, so
 * a field has to be set before the call that should see it. Key and mouse events go straight in
 * through the On... methods. Gamepad changes take two steps: PollGamepads reads the states and
 * reports button presses, then SampleHeld turns what is held into one step's movement.
 */
#include "client/app/InputWiring.hpp"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ScriptedShell.hpp"

#include "client/app/AppState.hpp"
#include "client/app/LiftFloorControls.hpp"
#include "client/app/frame/FrameCaptures.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/physics/PlayerController.hpp"
#include "client/rendering/OrbitCamera.hpp"
#include "client/world/DevPatternWorld.hpp"

namespace Kestrelmoor::Client {
namespace {

using K = KeyBindings;

// The input layer over a recorded window: held keys, a cursor, the gamepads plugged in and
// what the layer asked of the window.
struct InputWiringFixture {
    // The clock handed to the layer stands still at 0, so every expiry time a test reads is a
    // plain duration.
    explicit InputWiringFixture(ClientOptions opts = {})
        : Options(std::move(opts)),
          Input(
              Options, State, Player, Camera, MakeWindow(), [this](std::string_view t) { Toasts.emplace_back(t); },
              Link, World, [] { return 0.0; })
    {
        State.WorldBuilt = true;
        Input.UseCaptures(&Captures);
    }

    // Builds the window from lambdas that hold this and look at the fields when called, not when
    // built. It runs while Input is being constructed, and a copied or moved fixture would leave
    // the lambdas pointing at the old object.
    InputWiring::Window MakeWindow()
    {
        InputWiring::Window w;
        w.IsKeyDown = [this](int key) { return Held.count(key) != 0; };
        w.CursorPosition = [this] { return Cursor; };
        w.SetCursorCaptured = [this](bool captured) { Captured = captured; };
        w.ToggleFullscreen = [this] { Fullscreen = !Fullscreen; };
        // Hands out a copy of the list, so a state changed by a test reaches the layer at its next
        // poll.
        w.ConnectedGamepads = [this] { return Pads; };
        w.NativeHandle = [] { return static_cast<void*>(nullptr); };
        return w;
    }

    // Plugs in a gamepad and tells the layer, as the window's connection event does.
    void Plug(std::int32_t id, const std::string& name)
    {
        GamepadDevice pad;
        pad.Id = id;
        pad.Name = name;
        Pads.push_back(pad);
        // The connection handler's console output is swallowed here, which keeps it out of the
        // test log.
        testing::internal::CaptureStdout();
        Input.OnGamepadConnectionChanged(pad, true);
        testing::internal::GetCapturedStdout();
    }

    // The index is the place in Pads, not the gamepad's Id: a pad plugged in as Id 4 is still
    // number 0 when it is the first. The reference points into a vector, so another Plug may
    // invalidate it.
    GamepadState& PadState(std::size_t i) { return Pads[i].State; }

    ClientOptions Options;
    AppState State;
    FrameCaptures Captures{Options};
    // On the road that runs along x 0..7 of every cell of the pattern world, clear toward -z.
    Physics::PlayerController Player{glm::vec3(4.0f, 20.0f, 8.0f)};
    Rendering::OrbitCamera Camera;
    std::set<int> Held;
    glm::vec2 Cursor{0.0f};
    bool Captured = false;
    bool Fullscreen = false;
    std::vector<GamepadDevice> Pads;
    std::vector<std::string> Toasts;
    TestFixtures::ScriptedLink Link;
    TestFixtures::ScriptedWorld World;
    // Declared last because its constructor takes references to the fields above; members are
    // built in declaration order and destroyed in reverse, so those fields outlive it.
    InputWiring Input;
};

TEST(InputWiringTest, FunctionKeysSwitchWhatTheirTableSays)
{
    InputWiringFixture f;
    // First person and mouse capture go together: the first press turns both on, the second turns
    // both off.
    f.Input.OnKeyDown(K::KeyF5);
    EXPECT_TRUE(f.Input.Camera().FirstPerson());
    EXPECT_TRUE(f.Captured);
    f.Input.OnKeyDown(K::KeyF5);
    EXPECT_FALSE(f.Input.Camera().FirstPerson());
    EXPECT_FALSE(f.Captured);

    f.Input.OnKeyDown(K::KeyF6);
    EXPECT_EQ(f.Player.FlyMode, 1);
    f.Input.OnKeyDown('V');
    EXPECT_TRUE(f.Player.NoClip);

    EXPECT_EQ(f.Input.FxLevel(), Rendering::FxMode::Full);
    f.Input.OnKeyDown(K::KeyF7);
    EXPECT_EQ(f.Input.FxLevel(), Rendering::FxMode::Off);
    EXPECT_EQ(f.Toasts.back(), std::string(Rendering::FxModes::Label(Rendering::FxMode::Off)));

    f.Input.OnKeyDown(K::KeyF2);
    EXPECT_FALSE(f.Input.HudVisible());
    EXPECT_EQ(f.Input.ToggleMessage().Text, "HUD HIDDEN (F2)");
    f.Input.OnKeyDown(K::KeyF2);
    EXPECT_TRUE(f.Input.HudVisible());
    EXPECT_EQ(f.Input.ToggleMessage().Text, "HUD SHOWN (F2)");
    // The clock reads 0, so 1.5 means the message stays for one and a half seconds.
    EXPECT_DOUBLE_EQ(f.Input.ToggleMessage().ExpiresAt, 1.5);
    f.Input.OnKeyDown(K::KeyF2);
    EXPECT_FALSE(f.Input.HudVisible());
    EXPECT_FALSE(f.Input.DebugOverlay()); // not a scripted run
    f.Input.OnKeyDown(K::KeyF3);
    EXPECT_TRUE(f.Input.DebugOverlay());
    f.Input.OnKeyDown(K::KeyF10);
    EXPECT_TRUE(f.Captures.Pending().Screenshot);
    f.Input.OnKeyDown(K::KeyF11);
    EXPECT_TRUE(f.Fullscreen);
    f.Input.OnKeyDown(K::KeyF12);
    EXPECT_FALSE(f.Camera.Collision);
    f.Input.OnKeyDown(K::KeyF4);
    EXPECT_TRUE(f.Input.Camera().MouseSmoothing());
    EXPECT_EQ(f.Input.ToggleMessage().Text, "MOUSE SMOOTHING ON (F4)");

    // Escape gives the mouse back.
    f.Input.Camera().CaptureMouse(true);
    // The two F5 presses left the mouse free, so it is captured again just before this; otherwise
    // the check would pass without Escape doing anything.
    f.Input.OnKeyDown(K::KeyEscape);
    EXPECT_FALSE(f.Captured);
}

TEST(InputWiringTest, ARightDragTurnsTheCameraAndTheReleaseGivesTheCursorBack)
{
    InputWiringFixture f;
    f.Camera.Yaw = 1.0f;
    f.Cursor = {300.0f, 200.0f};
    f.Input.OnMouseDown(InputWiring::RightButton);
    EXPECT_TRUE(f.Captured);
    // Moving 40 pixels to the right lowers the yaw by 0.2, which is 0.005 per pixel.
    f.Input.OnMouseMove({340.0f, 200.0f});
    EXPECT_FLOAT_EQ(f.Camera.Yaw, 0.8f);
    f.Input.OnMouseUp(InputWiring::RightButton);
    EXPECT_FALSE(f.Captured);
    // Another 60 pixels after the release must leave the yaw at 0.8: the drag ends with the
    // button, not with the next move.
    f.Input.OnMouseMove({400.0f, 200.0f});
    EXPECT_FLOAT_EQ(f.Camera.Yaw, 0.8f);
    // A left click captures only in first person.
    f.Input.OnMouseDown(InputWiring::LeftButton);
    EXPECT_FALSE(f.Captured);
    f.Input.Camera().SetFirstPerson(true);
    // Freed by hand, so that the capture checked below can come only from the click.
    f.Input.Camera().CaptureMouse(false);
    f.Input.OnMouseDown(InputWiring::LeftButton);
    EXPECT_TRUE(f.Captured);
    // The wheel zooms and marks keyboard and mouse as the last source.
    f.Input.Camera().SetFirstPerson(false);
    const float before = f.Camera.Distance;
    f.Input.OnWheel(1.0f);
    EXPECT_LT(f.Camera.Distance, before);
    EXPECT_FALSE(f.Input.Tracker().GamepadActive());
}

TEST(InputWiringTest, GamepadStatesMoveThePlayerThroughTheWorld)
{
    InputWiringFixture f;
    World::DevPatternWorld world(World::DevPatternWorld::DefaultSeed);
    f.Plug(0, "Test Pad");
    ASSERT_TRUE(f.Input.Gamepads().HasGamepad());

    // Let the player settle on the ground first.
    for (int i = 0; i < 120; ++i) {
        // SampleHeld runs once before each physics step with the same step length, because it also
        // turns the camera, and the player's step then uses the resulting yaw.
        const FixedStep::MoveInput in = f.Input.SampleHeld(FixedStep::Step);
        f.Player.Update(world, FixedStep::Step, {in.Movement[0], in.Movement[1]}, f.Camera.Yaw, in.Sprint, in.Jump,
                        in.Descend, INFINITY, -INFINITY, -f.Camera.Pitch);
    }
    ASSERT_TRUE(f.Player.Grounded);
    const glm::vec3 start = f.Player.Feet;

    struct Case {
        const char* What;
        glm::vec2 Stick;
        float RightTrigger;
        float Speed; // voxels per second
    };
    // The dead zone is 0.15 and the rest of the travel is rescaled and squared: (0.575 - 0.15) /
    // 0.85 = 0.5, and 0.5 squared gives a quarter of the walking speed. The last stick has a
    // length of about 0.141, just inside the dead zone, so the player must stand still.
    const Case cases[] = {
        {"full forward", {0.0f, -1.0f}, 0.0f, Physics::PlayerController::WalkSpeed},
        {"half way beyond the dead zone: a quarter", {0.0f, -0.575f}, 0.0f, Physics::PlayerController::WalkSpeed / 4},
        {"right trigger sprints", {0.0f, -1.0f}, 1.0f, Physics::PlayerController::SprintSpeed},
        {"inside the dead zone", {0.1f, -0.1f}, 0.0f, 0.0f},
    };
    glm::vec3 from = start;
    for (const Case& c : cases) {
        f.PadState(0).Sticks[0] = c.Stick;
        f.PadState(0).Triggers[1] = c.RightTrigger;
        f.Input.PollGamepads();
        // Sixty steps make one second, so the distance covered in voxels can be compared directly
        // with the speed in voxels per second.
        for (int i = 0; i < 60; ++i) {
            const FixedStep::MoveInput in = f.Input.SampleHeld(FixedStep::Step);
            f.Player.Update(world, FixedStep::Step, {in.Movement[0], in.Movement[1]}, f.Camera.Yaw, in.Sprint, in.Jump,
                            in.Descend, INFINITY, -INFINITY, -f.Camera.Pitch);
        }
        // At yaw 0 forward is -z.
        EXPECT_NEAR(from.z - f.Player.Feet.z, c.Speed, 0.05f) << c.What;
        EXPECT_NEAR(f.Player.Feet.x, from.x, 1e-3f) << c.What;
        // The next case is measured from where this one ended, and the player is never put back. A
        // case that drifted would not spoil the one after it.
        from = f.Player.Feet;
    }
    EXPECT_TRUE(f.Input.Tracker().GamepadActive());

    // A held A jumps; the right stick turns the camera; Back switches to first person.
    f.PadState(0).Sticks[0] = {0.0f, 0.0f};
    f.PadState(0).Buttons[GamepadButton::A] = true;
    f.PadState(0).Sticks[1] = {1.0f, 0.0f};
    f.Input.PollGamepads();
    const float yaw = f.Camera.Yaw;
    // Half a second with the stick fully right turns the yaw by -1.5, so the rate is 3 per second.
    // The yaw is saved after the poll, which shows that the turning happens in SampleHeld.
    FixedStep::MoveInput in = f.Input.SampleHeld(0.5f);
    EXPECT_TRUE(in.Jump);
    EXPECT_NEAR(f.Camera.Yaw, yaw - 1.5f, 1e-4f);
    f.PadState(0).Buttons[GamepadButton::Back] = true;
    f.Input.PollGamepads();
    EXPECT_TRUE(f.Input.Camera().FirstPerson());
}

TEST(InputWiringTest, TheLeftThumbLatchesSprintUntilTheStickRests)
{
    InputWiringFixture f;
    f.Plug(4, "Pad");
    GamepadState& pad = f.PadState(0);
    pad.Sticks[0] = {0.0f, -1.0f};
    pad.Buttons[GamepadButton::LeftThumb] = true;
    f.Input.PollGamepads();
    EXPECT_TRUE(f.Input.SprintLatch());
    EXPECT_TRUE(f.Input.SampleHeld(FixedStep::Step).Sprint);
    // Releasing the thumb button keeps the sprint as long as the stick is still pushed; letting
    // the stick return to the middle ends it.
    pad.Buttons[GamepadButton::LeftThumb] = false;
    f.Input.PollGamepads();
    EXPECT_TRUE(f.Input.SampleHeld(FixedStep::Step).Sprint);
    pad.Sticks[0] = {0.0f, 0.0f};
    f.Input.PollGamepads();
    EXPECT_FALSE(f.Input.SampleHeld(FixedStep::Step).Sprint);
    EXPECT_FALSE(f.Input.SprintLatch());
    // The left trigger descends; Start flips the statistics block.
    pad.Triggers[0] = 0.6f;
    pad.Buttons[GamepadButton::Start] = true;
    f.Input.PollGamepads();
    EXPECT_TRUE(f.Input.SampleHeld(FixedStep::Step).Descend);
    EXPECT_TRUE(f.Input.DebugOverlay());
}

TEST(InputWiringTest, HeldKeysWalkAndAKeyPressHidesTheGamepadPrompts)
{
    InputWiringFixture f;
    f.Held = {'W', 'D', K::KeyLeftShift, K::KeySpace};
    const FixedStep::MoveInput in = f.Input.SampleHeld(FixedStep::Step);
    // W and D together would give (1, 1), a length of about 1.41. The movement is scaled to length
    // 1, about 0.707 on each axis, so walking diagonally is no faster. Forward is positive here,
    // while on the gamepad stick it is negative.
    EXPECT_NEAR(in.Movement[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(in.Movement[1], std::sqrt(0.5f), 1e-6f);
    EXPECT_TRUE(in.Sprint);
    EXPECT_TRUE(in.Jump);
    EXPECT_FALSE(in.Descend);

    f.Plug(0, "Pad");
    // A button press is enough to make the gamepad the last source used; the key press that
    // follows takes that back.
    f.PadState(0).Buttons[GamepadButton::X] = true;
    f.Input.PollGamepads();
    EXPECT_TRUE(f.Input.Tracker().GamepadActive());
    f.Input.OnKeyDown('Q');
    EXPECT_FALSE(f.Input.Tracker().GamepadActive());
}

TEST(InputWiringTest, TheTouchInterfaceNeedsTheOptionOrATouchAndHidesOnOtherInput)
{
    InputWiringFixture plain;
    testing::internal::CaptureStdout();
    // The recorded window has a null native handle, so the multitouch hook cannot attach. The
    // layer logs the fallback line and leaves Touch() null instead of failing.
    plain.Input.AttachDevices();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "[client] multitouch hook unavailable \xE2\x80\x94 touch UI falls back to mouse drags\n");
    EXPECT_EQ(plain.Input.Touch(), nullptr);
    EXPECT_FALSE(plain.Input.TouchUiActive());

    ClientOptions options;
    // The option alone brings the touch controls up, before any device is attached or any finger
    // is down.
    options.Touch = true;
    InputWiringFixture touch(options);
    EXPECT_TRUE(touch.Input.TouchUiActive());
    // With the touch interface a left press is a finger, not a capture.
    touch.Input.OnMouseDown(InputWiring::LeftButton);
    EXPECT_TRUE(touch.Input.MouseTouch());
    touch.Input.OnMouseUp(InputWiring::LeftButton);
    EXPECT_FALSE(touch.Input.MouseTouch());
    // A key press hides the touch controls.
    touch.Input.OnKeyDown('Q');
    EXPECT_FALSE(touch.Input.TouchUiActive());
}

TEST(InputWiringTest, AScriptedRunStartsWithTheStatisticsBlockAndTheGivenFxLevel)
{
    ClientOptions options;
    options.Smoke = true;
    options.Fx = Rendering::FxMode::Low;
    InputWiringFixture f(options);
    // Compared with ScriptedSession() itself, so the test follows the options' own rule for what
    // counts as a scripted run.
    EXPECT_EQ(f.Input.DebugOverlay(), options.ScriptedSession());
    EXPECT_EQ(f.Input.FxLevel(), Rendering::FxMode::Low);
}

TEST(InputWiringTest, ThePanelTakesGamepadButtonsFirstAndInALiftOnlyEnterActsOnAPress)
{
    InputWiringFixture f;
    f.Plug(0, "pad");
    std::vector<std::int32_t> taken;
    struct StartPanel final : InputWiring::Panel {
        explicit StartPanel(std::vector<std::int32_t>& taken) : Taken(taken) {}
        // Notes every button it is offered and returns true only for Start. True means the panel
        // has used the press and the game must not act on it.
        bool GamepadButton(std::int32_t button) override
        {
            Taken.push_back(button);
            // The Client:: is needed: inside this struct the plain name GamepadButton finds the
            // method, not the button constants.
            return button == Client::GamepadButton::Start;
        }
        std::vector<std::int32_t>& Taken;
    } panel{taken};
    f.Input.UsePanel(panel);
    // Start is the panel's (the statistics block stays off); Back goes on to the game.
    f.PadState(0).Buttons[GamepadButton::Start] = true;
    f.Input.PollGamepads();
    EXPECT_FALSE(f.Input.DebugOverlay());
    EXPECT_TRUE(f.Input.Tracker().GamepadActive()) << "marked before the panel is asked";
    // Start is still held during this poll, yet the recorded list holds it once: a button is
    // reported when it goes down, not on every poll while it is held.
    f.PadState(0).Buttons[GamepadButton::Back] = true;
    f.Input.PollGamepads();
    EXPECT_TRUE(f.Input.Camera().FirstPerson());
    EXPECT_EQ(taken, (std::vector<std::int32_t>{GamepadButton::Start, GamepadButton::Back}));

    // In a lift the floor keys do nothing as presses (the held-key polling moves the floor).
    struct FloorRecord final : LiftFloorControls {
        void AdjustLiftFloor(std::int32_t delta) override { Calls.push_back("adjust " + std::to_string(delta)); }
        void CommitLiftFloor() override { Calls.emplace_back("commit"); }
        std::vector<std::string> Calls;
    } floor;
    std::vector<std::string>& lift = floor.Calls;
    f.Input.UseActions(nullptr, &floor);
    // A ridden lift is what changes the meaning of these keys. Of the five presses below only
    // Enter leaves an entry, so the list must hold a single "commit" and no "adjust".
    f.State.RiddenLiftId = 5;
    for (const std::int32_t key : {KeyBindings::KeyUp, KeyBindings::KeyDown, KeyBindings::KeyKeypadAdd,
                                   KeyBindings::KeyKeypadSubtract, KeyBindings::KeyEnter})
        f.Input.OnKeyDown(key);
    EXPECT_EQ(lift, std::vector<std::string>{"commit"});
}

} // namespace
} // namespace Kestrelmoor::Client
