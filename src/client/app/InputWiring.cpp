/*
 * Routes window, gamepad and touch input to the one part of the client that should act on it. Each
 * event handler walks a chain of takers, such as the panel, chat and quests, the map and a ridden
 * lift, and returns at the first that claims the event; what is left reaches the world actions or
 * the camera. Held input goes another way: SampleHeld builds a movement record from keys, touch
 * and gamepad. The two ways share the input tracker, the sprint latch and the flag that lets the
 * mouse act as a finger. WireInput must run before window events arrive here.
 */
#include "client/app/InputWiring.hpp"

#include "client/app/AppState.hpp"
#include "client/app/GameWindow.hpp"
#include "client/app/LiftFloorControls.hpp"
#include "client/app/frame/FrameCaptures.hpp"
#include "client/app/MapShell.hpp"
#include "client/app/MinimapShell.hpp"
#include "client/app/PlayerVerbs.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/config/FxModes.hpp"
#include "client/input/GamepadMapping.hpp"
#include "client/physics/PlayerController.hpp"
#include "client/rendering/OrbitCamera.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

namespace {

// A trigger pulled beyond this sprints (right) or descends (left).
constexpr float TriggerThreshold = 0.5f;

} // namespace

// The later initialisers read the members m_window and m_toast because the parameters have been
// moved from, so both must stay declared before m_camera, m_god and m_gamepads. The lambda given
// to the camera captures this, so the object must stay at its address.
InputWiring::InputWiring(const ClientOptions& options, AppState& state, Physics::PlayerController& player,
                         Rendering::OrbitCamera& camera, Window window, ToastSink toast, ServerLink& link,
                         const WorldAccess& world, std::function<double()> clock)
    : m_options(options),
      m_state(state),
      m_player(player),
      m_window(std::move(window)),
      m_toast(std::move(toast)),
      m_clock(std::move(clock)),
      m_camera(
          camera,
          CameraControls::Cursor{true, m_window.SetCursorCaptured,
                                 m_window.CursorPosition ? m_window.CursorPosition : std::function<glm::vec2()>{}},
          m_toast, [this] { return TouchUiActive(); }, options.FirstPerson),
      m_god(options.ConnectHost.has_value(), state, m_toast, link, world),
      m_chatQuest(options, state, m_camera),
      m_gamepads(m_toast)
{
    m_tracker.TouchByDefault = options.Touch;
    m_debugOverlay = options.ScriptedSession();
    m_fxLevel = options.Fx;
}

// The callbacks hold a reference to the window, which must outlive the returned value and its
// copies. Callers test most of these callbacks before use, so a Window may also leave those empty.
InputWiring::Window InputWiring::WindowOf(GameWindow& window)
{
    Window w;
    w.IsKeyDown = [&window](int key) { return window.IsKeyDown(key); };
    w.CursorPosition = [&window] {
        const auto [x, y] = window.CursorPosition();
        return glm::vec2(x, y);
    };
    w.SetCursorCaptured = [&window](bool captured) { window.SetCursorCaptured(captured); };
    w.ToggleFullscreen = [&window] { window.ToggleFullscreen(); };
    w.ConnectedGamepads = [&window] { return window.ConnectedGamepads(); };
    w.NativeHandle = [&window] { return window.NativeHandle(); };
    w.FramebufferSize = [&window] { return window.FramebufferSize(); };
    return w;
}

// The subscriptions capture this and are not removed here, so this object must live as long as the
// window raises events. A second call would deliver each event twice.
void InputWiring::WireInput(GameWindow& window)
{
    // X11 always has its core keyboard and pointer, so both are wired.
    window.KeyDown.push_back([this](int key) { OnKeyDown(key); });
    window.CharacterTyped.push_back([this](std::uint32_t character) { OnCharacter(static_cast<char32_t>(character)); });
    window.MouseDown.push_back([this](int button) { OnMouseDown(button); });
    window.MouseUp.push_back([this](int button) { OnMouseUp(button); });
    window.MouseMove.push_back([this](float x, float y) { OnMouseMove({x, y}); });
    window.MouseWheel.push_back([this](float delta) { OnWheel(delta); });
    window.GamepadConnectionChanged.push_back(
        [this](const GamepadDevice& pad, bool connected) { OnGamepadConnectionChanged(pad, connected); });
    // The connection event reports changes, so pads already plugged in are picked up here.
    AttachDevices();
}

void InputWiring::AttachDevices()
{
    if (m_window.ConnectedGamepads)
        for (const GamepadDevice& pad : m_window.ConnectedGamepads())
            m_gamepads.Attach(pad);
    // The hook stays in a local until it attaches, so a non-null m_touch means an attached hook
    // throughout this class.
    auto touch = std::make_unique<Platform::TouchPointers>();
    if (touch->TryAttach(m_window.NativeHandle ? m_window.NativeHandle() : nullptr)) {
        Core::LogLine("client", "multitouch hook attached (WM_POINTER)");
        m_touch = std::move(touch);
    } else {
        Core::LogLine("client", "multitouch hook unavailable \xE2\x80\x94 touch UI falls back to mouse drags");
        touch->Dispose();
    }
}

void InputWiring::DisposeTouch()
{
    // Once reset, a second call does nothing, and only the touch option can still bring up the
    // touch UI.
    if (m_touch != nullptr)
        m_touch->Dispose();
    m_touch.reset();
}

void InputWiring::Toast(std::string_view text) const
{
    if (m_toast)
        m_toast(text);
}

bool InputWiring::TouchUiActive() const
{
    // A contact counts only through an attached hook. Without the option and before a first
    // contact the touch UI stays off, whatever the tracker says.
    const bool touchSeen = m_touch != nullptr && m_touch->ContactSeen();
    return (m_options.Touch || touchSeen) && m_tracker.TouchControlsVisible();
}

void InputWiring::OnKeyDown(std::int32_t key)
{
    // Noted before anyone can claim the key, so a key typed into a menu also counts as keyboard
    // use.
    m_tracker.NoteKeyboardOrMouse();
    if (m_panel != nullptr && m_panel->KeyDown(key))
        return;
    // The chat line, the quest dialogs and log, and the keys that open them.
    if (m_chatQuest.OnKeyDown(key, MapOpen()))
        return;
    // Opening the map frees the cursor so that it can point; closing it does not capture the
    // cursor again. Without a map, a built world or an overlay the key goes on down the chain.
    if (key == KeyBindings::KeyM && m_map != nullptr && m_state.WorldBuilt && m_map->Overlay() != nullptr) {
        m_map->Toggle();
        if (m_map->IsOpen())
            m_camera.CaptureMouse(false);
        return;
    }
    if (MapOpen()) {
        // Keys outside the map table do nothing while the map is open.
        if (const std::optional<KeyBindings::Action> action = KeyBindings::MapAction(key))
            DoMap(*action);
        return;
    }
    // In a lift Enter commits the floor; the floor keys do nothing here, as the held-key polling
    // of each fixed step picks the floor with them (with auto-repeat).
    if (m_state.RiddenLiftId != 0) {
        if (key == KeyBindings::KeyEnter || key == KeyBindings::KeyKeypadEnter) {
            CommitLiftFloor();
            return;
        }
        if (key == KeyBindings::KeyUp || key == KeyBindings::KeyKeypadAdd || key == KeyBindings::KeyDown ||
            key == KeyBindings::KeyKeypadSubtract)
            return;
    }
    // A key without a world action yields an empty optional and is ignored.
    if (const std::optional<KeyBindings::Action> action = KeyBindings::WorldAction(key))
        Do(*action);
}

bool InputWiring::MapOpen() const
{
    return m_map != nullptr && m_map->IsOpen();
}

std::pair<float, float> InputWiring::FramebufferSize() const
{
    // Without the callback the size is (0, 0), which the users of this method must tolerate.
    if (!m_window.FramebufferSize)
        return {0.0f, 0.0f};
    const auto [width, height] = m_window.FramebufferSize();
    return {static_cast<float>(width), static_cast<float>(height)};
}

// Called only while the map is open, so m_map is not null here. Actions without a case of their
// own go on to Do and work as they do in the world.
void InputWiring::DoMap(KeyBindings::Action action)
{
    using A = KeyBindings::Action;
    const auto [width, height] = FramebufferSize();
    // Without a cursor the aim is the middle of the frame: (800, 450) for 1600 by 900.
    const glm::vec2 cursor = m_window.CursorPosition ? m_window.CursorPosition() : glm::vec2(width / 2, height / 2);
    switch (action) {
    case A::MapZoomOut: m_map->ZoomStep(-1); break;
    case A::MapZoomIn: m_map->ZoomStep(1); break;
    case A::TeleportAtCursor: m_map->TeleportToScreen(cursor.x, cursor.y, width, height); break;
    case A::WaypointAndTaxi:
        m_map->WaypointAndClose(cursor.x, cursor.y, width, height);
        // To the waypoint just set.
        if (m_verbs != nullptr)
            m_verbs->HailTaxi();
        break;
    case A::CloseMap: m_map->Close(); break;
    // OnKeyDown returns from its map branch before its lift branch, so a rider's interaction has
    // to be handled here while the map is open.
    case A::RideInteract:
        if (m_state.RiddenVehicleId != 0 || m_state.RiddenLiftId != 0)
            ContextInteract();
        break;
    case A::ToggleMinimap: ToggleMinimap(); break;
    default: Do(action); break;
    }
}

// Returns whether the button is used up; m_map must not be null. A gamepad has no pointer here, so
// the waypoint and the teleport aim at the centre of the frame.
bool InputWiring::MapGamepadButton(std::int32_t button)
{
    const auto [width, height] = FramebufferSize();
    switch (button) {
    case GamepadButton::A: m_map->SetWaypointAtScreen(width / 2, height / 2, width, height); return true;
    case GamepadButton::B: m_map->Close(); return true;
    case GamepadButton::Y: m_map->TeleportToScreen(width / 2, height / 2, width, height); return true;
    case GamepadButton::LeftBumper: m_map->ZoomStep(-1); return true;
    case GamepadButton::RightBumper: m_map->ZoomStep(1); return true;
    // False lets Start go on through OnGamepadButtonDown, as it would with the map closed.
    case GamepadButton::Start: return false;
    case GamepadButton::DPadUp: ToggleMinimap(); return true;
    default:
        // Every other button does nothing here.
        return true;
    }
}

// Reached from the world key table and from DoMap's default case. Optional parts are tested for
// null, so an action whose part is absent does nothing.
void InputWiring::Do(KeyBindings::Action action)
{
    using A = KeyBindings::Action;
    switch (action) {
    case A::ToggleNoclip: m_god.ToggleNoclip(m_player); break;
    case A::Escape: m_camera.CaptureMouse(false); break;
    case A::ToggleHud:
        // The flag flips first, so the message names the new state.
        m_hudVisible = !m_hudVisible;
        m_toggleMessage.Show(m_hudVisible ? "HUD SHOWN (F2)" : "HUD HIDDEN (F2)", m_clock());
        break;
    case A::ToggleDebugOverlay: m_debugOverlay = !m_debugOverlay; break;
    case A::ToggleMouseSmoothing: m_toggleMessage.Show(m_camera.ToggleMouseSmoothing(), m_clock()); break;
    case A::ToggleFirstPerson: m_camera.SetFirstPerson(!m_camera.FirstPerson()); break;
    case A::CycleGodMode: m_god.CycleGodMode(m_player); break;
    case A::CycleFx:
        // The label is taken after the step and names the level now in force.
        m_fxLevel = Rendering::FxModes::Next(m_fxLevel);
        Toast(Rendering::FxModes::Label(m_fxLevel));
        break;
    case A::Screenshot:
        if (m_captures != nullptr)
            m_captures->RequestScreenshot();
        break;
    case A::ToggleFullscreen:
        if (m_window.ToggleFullscreen)
            m_window.ToggleFullscreen();
        break;
    case A::ToggleCameraCollision: m_camera.ToggleCameraCollision(); break;
    case A::CyclePathDebug:
        if (CyclePathDebug)
            CyclePathDebug();
        break;
    case A::ContextInteract: ContextInteract(); break;
    case A::ToggleMinimap: ToggleMinimap(); break;
    case A::MinimapZoomOut: ZoomMinimap(-1); break;
    case A::MinimapZoomIn: ZoomMinimap(1); break;
    case A::Trade: Interact(Protocol::Messages::InteractVerb::Trade); break;
    case A::Steal: Interact(Protocol::Messages::InteractVerb::Steal); break;
    default:
        // The map table's own actions never reach the world table.
        break;
    }
}

// The chat has two turns: it may swallow the character before the panel sees it, and it gets to
// type the character only if the panel did not take it.
void InputWiring::OnCharacter(char32_t character)
{
    if (m_chatQuest.SwallowCharacter(character))
        return;
    if (m_panel != nullptr && m_panel->Character(character))
        return;
    m_chatQuest.TypeCharacter(character);
}

void InputWiring::OnMouseDown(std::int32_t button)
{
    if (m_panel != nullptr && m_panel->MouseDown(button))
        return;
    {
        const auto [width, height] = FramebufferSize();
        // The fallback (-1, -1) lies outside the frame, so a missing cursor is not mistaken for a
        // click at the corner.
        const glm::vec2 cursor = m_window.CursorPosition ? m_window.CursorPosition() : glm::vec2(-1.0f);
        if (m_chatQuest.OnMouseDown(button, cursor.x, cursor.y, static_cast<int>(width), static_cast<int>(height)))
            return;
    }
    // The panel's second chance comes after chat and quests but before the map, so a click it
    // takes here does not reach the map.
    if (m_panel != nullptr && m_panel->LateMouseDown(button))
        return;
    if (MapOpen()) {
        if (button == LeftButton)
            m_map->OnLeftDown();
        else if (button == RightButton)
            m_map->OnRightDown();
        // Any button ends here while the map is open, so a click on the map never captures the
        // cursor.
        return;
    }
    if (button == RightButton) {
        m_camera.CaptureMouse(true);
    } else if (button == LeftButton) {
        // With the touch UI up, the left button plays a finger until OnMouseUp clears the flag.
        // Otherwise it captures the cursor in first person and does nothing in third person.
        if (TouchUiActive())
            m_mouseTouch = true;
        else if (m_camera.FirstPerson())
            m_camera.CaptureMouse(true);
    }
}

// Releases are not offered to the panel or the chat, so a press that was already under way is
// ended even if one of them has opened since.
void InputWiring::OnMouseUp(std::int32_t button)
{
    // Tests for a pending click, not for an open map, so the release still completes a press whose
    // map has closed meanwhile.
    if (m_map != nullptr && button == LeftButton && m_map->ClickPending()) {
        const auto [width, height] = FramebufferSize();
        m_map->OnLeftUp(m_window.CursorPosition ? m_window.CursorPosition() : glm::vec2(0.0f), width, height);
    }
    // First person keeps the cursor captured after the right button; otherwise the capture lasts
    // only as long as the button is held.
    if (button == RightButton && !m_camera.FirstPerson())
        m_camera.CaptureMouse(false);
    else if (button == LeftButton)
        m_mouseTouch = false;
}

void InputWiring::OnMouseMove(glm::vec2 position)
{
    // Over a quest dialog or the log the pointer only points: no look, no map drag.
    if (m_chatQuest.QuestPanelOpen()) {
        // The camera still gets the position, with turning off; its result decides whether the
        // move counts as mouse use.
        if (m_camera.OnMouseMove(position, false))
            m_tracker.NoteKeyboardOrMouse();
        return;
    }
    if (m_map != nullptr) {
        // The map hears of moves even while closed; only an open one keeps them from turning the
        // camera.
        m_map->OnMouseMove(position);
        // The open map takes the pointer: the camera does not turn.
        if (m_map->IsOpen()) {
            m_camera.OnMouseMove(position, false);
            m_tracker.NoteKeyboardOrMouse();
            return;
        }
    }
    if (m_camera.OnMouseMove(position, true))
        m_tracker.NoteKeyboardOrMouse();
}

void InputWiring::OnWheel(float delta)
{
    // A zero delta must stop here: the lift branch below would read it as one floor down, and the
    // tracker would count it as mouse use.
    if (delta == 0.0f)
        return;
    m_tracker.NoteKeyboardOrMouse();
    if (m_chatQuest.QuestPanelOpen())
        return;
    // In a lift the wheel picks the floor.
    if (m_state.RiddenLiftId != 0) {
        // Only the sign matters: a delta of 3 still moves the choice by one floor. The lift comes
        // before the map here, so the wheel picks floors even with the map open.
        AdjustLiftFloor(delta > 0.0f ? 1 : -1);
        return;
    }
    if (MapOpen()) {
        const auto [width, height] = FramebufferSize();
        m_map->OnWheel(delta, m_window.CursorPosition ? m_window.CursorPosition() : glm::vec2(0.0f), width, height);
        return;
    }
    if (m_minimap != nullptr) {
        const auto [width, height] = FramebufferSize();
        const glm::vec2 pointer = m_window.CursorPosition ? m_window.CursorPosition() : glm::vec2(-1.0f);
        // The minimap takes the wheel only when it reports that it used it; otherwise the camera
        // zooms.
        if (m_minimap->WheelOverPanel(delta, pointer, width, height, TouchUiActive()))
            return;
    }
    m_camera.HandleCameraZoom(delta);
}

void InputWiring::ToggleMinimap()
{
    // Toggling needs a built world, while ZoomMinimap needs only the minimap itself.
    if (m_minimap != nullptr && m_state.WorldBuilt)
        m_minimap->Toggle();
}

void InputWiring::ZoomMinimap(std::int32_t step)
{
    if (m_minimap != nullptr)
        m_minimap->ZoomStep(step);
}

void InputWiring::OnGamepadConnectionChanged(const GamepadDevice& pad, bool connected)
{
    // On a disconnection the list names the pads that remain; on a connection it is passed empty.
    std::vector<GamepadDevice> still;
    if (!connected && m_window.ConnectedGamepads)
        still = m_window.ConnectedGamepads();
    m_gamepads.OnConnectionChanged(pad, connected, still);
}

// Called by PollGamepads for each button it reports. The order matters because buttons have
// several meanings: up on the pad steps the floor in a lift and toggles the minimap elsewhere.
void InputWiring::OnGamepadButtonDown(std::int32_t button)
{
    m_tracker.NoteGamepad();
    if (m_chatQuest.OnGamepadButton(button))
        return;
    if (m_panel != nullptr && m_panel->GamepadButton(button))
        return;
    // Tested before the open map's own buttons, which would otherwise swallow the press, so the
    // same button also closes the map.
    if (button == GamepadButton::RightThumb && m_map != nullptr && m_state.WorldBuilt && m_map->Overlay() != nullptr) {
        m_map->Toggle();
        return;
    }
    if (MapOpen() && MapGamepadButton(button))
        return;
    if (m_state.RiddenLiftId != 0) {
        // Up gives 1, down -1 and anything else 0; a button that gives 0 and is not A goes on to
        // the checks below.
        const std::int32_t step = button == GamepadButton::DPadUp ? 1 : button == GamepadButton::DPadDown ? -1 : 0;
        if (button == GamepadButton::A || step != 0) {
            if (button == GamepadButton::A)
                CommitLiftFloor();
            else
                AdjustLiftFloor(step);
            return;
        }
    }
    // Verbs come before the switch, so a button mapped to a verb never reaches its case there.
    if (const std::optional<Protocol::Messages::InteractVerb> verb = GamepadMapping::VerbFor(button)) {
        Interact(*verb);
        return;
    }
    if (button == GamepadButton::RightBumper) {
        ContextInteract();
        return;
    }
    switch (button) {
    case GamepadButton::Back: m_camera.SetFirstPerson(!m_camera.FirstPerson()); break;
    case GamepadButton::Start: m_debugOverlay = !m_debugOverlay; break;
    // Only flips the latch; SampleHeld applies it and drops it once the stick is centred.
    case GamepadButton::LeftThumb: m_sprintLatch = !m_sprintLatch; break;
    case GamepadButton::DPadUp: ToggleMinimap(); break;
    case GamepadButton::DPadRight: ZoomMinimap(1); break;
    case GamepadButton::DPadLeft: ZoomMinimap(-1); break;
    default: break;
    }
}

// Runs on each SampleHeld call, even when the touch UI is hidden, so that the touch step is told
// to go idle.
void InputWiring::TouchStep(float dt, FixedStep::MoveInput& input)
{
    if (!TouchUiActive()) {
        m_touchStep.Idle();
        return;
    }
    // The span only views the hook's contacts, and stays empty without a hook.
    std::span<const Platform::TouchPointers::TouchPoint> hook;
    if (m_touch != nullptr)
        hook = m_touch->Active();
    // Set only while the left button acts as a finger; otherwise the touch step gets no mouse
    // position.
    std::optional<glm::vec2> mouse;
    if (m_mouseTouch && m_window.CursorPosition)
        mouse = m_window.CursorPosition();
    const TouchUiStep::Situation situation{
        .Online = m_options.Online(),
        .RidingVehicle = m_state.RiddenVehicleId != 0,
        .InLift = m_state.RiddenLiftId != 0,
        .BoardableNearby = m_verbs != nullptr && m_verbs->BoardableNearby(),
        .LiftCallNear = m_state.LiftCallFlag,
        .TaxiNearby = m_verbs != nullptr && m_verbs->TaxiNearby(),
    };
    const auto [width, height] = FramebufferSize();
    // The step receives the movement record to fill in, and this object for actions such as
    // turning the camera.
    m_touchStep.Step(hook, mouse, situation, width, height, dt, input, *this);
}

void InputWiring::ToggleMap()
{
    if (m_map != nullptr && m_map->Overlay() != nullptr)
        m_map->Toggle();
}

// Keys, wheel, pad and touch can all lead here; without lift controls the call does nothing.
void InputWiring::AdjustLiftFloor(std::int32_t delta)
{
    if (m_liftFloor != nullptr)
        m_liftFloor->AdjustLiftFloor(delta);
}

void InputWiring::CommitLiftFloor()
{
    if (m_liftFloor != nullptr)
        m_liftFloor->CommitLiftFloor();
}

void InputWiring::ContextInteract()
{
    if (m_verbs != nullptr)
        m_verbs->SendContextInteract();
}

void InputWiring::Interact(Protocol::Messages::InteractVerb verb)
{
    if (m_verbs != nullptr)
        m_verbs->SendInteract(verb);
}

void InputWiring::Turn(float deltaYaw, float deltaPitch)
{
    m_camera.Turn(deltaYaw, deltaPitch);
}

void InputWiring::PollGamepads()
{
    // The touch connection's events are taken with the gamepads', before the steps.
    if (m_touch != nullptr)
        m_touch->Pump();
    if (!m_gamepads.HasGamepad() || !m_window.ConnectedGamepads)
        return;
    // The states are read afresh for each poll, and the resulting presses run through the same
    // chain whatever pad they came from.
    for (const std::int32_t button : m_gamepads.Poll(m_window.ConnectedGamepads()))
        OnGamepadButtonDown(button);
}

// Sources are layered: keys first, then touch, then the gamepad, so a later one can override or
// add to an earlier one.
FixedStep::MoveInput InputWiring::SampleHeld(float dt)
{
    // While the chat line or a quest panel holds the keyboard, or a menu covers the game, the
    // held keys (the letters being typed among them) and the gamepad do not move the player.
    const bool held = m_chatQuest.HoldsMovement() || (m_panel != nullptr && m_panel->Covering());
    FixedStep::MoveInput input = held ? FixedStep::MoveInput{} : FixedStep::ReadKeys(m_window.IsKeyDown);

    // Must come before TouchStep, which asks the tracker whether the touch controls are visible; a
    // new contact can then bring them up in this same call.
    if (m_touch != nullptr && !m_touch->Active().empty())
        m_tracker.NoteTouch();
    TouchStep(dt, input);

    const std::optional<GamepadDevice>& pad = m_gamepads.Attached();
    // Touch has already had its turn, so holding the keyboard stops keys and gamepad but not
    // touch. The sprint latch keeps its value meanwhile.
    if (!pad || held)
        return input;
    const GamepadState& state = pad->State;
    const glm::vec2 move = GamepadMapping::MoveFromStick(state.Sticks[0]);
    // A stick at rest leaves the movement from keys or touch alone; a deflected one replaces it
    // instead of adding to it.
    if (move.x != 0.0f || move.y != 0.0f) {
        input.Movement = {move.x, move.y};
        m_tracker.NoteGamepad();
    }
    const glm::vec2 look = GamepadMapping::LookFromStick(state.Sticks[1], dt);
    if (look.x != 0.0f || look.y != 0.0f)
        m_camera.Turn(look.x, look.y);
    input.Jump = input.Jump || state.Pressed(GamepadButton::A);
    // Centring the stick ends a latched sprint, so the next run starts at normal pace.
    if (move.x == 0.0f && move.y == 0.0f)
        m_sprintLatch = false;
    // The trigger must exceed the threshold: 0.6 sprints, exactly 0.5 does not. Sprint and descend
    // are only switched on here, so a held key is not cancelled by an idle trigger.
    if (m_sprintLatch || state.Triggers[1] > TriggerThreshold)
        input.Sprint = true;
    if (state.Triggers[0] > TriggerThreshold)
        input.Descend = true;
    return input;
}

} // namespace Kestrelmoor::Client
