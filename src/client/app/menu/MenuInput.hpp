#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "client/input/GamepadPrompt.hpp"
#include "client/input/KeyRepeat.hpp"

namespace Kestrelmoor::Client {

struct AppState;
struct ClientOptions;
class AppAudio;
class AppMenu;
class AppSettings;
class LiftFloorControls;
class MenuHost;
class NpcTalkUi;
class ServerLink;
class ShellServices;

// What keys, typed characters, clicks, held keys and gamepad buttons do to the menu, what each row
// does when activated or adjusted, and which gamepad hints the shell shows. The shell's handlers
// ask it first (after the pregeneration's and the join flight's Escape) and stop when it takes the
// event; the fixed step polls the held keys through it. Every adjustment writes "settings.json"
// once. Main thread.
class MenuInput {
public:
    // The held-key repeat of the menu, the lift panel and the quest log (seconds).
    static constexpr float RepeatDelaySeconds = 0.43f;
    static constexpr float RepeatIntervalSeconds = 0.062f;
    // A stick pushed past this counts as a held direction.
    static constexpr float StickHeld = 0.5f;
    // The view distance and field-of-view limits of the graphics page.
    static constexpr std::int32_t MinViewDistance = 10;
    static constexpr std::int32_t MaxViewDistance = 32;
    static constexpr std::int32_t RecentServerRows = 4;

    // Beside the shell's services (the held keys, the mouse, the window's close, the options FXAA
    // replaces live) and the connection (its queue), the menu reaches the other parts through its
    // host, and the lift panel's floor through its controls (the held keys pick it). `talk`: the
    // talk card, which takes the Escape while it is open.
    MenuInput(const ClientOptions& options, AppState& state, AppMenu& menu, AppSettings& settings, AppAudio& audio,
              ShellServices& shell, ServerLink& link, const NpcTalkUi& talk, MenuHost& host,
              LiftFloorControls& liftFloor);

    // A key press; true when the menu took it (nothing else then handles it).
    bool HandleMenuKey(std::int32_t key);
    // The page keys: activation, BACK, and the host field's editing keys.
    void HandleMenuNavKey(std::int32_t key);
    // Once per fixed step: the held keys and the left stick through the four repeats, for the quest
    // log, the lift panel or the menu, whichever holds the input.
    void PollRepeatInput(float dt);
    void ResetRepeatInput();
    // A typed character; true when the menu took it (it then does not reach the chat line).
    bool MenuTypeChar(char32_t character);
    // A mouse button at (x, y) framebuffer pixels; every button is taken while the menu shows,
    // only the first one acts.
    bool MenuMouseDown(float x, float y, std::int32_t button);
    // A gamepad button while the menu shows (true: taken).
    bool MenuGamepadButton(std::int32_t button);

    void MenuActivateSelected();
    // Changes the setting of the selected row by one step (toggles ignore the sign).
    void MenuAdjustSelected(std::int32_t delta);
    void MenuBack();

    // The hints of the prompt bar for the first situation that applies; `hudVisible`: the player
    // shows the HUD (F2).
    std::vector<GamepadPrompt> BuildGamepadPrompts(bool hudVisible) const;

    KeyRepeat RepeatUp{RepeatDelaySeconds, RepeatIntervalSeconds};
    KeyRepeat RepeatDown{RepeatDelaySeconds, RepeatIntervalSeconds};
    KeyRepeat RepeatLeft{RepeatDelaySeconds, RepeatIntervalSeconds};
    KeyRepeat RepeatRight{RepeatDelaySeconds, RepeatIntervalSeconds};

private:
    bool KeyHeld(std::initializer_list<int> keys) const;
    void PlayClick();
    void LeaveForGame();
    void OpenConnectPage();
    void RegenerateName();
    // The settings row `id` changed by `delta`; false for a row that is no setting.
    bool AdjustSetting(std::string_view id, std::int32_t delta);

    const ClientOptions& m_options;
    AppState& m_state;
    AppMenu& m_menu;
    AppSettings& m_settings;
    AppAudio& m_audio;
    ShellServices& m_shell;
    ServerLink& m_link;
    const NpcTalkUi& m_talk;
    MenuHost& m_host;
    LiftFloorControls& m_liftFloor;
};

} // namespace Kestrelmoor::Client
