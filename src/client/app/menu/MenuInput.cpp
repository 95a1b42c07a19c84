/*
 * Turns key presses, typed characters, clicks, held keys and gamepad buttons into page changes,
 * phase changes, setting changes and calls to the host. HandleMenuKey picks a treatment by the
 * menu's phase, while the mouse and gamepad handlers first ask whether the overlay is visible;
 * each handler returns true when the event was taken. Keyboard, click and gamepad activation meet
 * in MenuActivateSelected, which branches on the selected row's id and passes an id it does not
 * know to AdjustSetting. Moving through rows with held keys or the stick happens in
 * PollRepeatInput instead, which needs a call per fixed step. The shared state is the menu's model
 * and phase, plus the quest and lift state in AppState.
 */
#include "client/app/menu/MenuInput.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <glm/vec3.hpp>

#include "client/app/AppAudio.hpp"
#include "client/app/menu/AppMenu.hpp"
#include "client/app/menu/AppSettings.hpp"
#include "client/app/AppState.hpp"
#include "client/app/LiftFloorControls.hpp"
#include "client/app/menu/MenuHost.hpp"
#include "client/app/ServerLink.hpp"
#include "client/app/ShellServices.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/audio/VolumeSteps.hpp"
#include "client/input/GamepadMapping.hpp"
#include "client/input/GamepadState.hpp"
#include "client/input/KeyBindings.hpp"
#include "client/state/ClientIdentityStore.hpp"
#include "client/state/ClientStateDir.hpp"
#include "client/state/ServerSeedMemory.hpp"
#include "client/ui/NpcTalkUi.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

namespace {

using MenuKeys = KeyBindings;

// GLFW key codes of the letters the menu reads.
constexpr int MenuKeyA = 'A';
constexpr int MenuKeyD = 'D';
constexpr int MenuKeyE = 'E';
constexpr int MenuKeyS = 'S';
constexpr int MenuKeyW = 'W';

bool IsMenuEnter(std::int32_t key)
{
    return key == MenuKeys::KeyEnter || key == MenuKeys::KeyKeypadEnter;
}

// The pages whose rows adjust with left and right, and the pages with a way back.
bool AdjustingPage(MenuScreen page)
{
    // This list only decides whether the ADJUST hint is shown. Left and right reach AdjustSetting
    // from other pages too, where a row that is no setting is turned away by its id.
    return page == MenuScreen::Options || page == MenuScreen::Graphics || page == MenuScreen::Audio;
}

// The field-of-view step: clamped to the camera's single-precision limits, then to hundredths
// (half to even, as the settings file keeps it).
double SteppedFov(double current, std::int32_t delta)
{
    // A current value of 1.55 and a delta of 1 give 1.65, which is clamped to 1.6f widened to
    // double, slightly above 1.6.
    const double stepped = std::clamp(current + 0.1 * delta, static_cast<double>(0.6f), static_cast<double>(1.6f));
    // Rounding comes after the clamp so that it also removes the tail of the widened float limit:
    // 1.60000002 becomes 160 hundredths and then 1.6. It also stops the error of repeated 0.1
    // steps from adding up.
    return std::nearbyint(stepped * 100.0) / 100.0;
}

} // namespace

// All ten arguments are kept as references and nothing is copied, so the objects behind them have
// to outlive this one.
MenuInput::MenuInput(const ClientOptions& options, AppState& state, AppMenu& menu, AppSettings& settings,
                     AppAudio& audio, ShellServices& shell, ServerLink& link, const NpcTalkUi& talk,
                     MenuHost& host, LiftFloorControls& liftFloor)
    : m_options(options),
      m_state(state),
      m_menu(menu),
      m_settings(settings),
      m_audio(audio),
      m_shell(shell),
      m_link(link),
      m_talk(talk),
      m_host(host),
      m_liftFloor(liftFloor)
{}

// The result tells the caller whether to go on with the key. Title, Connecting and Paused swallow
// nearly everything so that no key reaches the game behind the menu, while InGame takes nothing
// but an Escape that opens the pause page.
bool MenuInput::HandleMenuKey(std::int32_t key)
{
    MenuModel& model = m_menu.Model();
    switch (m_menu.Phase()) {
    case MenuPhase::None: return false;
    case MenuPhase::Title:
        // The screenshot, full-screen and camera-collision keys stay the shell's.
        if (key == MenuKeys::KeyF10 || key == MenuKeys::KeyF11 || key == MenuKeys::KeyF12)
            return false;
        HandleMenuNavKey(key);
        return true;
    case MenuPhase::Connecting:
        if (key == MenuKeys::KeyEscape) {
            // The queue state is read before the attempt is cancelled, because the line shown
            // depends on whether the player was still waiting in the queue at that moment.
            const bool queued = m_link.Queued();
            m_host.ConnectFailed(queued ? "LEFT THE QUEUE" : "CONNECTION CANCELLED");
        }
        return true;
    case MenuPhase::InGame: {
        if (key != MenuKeys::KeyEscape)
            return false;
        // Whatever else is open takes the Escape (a quest dialog declines, the quest log closes);
        // with the mouse captured the shell releases it.
        const bool questPanel = m_state.Quests.PendingOffer || m_state.Quests.PendingTurnIn || m_state.QuestLog.IsOpen;
        if (m_host.MapOpen() || m_state.Chat.IsTyping || m_talk.CardOpen() || questPanel ||
            m_host.ProbePanelOpen() || m_host.JoinFlightExists() || m_host.MouseCaptured())
            return false;
        // Reached only when nothing else claims the Escape. With a captured mouse the first press
        // therefore goes to the shell, and a later press, once the mouse is free, opens the pause
        // page.
        m_menu.SetPhase(MenuPhase::Paused);
        model.Show(MenuScreen::Pause);
        m_shell.ReleaseMouse();
        return true;
    }
    case MenuPhase::Paused:
        if (key == MenuKeys::KeyEscape) {
            if (model.Screen == MenuScreen::Options)
                model.Show(MenuScreen::Pause);
            else
                LeaveForGame();
            return true;
        }
        HandleMenuNavKey(key);
        return true;
    }
    return false;
}

// Up, down, left and right are absent here because PollRepeatInput reads them as held keys;
// handling them in both places would move the selection twice for one press.
void MenuInput::HandleMenuNavKey(std::int32_t key)
{
    MenuModel& model = m_menu.Model();
    // While the host field is edited it owns the keyboard: Space and E must not activate a row,
    // since their characters arrive separately through MenuTypeChar. Keys other than Escape, Enter
    // and Backspace are dropped here.
    if (model.EditingHost) {
        if (key == MenuKeys::KeyEscape) {
            model.EditingHost = false;
        } else if (IsMenuEnter(key)) {
            // Editing ends before the connect starts, so the field no longer holds the keyboard
            // whatever the attempt leads to.
            model.EditingHost = false;
            m_host.BeginConnect();
        } else if (key == MenuKeys::KeyBackspace) {
            model.BackspaceHost();
        }
        return;
    }
    if (key == MenuKeys::KeySpace || key == MenuKeyE || IsMenuEnter(key)) {
        MenuActivateSelected();
        return;
    }
    // Main and Pause are the root pages of their phases, so Escape does not step back from them
    // here; in the Paused phase HandleMenuKey has already dealt with the key.
    if (key == MenuKeys::KeyEscape && model.Screen != MenuScreen::Main && model.Screen != MenuScreen::Pause &&
        model.Screen != MenuScreen::None)
        MenuBack();
}

bool MenuInput::KeyHeld(std::initializer_list<int> keys) const
{
    return std::ranges::any_of(keys, [this](int key) { return m_shell.IsKeyDown(key); });
}

// Clears all four repeats at once, so a direction held before a change of context does not carry
// its countdown into the next one.
void MenuInput::ResetRepeatInput()
{
    for (KeyRepeat* repeat : {&RepeatUp, &RepeatDown, &RepeatLeft, &RepeatRight}) {
        repeat->Held = false;
        repeat->Remaining = 0.0f;
    }
}

// The checks run in order of priority: quest log, then lift panel, then menu. Each branch that
// returns early also releases or resets the repeats it does not use, because a repeat left as held
// would keep stale state for the next context.
void MenuInput::PollRepeatInput(float dt)
{
    const std::optional<glm::vec2> raw = m_host.LeftStick();
    // The dead zone is applied before the comparison with StickHeld, and a missing gamepad counts
    // as a centred stick, so the code below needs no separate case for it.
    const glm::vec2 stick = raw ? GamepadMapping::ApplyDeadzone(*raw) : glm::vec2(0.0f);
    // Negative y is up. A filtered stick of (0.6, -0.7) holds both right and up, while exactly 0.5
    // on an axis does not count yet.
    const bool stickUp = stick.y < -StickHeld;
    const bool stickDown = stick.y > StickHeld;
    const bool stickLeft = stick.x < -StickHeld;
    const bool stickRight = stick.x > StickHeld;
    if (stickUp || stickDown || stickLeft || stickRight)
        m_host.NoteGamepad();
    const auto releaseSideways = [this, dt] {
        RepeatLeft.Tick(false, dt);
        RepeatRight.Tick(false, dt);
    };
    // Only the stick moves the quest log's selection here; held keys are not consulted in this
    // branch.
    if (m_state.QuestLog.IsOpen) {
        if (RepeatUp.Tick(stickUp, dt))
            m_state.QuestLog.Move(-1);
        if (RepeatDown.Tick(stickDown, dt))
            m_state.QuestLog.Move(1);
        releaseSideways();
        return;
    }
    // The lift takes the direction keys only while no menu covers the game. Up means a higher
    // floor and so passes +1, whereas up in the lists passes -1 for the previous row.
    if (m_state.RiddenLiftId != 0 && !m_menu.MenuOverlayVisible()) {
        const bool up = KeyHeld({MenuKeys::KeyUp, MenuKeyW, MenuKeys::KeyKeypadAdd}) || stickUp;
        const bool down = KeyHeld({MenuKeys::KeyDown, MenuKeyS, MenuKeys::KeyKeypadSubtract}) || stickDown;
        if (RepeatUp.Tick(up, dt))
            m_liftFloor.AdjustLiftFloor(1);
        if (RepeatDown.Tick(down, dt))
            m_liftFloor.AdjustLiftFloor(-1);
        releaseSideways();
        return;
    }
    // Editing the host has to stop the polling too: W, A, S and D are letters of a host name then,
    // and would otherwise move the selection or change rows while being typed.
    if (!m_menu.MenuOverlayVisible() || m_menu.Phase() == MenuPhase::Connecting || m_menu.Model().EditingHost) {
        ResetRepeatInput();
        return;
    }
    MenuModel& model = m_menu.Model();
    if (RepeatUp.Tick(KeyHeld({MenuKeys::KeyUp, MenuKeyW}) || stickUp, dt))
        model.MoveSelection(-1);
    if (RepeatDown.Tick(KeyHeld({MenuKeys::KeyDown, MenuKeyS}) || stickDown, dt))
        model.MoveSelection(1);
    // Sideways steps come after the vertical ones, so when both fall due in the same step the
    // adjustment applies to the newly selected row.
    if (RepeatLeft.Tick(KeyHeld({MenuKeys::KeyLeft, MenuKeyA}) || stickLeft, dt))
        MenuAdjustSelected(-1);
    if (RepeatRight.Tick(KeyHeld({MenuKeys::KeyRight, MenuKeyD}) || stickRight, dt))
        MenuAdjustSelected(1);
}

bool MenuInput::MenuTypeChar(char32_t character)
{
    if (!m_menu.MenuOverlayVisible())
        return false;
    MenuModel& model = m_menu.Model();
    if (model.EditingHost)
        model.TypeHostChar(character);
    return true;
}

bool MenuInput::MenuMouseDown(float x, float y, std::int32_t button)
{
    if (!m_menu.MenuOverlayVisible())
        return false;
    if (button != 0)
        return true;
    for (const MenuHitRect& rect : m_menu.MenuHitRects())
        if (rect.Contains(x, y)) {
            // The id is copied because selecting and activating can change the page, and the text
            // must not depend on the rectangle it came from. The loop ends right after for the
            // same reason.
            const std::string id = rect.Id;
            m_menu.Model().SelectId(id);
            MenuActivateSelected();
            break;
        }
    return true;
}

bool MenuInput::MenuGamepadButton(std::int32_t button)
{
    if (!m_menu.MenuOverlayVisible())
        return false;
    switch (button) {
    case GamepadButton::A:
    case GamepadButton::Start: MenuActivateSelected(); break;
    case GamepadButton::B:
    case GamepadButton::Back: MenuBack(); break;
    case GamepadButton::DPadUp: m_menu.Model().MoveSelection(-1); break;
    case GamepadButton::DPadDown: m_menu.Model().MoveSelection(1); break;
    case GamepadButton::DPadRight: MenuAdjustSelected(1); break;
    case GamepadButton::DPadLeft: MenuAdjustSelected(-1); break;
    default:
        // The game under the menu gets no button.
        break;
    }
    return true;
}

void MenuInput::PlayClick()
{
    m_audio.PlayClick();
}

void MenuInput::LeaveForGame()
{
    m_menu.SetPhase(MenuPhase::InGame);
}

void MenuInput::OpenConnectPage()
{
    // The list is read from disk each time the page opens, so it shows the file's present content.
    // Sorting puts the latest join first, and equal times keep their file order; of seven records
    // the four latest remain.
    std::vector<ServerRecord> records = ServerSeedMemory::Load(ClientStateDir::Root() / "servers.json");
    std::ranges::stable_sort(
        records, [](const ServerRecord& a, const ServerRecord& b) { return a.LastJoinedUtc > b.LastJoinedUtc; });
    if (records.size() > static_cast<std::size_t>(RecentServerRows))
        records.resize(static_cast<std::size_t>(RecentServerRows));
    // RecentServers and RecentCount have to change together before the page is shown, since a
    // "recent-N" row is looked up by its index in this list.
    m_menu.RecentServers = std::move(records);
    MenuModel& model = m_menu.Model();
    model.RecentCount = static_cast<std::int32_t>(m_menu.RecentServers.size());
    model.Show(MenuScreen::Connect);
}

void MenuInput::RegenerateName()
{
    if (!m_menu.Identity)
        return;
    // The change is made on a copy and saved before the menu takes it over, so the other fields of
    // the identity are kept and the menu never shows a name that Save has not been given.
    ClientIdentity identity = *m_menu.Identity;
    identity.Name = ClientIdentityStore::GenerateName();
    ClientIdentityStore::Save(ClientStateDir::Root() / "identity.json", identity);
    m_menu.Identity = identity;
    Core::LogLine("menu", fmt::format("regenerated netizen name: '{}'", *identity.Name));
}

void MenuInput::MenuActivateSelected()
{
    MenuModel& model = m_menu.Model();
    // The id is held in a local string because the branches below change the page and the
    // selection, while the view made from it is still being compared.
    const std::optional<std::string> selected = model.SelectedId();
    if (!selected)
        return;
    PlayClick();
    const std::string_view id = *selected;
    const auto connect = [this] { m_host.BeginConnect(); };
    if (id == "play" || id == "connect-go") {
        connect();
    } else if (id == "connect") {
        OpenConnectPage();
    } else if (id == "options") {
        model.Show(MenuScreen::Options);
    } else if (id == "graphics") {
        model.Show(MenuScreen::Graphics);
    } else if (id == "audio") {
        model.Show(MenuScreen::Audio);
    } else if (id == "about") {
        model.Show(MenuScreen::About);
    } else if (id == "host") {
        model.EditingHost = true;
    } else if (id.starts_with("recent-")) {
        // Skips the seven characters of "recent-", so "recent-2" gives index 2. The whole rest
        // must be digits, the index must lie within the list and the record must have an address;
        // otherwise the row does nothing beyond the click.
        const std::string_view digits = id.substr(7);
        std::size_t index = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
            index < m_menu.RecentServers.size() && m_menu.RecentServers[index].HostPort) {
            model.HostText = *m_menu.RecentServers[index].HostPort;
            connect();
        }
    } else if (id == "regen-name") {
        RegenerateName();
    } else if (id == "resume") {
        LeaveForGame();
    } else if (id == "quests") {
        // The phase returns to InGame first, because in the Paused phase the menu would keep
        // taking the keys meant for the quest log. The log is rebuilt from the current quests
        // before it opens.
        LeaveForGame();
        m_state.QuestLog.Rebuild(m_state.Quests, m_state.QuestSelection);
        m_state.QuestLog.IsOpen = true;
        m_shell.ReleaseMouse();
    } else if (id == "return-to-menu") {
        m_host.ReturnToMenu();
    } else if (id == "back") {
        MenuBack();
    } else if (id == "quit") {
        m_shell.CloseWindow();
    } else {
        // Rows without an action of their own are settings, so activating one pushes it a step up:
        // a toggle flips and the view distance grows by 2.
        MenuAdjustSelected(1);
    }
}

void MenuInput::MenuBack()
{
    MenuModel& model = m_menu.Model();
    switch (model.Screen) {
    case MenuScreen::Options: model.Show(model.OptionsReturnTo); break;
    case MenuScreen::Connect:
    case MenuScreen::About: model.Show(MenuScreen::Main); break;
    case MenuScreen::Pause: LeaveForGame(); break;
    case MenuScreen::Graphics:
    // The return page is handed along with the options page, so that a further step back from
    // there still leads to where the options were opened from.
    case MenuScreen::Audio: model.Show(MenuScreen::Options, model.OptionsReturnTo); break;
    case MenuScreen::Main:
    case MenuScreen::None: break;
    }
}

void MenuInput::MenuAdjustSelected(std::int32_t delta)
{
    const std::optional<std::string> selected = m_menu.Model().SelectedId();
    if (!selected)
        return;
    AdjustSetting(*selected, delta);
}

bool MenuInput::AdjustSetting(std::string_view id, std::int32_t delta)
{
    // Works on a copy that is stored once at the end, so an unknown id can return without having
    // written anything.
    ClientSettings s = m_settings.Current();
    // The on/off rows flip whichever way they are pushed.
    struct Toggle {
        std::string_view Id;
        bool ClientSettings::*Member;
    };
    // Each entry ties a row id to the setting it flips through a member pointer, so a new on/off
    // row needs an entry here and a larger array size, but no new branch.
    static constexpr std::array<Toggle, 7> Toggles = {{
        {"fxaa", &ClientSettings::Fxaa},
        {"bloom", &ClientSettings::Bloom},
        {"god-rays", &ClientSettings::GodRays},
        {"sharpen", &ClientSettings::Sharpen},
        {"color-grade", &ClientSettings::ColorGrade},
        {"ambient-occlusion", &ClientSettings::AmbientOcclusion},
        {"fast-travel", &ClientSettings::FastTravel},
    }};
    struct Volume {
        std::string_view Id;
        double ClientSettings::*Member;
    };
    static constexpr std::array<Volume, 4> Volumes = {{
        {"vol-master", &ClientSettings::VolumeMaster},
        {"vol-sfx", &ClientSettings::VolumeSfx},
        {"vol-ambient", &ClientSettings::VolumeAmbient},
        {"vol-ui", &ClientSettings::VolumeUi},
    }};
    std::optional<std::int64_t> budgetBytes;
    bool volumes = false;
    if (const auto toggle = std::ranges::find(Toggles, id, &Toggle::Id); toggle != Toggles.end()) {
        s.*(toggle->Member) = !(s.*(toggle->Member));
    } else if (const auto volume = std::ranges::find(Volumes, id, &Volume::Id); volume != Volumes.end()) {
        s.*(volume->Member) = Audio::VolumeSteps::Step(s.*(volume->Member), delta);
        volumes = true;
    } else if (id == "view-distance") {
        // Moves in steps of 2 but stops at the limits: 31 pushed up gives 33 and is held at 32,
        // and 11 pushed down gives 9 and is held at 10.
        s.ViewDistance = std::clamp(s.ViewDistance + 2 * delta, MinViewDistance, MaxViewDistance);
    } else if (id == "fov") {
        s.FovScale = SteppedFov(s.FovScale, delta);
    } else if (id == "memory-budget") {
        s.MemoryBudgetGiB = MenuModel::StepMemoryBudget(s.MemoryBudgetGiB, delta);
        // Converts GiB to bytes, so 1.5 becomes 1610612736. An empty budget leaves budgetBytes
        // empty, and the host is then not called.
        if (s.MemoryBudgetGiB)
            budgetBytes = static_cast<std::int64_t>(*s.MemoryBudgetGiB * 1024.0 * 1024.0 * 1024.0);
    } else {
        return false;
    }
    // The settings are stored before the live effects below, because ApplyAudioVolumes is given no
    // values and needs the new ones in place.
    m_settings.Replace(s);
    if (id == "fxaa") {
        // The options are const here, so the change goes into a copy that differs in FXAA alone
        // and is handed to the shell.
        ClientOptions options = m_options;
        options.Fxaa = s.Fxaa;
        m_shell.ReplaceOptions(options);
    }
    if (volumes)
        m_audio.ApplyAudioVolumes();
    if (budgetBytes)
        m_host.ApplyMemoryBudget(*budgetBytes);
    return true;
}

// The order of the checks is the priority, as several situations can hold at once: a quest dialog
// hides the hints of the menu, and an open map hides those of a lift ride.
std::vector<GamepadPrompt> MenuInput::BuildGamepadPrompts(bool hudVisible) const
{
    using G = GamepadGlyph;
    if (m_state.Quests.PendingOffer)
        return {{G::A, "ACCEPT"}, {G::B, "DECLINE"}};
    if (m_state.Quests.PendingTurnIn)
        return {{G::A, "HAND IN"}, {G::B, "NOT YET"}};
    if (m_state.QuestLog.IsOpen)
        return {{G::DPadUpDown, "SELECT"}, {G::A, "SET ACTIVE"}, {G::B, "CLOSE"}};
    // The prompts are put together per page: Main shows NAVIGATE and SELECT, Pause adds BACK, and
    // Graphics adds both ADJUST and BACK. While connecting, this block is passed over and the
    // later checks decide.
    if (m_menu.MenuOverlayVisible() && m_menu.Phase() != MenuPhase::Connecting) {
        const MenuScreen page = m_menu.Model().Screen;
        std::vector<GamepadPrompt> prompts = {{G::DPadUpDown, "NAVIGATE"}, {G::A, "SELECT"}};
        if (AdjustingPage(page))
            prompts.push_back({G::DPadLeftRight, "ADJUST"});
        if (page != MenuScreen::Main && page != MenuScreen::None)
            prompts.push_back({G::B, "BACK"});
        return prompts;
    }
    if (m_host.MapOpen())
        return {{G::LStick, "PAN"}, {G::RB, "ZOOM+"}, {G::LB, "ZOOM-"}, {G::A, "WAYPOINT"}, {G::B, "CLOSE"}};
    if (m_state.RiddenLiftId != 0)
        return {{G::DPadUpDown, "FLOOR"}, {G::A, "GO"}};
    if (m_state.WorldBuilt && !m_options.NoHud && hudVisible)
        return {{G::A, "JUMP"}, {G::RB, "USE"}, {G::B, "TALK"}, {G::RStick, "MAP"}};
    return {};
}

} // namespace Kestrelmoor::Client
