#pragma once

#include "protocol/Messages/InteractVerb.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include <glm/vec2.hpp>

#include "client/app/CameraControls.hpp"
#include "client/app/ChatQuestInput.hpp"
#include "client/app/FixedStep.hpp"
#include "client/app/GodMode.hpp"
#include "client/app/TouchUiStep.hpp"
#include "client/app/frame/HudToggleMessage.hpp"
#include "client/config/FxMode.hpp"
#include "client/input/GamepadAttachment.hpp"
#include "client/input/InputSourceTracker.hpp"
#include "client/input/KeyBindings.hpp"
#include "platform/TouchPointers.hpp"

namespace Kestrelmoor::Client {

struct AppState;
struct ClientOptions;
class FrameCaptures;
class GameWindow;
class LiftFloorControls;
class MapShell;
class MinimapShell;
class PlayerVerbs;
class ServerLink;
class WorldAccess;

namespace Physics {
class PlayerController;
}
namespace Rendering {
class OrbitCamera;
}

// The input of the running game: `GameApp.WireInput` subscribes the window's keyboard, mouse and
// gamepad events, attaches one gamepad and tries the touch hook; the handlers here route each
// event to what it does (the key tables, mouse look and capture, the wheel's zoom, the gamepad's
// buttons), and each fixed step takes its movement from the held keys, the gamepad's sticks and
// triggers. Main thread: every handler runs from the window's event processing.
class InputWiring : private TouchUiStep::Targets {
public:
    // What the input layer needs of the window; GameWindow in the client, a recording in tests.
    struct Window {
        std::function<bool(int key)> IsKeyDown;
        std::function<glm::vec2()> CursorPosition;
        std::function<void(bool captured)> SetCursorCaptured;
        std::function<void()> ToggleFullscreen;
        std::function<std::vector<GamepadDevice>()> ConnectedGamepads;
        std::function<void*()> NativeHandle;
        // The framebuffer's size in pixels (the map's screen points).
        std::function<std::pair<int, int>()> FramebufferSize;
    };
    using ToastSink = std::function<void(std::string_view)>;

    InputWiring(const ClientOptions& options, AppState& state, Physics::PlayerController& player,
                Rendering::OrbitCamera& camera, Window window, ToastSink toast, ServerLink& link,
                const WorldAccess& world, std::function<double()> clock);

    // The handlers as the window reaches them; `WireInput` subscribes them to a GameWindow.
    static Window WindowOf(GameWindow& window);
    void WireInput(GameWindow& window);
    // The same without a window's subscriptions: gamepads already connected are attached and the
    // touch hook is tried (the events are then fed to the handlers by whoever has them).
    void AttachDevices();

    // A panel over the game that may take a key or a mouse button before the game sees it (the
    // front end's precedence: the menu, the probe feedback panel); each returns true when it took
    // the event. A panel declines what it does not override.
    class Panel {
    public:
        virtual bool KeyDown(std::int32_t) { return false; }
        virtual bool MouseDown(std::int32_t) { return false; }
        // A mouse button the quest dialogs and the log declined (the probe panel's buttons).
        virtual bool LateMouseDown(std::int32_t) { return false; }
        // A gamepad button, once the gamepad is marked as the input in use and the quest panels
        // declined it (the menu).
        virtual bool GamepadButton(std::int32_t) { return false; }
        // A typed character that the key that opened the chat did not type (the menu's text
        // field, the probe's note); the chat line gets it when this declines.
        virtual bool Character(char32_t) { return false; }
        // A menu overlay shows over the game: held keys and the gamepad do not move the player.
        virtual bool Covering() const { return false; }

    protected:
        ~Panel() = default;
    };
    void UsePanel(Panel& panel) { m_panel = &panel; }
    // F8: the path-debug overlay's next mode.
    std::function<void()> CyclePathDebug;
    // The full-screen map the keys, the mouse, the wheel and the gamepad drive while it is open.
    void UseMap(MapShell* map) { m_map = map; }
    // The minimap the keys, the d-pad, the wheel over its panel and the touch button drive.
    void UseMinimap(MinimapShell* minimap) { m_minimap = minimap; }
    // The frame's captures, which F10 asks for a screenshot (none: F10 does nothing).
    void UseCaptures(FrameCaptures* captures) { m_captures = captures; }

    // What the interact keys and buttons and the lift panel's keys do (none: they do nothing).
    void UseActions(PlayerVerbs* verbs, LiftFloorControls* liftFloor)
    {
        m_verbs = verbs;
        m_liftFloor = liftFloor;
    }

    // `GameApp.OnKeyDown`.
    void OnKeyDown(std::int32_t key);
    void OnMouseDown(std::int32_t button);
    void OnMouseUp(std::int32_t button);
    // The window's character callback (a Unicode code point).
    void OnCharacter(char32_t character);
    // `GameApp.OnMouseMove`.
    void OnMouseMove(glm::vec2 position);
    void OnWheel(float delta);
    // `GameApp.OnDeviceConnectionChanged` for a gamepad.
    void OnGamepadConnectionChanged(const GamepadDevice& pad, bool connected);
    // `GameApp.OnGamepadButtonDown` for the attached gamepad.
    void OnGamepadButtonDown(std::int32_t button);

    // Takes the touch events that arrived, reads the gamepads' newest states and raises the
    // attached pad's button presses; once per update, before its fixed steps.
    void PollGamepads();

    // One fixed step's movement input (the fixed step's input source): the held keys, then the
    // touch contacts as input source, then the attached gamepad's sticks, A and triggers, which
    // also turn the camera by the right stick.
    FixedStep::MoveInput SampleHeld(float dt);

    // `GameApp.TouchUiActive`.
    bool TouchUiActive() const;
    // Once per frame (`GameApp.AdvanceLookStabiliser`).
    void AdvanceLookStabiliser(float dt) { m_camera.AdvanceLookStabiliser(dt); }

    // What the keys switch for the frame: the HUD (F2), the statistics block (F3, also the
    // gamepad's Start; on from the start in scripted runs), the post-processing level (F7, from
    // --fx), and the confirmation of the last HUD or mouse-smoothing toggle.
    bool HudVisible() const { return m_hudVisible; }
    bool DebugOverlay() const { return m_debugOverlay; }
    Rendering::FxMode FxLevel() const { return m_fxLevel; }
    HudToggleMessage& ToggleMessage() { return m_toggleMessage; }
    const HudToggleMessage& ToggleMessage() const { return m_toggleMessage; }

    CameraControls& Camera() { return m_camera; }
    GodMode& God() { return m_god; }
    // The chat line's and the quest panels' keys, characters, clicks and buttons.
    ChatQuestInput& ChatQuest() { return m_chatQuest; }
    const InputSourceTracker& Tracker() const { return m_tracker; }
    // The gamepad was used (a stick pushed in the menu's polling).
    void NoteGamepad() { m_tracker.NoteGamepad(); }
    const GamepadAttachment& Gamepads() const { return m_gamepads; }
    Platform::TouchPointers* Touch() { return m_touch.get(); }
    // Closing: the touch hook goes (its connection is closed); nothing when there is none.
    void DisposeTouch();
    bool SprintLatch() const { return m_sprintLatch; }
    bool MouseTouch() const { return m_mouseTouch; }
    // The touch controls and this step's contacts (none while the touch interface is inactive).
    const TouchControls& Controls() const { return m_touchStep.Controls(); }
    std::span<const Platform::TouchPointers::TouchPoint> TouchContacts() const { return m_touchStep.Contacts(); }

    // GLFW mouse buttons.
    static constexpr std::int32_t LeftButton = 0;
    static constexpr std::int32_t RightButton = 1;

private:
    void Toast(std::string_view text) const;
    void Do(KeyBindings::Action action);
    // A key of the map table, with the map open.
    void DoMap(KeyBindings::Action action);
    // A gamepad button with the map open; false for the buttons the map leaves to the game.
    bool MapGamepadButton(std::int32_t button);
    // The touch interface's share of a step.
    void TouchStep(float dt, FixedStep::MoveInput& input);
    void ZoomMinimap(std::int32_t step);
    // What the touch controls drive: the map and minimap, the actions and the camera.
    bool MapOpen() const override;
    void ToggleMap() override;
    void ToggleMinimap() override;
    void AdjustLiftFloor(std::int32_t delta) override;
    void CommitLiftFloor() override;
    void ContextInteract() override;
    void Interact(Protocol::Messages::InteractVerb verb) override;
    void Turn(float deltaYaw, float deltaPitch) override;
    std::pair<float, float> FramebufferSize() const;

    const ClientOptions& m_options;
    AppState& m_state;
    Physics::PlayerController& m_player;
    Window m_window;
    ToastSink m_toast;
    std::function<double()> m_clock;
    InputSourceTracker m_tracker;
    CameraControls m_camera;
    GodMode m_god;
    ChatQuestInput m_chatQuest;
    GamepadAttachment m_gamepads;
    std::unique_ptr<Platform::TouchPointers> m_touch;
    bool m_sprintLatch = false;
    bool m_mouseTouch = false;
    Panel* m_panel = nullptr;
    PlayerVerbs* m_verbs = nullptr;
    LiftFloorControls* m_liftFloor = nullptr;
    MapShell* m_map = nullptr;
    MinimapShell* m_minimap = nullptr;
    FrameCaptures* m_captures = nullptr;
    TouchUiStep m_touchStep;
    bool m_hudVisible = true;
    bool m_debugOverlay = false;
    Rendering::FxMode m_fxLevel = Rendering::FxMode::Full;
    HudToggleMessage m_toggleMessage;
};

} // namespace Kestrelmoor::Client
