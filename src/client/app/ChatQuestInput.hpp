#pragma once

#include <cstdint>
#include <optional>

namespace Kestrelmoor::Client {

struct AppState;
struct ClientOptions;
class CameraControls;
class ChatQuestAnswers;

// The share of the input that belongs to the chat line and the quest panels: the keys of the
// open chat input, of a pending quest offer or turn-in and of the open quest log, the keys that
// open the chat (T, Enter), the quest log (Q) and pin the chat history (Y), the typed characters
// of the chat line, and the mouse and gamepad on the quest dialogs and the log. The shell's
// handlers ask it after the menu and the probe panel and before the map, the lift and the world
// tables; it answers whether it took the event. Main thread.
class ChatQuestInput {
public:
    // Opening the quest log releases the camera's mouse capture: the log's rows and the dialogs'
    // buttons can then be clicked.
    ChatQuestInput(const ClientOptions& options, AppState& state, CameraControls& camera);

    // What the answers reach (none: they do nothing).
    void Use(ChatQuestAnswers& answers) { m_answers = &answers; }

    // A key press (GLFW code) with the full-screen map open or not; true when it was taken (a
    // state that is open takes every key, also those it does not bind).
    bool OnKeyDown(std::int32_t key, bool mapOpen);
    // The first of a typed character's handlers: true when the key that opened the chat typed
    // it, which is then dropped (the character of T is not the first letter of the line).
    bool SwallowCharacter(char32_t character);
    // The last: true when the chat line is open, which takes the character (control characters
    // and the 201st character are dropped there).
    bool TypeCharacter(char32_t character);
    // A mouse button at (x, y) pixels on a framebuffer of the given size; true when a quest
    // dialog or the quest log took it (they take every button while open).
    bool OnMouseDown(std::int32_t button, float x, float y, int framebufferWidth, int framebufferHeight);
    // A gamepad button; true when a quest dialog or the quest log took it.
    bool OnGamepadButton(std::int32_t button);

    // A quest offer or turn-in dialog is open, or the quest log: the mouse neither looks nor zooms.
    bool QuestPanelOpen() const;
    // The chat line or a quest panel holds the keyboard: held keys and the gamepad's sticks do not
    // move the player.
    bool HoldsMovement() const;

    // The GLFW key codes of the letters bound here.
    static constexpr std::int32_t KeyE = 'E';
    static constexpr std::int32_t KeyQ = 'Q';
    static constexpr std::int32_t KeyS = 'S';
    static constexpr std::int32_t KeyT = 'T';
    static constexpr std::int32_t KeyW = 'W';
    static constexpr std::int32_t KeyY = 'Y';

private:
    bool ChatKey(std::int32_t key);
    bool QuestLogKey(std::int32_t key);
    void OpenChat(std::int32_t key);
    void OpenQuestLog();
    void Call(void (ChatQuestAnswers::*answer)()) const;

    const ClientOptions& m_options;
    AppState& m_state;
    CameraControls& m_camera;
    ChatQuestAnswers* m_answers = nullptr;
    // The character the key that opened the chat types right after its press (lower case).
    std::optional<char32_t> m_swallow;
};

} // namespace Kestrelmoor::Client
