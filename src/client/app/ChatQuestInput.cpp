/*
 * Decides whether a key, character, click or gamepad button belongs to the chat line or a quest
 * panel, and acts on it if so. The handlers test the open states in a fixed order and stop at the
 * first: for keys that is typing, offer, turn-in, quest log, and only then the keys that open
 * something. Panel state is changed directly in the shared AppState, while accepting, handing in,
 * activating and sending go out through ChatQuestAnswers. Opening the chat by key arms a one-time
 * character filter, so SwallowCharacter has to see a character before TypeCharacter does.
 */
#include "client/app/ChatQuestInput.hpp"

#include "client/app/AppState.hpp"
#include "client/app/CameraControls.hpp"
#include "client/app/ChatQuestAnswers.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/input/GamepadState.hpp"
#include "client/input/KeyBindings.hpp"
#include "client/scene/QuestOfferDialog.hpp"
#include "client/scene/QuestTurnInDialog.hpp"

namespace Kestrelmoor::Client {

namespace {

using K = KeyBindings;

bool IsEnter(std::int32_t key)
{
    return key == K::KeyEnter || key == K::KeyKeypadEnter;
}

// The left mouse button (GLFW's first).
constexpr std::int32_t LeftButton = 0;

// A dialog waiting for the player's answer (an offer, a turn-in): E or Enter give it (true),
// Escape puts the dialog away unanswered.
template <typename Message>
bool AnswerKey(std::int32_t key, std::optional<Message>& pending)
{
    // Giving the answer leaves the pending message in place; only Escape resets it here. Other
    // keys return false and change nothing, yet the caller still takes them.
    if (key == ChatQuestInput::KeyE || IsEnter(key))
        return true;
    if (key == K::KeyEscape)
        pending.reset();
    return false;
}

// The same with the left button on the dialog's buttons: the first answers (true), the second
// puts it away.
template <typename Dialog, typename Message>
bool AnswerClick(std::int32_t button, float x, float y, int width, int height, std::optional<Message>& pending)
{
    if (button != LeftButton)
        return false;
    // Dereferences the pending message, so callers must have checked that there is one.
    const std::optional<std::int32_t> hit = Dialog::HitTest(width, height, *pending, x, y);
    // A click beside the buttons yields an empty optional, which equals neither 0 nor 1, so the
    // dialog stays open.
    if (hit == 0)
        return true;
    if (hit == 1)
        pending.reset();
    return false;
}

} // namespace

ChatQuestInput::ChatQuestInput(const ClientOptions& options, AppState& state, CameraControls& camera)
    : m_options(options),
      m_state(state),
      m_camera(camera)
{}

void ChatQuestInput::Call(void (ChatQuestAnswers::*answer)()) const
{
    // Without an answers object the call is dropped, but the handlers still report the input as
    // taken.
    if (m_answers != nullptr)
        (m_answers->*answer)();
}

bool ChatQuestInput::QuestPanelOpen() const
{
    return m_state.Quests.PendingOffer.has_value() || m_state.Quests.PendingTurnIn.has_value() ||
           m_state.QuestLog.IsOpen;
}

bool ChatQuestInput::HoldsMovement() const
{
    // Wider than QuestPanelOpen by the chat line, which holds movement but does not count as a
    // panel.
    return m_state.Chat.IsTyping || QuestPanelOpen();
}

bool ChatQuestInput::OnKeyDown(std::int32_t key, bool mapOpen)
{
    // Must come first: while a line is being typed, E, Q or Y are letters and may not answer a
    // dialog or open the log.
    if (m_state.Chat.IsTyping)
        return ChatKey(key);
    // With both an offer and a turn-in pending, the offer is answered first and the turn-in gets
    // keys only after it is gone. OnMouseDown and OnGamepadButton keep the same order.
    if (m_state.Quests.PendingOffer) {
        if (AnswerKey(key, m_state.Quests.PendingOffer))
            Call(&ChatQuestAnswers::AcceptOffer);
        return true;
    }
    if (m_state.Quests.PendingTurnIn) {
        if (AnswerKey(key, m_state.Quests.PendingTurnIn))
            Call(&ChatQuestAnswers::HandInTurnIn);
        return true;
    }
    if (m_state.QuestLog.IsOpen)
        return QuestLogKey(key);
    // Reached only with no chat line or panel open, so Q opens the log here and closes it in
    // QuestLogKey.
    if (key == KeyQ && m_state.WorldBuilt) {
        OpenQuestLog();
        return true;
    }
    // Offline, in a lift (where Enter picks the floor) or over the open map (where T teleports)
    // these keys go on to the tables below.
    if ((key == KeyT || IsEnter(key)) && m_options.Online() && m_state.WorldBuilt && m_state.RiddenLiftId == 0 &&
        !mapOpen) {
        OpenChat(key);
        return true;
    }
    // Needs neither a connection nor a built world, unlike the keys above.
    if (key == KeyY) {
        m_state.Chat.ShowAll = !m_state.Chat.ShowAll;
        return true;
    }
    return false;
}

bool ChatQuestInput::ChatKey(std::int32_t key)
{
    ChatOverlay& chat = m_state.Chat;
    if (key == K::KeyEscape) {
        // Escape throws the typed text away, so nothing of it is sent.
        chat.IsTyping = false;
        chat.Input.clear();
    } else if (IsEnter(key)) {
        // Commit runs even without an answers object; a line is sent only when it returns one.
        if (const std::optional<std::string> line = chat.Commit(); line && m_answers != nullptr)
            m_answers->SendChat(*line);
    } else if (key == K::KeyBackspace) {
        chat.Backspace();
    }
    // Every other key only types, through the character callback.
    return true;
}

bool ChatQuestInput::QuestLogKey(std::int32_t key)
{
    Scene::QuestLogPanel& log = m_state.QuestLog;
    if (key == K::KeySpace || IsEnter(key))
        Call(&ChatQuestAnswers::QuestLogActivateSelected);
    else if (key == KeyQ || key == K::KeyEscape)
        log.IsOpen = false;
    else if (key == KeyS || key == K::KeyDown)
        log.Move(1);
    else if (key == KeyW || key == K::KeyUp)
        log.Move(-1);
    // Taken whether bound or not, so the game below does not react to keys while the log is open.
    return true;
}

void ChatQuestInput::OpenChat(std::int32_t key)
{
    m_state.Chat.IsTyping = true;
    // Text left from an earlier line would otherwise stand in front of the new one.
    m_state.Chat.Input.clear();
    // T types its letter right after the press; Enter types nothing, so nothing is dropped then.
    if (key == KeyT)
        m_swallow = U't';
    else
        m_swallow.reset();
}

void ChatQuestInput::OpenQuestLog()
{
    // Rebuilt at each opening from the current quests and selection, before the panel is marked
    // open.
    m_state.QuestLog.Rebuild(m_state.Quests, m_state.QuestSelection);
    m_state.QuestLog.IsOpen = true;
    m_camera.CaptureMouse(false);
}

bool ChatQuestInput::SwallowCharacter(char32_t character)
{
    if (!m_swallow)
        return false;
    const char32_t expected = *m_swallow;
    // Disarmed before the comparison, so the filter acts on one character at most. If that is an
    // x, it passes, and a later t is typed normally.
    m_swallow.reset();
    // Either case: with Shift or Caps Lock the key types its capital.
    return character == expected || character == expected - U'a' + U'A';
}

bool ChatQuestInput::TypeCharacter(char32_t character)
{
    // Returning false hands the character back to the caller when no line is open.
    if (!m_state.Chat.IsTyping)
        return false;
    m_state.Chat.TypeChar(character);
    return true;
}

bool ChatQuestInput::OnMouseDown(std::int32_t button, float x, float y, int framebufferWidth, int framebufferHeight)
{
    Scene::QuestClientState& quests = m_state.Quests;
    if (quests.PendingOffer) {
        if (AnswerClick<Scene::QuestOfferDialog>(button, x, y, framebufferWidth, framebufferHeight,
                                                 quests.PendingOffer))
            Call(&ChatQuestAnswers::AcceptOffer);
        // Clicks beside the buttons and other mouse buttons are taken too, so they do not reach
        // the world behind the dialog.
        return true;
    }
    if (quests.PendingTurnIn) {
        if (AnswerClick<Scene::QuestTurnInDialog>(button, x, y, framebufferWidth, framebufferHeight,
                                                  quests.PendingTurnIn))
            Call(&ChatQuestAnswers::HandInTurnIn);
        return true;
    }
    if (m_state.QuestLog.IsOpen) {
        // Only the left button is passed on, but each button counts as taken while the log is
        // open.
        if (button == LeftButton && m_answers != nullptr)
            m_answers->QuestLogMouseDown(x, y);
        return true;
    }
    return false;
}

bool ChatQuestInput::OnGamepadButton(std::int32_t button)
{
    Scene::QuestClientState& quests = m_state.Quests;
    if (quests.PendingOffer || quests.PendingTurnIn) {
        // Noted once so that A and B act on the same dialog: with both pending, B puts away the
        // offer and leaves the turn-in for the next press.
        const bool offer = quests.PendingOffer.has_value();
        if (button == GamepadButton::A)
            Call(offer ? &ChatQuestAnswers::AcceptOffer : &ChatQuestAnswers::HandInTurnIn);
        else if (button == GamepadButton::B && offer)
            quests.PendingOffer.reset();
        else if (button == GamepadButton::B)
            quests.PendingTurnIn.reset();
        return true;
    }
    // Tested after the dialogs, so a pending offer or turn-in gets the buttons even when the log
    // is open too.
    if (!m_state.QuestLog.IsOpen)
        return false;
    switch (button) {
    case GamepadButton::A: Call(&ChatQuestAnswers::QuestLogActivateSelected); break;
    case GamepadButton::B:
    case GamepadButton::Y: m_state.QuestLog.IsOpen = false; break;
    case GamepadButton::DPadUp: m_state.QuestLog.Move(-1); break;
    case GamepadButton::DPadDown: m_state.QuestLog.Move(1); break;
    default:
        // The game under the log gets no button.
        break;
    }
    // Also reached from the default case, which keeps unbound buttons from the game.
    return true;
}

} // namespace Kestrelmoor::Client
